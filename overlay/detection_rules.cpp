// Detection of windows and controls against DetectionHost, and the highlight bookkeeping
// of the GUI thread and the worker (see detection_rules.h).
#include "overlay/detection_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

// The right and bottom edges lie outside, so a point on the border of two adjoining rectangles
// belongs to one of them.
bool Contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Zero counts as rejected, so a point without a root window goes on to the z-order walk in
// TopLevelAt.
bool IsRejectedTopLevel(const DetectionHost& host, WindowId w, const DetectionQuery& q) {
  if (w == 0 || w == q.excluded1 || w == q.excluded2 || w == host.DesktopWindow()) return true;
  return IsRejectedTopLevelClass(host.ClassName(w));
}

// Takes the window hit directly when it is acceptable. Otherwise, as when the overlay itself is
// hit, it walks down the z-order to the first acceptable window that contains the point.
WindowId TopLevelAt(const DetectionHost& host, const DetectionQuery& q) {
  const WindowId root = host.RootWindowAt(q.point);
  if (!IsRejectedTopLevel(host, root, q)) return root;
  for (WindowId w : host.TopLevelWindows()) {
    if (IsRejectedTopLevel(host, w, q)) continue;
    if (!host.IsVisible(w) || host.IsMinimised(w)) continue;
    if (!Contains(host.WindowRect(w), q.point)) continue;
    return w;
  }
  return 0;
}

Rect BoundsOf(const DetectionHost& host, WindowId w) {
  return WindowBounds(host.WindowRect(w), host.ExtendedFrameBounds(w));
}

// Goes down one level at a time. An answer of 0 or the parent itself means nothing lies deeper and
// ends the walk; the depth cap bounds it in any case.
WindowId DeepestChild(const DetectionHost& host, WindowId top, Point p) {
  WindowId current = top;
  for (int depth = 0; depth < kMaxChildDepth; ++depth) {
    const WindowId child = host.VisibleChildAt(current, p);
    if (child == 0 || child == current) break;
    current = child;
  }
  return current;
}

bool AtLeast2x2(const Rect& r) { return r.Width() >= 2 && r.Height() >= 2; }

// Widened before multiplying, so the product of two large sides cannot overflow 32 bits.
int64_t Area(const Rect& r) { return int64_t{r.Width()} * r.Height(); }

const wchar_t* TranslatedOrEmpty(const DetectionHost& host, const wchar_t* source) {
  if (source == nullptr) return L"";
  const wchar_t* text = host.Translate(source);
  return text != nullptr ? text : L"";
}

// The label without an accepted element: the window's own, a class-name label, or "Control".
const wchar_t* WindowLabel(const DetectionHost& host, WindowId child, WindowId top) {
  if (child == top) return TranslatedOrEmpty(host, L"窗口");
  if (const wchar_t* by_class = ClassNameLabelSource(host.ClassName(child))) return TranslatedOrEmpty(host, by_class);
  return TranslatedOrEmpty(host, L"控件");
}

// The label may be filled while accepted is false; DetectAt then uses neither the label nor the
// rectangle.
struct ElementOutcome {
  bool accepted = false;
  Rect rect;
  std::wstring label;
};

// Asks for the element once and times the call. A slow answer is still used this time; the flag
// only stops later queries.
ElementOutcome QueryElement(DetectionHost& host, const DetectionQuery& q, const Rect& top_bounds,
                            std::atomic<bool>& too_slow) {
  ElementOutcome outcome;
  const uint64_t started = host.NowMs();
  const std::optional<UiaElementInfo> element = host.ElementAt(q.point);
  // One slow application is enough to make hovering sluggish: UI Automation stays off after it.
  if (host.NowMs() - started > kUiaTooSlowMs) too_slow.store(true);
  if (!element) return outcome;
  outcome.label = TranslatedOrEmpty(host, ControlTypeLabelSource(element->control_type));
  // The control type lookup has a default text, so the class name is tried only when the
  // translation itself comes back null or empty.
  if (outcome.label.empty()) {
    outcome.label = TranslatedOrEmpty(host, ClassNameLabelSource(element->class_name));
  }
  const Rect& e = element->bounds;
  if (!IsAcceptedElement(e, q.point, q.virtual_screen)) return outcome;
  outcome.accepted = true;
  // Acceptance was judged on the full bounds; only the stored rectangle is cut to the window. If
  // the two do not overlap, the result has a negative or zero side and the collector drops it.
  outcome.rect = Rect{std::max(e.left, top_bounds.left), std::max(e.top, top_bounds.top),
                      std::min(e.right, top_bounds.right), std::min(e.bottom, top_bounds.bottom)};
  return outcome;
}

}  // namespace

