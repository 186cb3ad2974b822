/*
 * Runs the one open text box over the framed image. A fully transparent Edit control takes the
 * keys, the IME input and the selection, while frame, text, composition and caret are painted here
 * from its state. Keys and edits make EditProc post a message that refits the box, moves the IME
 * windows and repaints. The anchor and box size are in source pixels, the box position in overlay
 * pixels. OpenTextBox fills the shared state, mouse and wheel calls change the size or caret, and
 * CloseTextBox carries the text into the annotation list.
 */
#include "editor/text_box.h"

#include <imm.h>

#include <algorithm>
#include <cmath>

#include "app/activity.h"
#include "editor/annotation_add.h"
#include "editor/annotation_ops.h"
#include "editor/annotation_render.h"
#include "editor/canvas_view.h"
#include "editor/editor_interaction.h"
#include "editor/size_rules.h"
#include "editor/text_box_rules.h"
#include "editor/text_render.h"
#include "editor/tool_style.h"
#include "editor/undo_history.h"

TextBoxState g_text_box;

namespace {

// Posted rather than sent, so it is handled after the control has processed the key or edit that
// caused it and Refresh reads the new text and caret.
constexpr UINT kRefreshMessage = WM_APP + 40;
constexpr int kTextLimit = 4095;
constexpr uint32_t kBoxBlue = 0xFF0080D6;
constexpr uint32_t kFrameArgb = 0xD20080D6;
// The control only supplies input: its client origin at the box keeps the IME windows in place,
// and one pixel of it is all a system that ignores layered alpha (Wine without a compositor)
// can show. It scrolls instead of wrapping, so its lines are the text's lines.
constexpr int kEditSide = 1;

// The tool's size outlives a capture, so it is cut to what the present selection allows before a
// new text is stored with it.
int32_t CurrentSize() { return std::clamp(g_tool_style.size, 1, MaxSizeIndex(g_editor.view)); }

int32_t LineHeight() {
  return EditorTextLineHeight(g_tool_style.size, g_tool_style.face, g_tool_style.text_style, g_editor.view);
}

// The font height is fixed when the function is made, but face and style are read at each call.
// Use it at once and make a new one after a style change.
LineWidthFn WidthAtCurrentFont() {
  const int32_t font = EditorFontPixels(g_tool_style.size, g_editor.view);
  return [font](const std::wstring& line) {
    return MeasureEditorText(line, font, g_tool_style.face, g_tool_style.text_style).width;
  };
}

// The whole text: a text opened for editing may be longer than typing alone could make it.
std::wstring EditText() {
  if (!g_text_box.edit) return {};
  const int capacity = GetWindowTextLengthW(g_text_box.edit);
  if (capacity <= 0) return {};
  // The extra character is for the terminator that GetWindowTextW writes. The length asked for
  // beforehand may be larger than the real one, so the returned length decides where the text is
  // cut.
  std::wstring text(static_cast<size_t>(capacity) + 1, L'\0');
  const int length = GetWindowTextW(g_text_box.edit, text.data(), capacity + 1);
  text.resize(static_cast<size_t>(std::clamp(length, 0, capacity)));
  return text;
}

// The lower end of the selection, which is the caret when nothing is selected. It is fetched
// through the pointer because the message's return value has only 16 bits for each end.
size_t SelectionStart() {
  DWORD start = 0;
  SendMessageW(g_text_box.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  return start;
}

void Repaint() {
  if (g_text_box.repaint && g_text_box.overlay) g_text_box.repaint(g_text_box.overlay);
}

// The Edit control is a popup window and not a child, so it is placed in screen coordinates: this
// origin plus the box position.
Point OverlayOrigin() {
  POINT origin{0, 0};
  ClientToScreen(g_text_box.overlay, &origin);
  return {origin.x, origin.y};
}

HFONT CreateEditFont() {
  // Both branches yield a temporary string, which the reference keeps alive until CreateFontW has
  // read the name.
  const std::wstring& face = g_tool_style.face.empty() ? std::wstring(L"Microsoft YaHei") : g_tool_style.face;
  const uint32_t style = g_tool_style.text_style;
  // The negative height asks for that character height; a positive one would be taken as the cell
  // height, which includes the internal leading.
  return CreateFontW(-TextBoxFontHeight(g_tool_style.size), 0, 0, 0, (style & kTextBold) ? FW_BOLD : FW_NORMAL,
                     (style & kTextItalic) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face.c_str());
}

// The control uses the font without owning it. The old one is therefore deleted only after the new
// one is set, and stays in use when no new one can be made.
void ReplaceEditFont() {
  HFONT font = CreateEditFont();
  if (!font) return;
  SendMessageW(g_text_box.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (g_text_box.edit_font) DeleteObject(g_text_box.edit_font);
  g_text_box.edit_font = font;
}

void Refit() {
  if (!g_text_box.edit) return;
  g_text_box.box_size = RefitTextBox(EditText(), g_tool_style.size, LineHeight(), WidthAtCurrentFont());
  // A new text starts where its box opened; an edited one keeps its place, also when its box
  // would not fit at the overlay's edge.
  if (g_text_box.editing_index < 0) g_text_box.anchor = OverlayToSource(g_editor.view, g_text_box.box_position);
  const Point origin = OverlayOrigin();
  MoveWindow(g_text_box.edit, origin.x + g_text_box.box_position.x, origin.y + g_text_box.box_position.y,
             kEditSide, kEditSide, FALSE);
}

// Offset from the anchor in source pixels, not a position in the overlay.
Point Caret() { return CaretOffset(EditText(), SelectionStart(), LineHeight(), WidthAtCurrentFont()); }

void PlaceImeWindows() {
  HIMC context = ImmGetContext(g_text_box.edit);
  if (!context) return;
  // The caret is in source pixels; the control sits at the anchor in overlay pixels.
  const Point caret = Caret();
  const float scale = g_editor.view.scale;
  // An offset of 40 source pixels at scale 1.5 is 60 pixels in the control, whose client origin
  // lies at the box.
  auto in_control = [scale](int32_t source_offset) { return static_cast<LONG>(std::lround(source_offset * scale)); };
  COMPOSITIONFORM composition{};
  composition.dwStyle = CFS_POINT;
  composition.ptCurrentPos = {in_control(caret.x), in_control(caret.y)};
  ImmSetCompositionWindow(context, &composition);
  CANDIDATEFORM candidate{};
  candidate.dwIndex = 0;
  candidate.dwStyle = CFS_CANDIDATEPOS;
  // One line lower than the composition, so the candidate list opens under the line being typed.
  candidate.ptCurrentPos = {in_control(caret.x), in_control(caret.y + LineHeight())};
  ImmSetCandidateWindow(context, &candidate);
  ImmReleaseContext(g_text_box.edit, context);
}

void Refresh() {
  Refit();
  PlaceImeWindows();
  Repaint();
}

void ReadComposition(HWND edit, LPARAM parts) {
  if (parts & GCS_COMPSTR) {
    g_text_box.composition.clear();
    if (HIMC context = ImmGetContext(edit)) {
      // The call without a buffer returns the size in bytes, not characters: 6 bytes make 3
      // wchar_t. Zero or a negative error code leaves the composition empty.
      const LONG bytes = ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0);
      if (bytes > 0) {
        std::wstring text(static_cast<size_t>(bytes) / sizeof(wchar_t), L'\0');
        ImmGetCompositionStringW(context, GCS_COMPSTR, text.data(), static_cast<DWORD>(bytes));
        g_text_box.composition = text;
      }
      ImmReleaseContext(edit, context);
    }
  }
  // Finished text reaches the control through its own handling of the message; kept here as well
  // it would be drawn twice.
  if (parts & GCS_RESULTSTR) g_text_box.composition.clear();
}

// Stores the size first, because the font, the line height and the box are all computed from the
// tool style. An unchanged size returns early, which spares a new font at each mouse move of a
// corner drag.
void SetSize(int32_t size) {
  if (size == g_tool_style.size) return;
  g_tool_style.size = size;
  ReplaceEditFont();
  Refit();
  PlaceImeWindows();
  Repaint();
}

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC previous = g_text_box.previous_proc;
  switch (message) {
    case WM_KEYDOWN:
      // Escape drops the edit. CloseTextBox destroys this very window, so the message must not be
      // passed on to it.
      if (wparam == VK_ESCAPE) {
        CloseTextBox(false);
        return 0;
      }
      // Arrow keys, Home and Delete produce no WM_CHAR, yet they move the caret or change the
      // text, so a key press asks for a refresh too.
      PostMessageW(edit, kRefreshMessage, 0, 0);
      break;
    case WM_CHAR:
    case WM_CUT:
    case WM_PASTE:
    case WM_UNDO:
    case EM_UNDO:
      PostMessageW(edit, kRefreshMessage, 0, 0);
      break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      // Start and end both clear the string, so nothing from an earlier composition is painted.
      // The message still goes on to the control.
      g_text_box.composing = message == WM_IME_STARTCOMPOSITION;
      g_text_box.composition.clear();
      Repaint();
      break;
    case WM_IME_COMPOSITION:
      ReadComposition(edit, lparam);
      Repaint();
      break;
    case WM_MOUSEWHEEL:
      // The overlay offers the wheel to an open drop-down first, then to the box's size.
      return SendMessageW(g_text_box.overlay, message, wparam, lparam);
    case kRefreshMessage:
      Refresh();
      return 0;
    default:
      break;
  }
  return CallWindowProcW(previous, edit, message, wparam, lparam);
}

HWND CreateEditControl(HWND overlay) {
  const Point origin = OverlayOrigin();
  HWND edit = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"Edit", L"",
                              WS_POPUP | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                                  ES_NOHIDESEL | ES_WANTRETURN,
                              origin.x + g_text_box.box_position.x, origin.y + g_text_box.box_position.y, kEditSide,
                              kEditSide, overlay, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!edit) return nullptr;
  // Alpha 0 makes the control invisible while it can still hold the keyboard focus.
  SetLayeredWindowAttributes(edit, 0, 0, LWA_ALPHA);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(g_text_box.edit_font), FALSE);
  SendMessageW(edit, EM_SETLIMITTEXT, kTextLimit, 0);
  // From here on messages pass through EditProc, which hands them to the procedure stored here;
  // CloseTextBox puts that one back.
  g_text_box.previous_proc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
  return edit;
}

