#pragma once
// A recorded capture for the scroll loop: a clock that only moves when the loop waits, and
// grabs served by a script of what the region shows at each grab.
#include <functional>
#include <utility>
#include <vector>

#include "scroll/scroll_loop.h"
#include "tests/core/stitch_test_pages.h"

class RecordedHost : public ScrollLoopHost {
 public:
  // shows(grab index, tick) is what the region shows at that grab; the settling grabs are
  // counted from 0 like every other.
  explicit RecordedHost(std::function<Image(int, uint32_t)> shows) : shows_(std::move(shows)) {}

  uint32_t Now() override { return now_; }
  void SleepUntil(uint32_t tick) override {
    if (static_cast<int32_t>(tick - now_) > 0) now_ = tick;
  }
  void Pump() override {
    ++pumps;
    if (on_pump) on_pump(*this);
  }
  bool StopRequested() override { return stop; }
  void Grab(ScrollFrame& into) override {
    const Image image = shows_(grabs++, now_);
    into.width = image.width;
    into.height = image.height;
    into.pixels = image.pixels;
    now_ += grab_cost_ms;
  }
  void CaptureStarted() override { started_at_grab = grabs; }
  void FramesAccepted(int count) override { pill_count = count; }
  void TurnWheel() override { notch_ticks.push_back(now_); }

  bool stop = false;
  int grabs = 0;
  int pumps = 0;
  int started_at_grab = -1;
  int pill_count = 1;
  uint32_t grab_cost_ms = 1;
  std::vector<uint32_t> notch_ticks;  // when each wheel notch was sent
  std::function<void(RecordedHost&)> on_pump;

 private:
  std::function<Image(int, uint32_t)> shows_;
  uint32_t now_ = 1000;
};
