#pragma once
// Pin windows: captured images floating on the desktop, always on top, that can be dragged,
// zoomed, faded, shrunk to a tile, copied, saved, re-opened for annotation and closed. Every
// pin is one PinWindow in g_pins, in creation order; a pin's index there is its file number.
// GUI thread only. Windows only.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/annotation_snapshot.h"
#include "overlay/frame_geometry.h"

namespace Gdiplus {
class Graphics;
class GraphicsPath;
}

struct PinWindow {
  HWND window = nullptr;
  HBITMAP image = nullptr;  // top-down 32-bit DIB section, annotations burnt in
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  HBITMAP clean_image = nullptr;  // without annotations; may be null
  SnapshotHandle annotations;     // may be empty
  float scale = 1.0f;
  bool tile = false;
  Point position;
  ImageSize display;
  bool dragging = false;
  Point drag_point;
  Point tile_focus;
  uint32_t border_colour = 0;  // 0x00BBGGRR
  Point expanded_position;
  Point tile_position;
  bool has_expanded_position = false;
  uint8_t opacity = 255;
  uint32_t badge_deadline = 0;
  wchar_t badge_text[48] = {};
  bool has_alpha = false;
  // What the window was last given: the part of the pin on the screen, drawn into a surface
  // that is kept while its size stays and renders follow each other (a drag step allocates
  // nothing); released once the pin has been still for a moment.
  HBITMAP surface = nullptr;
  uint8_t* surface_pixels = nullptr;
  ImageSize surface_size;  // what was allocated; the part in use is at its top-left
  Rect surface_part;       // the pin's pixels the surface holds
  uint64_t surface_look = 0;  // a stamp of everything else those pixels depend on; 0: none
  // Which saved file holds this pin's bytes: a pin's id never changes, its image generation
  // grows whenever its pictures are replaced.
  uint64_t id = 0;
  uint64_t image_generation = 0;
};

extern std::vector<PinWindow*> g_pins;

struct PinBitmap {
  HBITMAP bitmap = nullptr;
  uint8_t* pixels = nullptr;
};
// A new top-down 32-bit DIB section with the bitmap's pixels; alpha forced to 255 unless
// has_alpha. Empty for a null source or a size below 1.
PinBitmap CopyToDib(HBITMAP source, int32_t width, int32_t height, bool has_alpha);

// Copies both bitmaps, shows the pin without activating it and appends it to g_pins; the
// snapshot passes to the pin. Null (and everything taken over freed) when nothing was made.
// Pins made by the user are saved at once so a crash or a forced end loses nothing.
// The pin goes to `anchor` (the framed selection's corner, or where the pointer was when the
// user asked for it), else to where the pointer is now.
PinWindow* CreatePin(HBITMAP source, int32_t width, int32_t height, HBITMAP clean_source, SnapshotHandle snapshot,
                     bool has_alpha, std::optional<Point> anchor = std::nullopt);
// The same without saving, for the restore at start.
PinWindow* CreatePinUnsaved(HBITMAP source, int32_t width, int32_t height, HBITMAP clean_source,
                            SnapshotHandle snapshot, bool has_alpha, std::optional<Point> anchor = std::nullopt);

// Where the cursor was when the message being handled was sent (a drag follows the mouse's own
// path, a hotkey acts where it was pressed, even when the messages are handled late).
Point MessageCursorPosition();

void RenderPin(PinWindow* pin);
void RecomputePinDisplaySize(PinWindow* pin);
void SetPinScale(PinWindow* pin, float requested, Point anchor);
void SetPinOpacity(PinWindow* pin, int requested);
void TogglePinTile(PinWindow* pin);
void ResetPinTo100(PinWindow* pin);
void ClosePin(PinWindow* pin);
bool IsLivePin(const PinWindow* pin);
// The live pin with this id, or null.
PinWindow* FindPin(uint64_t id);
// The non-tile display size at the current scale.
ImageSize PinFullDisplaySize(const PinWindow* pin);

// Replaces the pictures after a re-edit (if the pin still lives), shows and saves it. The
// snapshot passes to the pin. False when nothing was replaced: a live pin then shows again with
// its old pictures.
bool UpdatePinFromEditor(PinWindow* pin, HBITMAP flattened, HBITMAP clean, int32_t width, int32_t height,
                         SnapshotHandle snapshot);

// Drawing shared by the pin and the overlay's look of a pin being re-edited: the rounded outline
// path (corner diameter at most the sides) and the zoom or opacity badge at its box's top-left.
void AddPinRoundedRect(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float radius);
void DrawPinBadge(Gdiplus::Graphics& g, float x, float y, const wchar_t* text);
// The badge is drawn while its text is set and its deadline has not passed.
bool PinBadgeShowing(const PinWindow* pin);
