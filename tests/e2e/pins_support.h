#pragma once
// What the pin scenarios share: the pins folder, reading pin files as the program's restore
// would, putting images and text on the clipboard, the wheel, and finding pin windows.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pins_support {

std::wstring PinsFolder();
void ClearPinsFolder();
std::wstring PinFilePath(size_t index);

struct PinFileSeen {
  size_t index = 0;
  uint32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  float scale = 1;
  bool tile = false;
  uint8_t opacity = 255;
  uint32_t first_pixel = 0;  // B, G, R, A as a little-endian word
  bool solid = false;        // every pixel is the first one
};
// Every file "pin_<n>.bin" from 0 up to the first missing one (at most 64); `damaged` counts
// those present whose header or length is wrong.
std::vector<PinFileSeen> ReadPinFiles(int* damaged = nullptr);
// Writes a version-3 file of a solid colour.
void WritePinFile(size_t index, uint32_t width, uint32_t height, int32_t x, int32_t y, uint32_t bgra);
// The same with a scale and each pixel's B, G, R, A (a little-endian word) from `pixel(x, y)`.
void WritePinFile(size_t index, uint32_t width, uint32_t height, int32_t x, int32_t y, float scale,
                  const std::function<uint32_t(uint32_t, uint32_t)>& pixel);

// A bottom-up 24-bit CF_DIB of a solid colour (0x00RRGGBB), or a 32-bit top-down one.
bool PutClipboardDib(int width, int height, uint32_t rgb, bool top_down_32 = false);
bool PutClipboardText(const std::wstring& text);

void Wheel(int delta, bool ctrl = false);

// The pin's menu, an entry chosen by the arrow keys (entries without the separator), as a user
// opens it with a right click; retried when the menu did not come up or keep the keyboard.
enum PinMenu { kCopy, kSave, kEdit, kTile, kReset, kClose };
bool ChooseFromPinMenu(HWND pin, DWORD pid, PinMenu entry);
// A click gives the pin the keyboard, then the key is pressed on it.
void PressKeyOnPin(HWND pin, WORD vk);

// Visible "QUILLET_PIN" windows of a process, in z-order.
std::vector<HWND> PinWindows(DWORD pid);
RECT WindowBox(HWND window);
// Drags a pin by a point inside it (grip, from its top-left corner) until that corner is at
// `target`; false when it never got there.
bool DragPinTo(HWND pin, POINT grip, POINT target);

}  // namespace pins_support
