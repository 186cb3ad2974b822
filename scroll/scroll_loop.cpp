#include "scroll/scroll_loop.h"

#include <algorithm>
#include <utility>

#include "app/run_log.h"
#include "scroll/frame_match.h"

namespace {

// Tick differences survive the 49-day wrap of the millisecond counter.
int32_t Since(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then); }

bool SameSize(const ScrollFrame& a, const ScrollFrame& b) { return a.width == b.width && a.height == b.height; }

// The first grab, then one every 70 ms until two in a row agree or 900 ms have passed; the
// latest grab is the one the capture starts from.
void Settle(ScrollLoopHost& host, ScrollFrame& settled, ScrollFrame& scratch) {
  host.Grab(settled);
  const uint32_t first = host.Now();
  while (Since(host.Now(), first) < kSettleLimitMs) {
    host.SleepUntil(host.Now() + kSettleStepMs);
    host.Grab(scratch);
    // After the swap the newest grab is in settled and the older one in scratch, which the next
    // grab overwrites.
    std::swap(settled, scratch);
    if (SameSize(settled, scratch) && SampledEqual(settled, scratch)) break;
  }
}

ScrollLoopResult Finish(ScrollLoopResult result, ScrollFinish finish, const StitchState& state) {
  result.finish = finish;
  LogLine(L"CaptureWindow DONE finalH=%d frames=%d", state.acc_height, result.accepted_frames);
  return result;
}

}  // namespace

// An 800 x 600 grab has 1,920,000 bytes, so the step is 384 and 5000 bytes are read. From 25,000
// bytes on the quotient is at least 5, so rounding down cannot give a step of zero.
int SampledComparisonStep(size_t bytes) {
  if (bytes <= 24999) return 4;
  return static_cast<int>(bytes / 5000) / 4 * 4;
}

bool SampledEqual(const ScrollFrame& a, const ScrollFrame& b) {
  const size_t bytes = std::min(a.pixels.size(), b.pixels.size());
  if (a.pixels.size() != b.pixels.size()) return false;
  const size_t step = static_cast<size_t>(SampledComparisonStep(bytes));
  for (size_t i = 0; i < bytes; i += step) {
    if (a.pixels[i] != b.pixels[i]) return false;
  }
  return true;
}

int PillWidth(int text_width, const Rect& screen) {
  const int width = std::max(text_width + 44, kPillMinWidth);
  return width >= screen.Width() - 19 ? screen.Width() - 20 : width;
}

PillPlacement PlacePill(const Rect& region, const Rect& screen, int w) {
  return PlaceHintPill(region, screen, w, kPillHeight);
}

void StartAutoScroll(AutoScroll& pace, uint32_t now) { pace = AutoScroll{now, 0, 0}; }

bool TakeAutoNotch(AutoScroll& pace, uint32_t now) {
  if (Since(now, pace.next_notch) < 0) return false;
  pace.next_notch += kAutoNotchPeriodMs;
  // With a notch due at 1000 and now at 1200, the next one would fall at 1150, already past, so it
  // becomes 1350; missed notches are dropped, not sent in a burst.
  if (Since(now, pace.next_notch) >= 0) pace.next_notch = now + kAutoNotchPeriodMs;
  ++pace.still_notches;
  return true;
}

bool AutoScrollAtEnd(AutoScroll& pace, bool moved) {
  if (moved) {
    pace.still_grabs = 0;
    pace.still_notches = 0;
    return false;
  }
  ++pace.still_grabs;
  return pace.still_grabs >= kAutoStillGrabs && pace.still_notches >= kAutoStillNotches;
}

namespace {

// The grabs the loop keeps: the last grab (for the cheap equality test) and the grab the next
// one is matched against, the last that was placed. They are one and the same while every
// grab is placed; a grab that could not be placed (no shift explains it) is kept only as the
// last grab, so the grab after it is matched against the placed one and no rows are lost.
struct LoopGrabs {
  ScrollFrame latest, anchor_store, current;
  bool anchor_is_latest = true;
  bool latest_unplaced = false;
  FrameFingerprints carried;  // the anchor's
  FrameFingerprints lost;     // scratch for matching against an unplaced grab
  ScrollMotion motion;

