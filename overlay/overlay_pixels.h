#pragma once
// The overlay's pixel passes over 32-bit BGRA blocks: the background each repaint composes into
// the caller's back buffer from the frozen screen (dimmed outside the bright part, no
// allocation), and the rounded, faded shape of a pin being re-edited.
//
// The Win32 layer calls:
//   ForceOpaque            - StartCapture after the screen copy (the copy may leave alpha 0), and
//                            OpenImageOverlay's edit image unless alpha is kept;
//   ComposeCaptureBackground - PaintOverlay steps 1, 3 and 4 in capture mode, into the back buffer;
//   ClearPixels            - PaintOverlay step 1 in the image modes;
//   ApplyPinShapeMask      - the pin look, on the back buffer after the pin border is drawn.
#include <cstdint>

#include "app/shared_types.h"

// The dimmed value of one colour byte: v × 55 / 100, integer division.
constexpr uint8_t DimByte(uint8_t v) { return static_cast<uint8_t>(v * 55 / 100); }

// Every alpha byte becomes 255.
void ForceOpaque(PixelView image);

// back = the screen with each colour byte DimByte'd everywhere except `bright`, where it is the
// undimmed screen; every alpha byte 255. `bright` is in pixels of the blocks and is clipped to
// them. Dimming as it composes costs about what copying a dimmed copy would (the pass is bound
// by memory, not arithmetic) and spares a window-sized image per capture. Writes only into
// `back` (the caller's back buffer): a repaint allocates nothing. False (nothing written) when
// the two blocks differ in size or one is missing.
bool ComposeCaptureBackground(PixelView back, ConstPixelView screen, const Rect& bright);

// The same pixels as ComposeCaptureBackground, written only inside `area` (clipped to the
// blocks): an incremental repaint recomposes just the rectangles that changed.
bool ComposeCaptureBackgroundIn(PixelView back, ConstPixelView screen, const Rect& bright, const Rect& area);

// All bytes zero (fully transparent).
void ClearPixels(PixelView image);

// The pin's rounded shape with corner radius 3 s and its opacity (0 .. 255), applied to the
// premultiplied pixels inside `pin` (clipped to the block): outside the rounded shape pixels
// become transparent; elsewhere, where the coverage times opacity/255 is below 0.999, all four
// bytes are scaled by it (rounded to nearest).
void ApplyPinShapeMask(PixelView image, const Rect& pin, double s, int opacity);