// Stops at 63 characters so that the terminating NUL fits in the 64 units; null gives an empty
// label.
void SetDetectionLabel(DetectionResult& result, const wchar_t* text) {
  size_t n = 0;
  if (text != nullptr) {
    while (n + 1 < kDetectionLabelCapacity && text[n] != L'\0') {
      result.label[n] = text[n];
      ++n;
    }
  }
  result.label[n] = L'\0';
}

Rect WindowBounds(const Rect& window_rect, const std::optional<Rect>& extended) {
  // Both limits are strict: a width difference of 39 passes, 40 falls back to the window
  // rectangle.
  if (extended && !extended->Empty() && std::abs(extended->Width() - window_rect.Width()) < 40 &&
      std::abs(extended->Height() - window_rect.Height()) < 80) {
    return *extended;
  }
  return window_rect;
}

bool IsRejectedTopLevelClass(const std::wstring& c) {
  // The first test is a prefix match, so each class starting with QUILLET is rejected. A shorter
  // name compares unequal.
  return c.compare(0, 7, L"QUILLET") == 0 || c == L"Progman" || c == L"WorkerW" || c == L"Shell_TrayWnd" ||
         c == L"Shell_SecondaryTrayWnd";
}

// Rectangles that do not overlap give right below left or bottom below top. That is not corrected
// here; IsUsableCandidate refuses it by its size test.
Rect ClipToScreen(const Rect& r, const Rect& v) {
  return Rect{std::max(r.left, v.left), std::max(r.top, v.top), std::min(r.right, v.right),
              std::min(r.bottom, v.bottom)};
}

bool IsUsableCandidate(const Rect& clipped, const Rect& v) { return AtLeast2x2(clipped) && !(clipped == v); }

// Unlisted ids get the generic element text, so the result is not null.
const wchar_t* ControlTypeLabelSource(int32_t control_type) {
  switch (control_type) {
    case 50000: return L"按钮";
    case 50002: return L"复选框";
    case 50003: return L"下拉框";
    case 50004: return L"输入框";
    case 50005: return L"链接";
    case 50006: return L"图片";
    case 50007: return L"列表项";
    case 50008: return L"列表";
    case 50009: return L"菜单";
    case 50011: return L"菜单项";
    case 50013: return L"单选框";
    case 50014: return L"滚动条";
    case 50019: return L"标签页";
    case 50020: return L"文本";
    case 50021: return L"工具栏";
    case 50023: return L"树";
    case 50024: return L"树节点";
    case 50026: return L"分组";
    case 50030: return L"文档";
    case 50032: return L"窗口";
    case 50033: return L"面板";
    case 50036: return L"表格";
    default: return L"元素";
  }
}

const wchar_t* ClassNameLabelSource(const std::wstring& c) {
  if (c == L"Chrome_RenderWidgetHostHWND" || c == L"MozillaWindowClass") return L"网页";
  if (c == L"SysListView32") return L"文件列表";
  if (c == L"SysTreeView32") return L"目录树";
  if (c == L"DirectUIHWND") return L"面板";
  return nullptr;
}

// The area is tested on the element as reported: 10 × 12 just passes, 10 × 11 does not. With left
// 100 and right 110, the grown range accepts x from 98 to 111.
bool IsAcceptedElement(const Rect& e, Point p, const Rect& v) {
  if (!AtLeast2x2(e)) return false;
  const int64_t area = Area(e);
  if (area < 120 || area > Area(v)) return false;
  const Rect grown{e.left - 2, e.top - 2, e.right + 2, e.bottom + 2};
  return Contains(grown, p);
}

// Duplicates are compared after clipping, so two rectangles that differ only off screen count as
// one. The first one added keeps its place, which is why callers must add from the innermost
// outward.
void CandidateCollector::Add(const Rect& r) {
  if (count_ >= kMaxCollectedCandidates) return;
  const Rect clipped = ClipToScreen(r, screen_);
  if (!IsUsableCandidate(clipped, screen_)) return;
  for (int i = 0; i < count_; ++i) {
    if (rects_[i] == clipped) return;
  }
  rects_[count_++] = clipped;
}