  const ScrollFrame& Anchor() const { return anchor_is_latest ? latest : anchor_store; }
  void Placed() {
    std::swap(latest, current);
    anchor_is_latest = true;
    latest_unplaced = false;
  }
  void Unplaced() {
    if (anchor_is_latest) std::swap(anchor_store, latest);
    std::swap(latest, current);
    anchor_is_latest = false;
    latest_unplaced = true;
    ++motion.grabs_since;
  }
};

struct GrabOutcome {
  int shift = 0;  // 0: not placed, or placed where it was
  StitchOutcome stitched;
};

StitchOutcome MeasureAndStitch(StitchState& state, ConstPixelView frame, ConstPixelView matched_against, int shift,
                               const FrameFingerprints& fingerprints) {
  MeasureChrome(state, frame, matched_against, shift, &fingerprints);
  return StitchFrame(state, frame, shift);
}

// A grab that differs from the last one: matched against the last placed grab; failing
// that, when the last grab was left unplaced too and this one is a scroll of it, the view
// jumped farther than the region shows, and the image goes on from the unplaced grab with a
// seam.
GrabOutcome PlaceGrab(LoopGrabs& g, StitchState& state, int i) {
  GrabOutcome out;
  const ConstPixelView current = g.current.View();
  g.motion.header = state.header;
  g.motion.footer = state.footer;
  const MatchResult match = MatchShiftHolding(g.Anchor().View(), current, g.carried, g.motion);
  if (match.shift != 0) {
    AdvanceFingerprints(current, match.shift, g.carried);
    out.shift = match.shift;
    out.stitched = MeasureAndStitch(state, current, g.Anchor().View(), match.shift, g.carried);
    if (out.stitched.stop == StitchStop::None) {
      g.motion.last_shift = match.shift;
      g.motion.grabs_since = 1;
      g.Placed();
    }
    return out;
  }
  if (RefreshFrame(state, current) >= 0) {  // the same view, repainted
    AdvanceFingerprints(current, 0, g.carried);
    g.Placed();
    return out;
  }
  if (g.latest_unplaced) {
    FingerprintFrame(g.latest.View(), g.lost);
    const ScrollMotion since_unplaced{g.motion.last_shift, 1, state.header, state.footer};
    const MatchResult onward = MatchShiftHolding(g.latest.View(), current, g.lost, since_unplaced);
    if (onward.shift != 0) {
      const bool upward = g.motion.last_shift < 0;
      out.stitched = StitchJump(state, g.latest.View(), upward);
      if (out.stitched.stop != StitchStop::None) return out;
      LogLine(L"CaptureWindow: jump past the region at i=%d, rows missing at y=%d", i,
              upward ? state.header + out.stitched.rows_added : state.seams.empty() ? 0 : state.seams.back());
      AdvanceFingerprints(current, onward.shift, g.lost);
      std::swap(g.carried, g.lost);
      out.shift = onward.shift;
      const int jumped = out.stitched.rows_added;
      out.stitched = MeasureAndStitch(state, current, g.latest.View(), onward.shift, g.carried);
      out.stitched.rows_added += jumped;
      if (out.stitched.stop == StitchStop::None) {
        g.motion.last_shift = onward.shift;
        g.motion.grabs_since = 1;
        g.Placed();
      }
      return out;
    }
  }
  g.Unplaced();
  return out;
}

}  // namespace

