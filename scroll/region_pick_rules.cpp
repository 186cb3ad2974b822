// Region pick decisions and region frame layout (see region_pick_rules.h).
#include "scroll/region_pick_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

// Makes a drag in any direction a proper rectangle: from (50, 80) to (10, 20) gives left 10, top
// 20, right 50, bottom 80.
Rect Normalised(Point a, Point b) {
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Rect Grown(const Rect& r, int by) { return Rect{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Compares the window, the number of levels and each level's rectangle. Equal answers let
// ApplyHoverDetection skip a repaint.
bool SameLevels(const DetectionResult& a, const DetectionResult& b) {
  if (a.top_level != b.top_level || a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i) {
    if (!(a.candidates[i].rect == b.candidates[i].rect)) return false;
  }
  return true;
}

// Keeps a level valid as an index: level 5 of 3 gives 2. The inner max keeps the upper bound at 0
// for a count of 0, since std::clamp is undefined when the upper bound is below the lower.
int ClampLevel(int level, int count) { return std::clamp(level, 0, std::max(count - 1, 0)); }

// Still true while the button is down but has not moved far enough to be a drag.
bool Hovering(const PickState& s) { return !s.framed && !s.dragging; }

}  // namespace

void ResetPick(PickState& state, const Rect& virtual_screen) {
  state = PickState{};
  state.virtual_screen = virtual_screen;
}

// A refused call leaves the stored time alone, so a steady stream of moves still gets a detection
// once 40 ms have passed. After one at 1000 ms, the same point is refused at 1100, while another
// point is accepted at 1050.
bool BeginHoverDetection(PickState& state, Point p, uint64_t now_ms) {
  if (state.has_last_detection) {
    uint64_t since = now_ms - state.last_detection_ms;
    bool same_point = p == state.last_detection_point;
    if (same_point ? since < kPickSamePointDetectMs : since < kPickMovedDetectMs) return false;
  }
  state.has_last_detection = true;
  state.last_detection_point = p;
  state.last_detection_ms = now_ms;
  return true;
}

bool ApplyHoverDetection(PickState& state, const DetectionResult& result, bool found) {
  if (!found || result.count < 1) {
    // Only the first miss needs a repaint, to remove the outline; further misses change nothing on
    // screen.
    if (!state.hover_valid) return false;
    state.hover_valid = false;
    return true;
  }
  if (state.hover_valid && SameLevels(state.hover, result)) return false;
  bool same_window = state.hover_valid && state.hover.top_level == result.top_level;
  // Within the same window the level chosen with the wheel survives, cut to the new count: level 3
  // with 2 levels left becomes 1. Another window starts at level 0.
  state.level = same_window ? ClampLevel(state.level, result.count) : 0;
  state.hover = result;
  state.hover_valid = true;
  return true;
}

// Leaves framed as it is, so a plain click on a framed rectangle does not discard it and a double
// click can still confirm it.
void PickButtonDown(PickState& state, Point p) {
  state.button_down = true;
  state.dragging = false;
  state.drag_start = p;
  state.drag_end = p;
}

PickReaction PickMouseMove(PickState& state, Point p) {
  PickReaction reaction;
  if (state.button_down) {
    // From x 100, moving to 103 is still a click and 104 starts a drag. Once begun, the drag goes
    // on even if the cursor returns to its start.
    if (!state.dragging && (std::abs(p.x - state.drag_start.x) > kPickDragThreshold ||
                            std::abs(p.y - state.drag_start.y) > kPickDragThreshold)) {
      state.dragging = true;
      // The old frame is dropped only now, when a new drag really begins; framed and dragging are
      // therefore never both true.
      state.framed = false;
    }
    if (state.dragging) {
      state.drag_end = p;
      reaction.repaint = true;
    }
    return reaction;
  }
  reaction.detect = !state.framed;
  return reaction;
}

PickReaction PickButtonUp(PickState& state, Point p) {
  PickReaction reaction;
  // Ignores a release without a recorded press, such as the second one of a double click, whose
  // press arrives as WM_LBUTTONDBLCLK.
  if (!state.button_down) return reaction;
  state.button_down = false;
  if (state.dragging) {
    state.dragging = false;
    state.drag_end = p;
    Rect r = ClipToScreen(Normalised(state.drag_start, state.drag_end), state.virtual_screen);
    // Both sides must be longer than 3 pixels after clipping. A drag of 200 by 3 leaves nothing
    // framed, and the pick goes back to hovering.
    state.framed = r.Width() > kPickDragThreshold && r.Height() > kPickDragThreshold;
    if (state.framed) state.framed_rect = r;
    reaction.repaint = true;
    return reaction;
  }
  // A click without a drag takes the hovered level. With a frame it does nothing, leaving the
  // confirmation to a double click or Enter.
  if (!state.framed) reaction.confirm = PickConfirm::kHovered;
  return reaction;
}

PickReaction PickDoubleClick(const PickState& state) {
  PickReaction reaction;
  if (state.framed) reaction.confirm = PickConfirm::kFramed;
  return reaction;
}

PickReaction PickEnter(const PickState& state) {
  PickReaction reaction;
  reaction.confirm = state.framed ? PickConfirm::kFramed : PickConfirm::kHovered;
  return reaction;
}

PickReaction PickWheel(PickState& state, int delta) {
  PickReaction reaction;
  if (state.framed || !state.hover_valid || state.hover.count <= 1) return reaction;
  // Moves one level per message, whatever the size of delta, and stops at both ends: level 2 of 3
  // stays 2 on a further turn up.
  state.level = ClampLevel(state.level + (delta > 0 ? 1 : -1), state.hover.count);
  // Forgets the throttle, so the next mouse move detects at once.
  state.has_last_detection = false;
  reaction.repaint = true;
  return reaction;
}

bool HoveredChoice(const PickState& state, Rect& rect, WindowId& window) {
  if (!state.hover_valid || state.hover.count < 1) return false;
  rect = state.hover.candidates[ClampLevel(state.level, state.hover.count)].rect;
  window = state.hover.top_level;
  return true;
}

Point FramedCentre(const PickState& state) {
  const Rect& r = state.framed_rect;
  return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool ConfirmPick(PickState& state, const Rect& rect, WindowId window) {
  Rect r = ClipToScreen(rect, state.virtual_screen);
  // Tested after clipping, so a window mostly off screen can be refused: with the screen starting
  // at 0, a span from -10 to 3 leaves 3 pixels. A refusal changes no state.
  if (r.Width() <= kPickDragThreshold || r.Height() <= kPickDragThreshold) return false;
  state.result_rect = r;
  state.result_window = window;
  state.success = true;
  state.done = true;
  return true;
}

Rect PickDisplayRect(const PickState& state) {
  Rect r;
  if (state.framed) {
    r = state.framed_rect;
  } else if (state.dragging) {
    r = ClipToScreen(Normalised(state.drag_start, state.drag_end), state.virtual_screen);
  } else if (state.hover_valid && state.hover.count > 0) {
    r = ClipToScreen(state.hover.candidates[ClampLevel(state.level, state.hover.count)].rect, state.virtual_screen);
  }
  // Any empty shape becomes the all-zero rectangle, so callers need only test Empty.
  return r.Empty() ? Rect{} : r;
}

PickOutline PickOutlineRings(const Rect& r) {
  return PickOutline{{r, Grown(r, 1), Grown(r, 2)}, {Grown(r, 1), Grown(r, 2)}};
}

std::wstring PickLabelText(const PickState& state, const Rect& display) {
  wchar_t text[128];
  if (Hovering(state) && state.hover_valid && state.hover.label[0] != L'\0') {
    std::swprintf(text, 128, L"%ls  %d \u00D7 %d", state.hover.label, display.Width(), display.Height());
  } else {
    std::swprintf(text, 128, L"%d \u00D7 %d", display.Width(), display.Height());
  }
  return text;
}

Rect PickLabelBox(const Rect& r, int text_width, int text_height, int client_width, int client_height) {
  return PickLabelBox(r, text_width, text_height, Rect{0, 0, client_width, client_height});
}

Rect PickLabelBox(const Rect& r, int text_width, int text_height, const Rect& bounds) {
  const int w = text_width + 20;
  const int h = text_height + 10;
  int x, y;
  // Inside the rectangle when it fits with room to spare, otherwise above it, or below when there
  // is no space above. Text of 80 by 16 in a 200 by 100 rectangle passes (113 < 200, 39 < 100) and
  // gets a 100 by 26 box, 8 pixels in from the corner.
  if (text_width + 33 < r.Width() && text_height + 23 < r.Height()) {
    x = r.left + 8;
    y = r.top + 8;
  } else {
    x = r.left;
    y = r.top - 5 - h;
    if (y <= bounds.top + 3) y = r.bottom + 5;
  }
  if (x + w > bounds.right - 4) x = bounds.right - 4 - w;
  if (y + h > bounds.bottom - 4) y = bounds.bottom - 4 - h;
  // Left and top are applied last, so a label larger than the monitor keeps its beginning visible.
  x = std::max(x, bounds.left + 4);
  y = std::max(y, bounds.top + 4);
  return Rect{x, y, x + w, y + h};
}

PickHintLayout LayoutPickHint(int text_width, int client_width) {
  // The height of 0 does no harm, as only the left, top and width of the monitor are used.
  return LayoutPickHint(text_width, Rect{0, 0, client_width, 0});
}

PickHintLayout LayoutPickHint(int text_width, const Rect& monitor) {
  constexpr int kTop = 26, kHeight = 40, kShadowDrop = 3;
  const int top = monitor.top + kTop;
  int width = text_width + 44;
  int left, text_left;
  // Text 300 wide on a monitor 1920 wide at 0 gives a pill of 344 from 788, with text between 802
  // and 1118. Text too long for 10-pixel margins gets the widest pill instead, and painting ends
  // it with an ellipsis.
  if (width < monitor.Width() - 19) {
    left = monitor.left + (monitor.Width() - width) / 2;
    text_left = left + 14;
  } else {
    left = monitor.left + 10;
    width = monitor.Width() - 20;
    text_left = left + 14;
  }
  PickHintLayout layout;
  layout.pill = Rect{left, top, left + width, top + kHeight};
  layout.shadow = Rect{left, top + kShadowDrop, left + width, top + kShadowDrop + kHeight};
  layout.text = Rect{text_left, top, layout.pill.right - 14, top + kHeight};
  return layout;
}

std::vector<Rect> RegionFrameStrips(const Rect& r, const Rect& screen) {
  std::vector<Rect> strips;
  if (r.Width() < 2 || r.Height() < 2) return strips;
  constexpr int t = kRegionFrameThickness;
  // Top and bottom cover the corners; left and right fit between them, so no two strips overlap.
  // For left 100, top 100, right 300, bottom 200 the top strip spans 96 to 304 and the left one
  // runs from y 100 to 200.
  const Rect sides[] = {
      {r.left - t, r.top - t, r.right + t, r.top},
      {r.left - t, r.bottom, r.right + t, r.bottom + t},
      {r.left - t, r.top, r.left, r.bottom},
      {r.right, r.top, r.right + t, r.bottom},
  };
  for (const Rect& side : sides) {
    Rect clipped = ClipToScreen(side, screen);
    if (!clipped.Empty()) strips.push_back(clipped);
  }
  return strips;
}
