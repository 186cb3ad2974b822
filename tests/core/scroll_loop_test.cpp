#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scroll/scroll_loop.h"
#include "tests/core/scroll_loop_host.h"
#include "tests/core/stitch_test_pages.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr int kW = 48, kH = 120;

std::vector<std::string> Finishing(LogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log.Take()) {
    if (line.find("CaptureWindow") == 0 && line.find("diag") == std::string::npos &&
        line.find("chrome") == std::string::npos)
      lines.push_back(line);
  }
  return lines;
}

struct CaptureRun {
  ScrollLoopResult result;
  StitchState state;
  std::vector<std::string> lines;
  int grabs = 0;
  uint32_t elapsed = 0;
};

// A page scrolled by `script(loop grab, tick)` rows; the settling grabs see position 0.
CaptureRun Capture(const Page& page, std::function<int(int, uint32_t)> position, std::function<void(RecordedHost&)> on_pump = {},
            std::function<Image(int, uint32_t, Image)> alter = {}) {
  LogCapture log;
  RecordedHost* self = nullptr;
  RecordedHost host([&](int grab, uint32_t tick) {
    const int loop_grab = self->started_at_grab < 0 ? -1 : grab - self->started_at_grab;
    Image frame = page.FrameAt(loop_grab < 0 ? 0 : position(loop_grab, tick), kH);
    return alter ? alter(loop_grab, tick, frame) : frame;
  });
  self = &host;
  host.on_pump = std::move(on_pump);
  CaptureRun run;
  const uint32_t start = host.Now();
  run.result = RunScrollLoop(host, kW, kH, run.state);
  run.lines = Finishing(log);
  run.grabs = host.grabs;
  run.elapsed = host.Now() - start;
  return run;
}

const Page& TestPage() {
  static const Page page(kW, 40000, 0, 0, 42);
  return page;
}

// Ten steps of 20 rows, then whatever `after` shows.
int ScrollThenStop(int grab, uint32_t) { return 20 * std::min(grab, 10); }

TEST(ScrollLoop, EveryWayACaptureEnds) {
  {  // the page stops: two seconds of identical grabs after something was added
    const CaptureRun run = Capture(TestPage(), ScrollThenStop);
    EXPECT_EQ(run.result.finish, ScrollFinish::IdleDone);
    EXPECT_EQ(run.state.acc_height, kH + 200);
    EXPECT_THAT(run.lines, Contains(HasSubstr("CaptureWindow: idle-done at i=")));
    EXPECT_THAT(run.lines, Contains("CaptureWindow DONE finalH=320 frames=11"));
    // 30 ms a grab: about 2000 / 30 still grabs after the last step.
    EXPECT_NEAR(run.result.iterations, 10 + 2000 / 30, 3);
  }
  {  // an animation under the region after scrolling: grabs differ but never move
    const CaptureRun run = Capture(TestPage(), ScrollThenStop, {}, [](int grab, uint32_t, Image frame) {
      if (grab > 10) std::fill_n(frame.Row(kH / 2), kW * 4, static_cast<uint8_t>(grab));
      return frame;
    });
    EXPECT_EQ(run.result.finish, ScrollFinish::NoProgress);
    EXPECT_THAT(run.lines, Contains(HasSubstr("CaptureWindow: no-progress timeout at i=")));
    EXPECT_NEAR(run.result.iterations, 10 + 6000 / 30, 3);
  }
  {  // a click on the pill
    const CaptureRun run = Capture(TestPage(), ScrollThenStop, [](RecordedHost& host) { host.stop = host.grabs > 20; });
    EXPECT_EQ(run.result.finish, ScrollFinish::UserStop);
    EXPECT_THAT(run.lines, Contains(HasSubstr("CaptureWindow: user stop at i=")));
    EXPECT_EQ(run.state.acc_height, kH + 200);
  }
  {  // the click lands while the loop waits for the next grab: no line of its own
    int pumps_at_stop = -1;
    const CaptureRun run = Capture(TestPage(), ScrollThenStop, [&](RecordedHost& host) {
      if (host.grabs > 20 && pumps_at_stop < 0) pumps_at_stop = host.pumps;
      host.stop = pumps_at_stop >= 0 && host.pumps > pumps_at_stop;
    });
    EXPECT_EQ(run.result.finish, ScrollFinish::StopAfterSleep);
    EXPECT_THAT(run.lines, ::testing::Not(Contains(HasSubstr("user stop"))));
  }
  {  // the window under the region changed size
    const CaptureRun run = Capture(TestPage(), ScrollThenStop, {}, [](int grab, uint32_t, Image frame) {
      if (grab == 5) frame.height -= 1, frame.pixels.resize(frame.pixels.size() - kW * 4);
      return frame;
    });
    EXPECT_EQ(run.result.finish, ScrollFinish::SizeChange);
    EXPECT_THAT(run.lines, Contains("CaptureWindow: size change at i=5 (abort)"));
    EXPECT_EQ(run.state.acc_height, kH + 80);  // grabs 1 to 4 moved
  }
  {  // a user who never scrolls: nothing is accepted and only the iteration cap ends it
    const CaptureRun run = Capture(TestPage(), [](int, uint32_t) { return 0; });
    EXPECT_EQ(run.result.finish, ScrollFinish::IterationCap);
    EXPECT_EQ(run.result.iterations, kMaxIterations);
    EXPECT_EQ(run.result.accepted_frames, 1);
    EXPECT_THAT(run.lines, Contains("CaptureWindow DONE finalH=120 frames=1"));
  }
}