ScrollLoopResult RunScrollLoop(ScrollLoopHost& host, int width, int height, StitchState& state, ScrollMode mode) {
  ScrollLoopResult result;
  state = StitchState{};
  if (width < kMinScrollRegionSide || height < kMinScrollRegionSide) return result;
  LoopGrabs g;
  Settle(host, g.latest, g.current);
  const ScrollFrame& settled = g.latest;
  if (settled.height <= 0 || settled.width <= 0 || settled.pixels.empty()) return result;
  LogLine(L"CaptureWindow follow W=%d H=%d f0 ok", width, height);
  host.CaptureStarted();
  host.Pump();
  if (!InitStitchState(state, settled.View())) return result;

  result.accepted_frames = 1;
  int still_frames = 0;
  uint32_t last_progress = host.Now();
  uint32_t next_grab = last_progress;
  const bool automatic = mode == ScrollMode::Automatic;
  AutoScroll pace;
  StartAutoScroll(pace, host.Now());
  // Sent right after a grab, so the page has until the next one to move and repaint.
  auto turn_wheel_when_due = [&] {
    if (automatic && TakeAutoNotch(pace, host.Now())) host.TurnWheel();
  };
  turn_wheel_when_due();
  for (int& i = result.iterations;; ) {
    host.Pump();
    if (host.StopRequested()) {
      LogLine(L"CaptureWindow: user stop at i=%d accH=%d", i, state.acc_height);
      return Finish(result, ScrollFinish::UserStop, state);
    }
    if (Since(next_grab, host.Now()) > 0) {
      host.SleepUntil(next_grab);
      host.Pump();
      if (host.StopRequested()) return Finish(result, ScrollFinish::StopAfterSleep, state);
    }
    next_grab += kGrabPeriodMs;
    // A late grab (a long message, a busy machine) restarts the rhythm instead of rushing.
    if (Since(host.Now(), next_grab) > kGrabPeriodMs) next_grab = host.Now() + kGrabPeriodMs;

    host.Grab(g.current);
    if (!SameSize(g.current, g.latest)) {
      LogLine(L"CaptureWindow: size change at i=%d (abort)", i);
      return Finish(result, ScrollFinish::SizeChange, state);
    }
    const uint32_t now = host.Now();
    bool moved = false;
    // The cheap test looks at one byte in d; a late painter's few rows, or a row's move of
    // sparse text, can fall between them. The first grab that looks still after a move is
    // compared in full, once, so what it painted is not lost.
    bool still = SampledEqual(g.latest, g.current);
    if (still && still_frames == 0 && g.current.pixels != g.latest.pixels) still = false;
    if (still) {
      ++still_frames;
      if (i % 64 == 0) LogLine(L"CaptureWindow diag i=%d s=0 equal=1 (still) idle=%d", i, still_frames);
      if (result.accepted_frames > 1 && Since(now, last_progress) > kIdleDoneMs) {
        LogLine(L"CaptureWindow: idle-done at i=%d accH=%d frames=%d", i, state.acc_height,
                result.accepted_frames);
        return Finish(result, ScrollFinish::IdleDone, state);
      }
    } else {
      const GrabOutcome placed = PlaceGrab(g, state, i);
      if (placed.shift == 0) {
        if (i % 16 == 0) LogLine(L"CaptureWindow diag i=%d s=%d equal=0 idle=%d", i, 0, still_frames);
      } else {
        LogLine(L"CaptureWindow diag i=%d s=%d equal=0 idle=%d", i, placed.shift, still_frames);
        switch (placed.stitched.stop) {
          case StitchStop::HeightCapDown:
            LogLine(L"CaptureWindow: height cap (down) at i=%d", i);
            return Finish(result, ScrollFinish::HeightCapDown, state);
          case StitchStop::HeightCapUp:
            LogLine(L"CaptureWindow: height cap (up) at i=%d", i);
            return Finish(result, ScrollFinish::HeightCapUp, state);
          case StitchStop::OutOfMemory:
            return Finish(result, ScrollFinish::OutOfMemory, state);
          case StitchStop::None:
            break;
        }
      }
      if (placed.shift == 0) {
        ++still_frames;
        if (result.accepted_frames > 1 && Since(now, last_progress) > kNoProgressMs) {
          LogLine(L"CaptureWindow: no-progress timeout at i=%d accH=%d frames=%d", i, state.acc_height,
                  result.accepted_frames);
          return Finish(result, ScrollFinish::NoProgress, state);
        }
      } else {
        still_frames = 0;
        last_progress = now;
        moved = true;
      }
      if (placed.stitched.rows_added > 0) host.FramesAccepted(++result.accepted_frames);
    }
    if (automatic && AutoScrollAtEnd(pace, moved)) {
      LogLine(L"CaptureWindow: auto-done at i=%d accH=%d frames=%d", i, state.acc_height, result.accepted_frames);
      return Finish(result, ScrollFinish::AutoDone, state);
    }
    turn_wheel_when_due();
    if (++i >= kMaxIterations) return Finish(result, ScrollFinish::IterationCap, state);
  }
}