// The frame and its centre in overlay pixels.
RectF FrameInOverlay() {
  const RectF f = TextBoxFrame(g_text_box.anchor, g_text_box.box_size);
  const CanvasView& v = g_editor.view;
  // Source x 110 with origin 100, pan 0, scale 2 and view x 20 gives 40. The result stays in
  // floats, so the handles sit exactly on the frame's corners.
  return {(f.x - v.origin.x - v.pan.x) * v.scale + v.view.x, (f.y - v.origin.y - v.pan.y) * v.scale + v.view.y,
          f.width * v.scale, f.height * v.scale};
}

bool InsideFrame(Point p) {
  const RectF f = FrameInOverlay();
  return p.x >= f.x && p.x <= f.x + f.width && p.y >= f.y && p.y <= f.y + f.height;
}

double DistanceToCentre(Point p) {
  const RectF f = FrameInOverlay();
  return std::hypot(p.x - (f.x + f.width / 2), p.y - (f.y + f.height / 2));
}

void PlaceCaretAt(Point overlay_point) {
  // The click is taken to source pixels and made relative to the anchor, the space in which line
  // height and widths are measured.
  const Point s = OverlayToSource(g_editor.view, overlay_point);
  const size_t index = CaretIndexAtClick(EditText(), s.x - g_text_box.anchor.x, s.y - g_text_box.anchor.y,
                                         LineHeight(), WidthAtCurrentFont());
  // Equal ends set a caret and drop any selection. The focus is set again because the press landed
  // on the overlay, not on the control.
  SendMessageW(g_text_box.edit, EM_SETSEL, index, index);
  SetFocus(g_text_box.edit);
  PlaceImeWindows();
  Repaint();
}

