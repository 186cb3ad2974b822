/*
 * Turns the messages of the overlay window into changes of g_overlay and the editor's globals, and
 * shows the result through PaintOverlay. OverlayWindowProc converts mouse positions to screen
 * coordinates and hands each input to a handler, which branches on the framing state: a press
 * leaves hover for framing, and its release gives a framed selection or goes back to hover. Once
 * framed, a press records what it started in flags or the capture; moves act on that and the
 * release clears it. Rules such as what a wheel turn or Escape means come from the Choose and
 * Classify functions, while the handlers gather their inputs and carry out the answer.
 */
#include "overlay/overlay_window.h"

#include <algorithm>
#include <string>

#include "app/test_hooks.h"
#include "editor/annotation_add.h"
#include "editor/editing.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/tool_style.h"
#include "editor/undo_history.h"
#include "output/clipboard_copy.h"
#include "overlay/capture_commands.h"
#include "overlay/crosshair_cursor.h"
#include "overlay/detection_win.h"
#include "overlay/detection_worker.h"
#include "overlay/editor_routes.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_session.h"
#include "overlay/paint_geometry.h"
#include "pins/clipboard_pin.h"
#include "overlay/pin_edit.h"
#include "overlay/toolbar_routes.h"

namespace {

// Timer ids are per window and SetTimer with an id in use replaces that timer, so this one must
// stay different from kFadeTimerId.
constexpr UINT_PTR kPinBadgeTimerId = 2;

// The session keeps cursor, press points and selection in screen coordinates, while mouse messages
// carry client ones. With the virtual screen starting at x = -1920, client x 100 becomes -1820;
// ToOverlay is the way back.
Point ScreenPointFromLParam(LPARAM lparam) {
  Point client = PointFromMouseLParam(lparam);
  return Point{client.x + g_overlay.virtual_screen.left, client.y + g_overlay.virtual_screen.top};
}

// The high bit means held down; the low bit is the toggle state and must be masked off.
// GetKeyState answers for the moment of the message being handled, not for the present one.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool ToolCurrent() { return g_tool_style.tool != ToolId::None; }

CurrentTool CurrentToolKind() {
  if (g_tool_style.tool == ToolId::None) return CurrentTool::kNone;
  return g_tool_style.tool == ToolId::Text ? CurrentTool::kText : CurrentTool::kOther;
}

// DestroyWindow sends WM_DESTROY before it returns, so OnOverlayDestroyed has already run when
// this comes back. Callers must do nothing more with the window.
void CloseOverlay(HWND window) {
  ReleaseCapture();
  DestroyWindow(window);
}

// Laid out afresh from the present selection, zoom and scroll on every call, so hit tests and
// jumps cannot use a stale position. Empty unless a scrollable long image is framed.
std::optional<NavigatorLayout> CurrentNavigator() {
  OverlaySession& o = g_overlay;
  if (o.mode != OverlayMode::kLongImage || o.state != FramingState::kFramed || !o.long_view.scrollable)
    return std::nullopt;
  return LayoutNavigator(ToOverlay(o.selection), ImageSize{o.edit_image.Width(), o.edit_image.Height()},
                         o.long_view.zoom, o.long_view.scroll, o.ui_scale, o.virtual_screen.Width(),
                         o.virtual_screen.Height());
}

bool OnNavigator(Point screen) {
  std::optional<NavigatorLayout> nav = CurrentNavigator();
  return nav && NavigatorContains(*nav, ToOverlay(screen));
}

// Moves the view without painting: both callers, the press and the drag, paint afterwards. During
// a drag the mouse is captured, so the point may lie outside the navigator.
void JumpView(Point screen) {
  OverlaySession& o = g_overlay;
  std::optional<NavigatorLayout> nav = CurrentNavigator();
  if (!nav) return;
  Point p = ToOverlay(screen);
  o.long_view.scroll = NavigatorJumpOffsets(p.x, p.y, nav->thumbnail.x, nav->thumbnail.y, nav->k,
                                            ImageSize{o.edit_image.Width(), o.edit_image.Height()},
                                            o.long_view.view, o.long_view.zoom);
}

// The toolbar's properties describe the framed state only: a new frame removes them until it is
// made, or a reader would take the last frame's toolbar for one that is shown.
void RemoveFramedProperties(HWND window) {
  // RemovePropW just returns null for a name that is not set, so this also runs before the first
  // frame has published anything.
  for (const wchar_t* name : {L"QLB_XY", L"QLB_WH", L"QLB_CELL", L"QLB_TOOL", L"QLB_ANN", L"QLB_BAR"})
    RemovePropW(window, name);
}

// Entered by a press while nothing is framed, or by one on a framed capture that ChooseNoToolPress
// answers with kNewFrame. The final paint comes after the old properties are gone and the state is
// kFraming.
void StartNewFrame(HWND window, Point p) {
  OverlaySession& o = g_overlay;
  o.state = FramingState::kFraming;
  o.selection = Rect{};
  // The selection is an index into the annotations that ResetEditor discards below; -1 means none.
  g_editor_interaction.selected = -1;
  // Looked up at the press and kept, because the release passes this window's bounds to
  // FrameFromRelease.
  o.window_under_press = WindowUnderPressAt(p, window);
  o.pressing = true;
  o.dragging = false;
  o.press_point = p;
  // A click frames what is under the press: a candidate detected elsewhere is asked again here.
  if (PressNeedsDetection(o.detection, p)) RequestDetection(window, p, true);
  // With the capture, moves and the release arrive here even when the cursor is over another
  // window.
  SetCapture(window);
  ResetEditor(g_editor);  // a new frame discards all annotations
  RemoveFramedProperties(window);
  PaintOverlay(window);
}

// Offers the press to one taker after another, and the first that accepts ends it: new frame,
// navigator, toolbar, text box, frame handle, editor, double click, then the press without a tool.
// Changing the order changes who wins where two of them overlap.
void OnLeftButtonDown(HWND window, Point p) {
  OverlaySession& o = g_overlay;
  o.cursor = p;
  uint64_t now = GetTickCount64();
  // Must be compared with the previous press before last_press is overwritten, or every press
  // would be measured against itself.
  bool double_click = IsDoubleClick(o.last_press, now, p);
  o.last_press = PressRecord{true, now, p};
  o.left_button_held = true;
  if (o.state != FramingState::kFramed) {
    StartNewFrame(window, p);
    return;
  }
  bool scrollable = o.mode == OverlayMode::kLongImage && o.long_view.scrollable;
  // With a tool current the navigator does not take the press, which goes on to the toolbar, text
  // box and editor.
  if (scrollable && !ToolCurrent() && OnNavigator(p)) {
    o.navigator_drag = true;
    g_editor_interaction.selected = -1;
    SetCapture(window);
    JumpView(p);
    PaintOverlay(window);
    return;
  }
  if (ToolbarTakesPress(window, p)) return;  // asked before the text box and the canvas
  if (TextBoxTakesPress(window, p)) return;  // the text box takes presses while it is open
  if (o.mode == OverlayMode::kCapture) {
    int hit = FrameHitTest(p, o.selection, o.ui_scale);
    if (IsFrameHandle(hit)) {
      o.handle_drag = hit;
      // The drag is computed from this copy and the current point, not from the last step, so
      // rounding or clamping in one move does not carry into the next.
      o.start_selection = o.selection;
      g_editor_interaction.selected = -1;
      SetCapture(window);
      return;
    }
  }
  if (EditorButtonDown(window, p, double_click)) return;
  // A double click that no annotation took finishes with a copy.
  if (double_click) {
    FinishCapture(window, FinishMode::kCopy);
    return;
  }
  // A press that the editor declined while a tool is current ends here; it must not move the frame
  // or start a new one.
  if (ToolCurrent()) return;
  switch (ChooseNoToolPress(o.mode, scrollable, TextBoxOpen(), EditedPin() != nullptr, FrameHitTest(p, o.selection, o.ui_scale))) {
    case NoToolPress::kPan:
      o.pan = true;
      o.pan_start = p;
      o.pan_start_offsets = o.long_view.scroll;
      SetCapture(window);
      PaintOverlay(window);
      break;
    case NoToolPress::kFrameMove:
      o.frame_move = true;
      o.frame_move_last = p;
      SetCapture(window);
      break;
    case NoToolPress::kNewFrame:
      StartNewFrame(window, p);
      break;
    case NoToolPress::kPinDrag:
      // The capture is taken only if the drag really started, otherwise there would be nothing for
      // later moves to act on.
      if (StartEditedPinDrag(p)) SetCapture(window);
      break;
    case NoToolPress::kNothing:
      break;
  }
}

// Over a framed capture the magnifier shows only while the cursor is on a frame handle, so a
// plain move needs a repaint only when it is on a handle now or was before.
bool MagnifierNeedsRepaint(Point previous, Point now) {
  const OverlaySession& o = g_overlay;
  if (o.mode != OverlayMode::kCapture) return false;
  return IsFrameHandle(FrameHitTest(previous, o.selection, o.ui_scale)) ||
         IsFrameHandle(FrameHitTest(now, o.selection, o.ui_scale));
}

// While hovering or framing, the state alone decides. Once framed, the first matching branch takes
// the move, with running drags tested before the hover effects; branches that do not return fall
// through to the single repaint at the end.
void OnMouseMove(HWND window, Point p) {
  OverlaySession& o = g_overlay;
  // Saved before the cursor is overwritten: MagnifierNeedsRepaint needs both points to notice that
  // the cursor has just left a handle.
  const Point previous = o.cursor;
  o.cursor = p;
  switch (o.state) {
    case FramingState::kHover:
      if (RequestDetection(window, p, false)) PaintOverlay(window);
      return;
    case FramingState::kFraming:
      if (!o.pressing) return;
      if (DragThresholdPassed(o.press_point, p)) {
        // The label is emptied once, on first passing the threshold. After that dragging stays
        // true until the release, even if the cursor comes back close to the press point.
        if (!o.dragging) o.detection.label[0] = 0;
        o.dragging = true;
      } else {
        RequestDetection(window, p, false);
      }
      PaintOverlay(window);
      return;
    case FramingState::kFramed:
      break;
  }
  if (o.navigator_drag) {
    JumpView(p);
  } else if (EditedPinDragging()) {
    DragEditedPin(p);
  } else if (ToolbarThumbMove(window, p)) {
    return;
  } else if (EditorMouseMove(window, p)) {
  } else if (o.handle_drag != 0) {
    o.selection = DragFrameHandle(o.handle_drag, o.start_selection, p, o.virtual_screen, o.ui_scale);
  } else if (o.pan) {
    // Measured from the offsets at the press and clamped afterwards. A cursor that overshoots the
    // image's edge and returns therefore finds the view where it was for the same point.
    Point offsets = ClampScrollOffsets(PanOffsets(o.pan_start_offsets, o.pan_start, p, o.long_view.zoom),
                                       ImageSize{o.edit_image.Width(), o.edit_image.Height()}, o.long_view.view,
                                       o.long_view.zoom);
    // Pushing against the edge gives the same clamped offsets again, so there is nothing new to
    // paint.
    if (offsets == o.long_view.scroll) return;
    o.long_view.scroll = offsets;
  } else if (o.frame_move) {
    // Unlike a handle drag this works in steps: the frame moves by the distance since the last
    // point, which therefore has to be updated every time.
    o.selection = MoveFrame(o.selection, o.frame_move_last, p, o.virtual_screen);
    o.frame_move_last = p;
  } else if (!ToolbarHoverMove(p) && !MagnifierNeedsRepaint(previous, p)) {
    return;
  }
  PaintOverlay(window);
}

// Ends whatever the press started, whichever it was. A pan or navigator drag asks for no repaint
// here, since its moves have already painted the view.
void OnLeftButtonUp(HWND window, Point p) {
  OverlaySession& o = g_overlay;
  o.cursor = p;
  o.left_button_held = false;
  o.navigator_drag = false;
  ToolbarButtonUp();
  EditorButtonUp(window, p);
  // Read before the two flags are cleared below; afterwards the release could no longer tell that
  // a frame had moved.
  bool repaint = o.frame_move || o.handle_drag != 0;
  o.pan = false;
  EndEditedPinDrag();
  o.frame_move = false;
  o.handle_drag = 0;
  // Chooses the frame from the drag or, for a click, from what lies under it: the detected
  // candidate and the bounds of the window noted at the press are both offered. No result returns
  // the overlay to hover.
  if (o.state == FramingState::kFraming && o.pressing) {
    o.pressing = false;
    std::optional<Rect> window_bounds;
    if (o.window_under_press != nullptr) window_bounds = VisibleWindowBounds(o.window_under_press);
    std::optional<Rect> frame = FrameFromRelease(o.dragging, o.press_point, p, CurrentCandidateRect(o.detection),
                                                 window_bounds, o.virtual_screen);
    if (frame) {
      o.selection = *frame;
      o.state = FramingState::kFramed;
    } else {
      o.state = FramingState::kHover;
      o.press_point = p;
    }
    o.dragging = false;
    repaint = true;
  }
  EndPressCapture(window);
  if (repaint) PaintOverlay(window);
}

// Collects the state into WheelInputs and acts on the one answer. The pin's actions receive the
// raw wheel delta, the others the notch.
void OnWheel(HWND window, WPARAM wparam) {
  OverlaySession& o = g_overlay;
  int notch = WheelNotch(GET_WHEEL_DELTA_WPARAM(wparam));
  if (ToolbarWheel(window, notch)) return;  // an open drop-down list scrolls first
  WheelInputs in;
  in.mode = o.mode;
  in.framed = o.state == FramingState::kFramed;
  in.long_image_scrollable = o.mode == OverlayMode::kLongImage && o.long_view.scrollable;
  in.tool_current = ToolCurrent();
  in.on_navigator = OnNavigator(o.cursor);
  in.text_box_open = TextBoxOpen();
  in.ctrl = KeyDown(VK_CONTROL);
  in.annotation_selected = g_editor_interaction.selected >= 0;
  in.pin_alive = EditedPin() != nullptr;
  switch (ChooseWheelAction(in)) {
    case WheelAction::kPinOpacity:
      FadeEditedPin(GET_WHEEL_DELTA_WPARAM(wparam));
      PaintOverlay(window);
      break;
    case WheelAction::kPinZoom:
      ZoomEditedPin(GET_WHEEL_DELTA_WPARAM(wparam), o.cursor);
      PaintOverlay(window);
      break;
    case WheelAction::kDetectionLevel:
      // With a single candidate there is no other level to step to.
      if (o.detection.current.count > 1) {
        o.detection.level = WheelLevel(o.detection.level, notch, o.detection.current.count);
        PaintOverlay(window);
      }
      break;
    case WheelAction::kScrollNavigator: {
      Point scroll = o.long_view.scroll;
      // A positive notch lowers scroll.y: with a step of 40 and y at 100, notch 1 gives 60 and
      // notch -1 gives 140. The clamp then keeps the view within the image.
      scroll.y -= NavigatorWheelStep(o.long_view.zoom) * notch;
      o.long_view.scroll = ClampScrollOffsets(scroll, ImageSize{o.edit_image.Width(), o.edit_image.Height()},
                                              o.long_view.view, o.long_view.zoom);
      PaintOverlay(window);
      break;
    }
    case WheelAction::kEditor:
      if (EditorWheel(window, notch, in.ctrl, KeyDown(VK_SHIFT))) PaintOverlay(window);
      break;
    case WheelAction::kTextBoxSize:
      TextBoxWheelSize(notch);
      break;
    default:
      break;
  }
}

// The selection restore rule runs after every undo and redo, also when no step was taken.
void UndoStep(HWND window) {
  EditorUndo(g_editor, g_editor_interaction, g_tool_style);
  PaintOverlay(window);
}

void RedoStep(HWND window) {
  EditorRedo(g_editor, g_editor_interaction, g_tool_style);
  PaintOverlay(window);
}

// One press takes back one thing, an undo, the selection or the tool, and the overlay closes only
// when the answer is kClose.
void OnEscape(HWND window) {
  switch (ChooseEscAction(g_editor.list.visible, g_editor_interaction.selected >= 0, ToolCurrent())) {
    case EscAction::kUndo:
      UndoStep(window);
      break;
    case EscAction::kDeselect:
      g_editor_interaction.selected = -1;
      PaintOverlay(window);
      break;
    case EscAction::kDropTool:
      g_tool_style.tool = ToolId::None;
      PaintOverlay(window);
      break;
    case EscAction::kClose:
      CloseOverlay(window);
      break;
  }
}

// Ctrl+V: the clipboard's image goes into the capture as a picture, selected.
bool PasteClipboardPicture() {
  std::optional<ClipboardPixels> pixels = ReadClipboardPixels();
  if (!pixels) return false;
  PictureBitmap picture = PictureBitmap::Create(pixels->width, pixels->height);
  if (picture.Empty()) return false;
  std::copy(pixels->bgra.begin(), pixels->bgra.end(), picture.Pixels());
  if (!InsertPicture(g_editor, std::move(picture), g_tool_style.colour)) return false;
  // Relies on the new picture being last in the list: after three annotations the count becomes 4
  // and its index is 3.
  g_editor_interaction.selected = AnnotationCount(g_editor.list) - 1;
  LoadStyleFromAnnotation(g_editor.list, g_editor_interaction.selected, g_tool_style);
  return true;
}

// The held left button is part of the classification, so a key's meaning can depend on a press
// still in progress.
void OnKeyDown(HWND window, int vk) {
  OverlaySession& o = g_overlay;
  bool framed = o.state == FramingState::kFramed;
  bool selected = g_editor_interaction.selected >= 0;
  switch (ClassifyOverlayKey(vk, KeyDown(VK_CONTROL), framed, selected, o.mode, o.left_button_held)) {
    case OverlayKeyAction::kEscape:
      OnEscape(window);
      break;
    case OverlayKeyAction::kCopy:
      FinishCapture(window, FinishMode::kCopy);
      break;
    case OverlayKeyAction::kSave:
      FinishCapture(window, FinishMode::kSave);
      break;
    case OverlayKeyAction::kPin:
      FinishCapture(window, FinishMode::kPin);
      break;
    case OverlayKeyAction::kPaste:
      if (PasteClipboardPicture()) PaintOverlay(window);
      break;
    case OverlayKeyAction::kPickColour:
      // Read from the frozen screen image, not the back buffer, where pixels outside the selection
      // are dimmed: a colour byte of 200 would read as 110 there.
      CopyTextToClipboard(ColourPickText(o.mode, o.screen_image.View(), ToOverlay(o.cursor)));
      break;
    case OverlayKeyAction::kUndo:
      UndoStep(window);
      break;
    case OverlayKeyAction::kRedo:
      RedoStep(window);
      break;
    case OverlayKeyAction::kDeleteAnnotation:
      EraseAnnotation(g_editor.list, g_editor_interaction.selected);
      // The erased index must not survive, or the next command would act on whatever the changed
      // list holds there.
      g_editor_interaction.selected = -1;
      PaintOverlay(window);
      break;
    case OverlayKeyAction::kMoveAnnotation:
      if (EditorArrowKey(window, vk)) PaintOverlay(window);
      break;
    case OverlayKeyAction::kFrameKey:
      if (std::optional<ArrowKey> arrow = ArrowFromVirtualKey(vk)) {
        o.selection = FrameKey(o.selection, *arrow, KeyDown(VK_CONTROL), KeyDown(VK_SHIFT), o.virtual_screen);
        PaintOverlay(window);
      }
      break;
    default:
      break;
  }
}

// System cursors loaded with a null instance are shared, so loading them on every WM_SETCURSOR
// leaks nothing and they must not be destroyed. kEditorRule has no case and gives the arrow.
HCURSOR CursorFor(OverlayCursor choice) {
  switch (choice) {
    case OverlayCursor::kIBeam: return LoadCursorW(nullptr, IDC_IBEAM);
    case OverlayCursor::kCrosshair: return CrosshairCursor();
    case OverlayCursor::kHand: return LoadCursorW(nullptr, IDC_HAND);
    case OverlayCursor::kSizeNwse: return LoadCursorW(nullptr, IDC_SIZENWSE);
    case OverlayCursor::kSizeNesw: return LoadCursorW(nullptr, IDC_SIZENESW);
    case OverlayCursor::kSizeNs: return LoadCursorW(nullptr, IDC_SIZENS);
    case OverlayCursor::kSizeWe: return LoadCursorW(nullptr, IDC_SIZEWE);
    default: return LoadCursorW(nullptr, IDC_ARROW);
  }
}

// Decides from the point stored by the last mouse message, as WM_SETCURSOR carries no position.
void OnSetCursor() {
  OverlaySession& o = g_overlay;
  CursorInputs in;
  in.framed = o.state == FramingState::kFramed;
  in.mode = o.mode;
  in.tool = CurrentToolKind();
  in.on_navigator = OnNavigator(o.cursor);
  in.on_toolbar = CursorOnToolbar(o.cursor);
  in.text_box_open = TextBoxOpen();
  in.frame_hit = FrameHitTest(o.cursor, o.selection, o.ui_scale);
  in.long_image_scrollable = o.mode == OverlayMode::kLongImage && o.long_view.scrollable;
  in.annotation_selected = g_editor_interaction.selected >= 0;
  in.pin_alive = EditedPin() != nullptr;
  in.pin_drag = EditedPinDragging();
  in.over_annotation = in.framed && EditorWantsCursor(o.cursor);
  OverlayCursor choice = ChooseOverlayCursor(in);
  // The editor may set the cursor itself; if it declines, the line below falls back to the arrow.
  if (choice == OverlayCursor::kEditorRule && EditorSetsCursor(o.cursor)) return;
  SetCursor(CursorFor(choice));
}

// The fade's alpha is the one for the moment the step's frame reaches the screen: the time since
// the first paint plus what the last step took (the first paint's time for the first step). Late
// ticks then skip steps instead of stretching the fade, and the last step ends about when the
// fade should. A test reads each step from "QLB_FADE": the elapsed milliseconds in bits 28 and
// up, the step's milliseconds in bits 8 to 27, the alpha in bits 0 to 7.
void FadeTick(HWND window) {
  OverlaySession& o = g_overlay;
  const double tick = OverlayNowMs();
  // Converting a negative double to an unsigned integer is undefined, hence the floor at zero.
  const auto elapsed = static_cast<uint64_t>(std::max(0.0, tick - o.fade_started_ms));
  const auto step_ms = static_cast<uint64_t>(std::max(0.0, o.fade_step_ms));
  // At 50 ms elapsed with a last step of 12 ms, the alpha is the one for 62 ms.
  const FadeStep step = FadeAlphaAt(elapsed + step_ms);
  o.fade_alpha = step.alpha;
  // Only stops further ticks; the last alpha is still painted below.
  if (step.finished) KillTimer(window, kFadeTimerId);
  if (TestHooksEnabled()) {
    // The mask holds the step to its 20 bits, so a very long one cannot spill into the elapsed
    // time. For 50 ms, 12 ms and alpha 128 the value is 50 × 2^28 + 12 × 256 + 128 = 13421776000.
    const uintptr_t report = static_cast<uintptr_t>(elapsed) << 28 | (static_cast<uintptr_t>(step_ms) & 0xFFFFF) << 8 |
                             step.alpha;
    SetPropW(window, L"QLB_FADE", reinterpret_cast<HANDLE>(report));
  }
  PaintOverlay(window);
  // Includes the paint, which is the time the next tick has to look ahead by.
  o.fade_step_ms = OverlayNowMs() - tick;
}

void OnTimer(HWND window, UINT_PTR id) {
  if (id == kFadeTimerId) {
    FadeTick(window);
  } else if (id == kPinBadgeTimerId) {
    // A window timer repeats until it is killed; this makes it fire once.
    KillTimer(window, kPinBadgeTimerId);
    if (IsWindow(window)) PaintOverlay(window);
  }
}

// A test asks, by a registered message, whether the back buffer equals a full repaint of the
// same state (wparam 0: the number of differing pixels) or for a full repaint on screen
// (wparam 1). Only when QUILLET_TEST_HOOKS=1 is in the environment; otherwise the message is
// not even registered.
UINT PaintCheckMessage() {
  // The same string gives the same id in every process of the session, which lets a separate test
  // program send it. The hooks are looked up once, on the first call.
  static const UINT message = TestHooksEnabled() ? RegisterWindowMessageW(L"QUILLET_PAINT_CHECK") : 0u;
  return message;
}

LRESULT OnPaintCheck(HWND window, WPARAM wparam) {
  if (wparam == 0) return static_cast<LRESULT>(CountPixelsUnlikeAFullRepaint(window));
  // Without this the paint would recompose only what changed, which is not the full repaint the
  // test asked for.
  InvalidateOverlayPaint();
  PaintOverlay(window);
  return 0;
}

}  // namespace

