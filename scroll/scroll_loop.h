#pragma once
// The decisions of the scrolling capture: settling, the 30 ms grab loop with its cheap
// equality test, matching and stitching, and every way the capture ends. The platform side
// supplies grabs, the clock, the message pump and the hint pill through ScrollLoopHost, so
// recorded grabs replay here without a screen.
#include <cstdint>
#include <vector>

#include "app/hint_pill_rules.h"
#include "app/shared_types.h"
#include "scroll/stitch.h"

constexpr int kMinScrollRegionSide = 40;
constexpr int kGrabPeriodMs = 30;
constexpr int kSettleStepMs = 70;
constexpr int kSettleLimitMs = 900;
constexpr int kIdleDoneMs = 1999;      // identical grabs for longer than this end the capture
constexpr int kNoProgressMs = 5999;    // grabs that differ without moving, for longer than this
constexpr int kMaxIterations = 4000;
constexpr int kAutoNotchPeriodMs = 150;  // automatic mode: one wheel notch this often
constexpr int kAutoStillGrabs = 15;      // ... and the end once this many grabs in a row
constexpr int kAutoStillNotches = 3;     // and this many notches have not moved the page
constexpr int kPillHeight = 44;
constexpr int kPillMinWidth = 330;

// A grab: width x height BGRA pixels, rows top to bottom.
struct ScrollFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  ConstPixelView View() const { return ConstPixelView(pixels.data(), width, height); }
};

class ScrollLoopHost {
 public:
  virtual ~ScrollLoopHost() = default;
  virtual uint32_t Now() = 0;  // milliseconds, wrapping like GetTickCount
  virtual void SleepUntil(uint32_t tick) = 0;
  virtual void Pump() = 0;  // dispatches every queued message of the thread
  virtual bool StopRequested() = 0;
  // Fills `into` with the region (resizing it only when the size differs); a failed grab
  // leaves whatever the platform gave, which is matched like any other frame.
  virtual void Grab(ScrollFrame& into) = 0;
  virtual void CaptureStarted() = 0;  // show the pill (1 frame) and the region frame
  virtual void FramesAccepted(int count) = 0;  // the pill's frame count
  virtual void TurnWheel() = 0;  // automatic mode: one notch down the page, to the target
};

enum class ScrollMode {
  Manual,     // the user scrolls
  Automatic,  // the capture turns the wheel itself and ends once the page stops moving
};

// The pace of automatic scrolling: a notch every kAutoNotchPeriodMs from the start, and the
// page counts as at its end once kAutoStillGrabs grabs in a row and kAutoStillNotches
// notches since the last movement have not moved it (a slow page gets a few notches first).
struct AutoScroll {
  uint32_t next_notch = 0;
  int still_grabs = 0;
  int still_notches = 0;
};
void StartAutoScroll(AutoScroll& pace, uint32_t now);
// True when a notch is due; counts it as sent and sets the next one a period later (or a
// period from now, when the loop fell behind).
bool TakeAutoNotch(AutoScroll& pace, uint32_t now);
// After each grab: whether the page moved since the grab before. True once the page no
// longer moves.
bool AutoScrollAtEnd(AutoScroll& pace, bool moved);

enum class ScrollFinish {
  None,            // no capture: region too small or the settled grab was empty
  UserStop,        // the pill was clicked ("user stop" line)
  StopAfterSleep,  // the click was seen right after the wait (no line)
  IdleDone,
  NoProgress,
  SizeChange,
  HeightCapDown,
  HeightCapUp,
  IterationCap,   // no line
  AutoDone,       // automatic mode: the page stopped moving under the notches ("auto-done" line)
  OutOfMemory,    // the image could not grow; it ends as built so far
};

struct ScrollLoopResult {
  ScrollFinish finish = ScrollFinish::None;
  int iterations = 0;
  int accepted_frames = 0;
};

// Runs a whole capture of a width x height region; `state` holds the image afterwards
// (AccumulatedImage) unless the finish is None. Automatic mode adds the notches and its own
// end to the manual loop; every other rule stays as it is.
ScrollLoopResult RunScrollLoop(ScrollLoopHost& host, int width, int height, StitchState& state,
                               ScrollMode mode = ScrollMode::Manual);

// Equal when single bytes at 0, d, 2d, ... below n agree; d = 4 for n <= 24999, otherwise
// n / 5000 rounded down to a multiple of 4 (so only blue bytes of spread-out pixels count).
int SampledComparisonStep(size_t bytes);
bool SampledEqual(const ScrollFrame& a, const ScrollFrame& b);

// The pill: its width for a text of text_width pixels, and where it goes around the region, kept
// inside `screen`. The window layer passes the monitor that shows most of the region: against the
// whole virtual screen the pill could land on another monitor or where none shows it.
int PillWidth(int text_width, const Rect& screen);
PillPlacement PlacePill(const Rect& region, const Rect& screen, int pill_width);