// Carries the result of a closed box into the list. A negative index from TextBoxEditedIndex means
// there is no record to update, so the text is treated as new. When the decision is Nothing, both
// list and selection stay as they were.
void ApplyClose(bool commit, const std::wstring& text) {
  const int i = TextBoxEditedIndex(g_editor.list, g_text_box.editing_index);
  const bool editing_text = i >= 0;
  EditorInteraction& interaction = g_editor_interaction;
  switch (DecideTextBoxClose(commit, text, editing_text)) {
    case TextBoxCloseAction::UpdateExisting:
      SetAnnotationTextAll(g_editor, i, text, g_tool_style.size, g_tool_style.face, g_tool_style.text_style);
      interaction.selected = i;
      break;
    case TextBoxCloseAction::AddNew:
      interaction.selected = AddText(g_editor, text, g_text_box.anchor.x, g_text_box.anchor.y, g_tool_style.colour,
                                     CurrentSize(), g_tool_style.face, g_tool_style.text_style);
      break;
    case TextBoxCloseAction::EraseExisting:
      EraseAnnotation(g_editor.list, i);
      // The erased record's index no longer stands for this text, so it must not stay selected.
      interaction.selected = -1;
      break;
    case TextBoxCloseAction::Nothing:
      break;
  }
  // Runs for each outcome, so after a cancel too the tool style is loaded from whichever
  // annotation is selected.
  if (IsValidIndex(g_editor.list, interaction.selected)) {
    LoadStyleFromAnnotation(g_editor.list, interaction.selected, g_tool_style);
  }
  // The Text tool must be chosen again for the next text.
  g_tool_style.tool = ToolId::None;
}

