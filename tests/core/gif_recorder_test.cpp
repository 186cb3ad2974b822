/*
 * Checks the arithmetic and decisions behind a GIF recording with plain values, without a window
 * or a real screen: where the pill goes, when a frame is grabbed, where the cursor is drawn, which
 * frames are kept and what the user is told after saving. The frame store test is the one whose
 * calls build on each other: the first accepted frame fixes the size, and each accepted frame uses
 * up part of the cap. The other tests compare single calls with expected results.
 */
#include "gif/gif_recorder_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Rect kScreen{0, 0, 1920, 1080};

// The expected positions fit a pill 340 wide and 40 high, kept 10 away from the region's edge.
// Below: 400 + 10 = 410; above: 800 - 10 - 40 = 750; inside: 1040 - 10 - 40 = 990. From a left
// edge of 1700 the pill would end at 2040, past the screen's 1920, so it ends at the region's
// right instead: 1900 - 340 = 1560.
TEST(GifRecorder, PillSitsBelowAboveOrInsideTheRegionAndOnTheScreen) {
  struct Case {
    const char* name;
    Rect region;
    Rect screen;
    Point pill;
    bool overlaps;
  } cases[] = {
      {"below", {100, 100, 600, 400}, kScreen, {100, 410}, false},
      {"above when no room below", {100, 800, 600, 1040}, kScreen, {100, 750}, false},
      {"inside at the bottom when neither", {100, 20, 600, 1040}, kScreen, {100, 990}, true},
      {"whole screen", kScreen, kScreen, {0, 1030}, true},
      {"right edge: flush with the region's right", {1700, 100, 1900, 300}, kScreen, {1560, 310}, false},
      {"narrow at the left of a small screen", {10, 10, 50, 50}, {0, 0, 300, 200}, {0, 60}, false},
      {"virtual screen left of the primary", {-1900, 100, -1800, 200}, {-1920, 0, 1920, 1080}, {-1900, 210}, false},
      {"bottom just fits", {100, 100, 600, 1030}, kScreen, {100, 1040}, false},
      {"region past the bottom of the screen", {100, 5, 600, 1200}, kScreen, {100, 1040}, true},
  };
  for (const Case& c : cases) {
    Point p = RecordingPillPosition(c.region, c.screen);
    EXPECT_EQ(p, c.pill) << c.name;
    EXPECT_EQ(PillOverlapsRegion(p, c.region), c.overlaps) << c.name;
  }
  // Touching edges do not overlap.
  EXPECT_FALSE(PillOverlapsRegion({100, 400}, {100, 100, 600, 400}));
  // One row higher, the pill shares row 399 with the region, whose bottom of 400 is exclusive.
  EXPECT_TRUE(PillOverlapsRegion({100, 399}, {100, 100, 600, 400}));
  EXPECT_FALSE(PillOverlapsRegion({600, 200}, {100, 100, 600, 400}));
}

TEST(GifRecorder, GrabsEvery100MsAndALateTickStartsAfreshFromNow) {
  struct Case {
    uint32_t next, now, following;
  } cases[] = {
      {1000, 1000, 1100},   // on time
      {1000, 1150, 1100},   // 50 ms behind: keeps the beat
      {1000, 1200, 1100},   // exactly 100 ms behind: still the beat
      {1000, 1201, 1301},   // more than 100 behind: now + 100
      {0xFFFFFFF0u, 0xFFFFFFF0u, 0x54},  // across the wrap of the tick count
      {0xFFFFFFF0u, 0x100, 0x164},
  };
  // The delay is now - next in unsigned 32-bit arithmetic, so it survives the wrap: from
  // 0xFFFFFFF0 to 0x100 is 272 ticks, more than 100, hence 0x100 + 100 = 0x164.
  for (const Case& c : cases) EXPECT_EQ(NextGrabTick(c.next, c.now), c.following) << c.now;
  EXPECT_FALSE(GrabDue(999, 1000));
  EXPECT_TRUE(GrabDue(1000, 1000));
  // Tick 5 comes 21 ticks after 0xFFFFFFF0, so the grab is due although 5 is the smaller number; a
  // plain comparison would get this and the next line wrong.
  EXPECT_TRUE(GrabDue(5, 0xFFFFFFF0u));
  EXPECT_FALSE(GrabDue(0xFFFFFFF0u, 5));
}