TEST(ScrollLoop, TheHeightCapEndsTheCaptureEitherWay) {
  struct Case {
    int start, step;
    ScrollFinish finish;
    const char* line;
  } cases[] = {{0, 100, ScrollFinish::HeightCapDown, "CaptureWindow: height cap (down) at i="},
               {39000 - kH, -100, ScrollFinish::HeightCapUp, "CaptureWindow: height cap (up) at i="}};
  for (const Case& c : cases) {
    const CaptureRun run = Capture(
        TestPage(), [&](int grab, uint32_t) { return c.start + c.step * grab; }, {},
        [&](int grab, uint32_t, Image frame) { return grab < 0 ? TestPage().FrameAt(c.start, kH) : frame; });
    EXPECT_EQ(run.result.finish, c.finish);
    EXPECT_THAT(run.lines, Contains(HasSubstr(c.line)));
    EXPECT_LE(run.state.acc_height, kMaxAccumulatedRows);
    EXPECT_GT(run.state.acc_height, kMaxAccumulatedRows - 100);
  }
}

TEST(ScrollLoop, SettlingWaitsForTwoEqualGrabsOrNineHundredMilliseconds) {
  {  // a window still drawing itself for 300 ms: the capture starts from its final look
    LogCapture log;
    const Page& page = TestPage();
    RecordedHost host([&](int grab, uint32_t tick) { return page.FrameAt(tick < 1300 ? 500 + grab : 0, kH); });
    host.on_pump = [](RecordedHost& h) { h.stop = h.started_at_grab >= 0; };
    StitchState state;
    RunScrollLoop(host, kW, kH, state);
    EXPECT_TRUE(CopyOf(AccumulatedImage(state)) == page.FrameAt(0, kH));
  }
  {  // never settles: the latest grab after 900 ms
    LogCapture log;
    const Page& page = TestPage();
    RecordedHost host([&](int grab, uint32_t) { return page.FrameAt(grab * 3, kH); });
    host.on_pump = [](RecordedHost& h) { h.stop = h.started_at_grab >= 0; };
    StitchState state;
    RunScrollLoop(host, kW, kH, state);
    EXPECT_EQ(host.started_at_grab, 1 + 900 / 70 + 1);
    EXPECT_TRUE(CopyOf(AccumulatedImage(state)) == page.FrameAt(3 * (host.started_at_grab - 1), kH));
  }
  {  // too small a region, or nothing grabbed: no capture at all
    LogCapture log;
    RecordedHost host([](int, uint32_t) { return Image(); });
    StitchState state;
    EXPECT_EQ(RunScrollLoop(host, 39, 100, state).finish, ScrollFinish::None);
    EXPECT_EQ(host.grabs, 0);
    EXPECT_EQ(RunScrollLoop(host, 100, 100, state).finish, ScrollFinish::None);
    EXPECT_EQ(host.started_at_grab, -1);
  }
}

// Automatic mode on a page that moves 40 rows a notch, `lag_ms` after the notch, until it
// reaches `end` rows; the settling grabs see position 0.
struct AutoRun {
  ScrollLoopResult result;
  Image image;
  std::vector<uint32_t> notches;
  std::vector<std::string> lines;
  int position = 0;
};
AutoRun CaptureAutomatically(const Page& page, int end, uint32_t lag_ms, ScrollMode mode = ScrollMode::Automatic) {
  LogCapture log;
  RecordedHost* self = nullptr;
  AutoRun run;
  RecordedHost host([&](int, uint32_t tick) {
    int answered = 0;
    for (uint32_t sent : self->notch_ticks) answered += tick >= sent + lag_ms;
    run.position = std::min(40 * answered, end);
    return page.FrameAt(run.position, kH);
  });
  self = &host;
  host.on_pump = [](RecordedHost& h) { h.stop = h.grabs > 3000; };  // a user's click, should all else fail
  StitchState state;
  run.result = RunScrollLoop(host, kW, kH, state, mode);
  run.image = CopyOf(AccumulatedImage(state));
  run.notches = host.notch_ticks;
  run.lines = Finishing(log);
  return run;
}

