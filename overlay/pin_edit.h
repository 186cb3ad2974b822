#pragma once
// Re-editing a pin in the capture overlay, and what the overlay asks of the pin meanwhile: it
// moves, zooms and fades the hidden pin, draws the pin's look, and hands back its new pictures
// when it finishes. Windows only.
#include <windows.h>

#include "app/shared_types.h"
#include "editor/editor_export.h"

namespace Gdiplus {
class Graphics;
}
struct PinWindow;

// Opens the pin's clean image in the overlay's pin-edit mode with its annotations; nothing
// while an overlay is open or when the pin has no clean image.
void EditPinAnnotations(PinWindow* pin);

// The pin being re-edited, when it still lives.
PinWindow* EditedPin();
// A pin is being edited (alive or not) and it carries transparency: exports keep alpha.
bool PinEditKeepsAlpha();
bool PinEditActive();

// The overlay's finishing commands. While a pin is edited, every outcome updates that pin
// (copy and save then also copy or save); otherwise the pin outcome makes a new pin. Both
// render the clean image and take the snapshot themselves.
void UpdateEditedPin(const EditorExportImage& flattened);
void PinCapture(const EditorExportImage& flattened);

// The overlay closed for any reason: the edited pin shows again.
void OnPinEditOverlayClosed();

// Dragging, zooming and fading the edited pin from the overlay; each makes the selection follow
// the pin. The press starts a drag only when the pin lives.
bool StartEditedPinDrag(Point screen);
bool EditedPinDragging();
void DragEditedPin(Point screen);
void EndEditedPinDrag();
void ZoomEditedPin(int wheel_delta, Point cursor);
void FadeEditedPin(int wheel_delta);

// The pin look over the canvas (instead of the frame): border, rounded faded shape, opacity
// badge (with the overlay's timer 2 set to drop it). `shown` is in overlay pixels.
void PaintEditedPinLook(HWND overlay, Gdiplus::Graphics& g, PixelView back, const Rect& shown, double s);