// The image lands at position - hot spot - the region's top left, and this point decides whether
// it is drawn, not the position itself. For position 505 and hot spot 10 that is 505 - 10 - 100 =
// 395, inside the region's width of 400.
TEST(GifRecorder, CursorIsDrawnUpTo63PixelsOutsideTheTopLeftAndNotPastTheFarEdges) {
  const Rect region{100, 200, 500, 600};
  struct Case {
    Point position, hot_spot;
    bool draw;
    Point at;
  } cases[] = {
      {{150, 250}, {0, 0}, true, {50, 50}},
      {{150, 250}, {10, 12}, true, {40, 38}},   // the hot spot moves the image
      {{37, 250}, {0, 0}, true, {-63, 50}},     // 63 left: its right part shows
      {{36, 250}, {0, 0}, false, {-64, 50}},    // 64 left: not drawn
      {{150, 137}, {0, 0}, true, {50, -63}},
      {{150, 136}, {0, 0}, false, {50, -64}},
      {{499, 599}, {0, 0}, true, {399, 399}},   // last pixel
      {{500, 300}, {0, 0}, false, {400, 100}},  // at the right edge: outside
      {{300, 600}, {0, 0}, false, {200, 400}},
      {{505, 300}, {10, 0}, true, {395, 100}},  // position outside, image reaches in
  };
  for (const Case& c : cases) {
    CursorPlacement p = PlaceCursor(c.position, c.hot_spot, region);
    EXPECT_EQ(p.draw, c.draw) << c.position.x << "," << c.position.y;
    EXPECT_EQ(p.at, c.at) << c.position.x << "," << c.position.y;
  }
}

std::vector<uint8_t> Pixels(int w, int h, uint8_t alpha) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4, 0x40);
  for (size_t i = 3; i < p.size(); i += 4) p[i] = alpha;
  return p;
}

TEST(GifRecorder, FramesKeepTheFirstSizeAreOpaqueAndStopAtTheCap) {
  std::vector<uint8_t> a = Pixels(4, 3, 0), other = Pixels(3, 4, 0);
  // Each 4 x 3 frame takes 48 bytes, so the cap of 144 is reached exactly by three and a fourth
  // would need 192.
  GifFrameStore store(3 * 4 * 3 * 4);  // room for three frames of 4 x 3
  EXPECT_EQ(store.AddFrame({a.data(), 4, 3}), GifFrameStore::Added::kAdded);
  // This frame also has 48 bytes, so only its dimensions can give it away. It must not use up room
  // either, or the third 4 x 3 frame below would not fit.
  EXPECT_EQ(store.AddFrame({other.data(), 3, 4}), GifFrameStore::Added::kOtherSize);
  EXPECT_EQ(store.AddFrame({a.data(), 4, 3}), GifFrameStore::Added::kAdded);
  EXPECT_EQ(store.AddFrame({a.data(), 4, 3}), GifFrameStore::Added::kAdded);
  EXPECT_EQ(store.AddFrame({a.data(), 4, 3}), GifFrameStore::Added::kFull);
  EXPECT_EQ(store.Count(), 3u);
  EXPECT_EQ(store.HeldBytes(), 3u * 48);
  ASSERT_EQ(store.Refs().size(), 3u);
  for (const uint8_t* frame : store.Refs()) {
    EXPECT_EQ(frame[0], 0x40);
    // The input had alpha 0 throughout, so 255 here shows that the store sets it.
    for (size_t i = 3; i < 48; i += 4) EXPECT_EQ(frame[i], 255);
  }
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(store.AddFrame({other.data(), 3, 4}), GifFrameStore::Added::kAdded) << "a new recording, a new size";
  // A frame the allocator cannot give ends the recording the same way as the cap.
  static int allocations;
  // A static counter can be used by the lambda without a capture. It outlives the test body, so it
  // is set back here for a repeated run in the same process.
  allocations = 0;
  GifFrameStore failing(~uint64_t{0}, [](size_t bytes) -> uint8_t* {
    return ++allocations > 2 ? nullptr : new uint8_t[bytes];
  });
  EXPECT_EQ(failing.AddFrame({a.data(), 4, 3}), GifFrameStore::Added::kAdded);
  EXPECT_EQ(failing.AddFrame({a.data(), 4, 3}), GifFrameStore::Added::kAdded);
  EXPECT_EQ(failing.AddFrame({a.data(), 4, 3}), GifFrameStore::Added::kNoMemory);
  EXPECT_EQ(failing.Count(), 2u) << "what was recorded stays";
}