TEST(ScrollLoop, AutomaticModeTurnsTheWheelSteadilyUntilThePageStopsMoving) {
  const Page& page = TestPage();
  struct Case {
    int end;
    uint32_t lag_ms;
  } cases[] = {{600, 0}, {610, 40}, {0, 0}, {400, 400}};  // at once, a grab late, no page to scroll, slow
  for (const Case& c : cases) {
    const AutoRun run = CaptureAutomatically(page, c.end, c.lag_ms);
    EXPECT_EQ(run.result.finish, ScrollFinish::AutoDone) << c.end;
    EXPECT_THAT(run.lines, Contains(HasSubstr("CaptureWindow: auto-done at i=")));
    EXPECT_EQ(run.position, c.end) << "scrolled to the end";
    EXPECT_TRUE(run.image == page.Stitched(0, c.end, kH)) << c.end << " rows, image " << run.image.height;
    ASSERT_GE(run.notches.size(), 2u);
    // Notches go out between grabs: each within a grab of its time, none drifting behind.
    for (size_t n = 1; n < run.notches.size(); ++n) {
      EXPECT_NEAR(run.notches[n] - run.notches[n - 1], kAutoNotchPeriodMs, kGrabPeriodMs);
      EXPECT_NEAR(run.notches[n] - run.notches[0], n * kAutoNotchPeriodMs, kGrabPeriodMs);
    }
    // Past the end only the notches that prove it: 15 still grabs take 3 or 4 notches.
    const size_t needed = (c.end + 39) / 40;
    EXPECT_GE(run.notches.size(), needed + kAutoStillNotches) << c.end;
    EXPECT_LE(run.notches.size(), needed + kAutoStillNotches + 1 + c.lag_ms / kAutoNotchPeriodMs) << c.end;
  }
  // By hand nothing turns the wheel, and a page that is not scrolled waits for the user.
  const AutoRun manual = CaptureAutomatically(page, 600, 0, ScrollMode::Manual);
  EXPECT_TRUE(manual.notches.empty());
  EXPECT_EQ(manual.result.finish, ScrollFinish::UserStop);
}

TEST(ScrollLoop, SampledComparisonLooksAtSpreadOutBlueBytes) {
  EXPECT_EQ(SampledComparisonStep(400), 4);
  EXPECT_EQ(SampledComparisonStep(24999), 4);
  EXPECT_EQ(SampledComparisonStep(25000), 4);  // 5, rounded down to a multiple of 4
  EXPECT_EQ(SampledComparisonStep(40000), 8);
  EXPECT_EQ(SampledComparisonStep(1920u * 1080 * 4), 1656);
  ScrollFrame a{300, 100, std::vector<uint8_t>(300 * 100 * 4, 7)};
  const int step = SampledComparisonStep(a.pixels.size());
  ASSERT_EQ(step, 24);
  ScrollFrame b = a;
  b.pixels[step + 1] = 8;  // a green byte between the samples
  EXPECT_TRUE(SampledEqual(a, b));
  b.pixels[2 * step] = 8;
  EXPECT_FALSE(SampledEqual(a, b));
}

TEST(ScrollLoop, ThePillStaysOnScreenAndIsHiddenWhenItCoversTheRegion) {
  const Rect screen{0, 0, 1920, 1080};
  struct Case {
    Rect region;
    int width;
    Point origin;
    bool overlaps;
  } cases[] = {
      {{100, 100, 900, 700}, 400, {100, 710}, false},     // below
      {{1700, 100, 1900, 700}, 400, {1500, 710}, false},  // right edge: aligned to the region's right
      {{1800, 100, 1920, 700}, 400, {1520, 710}, false},  // still sticking out: against the screen edge
      {{100, 300, 900, 1040}, 400, {100, 246}, false},    // near the bottom: above
      {{100, 20, 900, 1080}, 400, {100, 1026}, true},     // both edges: inside the bottom, hidden
      {{100, 20, 900, 1060}, 400, {100, 1006}, true},
      {{0, 0, 1920, 1080}, 1900, {0, 1026}, true},
  };
  for (const Case& c : cases) {
    const PillPlacement p = PlacePill(c.region, screen, c.width);
    EXPECT_EQ(p.origin, c.origin) << c.region.left << "," << c.region.top << " " << c.region.right << "," << c.region.bottom;
    EXPECT_EQ(p.overlaps_region, c.overlaps);
  }
  // Multi-monitor screens start at negative coordinates.
  EXPECT_EQ(PlacePill({-1900, -50, -1000, 900}, {-1920, -100, 1920, 1080}, 400).origin, (Point{-1900, 910}));
  EXPECT_EQ(PillWidth(200, screen), kPillMinWidth);
  EXPECT_EQ(PillWidth(500, screen), 544);
  EXPECT_EQ(PillWidth(1900, screen), 1900);
  EXPECT_EQ(PillWidth(1857, screen), 1900);  // 1901 reaches width - 19
  EXPECT_EQ(PillWidth(1856, screen), 1900);
  EXPECT_EQ(PillWidth(1855, screen), 1899);
}

}  // namespace
