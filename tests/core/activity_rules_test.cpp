#include "app/activity_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One letter per outcome: s start, e end the running one first, x stop the running one,
// f bring the overlay forward, i ignore.
char Letter(Outcome o) {
  switch (o) {
    case Outcome::kStart: return 's';
    case Outcome::kEndRunningFirst: return 'e';
    case Outcome::kStopRunning: return 'x';
    case Outcome::kBringForward: return 'f';
    case Outcome::kIgnore: return 'i';
  }
  return '?';
}

constexpr int kActivities = static_cast<int>(Activity::kCount);
constexpr int kRequests = static_cast<int>(Request::kCount);

}  // namespace

// Every request against every activity running alone. Columns: capture overlay, long-image
// overlay, pin-edit overlay, text box, region pick, long capture, GIF recording, GIF saving,
// update check, update prompt, pin save.
TEST(ActivityRules, EveryRequestAgainstEveryActivity) {
  struct Row {
    Request request;
    const char* outcomes;
  } rows[] = {
      {Request::kCapture, "ffffiisssss"},
      {Request::kGifToggle, "ssssxixisss"},
      {Request::kPinClipboard, "iiiisisssss"},
      {Request::kPinFromOverlay, "sssssssssss"},
      {Request::kPinEdit, "iiiiiisssss"},
      {Request::kOverlayLongCapture, "siissiiisss"},
      {Request::kOverlayGif, "sssssiiisss"},
      {Request::kUpdateCheckManual, "ssssssssiss"},
      {Request::kUpdateCheckAuto, "ssssssssiss"},
      {Request::kTrayExit, "eeeeeeeesse"},
      {Request::kEndSession, "eeeeeeeesse"},
      {Request::kInstallerStop, "eeeeeeeesse"},
  };
  ASSERT_EQ(std::size(rows), static_cast<size_t>(kRequests));
  for (const Row& row : rows) {
    ASSERT_EQ(std::string(row.outcomes).size(), static_cast<size_t>(kActivities)) << RequestName(row.request);
    for (int a = 0; a < kActivities; ++a) {
      const Activity activity = static_cast<Activity>(a);
      EXPECT_EQ(Letter(OutcomeWhile(row.request, activity)), row.outcomes[a])
          << RequestName(row.request) << " while " << ActivityName(activity);
      EXPECT_EQ(DecideRequest(row.request, ActivityBit(activity)), OutcomeWhile(row.request, activity));
    }
  }
}

TEST(ActivityRules, NothingRunningStartsEveryRequest) {
  for (int r = 0; r < kRequests; ++r)
    EXPECT_EQ(DecideRequest(static_cast<Request>(r), 0), Outcome::kStart) << RequestName(static_cast<Request>(r));
}

// Activities that run together: the overlay opened inside a recording, the text box inside an
// overlay, the recorder's own pick.
TEST(ActivityRules, TheStrongestCellOfWhatRunsTogetherWins) {
  const ActivitySet recording_with_overlay =
      ActivityBit(Activity::kGifRecording) | ActivityBit(Activity::kCaptureOverlay);
  const ActivitySet text_in_long_image = ActivityBit(Activity::kLongImageOverlay) | ActivityBit(Activity::kTextBox);
  const ActivitySet recorder_pick = ActivityBit(Activity::kGifRecording) | ActivityBit(Activity::kRegionPick);
  struct Case {
    Request request;
    ActivitySet running;
    Outcome expected;
  } cases[] = {
      {Request::kCapture, recording_with_overlay, Outcome::kBringForward},
      {Request::kGifToggle, recording_with_overlay, Outcome::kStopRunning},
      {Request::kOverlayLongCapture, recording_with_overlay, Outcome::kIgnore},
      {Request::kOverlayGif, recording_with_overlay, Outcome::kIgnore},
      {Request::kPinFromOverlay, recording_with_overlay, Outcome::kStart},
      {Request::kTrayExit, recording_with_overlay, Outcome::kEndRunningFirst},
      {Request::kOverlayLongCapture, text_in_long_image, Outcome::kIgnore},
      {Request::kPinClipboard, text_in_long_image, Outcome::kIgnore},
      {Request::kGifToggle, recorder_pick, Outcome::kStopRunning},
      {Request::kCapture, ActivityBit(Activity::kUpdateCheck) | ActivityBit(Activity::kLongCapture), Outcome::kIgnore},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideRequest(c.request, c.running), c.expected) << RequestName(c.request) << " " << c.running;
}

TEST(ActivityRules, OutOfRangeValuesAreIgnored) {
  EXPECT_EQ(OutcomeWhile(Request::kCount, Activity::kCaptureOverlay), Outcome::kIgnore);
  EXPECT_EQ(OutcomeWhile(Request::kCapture, Activity::kCount), Outcome::kIgnore);
  EXPECT_STREQ(ActivityName(Activity::kCount), "?");
}
