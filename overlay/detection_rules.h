#pragma once
// Detection of the window or control under a screen point, and the bookkeeping that keeps the
// highlight current while the detection worker refines it. The algorithm is written against
// DetectionHost, whose answers the Win32 layer gives from the window manager, the desktop
// window manager and UI Automation; everything else here is plain arithmetic.
//
// The Win32 layer calls:
//   DetectAt                   - from its DetectAt wrapper (which sets and clears WS_EX_TRANSPARENT
//                                on the see-through window around the call) with its DetectionHost;
//   WindowUnderPress           - WM_LBUTTONDOWN, for the window a click frames when nothing was detected;
//   BeginDetectionRequest, ApplyQuickDetection, ShouldCaptureForDetection, CurrentCandidateRect
//                              - RequestDetection on the GUI thread;
//   PressNeedsDetection        - a press that starts a new frame (then a forced RequestDetection);
//   PostDetectionRequest, TakeDetectionRequest, FinishDetectionJob, DetectionWorkerIdle
//                              - with the request channel, always inside its critical section;
//   AdoptWorkerDetection, ShouldReleaseDetectionCapture - on the result message (kDetectionResultMessage);
//   ClearDetectionState        - StartCapture.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_types.h"

// A window handle's value (an HWND cast to an integer); 0 is none.
using WindowId = std::uintptr_t;

constexpr unsigned kDetectionResultMessage = 0x8000 + 11;  // WM_APP + 11
constexpr int kMaxCandidates = 6;
constexpr int kMaxCollectedCandidates = 8;
constexpr size_t kDetectionLabelCapacity = 64;  // UTF-16 units with the terminating NUL
constexpr int kMaxChildDepth = 12;
constexpr uint64_t kUiaTooSlowMs = 150;

enum CandidateKind : int32_t { kCandidateInnermost = 0, kCandidateMiddle = 1, kCandidateOutermost = 2 };

struct DetectionCandidate {
  Rect rect;
  int32_t kind = kCandidateOutermost;
  friend bool operator==(const DetectionCandidate&, const DetectionCandidate&) = default;
};

struct DetectionResult {
  DetectionCandidate candidates[kMaxCandidates];
  int32_t count = 0;
  WindowId top_level = 0;
  wchar_t label[kDetectionLabelCapacity] = {};  // already translated
};

// Copies a label, cut to what the record holds.
void SetDetectionLabel(DetectionResult& result, const wchar_t* text);

// What UI Automation says about the element at a point (the element already released).
struct UiaElementInfo {
  Rect bounds;
  int32_t control_type = 0;
  std::wstring class_name;  // up to 63 characters
};

// The system's answers. All rectangles are screen coordinates.
class DetectionHost {
 public:
  virtual ~DetectionHost() = default;
  virtual WindowId DesktopWindow() const = 0;
  // The root ancestor of the window at the point (WindowFromPoint, GetAncestor GA_ROOT); 0 if none.
  virtual WindowId RootWindowAt(Point screen_point) const = 0;
  // Top-level windows from the top of the z-order down.
  virtual std::vector<WindowId> TopLevelWindows() const = 0;
  virtual std::wstring ClassName(WindowId window) const = 0;  // up to 63 characters
  virtual bool IsVisible(WindowId window) const = 0;
  virtual bool IsMinimised(WindowId window) const = 0;
  virtual Rect WindowRect(WindowId window) const = 0;
  // DWMWA_EXTENDED_FRAME_BOUNDS, none when the call fails.
  virtual std::optional<Rect> ExtendedFrameBounds(WindowId window) const = 0;
  // The visible child of `parent` at the point (converted to its client coordinates, invisible
  // children skipped): the child, `parent` itself, or 0.
  virtual WindowId VisibleChildAt(WindowId parent, Point screen_point) const = 0;
  virtual WindowId Parent(WindowId window) const = 0;  // 0 at the top
  // This thread's UI Automation object exists or could be made now.
  virtual bool UiaReady() = 0;
  // The element at the point with its bounding rectangle, control type and class name; none
  // when the query fails or finds nothing.
  virtual std::optional<UiaElementInfo> ElementAt(Point screen_point) = 0;
  virtual uint64_t NowMs() const = 0;
  virtual const wchar_t* Translate(const wchar_t* source_text) const = 0;  // Tr
};

struct DetectionQuery {
  Point point;
  WindowId excluded1 = 0;  // the overlay
  WindowId excluded2 = 0;  // the tray window
  bool use_uia = false;
  Rect virtual_screen;     // from SM_*VIRTUALSCREEN
};

// Fills the result (count 0, empty label, no window first) and returns count > 0. A UI
// Automation query slower than 150 ms sets `uia_too_slow`, which then keeps UI Automation off.
bool DetectAt(DetectionHost& host, const DetectionQuery& query, std::atomic<bool>& uia_too_slow,
              DetectionResult& result);

// The walk of a press: the topmost visible, not minimised top-level window whose non-empty
// window rectangle contains the point and that is none of the overlay, the tray window, the
// desktop or the classes "QUILLET_OVERLAY", "QUILLET_TRAY", "Progman", "WorkerW". 0 if none.
WindowId WindowUnderPress(const DetectionHost& host, Point point, WindowId overlay, WindowId tray);