// Disc and white rim are made separately, so a brush that cannot be created does not stop the rim.
// Each object is deleted here because these are raw handles without an owner.
void DrawHandle(DrawContext& ctx, PointF centre, float radius) {
  Gdiplus::GpSolidFill* fill = nullptr;
  if (ctx.Check(gdip::GdipCreateSolidFill(kBoxBlue, &fill))) {
    ctx.Check(gdip::GdipFillEllipse(ctx.Graphics(), fill, centre.x - radius, centre.y - radius, 2 * radius, 2 * radius));
    gdip::GdipDeleteBrush(fill);
  }
  Gdiplus::GpPen* outline = nullptr;
  if (ctx.Check(gdip::GdipCreatePen1(0xFFFFFFFF, 0.9f, Gdiplus::UnitWorld, &outline))) {
    ctx.Check(gdip::GdipDrawEllipse(ctx.Graphics(), outline, centre.x - radius, centre.y - radius, 2 * radius, 2 * radius));
    gdip::GdipDeletePen(outline);
  }
}

void FillBar(DrawContext& ctx, uint32_t argb, float x, float y, float width, float height) {
  Gdiplus::GpSolidFill* fill = nullptr;
  if (!ctx.Check(gdip::GdipCreateSolidFill(argb, &fill))) return;
  ctx.Check(gdip::GdipFillRectangle(ctx.Graphics(), fill, x, y, width, height));
  gdip::GdipDeleteBrush(fill);
}

}  // namespace

bool TextBoxIsOpen() { return g_text_box.edit != nullptr; }

