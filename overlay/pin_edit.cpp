/*
 * Lets the overlay edit one existing pin, remembered in a single global pointer from opening until
 * the overlay closes. Opening gives the overlay a copy of the pin's clean image, restores its
 * annotations and hides the pin window. Drag, zoom and fade then act on the hidden pin itself, and
 * the overlay's selection is derived again from its position and size. Finishing hands new
 * pictures to the pin; closing clears the pointer and shows the window again.
 */
#include "overlay/pin_edit.h"

#include <windows.h>

#include <gdiplus.h>

#include "editor/annotation_snapshot.h"
#include "editor/editor_state.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_pixels.h"
#include "overlay/overlay_session.h"
#include "overlay/paint_geometry.h"
#include "pins/pin_geometry.h"
#include "pins/pin_window.h"

namespace gp = Gdiplus;

namespace {

constexpr UINT_PTR kOverlayBadgeTimer = 2;

// May outlive the pin it points to, so read the pin through EditedPin(), which checks that it
// still lives.
PinWindow* g_edited_pin = nullptr;
bool g_pin_drag = false;
// Screen position of the last drag step; each move adds only the difference to it.
Point g_pin_drag_last;

// The window manager may still be moving the focus away from the pin that was just hidden
// when the overlay asks for the foreground: ask again for a short while until it has it.
UINT_PTR g_foreground_timer = 0;
int g_foreground_tries = 0;

void CALLBACK RetryOverlayForeground(HWND, UINT, UINT_PTR, DWORD) {
  HWND overlay = g_overlay.window;
  // The counter rises only while the overlay exists and lacks the foreground. The 21st such tick
  // gives up, so at 50 ms a tick the retries last about a second.
  if (overlay == nullptr || GetForegroundWindow() == overlay || ++g_foreground_tries > 20) {
    KillTimer(nullptr, g_foreground_timer);
    g_foreground_timer = 0;
    return;
  }
  SetForegroundWindow(overlay);
  SetFocus(overlay);
}

void BringOverlayForward() {
  SetForegroundWindow(g_overlay.window);
  SetFocus(g_overlay.window);
  g_foreground_tries = 0;
  // A running timer is kept and merely gets a fresh count. Without a window SetTimer makes a new
  // timer on each call, and overwriting the id would leave the earlier one impossible to stop.
  if (g_foreground_timer == 0) g_foreground_timer = SetTimer(nullptr, 0, 50, RetryOverlayForeground);
}

void SelectionFollowsPin(PinWindow* pin) {
  ImageSize full = PinFullDisplaySize(pin);
  g_overlay.selection = Rect{pin->position.x, pin->position.y, pin->position.x + full.width,
                             pin->position.y + full.height};
}

}  // namespace

PinWindow* EditedPin() { return IsLivePin(g_edited_pin) ? g_edited_pin : nullptr; }

// Tests the bare pointer, so it stays true after the pin has died, until the overlay closes.
bool PinEditActive() { return g_edited_pin != nullptr; }

// The liveness check runs first, so has_alpha is read only from a live pin; a dead one gives
// false.
bool PinEditKeepsAlpha() { return EditedPin() != nullptr && g_edited_pin->has_alpha; }

void EditPinAnnotations(PinWindow* pin) {
  if (!IsLivePin(pin) || g_overlay.window != nullptr) return;
  PinBitmap copy = CopyToDib(pin->clean_image, pin->width, pin->height, pin->has_alpha);
  if (copy.bitmap == nullptr) return;
  // Set before the opening, so that whatever asks during it already finds pin-edit mode; taken
  // back below if no overlay window results.
  g_edited_pin = pin;
  g_pin_drag = false;
  ImageSize full = PinFullDisplaySize(pin);
  Rect placement{pin->position.x, pin->position.y, pin->position.x + full.width, pin->position.y + full.height};
  OpenImageOverlay(copy.bitmap, pin->width, pin->height, true, placement, std::nullopt, std::nullopt);
  if (g_overlay.window == nullptr) {
    g_edited_pin = nullptr;
    return;
  }
  // Annotations are loaded and painted before the window shows, so its first visible frame already
  // has them.
  if (pin->annotations) LoadSnapshot(g_editor, *pin->annotations);
  PaintOverlay(g_overlay.window);
  ShowWindow(g_overlay.window, SW_SHOWNOACTIVATE);
  // The pin goes before the overlay takes the foreground: hiding the active window afterwards
  // would hand the activation on to some other window.
  ShowWindow(pin->window, SW_HIDE);
  BringOverlayForward();
}