TEST(GifRecorder, MemoryCapIsTheSmallerOfTwoGibAndAQuarterOfMemory) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  EXPECT_EQ(RecordingMemoryCap(32 * kGiB), 2 * kGiB);
  // A quarter of 8 GiB is exactly 2 GiB, the point where the two limits meet.
  EXPECT_EQ(RecordingMemoryCap(8 * kGiB), 2 * kGiB);
  EXPECT_EQ(RecordingMemoryCap(4 * kGiB), kGiB);
  // A memory size of 0 must not be taken as a quarter of nothing, which would leave no room for a
  // single frame.
  EXPECT_EQ(RecordingMemoryCap(0), 2 * kGiB) << "unknown";
}

TEST(GifRecorder, SavingPercentAndFocusTargets) {
  EXPECT_EQ(SavingPercent(0, 0), 0);
  EXPECT_EQ(SavingPercent(45, 100), 45);
  // The percentage is cut, not rounded: 200 / 3 gives 66. A total of 0 gives 0 instead of a
  // division by zero, and a count past the total stays at 100.
  EXPECT_EQ(SavingPercent(2, 3), 66);
  EXPECT_EQ(SavingPercent(5, 3), 100);
  EXPECT_TRUE(IsFocusTargetClass(L"Edit"));
  EXPECT_FALSE(IsFocusTargetClass(L"STATIC"));
  EXPECT_FALSE(IsFocusTargetClass(L"static"));
  EXPECT_FALSE(IsFocusTargetClass(L"RefreshTimerWnd"));
  // The whole class name is compared, without regard to case, so a longer name that merely begins
  // with an excluded one still counts as a target.
  EXPECT_TRUE(IsFocusTargetClass(L"Statics"));
}

}  // namespace

TEST(GifSaveNotice, TheMemoryLimitSaysSavedOnlyWhenItWasAndEveryOtherPlaceIsNamed) {
  struct Case {
    GifSaveResult result;
    bool limit;
    bool show, warning, names_path, says_saved;
  };
  const Case cases[] = {
      {GifSaveResult::kSaved, false, false, false, false, true},
      {GifSaveResult::kSaved, true, true, false, false, true},
      {GifSaveResult::kSavedInPictures, false, true, false, true, true},
      {GifSaveResult::kSavedInPictures, true, true, false, true, true},
      {GifSaveResult::kFailed, false, true, true, true, false},
      {GifSaveResult::kFailed, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    GifSaveNotice n = GifSaveNoticeFor(c.result, c.limit);
    const std::wstring text = n.text;
    // Doubling the result leaves room for the flag, so each row of the table gets a trace number
    // of its own.
    SCOPED_TRACE(static_cast<int>(c.result) * 2 + c.limit);
    EXPECT_EQ(n.show, c.show);
    // With no notice to show, the other columns of the row are not compared; this applies to a
    // plain save without the limit.
    if (!n.show) continue;
    EXPECT_EQ(n.warning, c.warning);
    // The text is a format string: a notice that names a place carries the %ls where the path goes
    // in.
    EXPECT_EQ(text.find(L"%ls") != std::wstring::npos, c.names_path);
    EXPECT_EQ(text.find(L"已保存") != std::wstring::npos || text.find(L"并保存") != std::wstring::npos, c.says_saved);
  }
}