bool OpenTextBox(HWND overlay, Point overlay_point, Point source_point, int editing_index, float display_scale,
                 void (*repaint)(HWND)) {
  // Committed before any field is overwritten, since CloseTextBox works on the same shared state.
  if (TextBoxIsOpen()) CloseTextBox(true);
  TextBoxState& box = g_text_box;
  box.overlay = overlay;
  box.repaint = repaint;
  box.display_scale = display_scale;
  box.editing_index = -1;
  box.anchor = source_point;
  // Any index that is not a text annotation, -1 included, opens an empty box for a new text.
  // Otherwise the record's size, face and style go into the tool style, from which the box is
  // measured and painted.
  if (IsAnnotationText(g_editor.list, editing_index)) {
    const Annotation& a = g_editor.list.records[editing_index];
    box.editing_index = editing_index;
    // A record of size 25 under a cap of 18 opens at 18, and that is the size a commit then stores
    // unless it is changed in between.
    g_tool_style.size = std::clamp(std::min(a.size, MaxSizeIndex(g_editor.view)), 1, INT32_MAX);
    if (!a.face.empty()) g_tool_style.face = a.face;
    g_tool_style.text_style = a.text_style;
    box.anchor = {a.rect.left, a.rect.top};
    // The box opens over the existing text, wherever in it the click was.
    overlay_point = SourceToOverlay(g_editor.view, box.anchor);
    g_editor.edited_text = editing_index;
  }
  box.composing = false;
  box.composition.clear();
  box.resize_handle = 0;
  // A provisional size, needed to place the box before the control exists; Refresh replaces it
  // with the measured one. It has to come after the style was taken over, because both measures
  // depend on the size.
  box.box_size = {2 * TextBoxFontHeight(g_tool_style.size), LineHeight()};
  RECT client{};
  GetClientRect(overlay, &client);
  box.box_position = box.editing_index >= 0 ? overlay_point
                                            : TextBoxOpenPosition(overlay_point, box.box_size, client.right, client.bottom);
  box.edit_font = CreateEditFont();
  box.edit = box.edit_font ? CreateEditControl(overlay) : nullptr;
  // The handle stays null, so the box counts as closed. Clearing the edited index lets the canvas
  // draw the record again, which it leaves out while a box paints it.
  if (!box.edit) {
    if (box.edit_font) DeleteObject(box.edit_font);
    box.edit_font = nullptr;
    g_tool_style.tool = ToolId::None;
    g_editor.edited_text = -1;
    return false;
  }
  if (box.editing_index >= 0) {
    const std::wstring& text = g_editor.list.records[box.editing_index].text;
    // Typing stops at the limit; a longer text (a clipboard pin's) opens whole.
    SendMessageW(box.edit, EM_SETLIMITTEXT, std::max<size_t>(kTextLimit, text.size()), 0);
    SetWindowTextW(box.edit, text.c_str());
    // Puts the caret behind the last character; the control would otherwise leave it at the start.
    SendMessageW(box.edit, EM_SETSEL, text.size(), text.size());
  }
  // Begun only once the control exists, so the failure path above has nothing to end. CloseTextBox
  // holds the matching EndActivity.
  BeginActivity(Activity::kTextBox);
  ShowWindow(box.edit, SW_SHOWNA);
  SetForegroundWindow(box.edit);
  SetFocus(box.edit);
  Refresh();
  return true;
}

void CloseTextBox(bool commit) {
  TextBoxState& box = g_text_box;
  // Destroying the control moves the focus, and the messages this sends may lead back here or to
  // FocusOpenTextBox; the flag turns both away until the close is done.
  if (box.closing || !box.edit) return;
  box.closing = true;
  // Read first, because the text lives only in the control. A cancel does not need it.
  const std::wstring text = commit ? EditText() : std::wstring();
  // With the original procedure back in place, the messages of the destruction no longer reach
  // EditProc.
  SetWindowLongPtrW(box.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(box.previous_proc));
  DestroyWindow(box.edit);
  box.edit = nullptr;
  EndActivity(Activity::kTextBox);
  if (box.edit_font) DeleteObject(box.edit_font);
  box.edit_font = nullptr;
  box.composing = false;
  box.composition.clear();
  box.resize_handle = 0;
  // Cleared before the list changes, so that the record is drawn by the canvas again at the next
  // paint.
  g_editor.edited_text = -1;
  ApplyClose(commit, text);
  // Kept until now because ApplyClose uses it to find the record.
  box.editing_index = -1;
  box.closing = false;
  if (box.overlay && IsWindow(box.overlay)) SetFocus(box.overlay);
  Repaint();
}

