/*
 * Routes mouse input on the overlay to the toolbar and carries out the toolbar's commands. Hit
 * tests turn a screen point into overlay coordinates and yield either a positive item id, which is
 * dispatched as a command, or a code for the list's scrollbar, the area outside it, or nothing.
 * The bool results of the press, thumb and wheel handlers tell the caller whether the toolbar used
 * the event. Commands act on the shared editor, tool style and toolbar globals, and may ask for a
 * modal dialog that is run here before the overlay is repainted.
 */
#include "overlay/toolbar_routes.h"

#include <commdlg.h>

#include <string>

#include "app/app_state.h"
#include "app/settings.h"
#include "app/translation.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/font_list.h"
#include "editor/picture_file.h"
#include "editor/text_box.h"
#include "editor/toolbar_commands.h"
#include "editor/toolbar_layout.h"
#include "overlay/capture_commands.h"
#include "overlay/editor_routes.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_session.h"

namespace {

PointF OverlayPointF(Point screen) {
  const Point p = ToOverlay(screen);
  return PointF{static_cast<float>(p.x), static_cast<float>(p.y)};
}

ToolbarCommandContext CommandContext() {
  // The font list is passed as a callable, so FontList() runs only if a command asks for it.
  return ToolbarCommandContext{g_editor, g_tool_style, g_editor_interaction.selected, g_toolbar,
                               []() -> const std::vector<std::wstring>& { return FontList(); }};
}

// The colour dialog's custom colours live as long as the process.
COLORREF g_custom_colours[16];

void ChooseCustomColour(HWND overlay, ToolbarCommandContext& ctx) {
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = overlay;
  // The mask clears the top byte, which a COLORREF keeps at zero; CC_RGBINIT makes the dialog
  // start from this colour.
  choose.rgbResult = g_tool_style.colour & 0xFFFFFF;
  choose.lpCustColors = g_custom_colours;
  choose.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (ChooseColorW(&choose)) ApplyChosenColour(ctx, choose.rgbResult);
}

void InsertPictureFromDialog(HWND overlay) {
  // The filter is a run of label and pattern pairs, each ended by a null, with one more null
  // closing the list. That last one is the terminator c_str() supplies. The nulls are appended as
  // single characters because a literal would end at its first null.
  std::wstring filter = Tr(L"图片");
  filter += L'\0';
  filter += L"*.png;*.jpg;*.jpeg;*.bmp;*.gif";
  filter += L'\0';
  filter += Tr(L"所有文件");
  filter += L'\0';
  filter += L"*.*";
  filter += L'\0';
  wchar_t path[260] = {};
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = overlay;
  open.lpstrFilter = filter.c_str();
  open.lpstrFile = path;
  open.nMaxFile = 260;
  open.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
  // Cancelling, or a path that does not fit the 260 characters with its terminator, returns FALSE
  // and inserts nothing.
  if (GetOpenFileNameW(&open)) InsertPictureFromFile(g_editor, path, g_tool_style.colour);
}

}  // namespace

// Outside the framed state this reports kBarNothing, so presses and the cursor check pass the
// toolbar by.
int ToolbarHitTest(Point screen) {
  if (g_overlay.state != FramingState::kFramed) return kBarNothing;
  return HitTestToolbar(g_toolbar, OverlayPointF(screen));
}

bool ToolbarTakesPress(HWND overlay, Point screen) {
  const int hit = ToolbarHitTest(screen);
  if (hit > 0) {
    DispatchOverlayCommand(overlay, hit);
  } else if (hit == kBarOutside) {
    CloseDropDown(g_toolbar);
    PaintOverlay(overlay);
  } else if (hit == kBarScrollbar) {
    BeginThumbDrag(g_toolbar);
    // Capture keeps mouse moves coming to the overlay when the pointer leaves it during the drag.
    SetCapture(overlay);
  }
  return hit != kBarNothing;
}

bool ToolbarThumbMove(HWND overlay, Point screen) {
  if (!g_toolbar.thumb_drag) return false;
  if (DragDropDownThumb(g_toolbar, OverlayPointF(screen).y)) PaintOverlay(overlay);
  // The move is consumed for the whole drag, even when the list did not scroll and no repaint was
  // needed.
  return true;
}

bool ToolbarHoverMove(Point screen) {
  if (g_overlay.state != FramingState::kFramed) return false;
  return UpdateToolbarHover(g_toolbar, OverlayPointF(screen));
}

void ToolbarButtonUp() { EndThumbDrag(g_toolbar); }

bool ToolbarWheel(HWND overlay, int notch) {
  if (g_overlay.state != FramingState::kFramed || g_toolbar.open == DropDownList::kNone) return false;
  ScrollDropDown(g_toolbar, notch);
  // The hovered entry moved under a still cursor.
  UpdateToolbarHover(g_toolbar, OverlayPointF(g_overlay.cursor));
  PaintOverlay(overlay);
  return true;
}

bool CursorOnToolbar(Point screen) {
  const int hit = ToolbarHitTest(screen);
  return hit != kBarNothing && hit != kBarOutside;
}

void CloseToolbarDropDown() { CloseDropDown(g_toolbar); }

void RunToolbarItem(HWND overlay, int id) {
  ToolbarCommandContext ctx = CommandContext();
  const ToolbarCommandResult result = RunToolbarCommand(ctx, id);
  if (result.face_chosen) {
    g_app.text_face = g_tool_style.face;
    WriteSettingText(L"TextFace", g_tool_style.face);
  }
  // Restyling comes before the request, so an open text box is up to date when a dialog appears.
  if (result.restyle_text_box || result.refresh_text_box) RestyleTextBox();
  switch (result.request) {
    case ToolbarRequest::kPictureFile: InsertPictureFromDialog(overlay); break;
    case ToolbarRequest::kColourDialog: ChooseCustomColour(overlay, ctx); break;
    case ToolbarRequest::kNone: break;
  }
  // The dialogs run their own message loop, and a command may close the overlay, so the window can
  // be gone by now.
  if (IsWindow(overlay)) PaintOverlay(overlay);
}

ToolbarPaintInputs CurrentToolbarPaintInputs() {
  const int selected = g_editor_interaction.selected;
  ToolbarPaintInputs in;
  in.tool = g_tool_style.tool;
  in.colour = g_tool_style.colour;
  in.size = g_tool_style.size;
  in.face = g_tool_style.face;
  in.text_style = g_tool_style.text_style;
  // Option, zoom and emoji are looked up with the selection as well as the tool style; the fields
  // above come from the tool style alone.
  in.option = CurrentOptionFlag(g_editor, selected, g_tool_style);
  in.zoom = ShownZoom(g_editor, selected, g_tool_style);
  in.emoji = ShownEmoji(g_editor, selected, g_tool_style);
  in.icon_style = g_app.icon_style == 1 ? IconStyle::kMono : IconStyle::kColour;
  return in;
}