void CandidateCollector::WriteTo(DetectionResult& result) const {
  const int n = std::min(count_, kMaxCandidates);
  for (int i = 0; i < n; ++i) {
    // The outermost test comes first, so a single candidate is outermost. Three give 0, 1, 2; of
    // eight collected, the sixth is written as outermost and the last two are dropped.
    const int32_t kind = i == n - 1 ? kCandidateOutermost : i == 0 ? kCandidateInnermost : kCandidateMiddle;
    result.candidates[i] = DetectionCandidate{rects_[i], kind};
  }
  result.count = n;
}

// Finds the top-level window, then its deepest child, then optionally the UI Automation element,
// and lists their rectangles from the inside out. The result is reset first; a window with bounds
// that are too small returns false with top_level already set but no candidates.
bool DetectAt(DetectionHost& host, const DetectionQuery& q, std::atomic<bool>& uia_too_slow,
              DetectionResult& result) {
  result = DetectionResult{};
  const WindowId top = TopLevelAt(host, q);
  if (top == 0) return false;
  result.top_level = top;
  const Rect top_bounds = BoundsOf(host, top);
  if (!AtLeast2x2(top_bounds)) return false;

  const WindowId child = DeepestChild(host, top, q.point);
  Rect window_level = top_bounds;
  if (child != top) {
    const Rect child_bounds = BoundsOf(host, child);
    // A child may stick out up to 4 pixels on the left or right. Otherwise the window's own bounds
    // stand in for it, and the collector later drops the repeat.
    if (AtLeast2x2(child_bounds) && child_bounds.left >= top_bounds.left - 4 &&
        child_bounds.right <= top_bounds.right + 4) {
      window_level = child_bounds;
    }
  }

  ElementOutcome element;
  // UiaReady comes last because it may create the automation object, which is needless when the
  // query is unwanted or switched off.
  if (q.use_uia && !uia_too_slow.load() && host.UiaReady()) {
    element = QueryElement(host, q, top_bounds, uia_too_slow);
  }
  SetDetectionLabel(result, element.accepted ? element.label.c_str() : WindowLabel(host, child, top));

  CandidateCollector collector(q.virtual_screen);
  // The order of these calls decides the levels: element, child, ancestors, then the top-level
  // window.
  if (element.accepted) collector.Add(element.rect);
  collector.Add(window_level);
  // A broken parent chain must not hang the hover: no real window nests this deep.
  WindowId ancestor = child == top ? 0 : host.Parent(child);
  for (int guard = 0; ancestor != 0 && ancestor != top && ancestor != host.DesktopWindow() && guard < 256; ++guard) {
    collector.Add(BoundsOf(host, ancestor));
    ancestor = host.Parent(ancestor);
  }
  collector.Add(top_bounds);
  collector.WriteTo(result);
  return result.count > 0;
}

// Uses the plain window rectangle, not the extended frame bounds. Its class list is narrower than
// IsRejectedTopLevelClass, so the taskbar can be returned here.
WindowId WindowUnderPress(const DetectionHost& host, Point point, WindowId overlay, WindowId tray) {
  const WindowId desktop = host.DesktopWindow();
  for (WindowId w : host.TopLevelWindows()) {
    if (w == 0 || w == overlay || w == tray || w == desktop) continue;
    if (!host.IsVisible(w) || host.IsMinimised(w)) continue;
    const Rect r = host.WindowRect(w);
    if (r.Empty() || !Contains(r, point)) continue;
    const std::wstring c = host.ClassName(w);
    if (c == L"QUILLET_OVERLAY" || c == L"QUILLET_TRAY" || c == L"Progman" || c == L"WorkerW") continue;
    return w;
  }
  return 0;
}

// This also forgets the last request, so the next one is not throttled and a press asks for
// detection again.
void ClearDetectionState(DetectionUiState& state) { state = DetectionUiState{}; }

Rect CurrentCandidateRect(const DetectionUiState& state) {
  if (!state.has_candidates || state.current.count <= 0) return Rect{};
  // The count was found positive above, so the upper limit is at least 0 and the clamp has a valid
  // range.
  const int level = std::clamp(state.level, 0, std::min(state.current.count, kMaxCandidates) - 1);
  return state.current.candidates[level].rect;
}

bool PressNeedsDetection(const DetectionUiState& state, Point press) {
  if (!state.has_last_request) return true;
  // The distance is measured on each axis alone: 3 pixels off on both still counts as the same
  // place, 4 on either does not.
  return std::abs(press.x - state.last_request_point.x) > kPressDetectionSlop ||
         std::abs(press.y - state.last_request_point.y) > kPressDetectionSlop;
}