// The pin stays the edited one until the overlay closes: a failed update still shows it again
// with its old pictures then.
void UpdateEditedPin(const EditorExportImage& flattened) {
  PinWindow* pin = EditedPin();
  g_pin_drag = false;
  const bool keep_alpha = PinEditKeepsAlpha();
  // Rendered without the annotations, as the base for a later edit; the caller supplies the
  // flattened picture.
  std::optional<EditorExportImage> clean = RenderEditorExport(false, keep_alpha);
  UpdatePinFromEditor(pin, flattened.dib, clean ? clean->dib : nullptr, flattened.pixels.width,
                      flattened.pixels.height, TakeSnapshot(g_editor));
  // Only the clean bitmap made here is deleted here; the flattened one stays with the caller.
  if (clean) DeleteObject(clean->dib);
}

void PinCapture(const EditorExportImage& flattened) {
  std::optional<EditorExportImage> clean = RenderEditorExport(false, false);
  // The new pin sits just right of and below the framed selection's corner.
  const Point anchor{g_overlay.selection.left + kPinAnchorOffset, g_overlay.selection.top + kPinAnchorOffset};
  CreatePin(flattened.dib, flattened.pixels.width, flattened.pixels.height, clean ? clean->dib : nullptr,
            TakeSnapshot(g_editor), false, anchor);
  if (clean) DeleteObject(clean->dib);
}

void OnPinEditOverlayClosed() {
  // Fetched before the pointer is cleared, since EditedPin() returns null afterwards.
  PinWindow* pin = EditedPin();
  g_edited_pin = nullptr;
  g_pin_drag = false;
  if (pin == nullptr) return;
  RenderPin(pin);
  ShowWindow(pin->window, SW_SHOWNOACTIVATE);
}

bool StartEditedPinDrag(Point screen) {
  if (EditedPin() == nullptr) return false;
  g_pin_drag = true;
  g_pin_drag_last = screen;
  return true;
}

bool EditedPinDragging() { return g_pin_drag; }

void DragEditedPin(Point screen) {
  PinWindow* pin = EditedPin();
  if (pin == nullptr) {
    g_pin_drag = false;
    return;
  }
  // From a last point of (100, 100), a pointer at (103, 98) moves the pin by +3 and -2.
  pin->position.x += screen.x - g_pin_drag_last.x;
  pin->position.y += screen.y - g_pin_drag_last.y;
  g_pin_drag_last = screen;
  SelectionFollowsPin(pin);
}

void EndEditedPinDrag() { g_pin_drag = false; }

void ZoomEditedPin(int wheel_delta, Point cursor) {
  PinWindow* pin = EditedPin();
  if (pin == nullptr) return;
  SetPinScale(pin, PinScaleAfterWheel(pin->scale, wheel_delta), cursor);
  // The scale changes the displayed size, so the selection has to be computed after it.
  SelectionFollowsPin(pin);
}

void FadeEditedPin(int wheel_delta) {
  PinWindow* pin = EditedPin();
  if (pin == nullptr) return;
  SetPinOpacity(pin, PinOpacityAfterWheel(pin->opacity, wheel_delta));
  SelectionFollowsPin(pin);
}

void PaintEditedPinLook(HWND overlay, gp::Graphics& g, PixelView back, const Rect& shown, double s) {
  PinWindow* pin = EditedPin();
  if (pin == nullptr || shown.Empty()) return;
  gp::RectF box(static_cast<float>(shown.left), static_cast<float>(shown.top), static_cast<float>(shown.Width()),
                static_cast<float>(shown.Height()));
  {
    gp::GraphicsPath path;
    AddPinRoundedRect(path, box.X, box.Y, box.Width, box.Height, PinCornerRadius(s));
    gp::Pen pen(gp::Color(PinBorderArgb(pin->border_colour)), 2);
    pen.SetLineJoin(gp::LineJoinRound);
    // The 2-pixel pen is centred on the path, so its outer half would fall outside the box; the
    // clip cuts that off.
    g.SetClip(box);
    g.DrawPath(&pen, &path);
    g.ResetClip();
  }
  // The mask works on the pixels directly, so GDI+ must have finished drawing the border into them
  // first.
  g.Flush(gp::FlushIntentionSync);
  ApplyPinShapeMask(back, shown, s, pin->opacity);
  // Drawn after the mask, so the badge is not faded along with the pin.
  if (PinBadgeShowing(pin)) {
    RectF badge = OpacityBadgeRect(shown);
    DrawPinBadge(g, badge.x, badge.y, pin->badge_text);
    uint32_t now = GetTickCount();
    // Setting the same id on the same window replaces the timer, so repeated paints do not pile up
    // timers.
    SetTimer(overlay, kOverlayBadgeTimer, BadgeTimerDelayMs(pin->badge_deadline, now), nullptr);
  }
}