// The rules DetectAt is made of, for callers that need one of them alone.
// Window bounds: the extended frame bounds when not empty and within 40 (width) and 80 (height)
// pixels of the window rectangle's size, else the window rectangle.
Rect WindowBounds(const Rect& window_rect, const std::optional<Rect>& extended_frame_bounds);
// Classes that are never the top-level window of a detection.
bool IsRejectedTopLevelClass(const std::wstring& class_name);
Rect ClipToScreen(const Rect& r, const Rect& virtual_screen);
// At least 2 × 2 and not the whole virtual screen (for a rectangle already clipped to it).
bool IsUsableCandidate(const Rect& clipped, const Rect& virtual_screen);
// The source text (Chinese, to pass through Tr) of a UI Automation control type.
const wchar_t* ControlTypeLabelSource(int32_t control_type);
// The source text for a window class that has a label of its own, else nullptr.
const wchar_t* ClassNameLabelSource(const std::wstring& class_name);
// A UI Automation element counts when it is at least 2 × 2, covers at least 120 and at most
// the virtual screen's area in square pixels, and the point lies within it grown by 2 pixels.
bool IsAcceptedElement(const Rect& element, Point point, const Rect& virtual_screen);

// Collects candidate rectangles from the innermost outward: clipped, usable, distinct, at most 8.
class CandidateCollector {
 public:
  explicit CandidateCollector(const Rect& virtual_screen) : screen_(virtual_screen) {}
  void Add(const Rect& r);
  // The first 6 with their kinds (0 innermost, 1 between, 2 outermost; a single one is 2).
  void WriteTo(DetectionResult& result) const;

 private:
  Rect screen_;
  Rect rects_[kMaxCollectedCandidates];
  int count_ = 0;
};

// UI-side detection state of the overlay.
struct DetectionUiState {
  DetectionResult current;
  bool has_candidates = false;
  int level = 0;
  wchar_t label[kDetectionLabelCapacity] = {};
  bool has_last_request = false;
  uint64_t last_request_ms = 0;
  Point last_request_point;
};
void ClearDetectionState(DetectionUiState& state);

// The candidate at the level (clamped to the list), or an empty rectangle without candidates.
Rect CurrentCandidateRect(const DetectionUiState& state);

// The candidate answers a press only when it was detected at the press point, within the 3
// pixels a worker answer may lie off the cursor. Otherwise it is stale (the press comes after a
// frame was made, when moves detect nothing, or before the throttled hover asked there) and
// detection is asked again, forced, at the press.
constexpr int kPressDetectionSlop = 3;
bool PressNeedsDetection(const DetectionUiState& state, Point press);

constexpr uint64_t kDetectionIntervalMs = 60;
// Unless forced, false when less than 60 ms passed since the last request or the point is
// within 1 pixel of it on both axes; otherwise records the time and point and returns true.
bool BeginDetectionRequest(DetectionUiState& state, uint64_t now_ms, Point point, bool forced);

// Stores a quick-pass result (found = DetectAt's answer): the level survives while the
// top-level window stays the same. Returns whether the current candidate rectangle changed.
bool ApplyQuickDetection(DetectionUiState& state, const DetectionResult& result, bool found);

// Step 4 of a request: capture the mouse to the overlay so its input keeps coming while the
// worker makes it see-through.
bool ShouldCaptureForDetection(bool hovering_without_press, bool capture_noted, bool any_window_has_capture);
// After a result message: forget the noted capture (and release it if the overlay still holds
// it) once the worker has nothing left to do and no left button is held (a press holds the
// capture for its own drag until its release).
bool ShouldReleaseDetectionCapture(bool worker_idle, bool no_button_held, bool capture_noted);

// The request channel between the GUI thread and the worker. Every function below must be
// called with the channel's critical section held.
struct DetectionChannel {
  bool pending = false;
  bool busy = false;
  Point request_point;
  WindowId request_window = 0;
  uint32_t sequence = 0;
  DetectionResult result;
  uint32_t result_sequence = 0;
  Point result_point;
};
struct DetectionJob {
  Point point;
  WindowId window = 0;
  uint32_t sequence = 0;
};
// GUI thread: a new request (signal the wake-up event afterwards).
void PostDetectionRequest(DetectionChannel& channel, Point point, WindowId window);
// Worker, after the wake-up: takes the request and marks the channel busy.
DetectionJob TakeDetectionRequest(DetectionChannel& channel);
// Worker, after DetectAt: keeps the answer only when it succeeded and nothing newer was asked.
void FinishDetectionJob(DetectionChannel& channel, const DetectionJob& job, const DetectionResult& result,
                        bool found);
bool DetectionWorkerIdle(const DetectionChannel& channel);

struct WorkerAnswer {  // copied from the channel under its lock
  DetectionResult result;
  uint32_t result_sequence = 0;
  Point result_point;
  uint32_t latest_sequence = 0;  // the channel's sequence
};
// The result message: adopted only while hovering with no press held, when the message's, the
// result's and the latest request's sequence numbers agree and the cursor is within 3 pixels
// of the result's point. Returns whether the current candidate rectangle changed.
bool AdoptWorkerDetection(DetectionUiState& state, bool hovering_without_press, uint32_t message_sequence,
                          const WorkerAnswer& answer, Point cursor);