bool TextBoxPress(HWND overlay, Point p) {
  if (!TextBoxIsOpen()) return false;
  // Handles are tested before the frame, since they sit on its corners and a press there would
  // otherwise place the caret.
  const int handle = TextBoxHandleAt(FrameInOverlay(), p, g_text_box.display_scale);
  if (handle != 0) {
    const RectF f = FrameInOverlay();
    g_text_box.resize_handle = handle;
    g_text_box.resize_start_size = g_tool_style.size;
    g_text_box.resize_start_distance = std::max(1.0, static_cast<double>(std::hypot(f.width, f.height)));
    SetCapture(overlay);
    return true;
  }
  if (InsideFrame(p)) {
    PlaceCaretAt(p);
    return true;
  }
  // A press outside commits the text and still counts as used, so the same click does not go on to
  // start something on the canvas.
  CloseTextBox(true);
  return true;
}

bool TextBoxDrag(Point p) {
  if (!TextBoxIsOpen() || g_text_box.resize_handle == 0) return false;
  // Each move starts from the size and distance stored at the press, not from the last move, so
  // rounding does not add up during the drag.
  SetSize(TextBoxCornerDragSize(DistanceToCentre(p), g_text_box.resize_start_distance, g_text_box.resize_start_size,
                                MaxSizeIndex(g_editor.view)));
  return true;
}

bool TextBoxRelease() {
  if (!TextBoxIsOpen() || g_text_box.resize_handle == 0) return false;
  // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED and the
  // drag should be over by then. Capture that has already passed to another window is left alone.
  g_text_box.resize_handle = 0;
  if (GetCapture() == g_text_box.overlay) ReleaseCapture();
  SetFocus(g_text_box.edit);
  return true;
}

bool TextBoxWheel(int notch) {
  if (!TextBoxIsOpen()) return false;
  // One step per notch, whatever its size. At either limit nothing changes, but the wheel still
  // counts as used and does not go on to the canvas.
  SetSize(std::clamp(g_tool_style.size + (notch > 0 ? 1 : -1), 1, MaxSizeIndex(g_editor.view)));
  return true;
}

LPCWSTR TextBoxCursorAt(Point p) {
  if (!TextBoxIsOpen()) return nullptr;
  // Handles 1 and 3 are opposite corners, as are 2 and 4, so each pair shares one diagonal cursor.
  // Null is returned only for a closed box, when the caller chooses.
  switch (TextBoxHandleAt(FrameInOverlay(), p, g_text_box.display_scale)) {
    case 1:
    case 3:
      return IDC_SIZENWSE;
    case 2:
    case 4:
      return IDC_SIZENESW;
    default:
      return InsideFrame(p) ? IDC_IBEAM : IDC_ARROW;
  }
}

void FocusOpenTextBox() {
  if (TextBoxIsOpen() && !g_text_box.closing && GetFocus() != g_text_box.edit) SetFocus(g_text_box.edit);
}

// To be called after face or style changed in the tool style, since both the control's font and
// the box size are derived from it.
void RestyleTextBox() {
  if (!TextBoxIsOpen()) return;
  ReplaceEditFont();
  Refresh();
}

