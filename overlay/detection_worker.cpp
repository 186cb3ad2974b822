/*
 * Runs hover detection in two passes. RequestDetection takes a quick answer from window
 * information on the GUI thread, then leaves the point in the channel and wakes the worker, which
 * repeats the query with UI Automation. The worker posts back only a sequence number;
 * OnDetectionResult fetches the answer under the lock. The noted mouse capture spans both passes
 * and ends once the worker is idle.
 */
#include "overlay/detection_worker.h"

#include <objbase.h>

#include "app/app_state.h"
#include "overlay/detection_win.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_session.h"

namespace {

HWND AsWindow(WindowId id) { return reinterpret_cast<HWND>(id); }
WindowId AsId(HWND window) { return reinterpret_cast<WindowId>(window); }

// Shared with the worker under g_lock.
CRITICAL_SECTION g_lock;
HANDLE g_wake = nullptr;
HANDLE g_worker = nullptr;
DetectionChannel g_channel;

// Holds g_lock for one scope. The inner braces at its uses keep the slow query and the window
// messages outside the lock.
class ChannelLock {
 public:
  ChannelLock() { EnterCriticalSection(&g_lock); }
  ~ChannelLock() { LeaveCriticalSection(&g_lock); }
};

DWORD WINAPI DetectionWorker(void*) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    WaitForSingleObject(g_wake, INFINITE);
    DetectionJob job;
    {
      ChannelLock lock;
      job = TakeDetectionRequest(g_channel);
    }
    DetectionResult result;
    bool found = false;
    HWND window = AsWindow(job.window);
    // The overlay may have closed since the request. The job is then still finished below with
    // found false, so the channel does not stay busy.
    if (IsWindow(window)) found = DetectAt(job.point, window, window, g_app.tray_window, result, true);
    {
      ChannelLock lock;
      FinishDetectionJob(g_channel, job, result, found);
    }
    // Posted even when nothing was found, because this message is also what lets the GUI thread
    // release the capture.
    if (IsWindow(window)) PostMessageW(window, kDetectionResultMessage, job.sequence, 0);
  }
}

bool HoveringWithoutPress() { return g_overlay.state == FramingState::kHover && !g_overlay.pressing; }

}  // namespace

// Without its event the worker would spin at full speed, so no event means no worker; a thread
// that could not start leaves none either, and the next capture tries again. Without a worker
// detection runs on window information only.
void StartDetectionWorker() {
  // A failed start is tried again on a later call, but the critical section must be initialised
  // only once.
  static bool lock_ready = false;
  if (g_worker != nullptr) return;
  if (!lock_ready) {
    InitializeCriticalSection(&g_lock);
    lock_ready = true;
  }
  // Auto-reset: each signal releases one wait, and requests posted before the worker wakes share
  // the channel's single slot.
  if (g_wake == nullptr) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_wake == nullptr) return;
  g_worker = CreateThread(nullptr, 0, DetectionWorker, nullptr, 0, nullptr);
}

bool RequestDetection(HWND overlay, Point point, bool forced) {
  OverlaySession& o = g_overlay;
  if (!BeginDetectionRequest(o.detection, GetTickCount64(), point, forced)) return false;
  DetectionResult quick;
  bool found = DetectAt(point, nullptr, overlay, g_app.tray_window, quick, false);
  bool changed = ApplyQuickDetection(o.detection, quick, found);
  if (g_worker != nullptr && overlay != nullptr) {
    // The capture is taken before the request is posted, so the worker cannot make the overlay
    // see-through while it is still without it.
    if (ShouldCaptureForDetection(HoveringWithoutPress(), o.detection_capture_noted, GetCapture() != nullptr)) {
      SetCapture(overlay);
      o.detection_capture_noted = true;
    }
    {
      ChannelLock lock;
      PostDetectionRequest(g_channel, point, AsId(overlay));
    }
    SetEvent(g_wake);
  }
  return changed;
}

namespace {

// No worker (it could not start) is never busy.
bool WorkerIdle() {
  // Returning here also avoids entering g_lock before it has been initialised.
  if (g_worker == nullptr) return true;
  ChannelLock lock;
  return DetectionWorkerIdle(g_channel);
}

}  // namespace

void OnDetectionResult(HWND overlay, uint32_t sequence) {
  OverlaySession& o = g_overlay;
  bool changed = false;
  if (HoveringWithoutPress()) {
    WorkerAnswer answer;
    {
      ChannelLock lock;
      answer = WorkerAnswer{g_channel.result, g_channel.result_sequence, g_channel.result_point, g_channel.sequence};
    }
    // A message with sequence 6 that arrives when the channel is already at 7 changes nothing; the
    // answer to 7 is awaited.
    changed = AdoptWorkerDetection(o.detection, true, sequence, answer, o.cursor);
  }
  // Checked even when not hovering, or a capture noted earlier would outlive the worker's last
  // answer.
  if (ShouldReleaseDetectionCapture(WorkerIdle(), !o.left_button_held, o.detection_capture_noted)) {
    o.detection_capture_noted = false;
    if (GetCapture() == overlay) ReleaseCapture();
  }
  if (changed) PaintOverlay(overlay);
}

void EndPressCapture(HWND overlay) {
  if (GetCapture() != overlay) return;
  if (WorkerIdle()) {
    ReleaseCapture();
    g_overlay.detection_capture_noted = false;
  } else {
    // Hands the capture over to OnDetectionResult, which releases it later.
    g_overlay.detection_capture_noted = true;
  }
}