// Milliseconds from an arbitrary start, so only differences mean anything. The counter's frequency
// is fixed while the system runs and is read once: at 10,000,000 counts per second, 25,000 counts
// are 2.5 ms.
double OverlayNowMs() {
  static const double ms_per_count = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 / static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * ms_per_count;
}

void RegisterOverlayWindowClass(HINSTANCE instance, HCURSOR cursor) {
  WNDCLASSEXW overlay{};
  // RegisterClassExW rejects the structure unless its size is filled in.
  overlay.cbSize = sizeof overlay;
  overlay.lpfnWndProc = OverlayWindowProc;
  overlay.hInstance = instance;
  overlay.hCursor = cursor;
  overlay.lpszClassName = L"QUILLET_OVERLAY";
  RegisterClassExW(&overlay);
}

LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      // The open text box keeps the keyboard: a click on the toolbar or the canvas does not
      // make the overlay the active window.
      if (TextBoxOpen()) return MA_NOACTIVATE;
      break;
    case WM_SETFOCUS:
      // And when the focus comes here anyway (a window manager that activates what is clicked),
      // it goes straight back, so typing goes on into the box and not to the overlay's keys.
      if (TextBoxOpen()) FocusTextBox();
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(window, ScreenPointFromLParam(lparam));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(window, ScreenPointFromLParam(lparam));
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(window, ScreenPointFromLParam(lparam));
      return 0;
    case WM_RBUTTONUP:
      CloseOverlay(window);
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(window, wparam);
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(window, static_cast<int>(wparam));
      return 0;
    case WM_COMMAND:  // the toolbar's ids, also when sent from outside (automation, tests)
      // A control's notification carries its window in lparam, and codes such as EN_CHANGE in the
      // high word; the test keeps those of the text box from being taken for toolbar ids.
      if (HIWORD(wparam) == 0 && lparam == 0) DispatchOverlayCommand(window, LOWORD(wparam));
      return 0;
    case WM_SETCURSOR:
      OnSetCursor();
      // TRUE ends the processing, so the class cursor does not replace the one just set.
      return TRUE;
    case WM_TIMER:
      OnTimer(window, wparam);
      return 0;
    case WM_PAINT:
      // Drawing happens in PaintOverlay, not here, but the update region must be cleared or
      // Windows would keep sending WM_PAINT.
      ValidateRect(window, nullptr);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, so nothing is drawn beneath the layered pixels.
      return 1;
    case WM_CTLCOLOREDIT: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, RGB(255, 255, 255));
      // A stock brush belongs to the system: it can be returned for every message and is not
      // freed.
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_CAPTURECHANGED:
      // lparam is the window gaining the capture, null when it is merely released; both cases
      // clear the flag.
      if (reinterpret_cast<HWND>(lparam) != window) g_overlay.detection_capture_noted = false;
      return 0;
    case kFirstDetectionMessage:
      // The worker is started before the first request is made to it.
      StartDetectionWorker();
      RequestDetection(window, g_overlay.cursor, true);
      PaintOverlay(window);
      return 0;
    case kDetectionResultMessage:
      OnDetectionResult(window, static_cast<uint32_t>(wparam));
      return 0;
    case WM_DESTROY:
      // Every way of closing ends in this message, so the clean-up hangs here and not on
      // CloseOverlay.
      OnOverlayDestroyed();
      return 0;
  }
  // The registered id is known only at run time and cannot be a case label. It is 0 when the hooks
  // are off, and WM_NULL is 0 too, so the first test keeps that message from counting as a paint
  // check.
  if (message != 0 && message == PaintCheckMessage()) return OnPaintCheck(window, wparam);
  return DefWindowProcW(window, message, wparam, lparam);
}