// Paints from back to front: frame, handles, text, composition, caret. Frame and caret are drawn
// under the canvas transform and grow with the zoom, while the handles are drawn in overlay
// pixels, so that their radius follows the display scale alone.
void DrawTextBox(DrawContext& ctx, const EditorState& editor) {
  if (!TextBoxIsOpen()) return;
  const CanvasView& view = editor.view;
  const TextBoxState& box = g_text_box;
  const RectF frame = TextBoxFrame(box.anchor, box.box_size);
  {
    // The inner block ends the transform before the handles are drawn; without it their overlay
    // positions would be scaled a second time.
    CanvasTransformScope in_source_pixels(ctx, view);
    Gdiplus::GpPen* pen = nullptr;
    if (ctx.Check(gdip::GdipCreatePen1(kFrameArgb, 1, Gdiplus::UnitWorld, &pen))) {
      ctx.Check(gdip::GdipSetPenDashStyle(pen, Gdiplus::DashStyleDash));
      ctx.Check(gdip::GdipDrawRectangle(ctx.Graphics(), pen, frame.x, frame.y, frame.width, frame.height));
      gdip::GdipDeletePen(pen);
    }
  }
  const RectF f = FrameInOverlay();
  const float radius = 2.6f * box.display_scale;
  for (PointF corner : {PointF{f.x, f.y}, PointF{f.x + f.width, f.y}, PointF{f.x + f.width, f.y + f.height},
                        PointF{f.x, f.y + f.height}}) {
    DrawHandle(ctx, corner, radius);
  }
  const std::wstring text = EditText();
  DrawEditorTextInView(ctx, view, text, box.anchor.x, box.anchor.y, g_tool_style.size, g_tool_style.face,
                       g_tool_style.text_style, g_tool_style.colour);
  const Point caret = CaretOffset(text, SelectionStart(), LineHeight(), WidthAtCurrentFont());
  if (box.composing && !box.composition.empty()) {
    DrawEditorTextInView(ctx, view, box.composition, box.anchor.x + caret.x, box.anchor.y + caret.y,
                         g_tool_style.size, g_tool_style.face, g_tool_style.text_style, g_tool_style.colour);
  }
  CanvasTransformScope in_source_pixels(ctx, view);
  const float line = static_cast<float>(LineHeight());
  const float x = static_cast<float>(box.anchor.x + caret.x);
  const float y = static_cast<float>(box.anchor.y + caret.y);
  // A light bar under a narrower dark one keeps the caret visible on any picture. At x = 50 the
  // light bar covers 49 to 52.2 and the dark one 50 to 51.4.
  FillBar(ctx, 0xBEFFFFFF, x - 1, y, 3.2f, line);
  FillBar(ctx, 0xFF2F6F8F, x, y + 0.5f, 1.4f, line - 1);
}

Rect TextBoxPaintBounds(const EditorState&) {
  if (!TextBoxIsOpen()) return {};
  const RectF f = FrameInOverlay();
  // Covers the handles, whose centres lie on the corners: at display scale 1 the margin is 6
  // pixels against a radius of 2.6 plus the rim. Rounding goes outward, so no partly covered pixel
  // is lost.
  const float grow = 4 * g_text_box.display_scale + 2;
  return {static_cast<int32_t>(std::floor(f.x - grow)), static_cast<int32_t>(std::floor(f.y - grow)),
          static_cast<int32_t>(std::ceil(f.x + f.width + grow)), static_cast<int32_t>(std::ceil(f.y + f.height + grow))};
}

// A snapshot of the open box: its text, caret, composition and place, with the overlay area its
// painting can touch. Nothing when no box is open.
std::optional<TextBoxLook> CurrentTextBoxLook(const EditorState& editor) {
  if (!TextBoxIsOpen()) return std::nullopt;
  const TextBoxState& box = g_text_box;
  TextBoxLook look;
  look.text = EditText();
  look.caret = SelectionStart();
  if (box.composing) look.composition = box.composition;
  look.anchor = box.anchor;
  look.box_size = box.box_size;
  look.display_scale = box.display_scale;
  const CanvasView& v = editor.view;
  // The text is drawn with the same outline and shadow as a finished text, past the measured box.
  const int32_t grow = static_cast<int32_t>(std::ceil((EditorFontPixels(g_tool_style.size, v) / 3.0 + 4) * v.scale));
  look.bounds = TextBoxPaintBounds(editor);
  look.bounds = {look.bounds.left - grow, look.bounds.top - grow, look.bounds.right + grow, look.bounds.bottom + grow};
  if (!look.composition.empty()) {
    // The composition is drawn at the caret and is not part of the measured box.
    const int32_t width = MeasureEditorText(look.composition, EditorFontPixels(g_tool_style.size, v),
                                            g_tool_style.face, g_tool_style.text_style).width;
    // Only the right and bottom edges move, because the composition starts at the caret and runs
    // on from there. The full width is added since the caret may stand at the end of the longest
    // line.
    look.bounds.right += static_cast<int32_t>(std::ceil(width * v.scale)) + grow;
    look.bounds.bottom += static_cast<int32_t>(std::ceil(LineHeight() * v.scale));
  }
  return look;
}