// A refused call leaves the recorded time and point alone. Slow movement therefore adds up against
// the last accepted point until it exceeds 1 pixel, and a gap of exactly 60 ms is enough.
bool BeginDetectionRequest(DetectionUiState& state, uint64_t now_ms, Point point, bool forced) {
  if (!forced && state.has_last_request) {
    const bool too_soon = now_ms - state.last_request_ms < kDetectionIntervalMs;
    const bool jitter = std::abs(point.x - state.last_request_point.x) <= 1 &&
                        std::abs(point.y - state.last_request_point.y) <= 1;
    if (too_soon || jitter) return false;
  }
  state.has_last_request = true;
  state.last_request_ms = now_ms;
  state.last_request_point = point;
  return true;
}

namespace {

void StoreResult(DetectionUiState& state, const DetectionResult& result) {
  // Must run before current is overwritten, since it compares the old window with the new one.
  if (result.top_level != state.current.top_level) state.level = 0;
  state.current = result;
  // A level beyond a shorter list returns to the innermost candidate instead of the nearest one:
  // level 4 with three candidates becomes 0.
  if (state.level >= result.count) state.level = 0;
  state.has_candidates = result.count > 0;
  std::wmemcpy(state.label, result.label, kDetectionLabelCapacity);
  state.label[kDetectionLabelCapacity - 1] = L'\0';
}

}  // namespace

bool ApplyQuickDetection(DetectionUiState& state, const DetectionResult& result, bool found) {
  // Taken before the state changes, for the comparison at the end. A new label with the same
  // rectangle therefore returns false.
  const Rect before = CurrentCandidateRect(state);
  if (found && result.count > 0) {
    StoreResult(state, result);
  } else {
    // Only the answer is cleared; the last request's time and point stay, so throttling goes on as
    // before.
    state.current = DetectionResult{};
    state.has_candidates = false;
    state.level = 0;
    state.label[0] = L'\0';
  }
  return !(CurrentCandidateRect(state) == before);
}

// Capture held by any window blocks a new one, so a drag in progress does not lose its mouse
// input.
bool ShouldCaptureForDetection(bool hovering_without_press, bool capture_noted, bool any_window_has_capture) {
  return hovering_without_press && !capture_noted && !any_window_has_capture;
}

bool ShouldReleaseDetectionCapture(bool worker_idle, bool no_button_held, bool capture_noted) {
  return worker_idle && no_button_held && capture_noted;
}

// There is one slot: a newer request overwrites one not yet taken, and the raised sequence number
// marks older answers as out of date.
void PostDetectionRequest(DetectionChannel& channel, Point point, WindowId window) {
  ++channel.sequence;
  channel.request_point = point;
  channel.request_window = window;
  channel.pending = true;
}

// Clearing pending and setting busy under one lock keeps DetectionWorkerIdle from reporting idle
// between the two.
DetectionJob TakeDetectionRequest(DetectionChannel& channel) {
  channel.pending = false;
  channel.busy = true;
  return DetectionJob{channel.request_point, channel.request_window, channel.sequence};
}

void FinishDetectionJob(DetectionChannel& channel, const DetectionJob& job, const DetectionResult& result,
                        bool found) {
  // If request 8 is posted while job 7 runs, the answer to 7 is dropped and the stored result
  // stays as it was.
  if (found && job.sequence == channel.sequence && !channel.pending) {
    channel.result = result;
    channel.result_sequence = job.sequence;
    channel.result_point = job.point;
  }
  // Cleared for dropped answers too; otherwise the worker would keep counting as busy and the
  // noted capture would not be released.
  channel.busy = false;
}

bool DetectionWorkerIdle(const DetectionChannel& channel) { return !channel.busy && !channel.pending; }

// A refused answer leaves the quick pass's highlight in place. There is no branch for an empty
// result, because FinishDetectionJob stores only successful ones.
bool AdoptWorkerDetection(DetectionUiState& state, bool hovering_without_press, uint32_t message_sequence,
                          const WorkerAnswer& answer, Point cursor) {
  if (!hovering_without_press) return false;
  // A message numbered 7 is refused once request 8 exists, even if the result it announces is
  // still stored.
  if (message_sequence != answer.result_sequence || answer.result_sequence != answer.latest_sequence) return false;
  if (std::abs(cursor.x - answer.result_point.x) > 3 || std::abs(cursor.y - answer.result_point.y) > 3) return false;
  const Rect before = CurrentCandidateRect(state);
  // StoreResult keeps the chosen level when the top-level window is the same, so a refinement does
  // not undo the user's choice unless the list became too short.
  StoreResult(state, answer.result);
  return !(CurrentCandidateRect(state) == before);
}
