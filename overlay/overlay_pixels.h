#pragma once
// The overlay's pixel passes over 32-bit BGRA blocks: the dimmed copy of the frozen screen
// (made once per capture), the background each repaint composes into the caller's back buffer
// (no allocation), and the rounded, faded shape of a pin being re-edited.
//
// The Win32 layer calls:
//   ForceOpaque            - StartCapture after the screen copy (the copy may leave alpha 0), and
//                            OpenImageOverlay's edit image unless alpha is kept;
//   DimScreen              - StartCapture, into the dimmed image;
//   ComposeCaptureBackground - PaintOverlay steps 1, 3 and 4 in capture mode, into the back buffer;
//   ClearPixels            - PaintOverlay step 1 in the image modes;
//   ApplyPinShapeMask      - the pin look, on the back buffer after the pin border is drawn.
#include <cstdint>

#include "app/shared_types.h"

// The dimmed value of one colour byte: v × 55 / 100, integer division.
constexpr uint8_t DimByte(uint8_t v) { return static_cast<uint8_t>(v * 55 / 100); }

// Every alpha byte becomes 255.
void ForceOpaque(PixelView image);

// dimmed = screen with each colour byte DimByte'd and alpha 255. False (nothing written) when
// the two blocks differ in size or one is missing.
bool DimScreen(ConstPixelView screen, PixelView dimmed);

// back = the dimmed image everywhere except `bright`, where it is the undimmed screen with its
// alpha bytes set to 255; with `dimmed` made by DimScreen every alpha byte of `back` is 255.
// `bright` is in pixels of the blocks and is clipped to them. Writes only into `back` (the
// caller's back buffer): a repaint allocates nothing. False (nothing written) when the three
// blocks differ in size or one is missing.
bool ComposeCaptureBackground(PixelView back, ConstPixelView dimmed, ConstPixelView screen, const Rect& bright);

// The same pixels as ComposeCaptureBackground, written only inside `area` (clipped to the
// blocks): an incremental repaint recomposes just the rectangles that changed.
bool ComposeCaptureBackgroundIn(PixelView back, ConstPixelView dimmed, ConstPixelView screen, const Rect& bright,
                                const Rect& area);

// All bytes zero (fully transparent).
void ClearPixels(PixelView image);

// The pin's rounded shape with corner radius 3 s and its opacity (0 .. 255), applied to the
// premultiplied pixels inside `pin` (clipped to the block): outside the rounded shape pixels
// become transparent; elsewhere, where the coverage times opacity/255 is below 0.999, all four
// bytes are scaled by it (rounded to nearest).
void ApplyPinShapeMask(PixelView image, const Rect& pin, double s, int opacity);
