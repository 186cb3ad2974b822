// The window procedure's framing arithmetic and routing choices (see frame_geometry.h).
#include "overlay/frame_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A corner handle belongs to two of these four tests, so DragFrameHandle can treat a corner drag
// as two independent edge drags.
bool MovesLeftEdge(int handle) { return handle == kHitTopLeft || handle == kHitBottomLeft || handle == kHitLeft; }
bool MovesRightEdge(int handle) { return handle == kHitTopRight || handle == kHitRight || handle == kHitBottomRight; }
bool MovesTopEdge(int handle) { return handle == kHitTopLeft || handle == kHitTop || handle == kHitTopRight; }
bool MovesBottomEdge(int handle) {
  return handle == kHitBottomRight || handle == kHitBottom || handle == kHitBottomLeft;
}

// The lower bound is applied last, so lo wins if the bounds are ever crossed; std::clamp would be
// undefined there.
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

// Cuts toward zero. Callers that add 0.5 first therefore round to nearest only for values that are
// not negative.
int TruncatedInt(double v) { return static_cast<int>(v); }

}  // namespace

// 7 pixels at scale 1, and 11 at scale 1.5 (10.5 + 0.5).
int HandleRadius(double scale) { return TruncatedInt(7 * scale + 0.5); }
int MinimumFrameSize(double scale) { return TruncatedInt(8 * scale + 0.5); }

// Corners are tested before edges because a point near a corner is near both of its edges as well.
// On a frame so small that opposite edges are both within reach, the order of the tests decides,
// and top left wins.
int FrameHitTest(Point p, const Rect& s, double scale) {
  const int r = HandleRadius(scale);
  // The edge tests below look at one coordinate each and rely on this rejection: without it, a
  // point level with the top edge but far to the right of the frame would count as kHitTop.
  if (p.x < s.left - r || p.x > s.right + r || p.y < s.top - r || p.y > s.bottom + r) return kHitOutside;
  const bool near_left = std::abs(p.x - s.left) <= r;
  const bool near_right = std::abs(p.x - s.right) <= r;
  const bool near_top = std::abs(p.y - s.top) <= r;
  const bool near_bottom = std::abs(p.y - s.bottom) <= r;
  if (near_left && near_top) return kHitTopLeft;
  if (near_right && near_top) return kHitTopRight;
  if (near_right && near_bottom) return kHitBottomRight;
  if (near_left && near_bottom) return kHitBottomLeft;
  if (near_top) return kHitTop;
  if (near_right) return kHitRight;
  if (near_bottom) return kHitBottom;
  if (near_left) return kHitLeft;
  // Only points more than r from every edge get here as inside. At scale 1 a frame 15 pixels wide
  // has none: x offsets 0 to 7 are near the left edge and 8 to 15 near the right.
  if (s.left < p.x && p.x < s.right && s.top < p.y && p.y < s.bottom) return kHitInside;
  return kHitOutside;
}

Point PointFromMouseLParam(intptr_t lparam) {
  const auto bits = static_cast<uint32_t>(static_cast<uintptr_t>(lparam));
  // Each half is read as signed, because screens left of or above the primary one have negative
  // coordinates: a low word of 0xFFFF is -1, not 65535.
  return Point{static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>(bits >> 16)};
}

bool DragThresholdPassed(Point press, Point cursor) {
  // Each axis is judged alone: a move of (4, 4) is still a click, and (5, 0) is a drag.
  return std::abs(cursor.x - press.x) > 4 || std::abs(cursor.y - press.y) > 4;
}

bool IsDoubleClick(const PressRecord& previous, uint64_t now_ms, Point position) {
  // The times are unsigned, so an earlier now_ms would wrap to a huge difference in the
  // subtraction below.
  if (!previous.valid || now_ms < previous.tick_ms) return false;
  return now_ms - previous.tick_ms <= kDoubleClickMs &&
         std::abs(position.x - previous.position.x) <= kDoubleClickSlop &&
         std::abs(position.y - previous.position.y) <= kDoubleClickSlop;
}

