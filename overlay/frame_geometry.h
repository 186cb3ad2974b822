#pragma once
// The computations of the overlay's window procedure: frame hit test, new frames from a press
// and release, handle drags, frame moves, frame keys, the long-image view, double clicks, the
// Esc chain, key and wheel routing, and the cursor to show. All points are screen coordinates.
//
// The Win32 layer calls:
//   PointFromMouseLParam       - every mouse message (signed 16-bit x and y);
//   IsDoubleClick              - WM_LBUTTONDOWN, before it stores the press as the last press;
//   FrameHitTest               - presses, cursor requests and the magnifier decision;
//   DragThresholdPassed        - WM_MOUSEMOVE while framing with the button held;
//   FrameFromRelease           - WM_LBUTTONUP while framing (candidate and window bounds passed in);
//   DragFrameHandle            - WM_MOUSEMOVE during a handle drag (from the start selection);
//   MoveFrame                  - WM_MOUSEMOVE during a frame move;
//   FrameKey                   - arrow keys in the framed capture state with nothing selected;
//   ClassifyOverlayKey / ChooseEscAction - WM_KEYDOWN;
//   ChooseWheelAction, WheelNotch, WheelLevel, NavigatorWheelStep - WM_MOUSEWHEEL;
//   ChooseNoToolPress          - a framed press the toolbar and the editor left alone;
//   ClampScrollOffsets, PanOffsets, NavigatorJumpOffsets - the long-image view;
//   ChooseOverlayCursor        - WM_SETCURSOR.
#include <cstdint>
#include <optional>

#include "app/shared_types.h"
#include "overlay/overlay_geometry.h"

// Frame hit codes: handles clockwise from the top-left corner, then inside and outside.
enum FrameHit : int {
  kHitOutside = 0,
  kHitTopLeft = 1,
  kHitTop = 2,
  kHitTopRight = 3,
  kHitRight = 4,
  kHitBottomRight = 5,
  kHitBottom = 6,
  kHitBottomLeft = 7,
  kHitLeft = 8,
  kHitInside = 9,
};
inline bool IsFrameHandle(int hit) { return hit >= kHitTopLeft && hit <= kHitLeft; }

int HandleRadius(double scale);      // integer part of 7 × scale + 0.5
int MinimumFrameSize(double scale);  // integer part of 8 × scale + 0.5

// 0 outside the selection grown by the handle radius (its edges count as inside), a handle
// 1 .. 8 within the radius of a corner (corners first) or an edge, 9 strictly inside.
int FrameHitTest(Point p, const Rect& selection, double scale);

Point PointFromMouseLParam(intptr_t lparam);

// The held press has moved more than 4 pixels on either axis.
bool DragThresholdPassed(Point press, Point cursor);

constexpr uint64_t kDoubleClickMs = 379;
constexpr int kDoubleClickSlop = 5;
struct PressRecord {
  bool valid = false;
  uint64_t tick_ms = 0;
  Point position;
};
// At most 379 ms after the previous press and at most 5 pixels from it on each axis.
bool IsDoubleClick(const PressRecord& previous, uint64_t now_ms, Point position);

// The normalised rectangle with the two points as opposite corners.
Rect SpannedRect(Point a, Point b);
// Each edge clamped into the bounds (the result may be empty).
Rect ClampRectInto(const Rect& r, const Rect& bounds);
// Moved back inside the bounds: left edge first, then top, right, bottom.
Rect ShiftRectInside(const Rect& r, const Rect& bounds);

// A new frame needs more than 2 pixels each way.
bool IsUsableFrame(const Rect& r);

// The frame a release in the framing state makes, clamped to the virtual screen: the dragged
// rectangle; for a click the detection candidate when not empty, else the bounds of the window
// under the press, else the press-to-cursor rectangle. None when it is 2 pixels or less either way
// (the state returns to hover with the press point moved to the cursor).
std::optional<Rect> FrameFromRelease(bool dragging, Point press, Point cursor, const Rect& candidate,
                                     const std::optional<Rect>& window_under_press_bounds,
                                     const Rect& virtual_screen);

// The visible bounds of the window under a press: its extended frame bounds when the window
// manager gives non-empty ones, else its window rectangle.
Rect PressWindowBounds(const Rect& window_rect, const std::optional<Rect>& extended_frame_bounds);

// The selection while handle `handle` (1 .. 8) is dragged from `start` to the cursor: never
// smaller than the minimum size, never inside out, inside the virtual screen.
Rect DragFrameHandle(int handle, const Rect& start, Point cursor, const Rect& virtual_screen, double scale);

// The selection moved by the cursor's movement since the last point and kept inside the screen.
Rect MoveFrame(const Rect& selection, Point last, Point cursor, const Rect& virtual_screen);

enum class ArrowKey { kLeft, kRight, kUp, kDown };
// Arrow: move by one pixel; Ctrl (wins over Shift): grow the arrow's side; Shift: shrink it.
// Grown or shrunk frames are clamped into the screen and dropped when they would be empty (the
// selection comes back unchanged then).
Rect FrameKey(const Rect& selection, ArrowKey key, bool ctrl, bool shift, const Rect& virtual_screen);