// Accepts the corners in any order: (50, 80) and (20, 30) give left 20, top 30, right 50, bottom
// 80. Equal points give a rectangle of no size.
Rect SpannedRect(Point a, Point b) {
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Cuts r to b edge by edge, so the size can change. A rectangle wholly outside collapses onto the
// border: 10..30 clamped into 100..200 becomes 100..100.
Rect ClampRectInto(const Rect& r, const Rect& b) {
  return Rect{ClampInt(r.left, b.left, b.right), ClampInt(r.top, b.top, b.bottom),
              ClampInt(r.right, b.left, b.right), ClampInt(r.bottom, b.top, b.bottom)};
}

// Keeps the size and moves the rectangle instead of cutting it. The right and bottom corrections
// run last, so one larger than b ends flush there and overhangs on the left or top: 10..310 in
// 0..200 becomes -100..200.
Rect ShiftRectInside(const Rect& r, const Rect& b) {
  Rect out = r;
  auto shift = [&out](int32_t dx, int32_t dy) {
    out.left += dx;
    out.right += dx;
    out.top += dy;
    out.bottom += dy;
  };
  if (out.left < b.left) shift(b.left - out.left, 0);
  if (out.top < b.top) shift(0, b.top - out.top);
  if (out.right > b.right) shift(b.right - out.right, 0);
  if (out.bottom > b.bottom) shift(0, b.bottom - out.bottom);
  return out;
}

bool IsUsableFrame(const Rect& r) { return r.Width() > 2 && r.Height() > 2; }

// A drag frames the span from press to cursor. A click takes the detected candidate, then the
// window under the press; with neither, the small span stays and must still pass IsUsableFrame. No
// value means that nothing gets framed.
std::optional<Rect> FrameFromRelease(bool dragging, Point press, Point cursor, const Rect& candidate,
                                     const std::optional<Rect>& window_under_press_bounds,
                                     const Rect& virtual_screen) {
  Rect frame = SpannedRect(press, cursor);
  if (!dragging) {
    if (!candidate.Empty()) {
      frame = candidate;
    } else if (window_under_press_bounds) {
      // A window covering the whole virtual screen is no candidate of detection, and a click on
      // it frames nothing either: the two answers to "what is under the press" agree.
      if (ClampRectInto(*window_under_press_bounds, virtual_screen) == virtual_screen) return std::nullopt;
      frame = *window_under_press_bounds;
    }
  }
  // Clamped before the size check, so a window lying mostly off the screen is judged by the part
  // that shows.
  frame = ClampRectInto(frame, virtual_screen);
  if (!IsUsableFrame(frame)) return std::nullopt;
  return frame;
}

// Empty extended bounds count as absent, so the plain window rectangle still gives a click
// something to frame.
Rect PressWindowBounds(const Rect& window_rect, const std::optional<Rect>& extended_frame_bounds) {
  if (extended_frame_bounds && !extended_frame_bounds->Empty()) return *extended_frame_bounds;
  return window_rect;
}

// The dragged edges jump to the cursor, are cut to v, and are then held at the minimum distance
// from the opposite edge. A frame never flips over: with 100..200 at scale 1, pulling the left
// edge to 250 gives a width of -50, and left is set back to 192.
Rect DragFrameHandle(int handle, const Rect& start, Point cursor, const Rect& v, double scale) {
  Rect r = start;
  if (MovesLeftEdge(handle)) r.left = cursor.x;
  if (MovesRightEdge(handle)) r.right = cursor.x;
  if (MovesTopEdge(handle)) r.top = cursor.y;
  if (MovesBottomEdge(handle)) r.bottom = cursor.y;
  r = ClampRectInto(r, v);
  const int m = MinimumFrameSize(scale);
  if (r.right - r.left < m) {
    if (MovesLeftEdge(handle)) {
      r.left = r.right - m;
    } else {
      // Also taken when neither side edge is dragged: a frame that is too narrow widens to the
      // right during a top or bottom drag.
      r.right = r.left + m;
    }
  }
  if (r.bottom - r.top < m) {
    if (MovesBottomEdge(handle)) {
      r.bottom = r.top + m;
    } else {
      // Here the fallback is the top edge, so a frame that is too low grows upward during a left
      // or right drag.
      r.top = r.bottom - m;
    }
  }
  // Restoring the minimum can push an edge out of v, and the border wins over the minimum: with
  // the right edge at 5 and v.left at 0, left goes to -3 and back to 0, leaving 5 pixels.
  r.left = std::max(r.left, v.left);
  r.top = std::max(r.top, v.top);
  r.right = std::min(r.right, v.right);
  r.bottom = std::min(r.bottom, v.bottom);
  return r;
}

// s must be the frame as it stood when the pointer was at last; pairing a frame already moved with
// an older point would count the same movement twice.
Rect MoveFrame(const Rect& s, Point last, Point cursor, const Rect& v) {
  const int32_t dx = cursor.x - last.x;
  const int32_t dy = cursor.y - last.y;
  return ShiftRectInside(Rect{s.left + dx, s.top + dy, s.right + dx, s.bottom + dy}, v);
}

// A plain arrow moves the frame by one pixel. With ctrl or shift the arrow names the edge to move,
// outward or inward, and ctrl wins when both are held.
Rect FrameKey(const Rect& s, ArrowKey key, bool ctrl, bool shift, const Rect& v) {
  if (!ctrl && !shift) {
    Rect moved = s;
    const int32_t dx = key == ArrowKey::kLeft ? -1 : key == ArrowKey::kRight ? 1 : 0;
    const int32_t dy = key == ArrowKey::kUp ? -1 : key == ArrowKey::kDown ? 1 : 0;
    moved.left += dx;
    moved.right += dx;
    moved.top += dy;
    moved.bottom += dy;
    return ShiftRectInside(moved, v);
  }
  // With the left arrow and left at 100, ctrl gives 99 and shift gives 101.
  const int32_t step = ctrl ? 1 : -1;  // grow outward, or shrink inward
  Rect r = s;
  switch (key) {
    case ArrowKey::kLeft: r.left -= step; break;
    case ArrowKey::kRight: r.right += step; break;
    case ArrowKey::kUp: r.top -= step; break;
    case ArrowKey::kDown: r.bottom += step; break;
  }
  r = ClampRectInto(r, v);
  // Shrinking a frame one pixel wide would leave nothing, so the old frame is kept.
  // MinimumFrameSize is not applied to keys.
  if (r.Empty()) return s;
  return r;
}

// Offsets are in image pixels, so the view is divided by the zoom: an image 1000 wide in a 400
// wide view at zoom 2 shows 200 pixels and scrolls up to 800. An image smaller than the view stays
// at 0. The zoom must be above zero.
Point ClampScrollOffsets(Point offsets, ImageSize image, ImageSize view, double zoom) {
  const int32_t max_x = std::max(0, image.width - TruncatedInt(view.width / zoom));
  const int32_t max_y = std::max(0, image.height - TruncatedInt(view.height / zoom));
  return Point{ClampInt(offsets.x, 0, max_x), ClampInt(offsets.y, 0, max_y)};
}

// The offset runs against the pointer so that the image follows it: 20 pixels to the right at zoom
// 2 lowers x by 10. Working from the start of the drag keeps truncation from adding up over many
// moves. The result is not clamped; ClampScrollOffsets does that.
Point PanOffsets(Point start_offsets, Point start, Point cursor, double zoom) {
  return Point{start_offsets.x - TruncatedInt((cursor.x - start.x) / zoom),
               start_offsets.y - TruncatedInt((cursor.y - start.y) / zoom)};
}

Point NavigatorJumpOffsets(double px, double py, double tx, double ty, double k, ImageSize image,
                           ImageSize view, double zoom) {
  // Guards the divisions by k below; the view then goes to the image's top left.
  if (k <= 0) return ClampScrollOffsets(Point{}, image, view, zoom);
  // (px - tx) / k is the image pixel pointed at, and taking off half the visible span centres the
  // view on it. With px - tx = 50, k = 0.1, a 400 wide view and zoom 2, this is 500 - 100 = 400.
  const Point wanted{TruncatedInt((px - tx) / k - view.width / zoom / 2 + 0.5),
                     TruncatedInt((py - ty) / k - view.height / zoom / 2 + 0.5)};
  return ClampScrollOffsets(wanted, image, view, zoom);
}

// In image pixels, so a notch covers about the same distance on screen at different zooms: 60 at
// zoom 1, 30 at zoom 2. From the floor of 8 on, as at zoom 10, it covers more.
int NavigatorWheelStep(double zoom) { return std::max(8, TruncatedInt(60 / zoom + 0.5)); }

// Only the direction counts: a delta of 240 is still one step.
int WheelNotch(int wheel_delta) { return wheel_delta > 0 ? 1 : -1; }

int WheelLevel(int level, int notch, int candidate_count) {
  // Also keeps std::clamp valid, since with no candidates its upper bound would be -1.
  if (candidate_count <= 1) return level;
  return std::clamp(level + notch, 0, candidate_count - 1);
}

// Each press undoes one stage, and visible annotations come first even while one is selected. The
// overlay closes only once no annotation, selection or tool is left.
EscAction ChooseEscAction(int visible_annotations, bool annotation_selected, bool tool_current) {
  if (visible_annotations > 0) return EscAction::kUndo;
  if (annotation_selected) return EscAction::kDeselect;
  if (tool_current) return EscAction::kDropTool;
  return EscAction::kClose;
}

std::optional<ArrowKey> ArrowFromVirtualKey(int vk) {
  switch (vk) {
    case kVkLeft: return ArrowKey::kLeft;
    case kVkRight: return ArrowKey::kRight;
    case kVkUp: return ArrowKey::kUp;
    case kVkDown: return ArrowKey::kDown;
    default: return std::nullopt;
  }
}

OverlayKeyAction ClassifyOverlayKey(int vk, bool ctrl, bool framed, bool annotation_selected, OverlayMode mode,
                                    bool button_held) {
  // A drag in progress holds an index into the list and the shape being drawn: keys that change
  // the list or close the overlay wait until the button is released.
  if (button_held && (vk == kVkEscape || vk == kVkDelete || (ctrl && (vk == 'Z' || vk == 'Y'))))
    return OverlayKeyAction::kNone;
  switch (vk) {
    case kVkEscape: return OverlayKeyAction::kEscape;
    case kVkReturn: return framed ? OverlayKeyAction::kCopy : OverlayKeyAction::kNone;
    case kVkSpace: return framed && !ctrl ? OverlayKeyAction::kPin : OverlayKeyAction::kNone;
    case kVkDelete: return annotation_selected ? OverlayKeyAction::kDeleteAnnotation : OverlayKeyAction::kNone;
    case 'C':
      // Picking a colour needs no frame, unlike copying.
      if (!ctrl) return OverlayKeyAction::kPickColour;
      return framed ? OverlayKeyAction::kCopy : OverlayKeyAction::kNone;
    case 'S': return ctrl && framed ? OverlayKeyAction::kSave : OverlayKeyAction::kNone;
    case 'V': return ctrl && framed ? OverlayKeyAction::kPaste : OverlayKeyAction::kNone;
    case 'Z': return ctrl ? OverlayKeyAction::kUndo : OverlayKeyAction::kNone;
    case 'Y': return ctrl ? OverlayKeyAction::kRedo : OverlayKeyAction::kNone;
    default: break;
  }
  // A selected annotation takes the arrows before the frame does, and the frame itself answers
  // them only in capture mode.
  if (ArrowFromVirtualKey(vk) && framed) {
    if (annotation_selected) return OverlayKeyAction::kMoveAnnotation;
    if (mode == OverlayMode::kCapture) return OverlayKeyAction::kFrameKey;
  }
  return OverlayKeyAction::kNone;
}

WheelAction ChooseWheelAction(const WheelInputs& in) {
  if (in.drop_down_open) return WheelAction::kScrollDropDown;
  // Before a frame exists the wheel only walks the detection levels; tool sizes stay as they are.
  if (in.mode == OverlayMode::kCapture && !in.framed) return WheelAction::kDetectionLevel;
  if (in.framed && in.mode == OverlayMode::kLongImage && in.long_image_scrollable && !in.tool_current &&
      in.on_navigator) {
    return WheelAction::kScrollNavigator;
  }
  // Asked before the pin rules, so an open text box keeps the wheel in pin editing, even with ctrl
  // held.
  if (in.text_box_open) return WheelAction::kTextBoxSize;
  if (in.mode == OverlayMode::kPinEdit && in.pin_alive) {
    // Ctrl reaches the pin's opacity even with a tool or an annotation in use; the plain wheel
    // zooms the pin only when neither is, and otherwise goes to the editor.
    if (in.ctrl) return WheelAction::kPinOpacity;
    if (!in.annotation_selected && !in.tool_current) return WheelAction::kPinZoom;
  }
  return WheelAction::kEditor;
}

NoToolPress ChooseNoToolPress(OverlayMode mode, bool long_image_scrollable, bool text_box_open, bool pin_alive,
                              int frame_hit) {
  switch (mode) {
    case OverlayMode::kLongImage:
      return long_image_scrollable && !text_box_open ? NoToolPress::kPan : NoToolPress::kNothing;
    case OverlayMode::kPinEdit:
      return pin_alive && frame_hit == kHitInside ? NoToolPress::kPinDrag : NoToolPress::kNothing;
    case OverlayMode::kCapture:
      // Anything but kHitInside starts a new frame, handle hits included, so a press on a handle
      // has to be dealt with before this is asked.
      return frame_hit == kHitInside ? NoToolPress::kFrameMove : NoToolPress::kNewFrame;
  }
  return NoToolPress::kNothing;
}

OverlayCursor ToolCursor(CurrentTool tool) {
  switch (tool) {
    case CurrentTool::kNone: return OverlayCursor::kArrow;
    case CurrentTool::kText: return OverlayCursor::kIBeam;
    case CurrentTool::kOther: return OverlayCursor::kCrosshair;
  }
  return OverlayCursor::kArrow;
}

// The order is the priority: navigator, toolbar and pin drag, then the text box and annotations,
// then the mode's own rules. An annotation lying over a frame handle therefore hides the handle's
// resize cursor.
OverlayCursor ChooseOverlayCursor(const CursorInputs& in) {
  const OverlayCursor tool_cursor = ToolCursor(in.tool);
  if (!in.framed) return tool_cursor;
  if (in.on_navigator) return OverlayCursor::kHand;
  if (in.on_toolbar || in.pin_drag) return OverlayCursor::kHand;
  if (in.text_box_open || in.over_annotation) return OverlayCursor::kEditorRule;
  const bool no_tool = in.tool == CurrentTool::kNone;
  switch (in.mode) {
    case OverlayMode::kCapture:
      switch (in.frame_hit) {
        case kHitInside: return OverlayCursor::kCrosshair;
        case kHitTopLeft:
        case kHitBottomRight: return OverlayCursor::kSizeNwse;
        case kHitTopRight:
        case kHitBottomLeft: return OverlayCursor::kSizeNesw;
        case kHitTop:
        case kHitBottom: return OverlayCursor::kSizeNs;
        case kHitRight:
        case kHitLeft: return OverlayCursor::kSizeWe;
        default: return tool_cursor;
      }
    case OverlayMode::kLongImage:
      // The hand appears under the conditions where a press pans in ChooseNoToolPress, with a
      // selected annotation ruled out as well.
      if (in.long_image_scrollable && no_tool && !in.annotation_selected && !in.text_box_open) {
        return OverlayCursor::kHand;
      }
      return tool_cursor;
    case OverlayMode::kPinEdit:
      // Matches the kPinDrag case of ChooseNoToolPress.
      if (in.pin_alive && no_tool && in.frame_hit == kHitInside) return OverlayCursor::kHand;
      return tool_cursor;
  }
  return tool_cursor;
}