// Long-image view: the image at zoom 1.0 inside the framed view, with scroll offsets in image pixels.
struct ImageSize {
  int32_t width = 0;
  int32_t height = 0;
};
Point ClampScrollOffsets(Point offsets, ImageSize image, ImageSize view, double zoom);
// Offsets while panning: the start offsets minus the cursor's travel in image pixels (unclamped).
Point PanOffsets(Point start_offsets, Point start, Point cursor, double zoom);
// Offsets that centre the view on the navigator point, clamped. (tx, ty) is the thumbnail's
// origin and k its scale, both from the navigator layout (overlay pixels, like the point).
Point NavigatorJumpOffsets(double px, double py, double tx, double ty, double k, ImageSize image,
                           ImageSize view, double zoom);
// Image pixels per wheel notch over the navigator: max(8, integer part of 60 / zoom + 0.5).
int NavigatorWheelStep(double zoom);

// +1 for a positive wheel delta, -1 otherwise.
int WheelNotch(int wheel_delta);
// The detection level after a notch: clamp(level + notch, 0, count - 1); unchanged for one
// candidate or none.
int WheelLevel(int level, int notch, int candidate_count);

constexpr int kPinOpacityWheelStep = 26;
constexpr double kPinZoomInFactor = 1.12;
constexpr double kPinZoomOutFactor = 0.89285713;

enum class EscAction { kUndo, kDeselect, kDropTool, kClose };
EscAction ChooseEscAction(int visible_annotations, bool annotation_selected, bool tool_current);

enum class OverlayKeyAction {
  kNone,
  kEscape,            // then ChooseEscAction
  kCopy,              // finish: copy
  kSave,              // finish: save
  kPin,               // finish: pin
  kPickColour,        // colour under the cursor to the clipboard
  kDeleteAnnotation,
  kUndo,
  kRedo,
  kPaste,
  kMoveAnnotation,    // arrow keys to the editor
  kFrameKey,          // then FrameKey
};
// Virtual-key codes the overlay acts on (the documented VK_* values).
constexpr int kVkReturn = 0x0D;
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr int kVkDelete = 0x2E;
std::optional<ArrowKey> ArrowFromVirtualKey(int vk);
// Only for keys that reach the overlay (the inline text box, while open, keeps the focus).
// While the left button is held (a drag of any kind), Esc, Delete, Ctrl+Z and Ctrl+Y do nothing.
OverlayKeyAction ClassifyOverlayKey(int vk, bool ctrl, bool framed, bool annotation_selected,
                                    OverlayMode mode, bool button_held);

struct WheelInputs {
  bool drop_down_open = false;
  OverlayMode mode = OverlayMode::kCapture;
  bool framed = false;
  bool long_image_scrollable = false;
  bool tool_current = false;
  bool on_navigator = false;
  bool text_box_open = false;
  bool pin_alive = false;
  bool ctrl = false;
  bool annotation_selected = false;
};
enum class WheelAction {
  kScrollDropDown,
  kDetectionLevel,   // WheelLevel (in capture mode before a frame exists, nothing else)
  kScrollNavigator,  // offset y -= NavigatorWheelStep × notch, clamp
  kTextBoxSize,
  kPinOpacity,       // ± kPinOpacityWheelStep
  kPinZoom,          // kPinZoomInFactor / kPinZoomOutFactor about the cursor
  kEditor,
};
WheelAction ChooseWheelAction(const WheelInputs& in);

// What a framed press does when neither the toolbar nor the editor took it and no tool is current.
enum class NoToolPress { kNothing, kPan, kPinDrag, kFrameMove, kNewFrame };
NoToolPress ChooseNoToolPress(OverlayMode mode, bool long_image_scrollable, bool text_box_open,
                              bool pin_alive, int frame_hit);

enum class CurrentTool { kNone, kText, kOther };
enum class OverlayCursor {
  kArrow,
  kIBeam,
  kCrosshair,  // the overlay's own crosshair cursor
  kHand,
  kSizeNwse,
  kSizeNesw,
  kSizeNs,
  kSizeWe,
  kEditorRule,  // the editor decides (inline text box, annotations)
};
OverlayCursor ToolCursor(CurrentTool tool);
struct CursorInputs {
  bool framed = false;
  OverlayMode mode = OverlayMode::kCapture;
  CurrentTool tool = CurrentTool::kNone;
  bool on_navigator = false;
  bool on_toolbar = false;
  bool pin_drag = false;
  bool text_box_open = false;
  bool over_annotation = false;  // the editor's hit test finds an annotation or its handle
  int frame_hit = kHitOutside;
  bool long_image_scrollable = false;
  bool annotation_selected = false;
  bool pin_alive = false;
};
OverlayCursor ChooseOverlayCursor(const CursorInputs& in);
