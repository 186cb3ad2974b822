/*
 * Lets the pin tests look at and set up what the program keeps on disk, and drive its windows as a
 * user would. One half builds pin files byte by byte and parses them back with the same offsets,
 * so a change to the layout has to be made in both the writer and the reader. The other half fills
 * the clipboard, sends mouse and keyboard input, and finds the windows to act on. Windows are
 * looked up afresh and input takes effect later, so the helpers that drag a pin or use its menu
 * wait for a visible result and try again.
 */
#include "tests/e2e/pins_support.h"

#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/e2e/driver.h"

namespace fs = std::filesystem;

namespace pins_support {

std::wstring PinsFolder() {
  wchar_t base[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
  return std::wstring(base) + L"\\Tarvo\\Quillet\\pins";
}

void ClearPinsFolder() {
  // The error code overload keeps a folder that is absent or still in use from throwing; the
  // outcome is ignored.
  std::error_code ec;
  fs::remove_all(fs::path(PinsFolder()), ec);
}

std::wstring PinFilePath(size_t index) { return PinsFolder() + L"\\pin_" + std::to_wstring(index) + L".bin"; }

namespace {
// Little-endian. The top byte is widened to unsigned first, since shifting it as an int could run
// into the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The file's bytes, read in one go and shared every way: a file the test holds open is one the
// program can neither replace nor remove (a rename onto an open file fails), so the test holds
// it no longer than one read. Nothing when it is not there or cannot be opened.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size{};
  std::vector<uint8_t> bytes;
  DWORD got = 0;
  // The bound keeps the size within the DWORD that ReadFile takes.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 31);
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    ok = bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    // Cut to what really arrived, so a short read shows up as a wrong length in ReadPinFiles.
    bytes.resize(got);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}
}  // namespace

// Pins are expected under consecutive numbers from 0: the first index that cannot be read ends the
// scan, so a file after a gap is not seen. A damaged file is counted and left out, but the scan
// goes on past it.
std::vector<PinFileSeen> ReadPinFiles(int* damaged) {
  std::vector<PinFileSeen> seen;
  if (damaged != nullptr) *damaged = 0;
  for (size_t i = 0; i < 64; ++i) {
    std::optional<std::vector<uint8_t>> read = ReadWholeFile(PinFilePath(i));
    if (!read) break;
    const std::vector<uint8_t>& bytes = *read;
    // 47 bytes are the 43 of the header and one pixel; the length is tested first so that the
    // reads after it stay inside the buffer.
    bool ok = bytes.size() >= 47 && U32(bytes.data()) == 0x514C504E && U32(&bytes[4]) == 3;
    PinFileSeen f;
    if (ok) {
      f.index = i;
      f.width = U32(&bytes[8]);
      f.height = U32(&bytes[12]);
      f.x = static_cast<int32_t>(U32(&bytes[16]));
      f.y = static_cast<int32_t>(U32(&bytes[20]));
      uint32_t scale_bits = U32(&bytes[24]);
      std::memcpy(&f.scale, &scale_bits, 4);
      f.tile = bytes[28] != 0;
      f.opacity = bytes[41];
      // The length must match exactly, which is what exposes a truncated file: 640 by 480 needs 43
      // + 1228800 = 1228843 bytes.
      ok = f.width >= 1 && f.height >= 1 && bytes.size() == 43 + static_cast<size_t>(f.width) * f.height * 4;
      if (ok) {
        f.first_pixel = U32(&bytes[43]);
        f.solid = true;
        // Stops at the first pixel that differs. Such a file still counts as undamaged; only its
        // solid flag is false.
        for (size_t at = 47; at < bytes.size() && f.solid; at += 4) f.solid = U32(&bytes[at]) == f.first_pixel;
      }
    }
    if (ok) {
      seen.push_back(f);
    } else if (damaged != nullptr) {
      ++*damaged;
    }
  }
  return seen;
}

void WritePinFile(size_t index, uint32_t width, uint32_t height, int32_t x, int32_t y, uint32_t bgra) {
  WritePinFile(index, width, height, x, y, 1.0f, [bgra](uint32_t, uint32_t) { return bgra; });
}

void WritePinFile(size_t index, uint32_t width, uint32_t height, int32_t x, int32_t y, float scale,
                  const std::function<uint32_t(uint32_t, uint32_t)>& pixel) {
  fs::create_directories(fs::path(PinsFolder()));
  // Zero-filled, so header bytes not set below stay 0, among them byte 28, which ReadPinFiles
  // takes as the tile flag.
  std::vector<uint8_t> bytes(43 + static_cast<size_t>(width) * height * 4);
  auto put = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  uint32_t scale_bits;
  std::memcpy(&scale_bits, &scale, 4);
  put(0, 0x514C504E);
  put(4, 3);
  put(8, width);
  put(12, height);
  put(16, static_cast<uint32_t>(x));
  put(20, static_cast<uint32_t>(y));
  put(24, scale_bits);
  put(37, 0x8236E8);
  bytes[41] = 255;
  for (uint32_t py = 0; py < height; ++py)
    for (uint32_t px = 0; px < width; ++px) put(43 + (static_cast<size_t>(py) * width + px) * 4, pixel(px, py));
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // caller starts the program.
  std::ofstream(fs::path(PinFilePath(index)), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {
bool PutClipboard(UINT format, const void* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return false;
  std::memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  // Another process may have the clipboard open for a moment, so opening it is tried 20 times, 25
  // ms apart.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      bool ok = SetClipboardData(format, block) != nullptr;
      CloseClipboard();
      // Once SetClipboardData succeeds the system owns the block and it must not be freed here; on
      // failure it is still ours.
      if (!ok) GlobalFree(block);
      return ok;
    }
    Sleep(25);
  }
  GlobalFree(block);
  return false;
}
}  // namespace

bool PutClipboardDib(int width, int height, uint32_t rgb, bool top_down_32) {
  const int bits = top_down_32 ? 32 : 24;
  // DIB rows are padded to 4 bytes: 90 pixels at 24 bits take 270 bytes, so the stride is 272.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  std::vector<uint8_t> dib(40 + stride * height, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  // A negative height marks the rows as running from the top down.
  h.biHeight = top_down_32 ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = BI_RGB;
  std::memcpy(dib.data(), &h, 40);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = dib.data() + 40 + stride * y + static_cast<size_t>(x) * (bits / 8);
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
    }
  return PutClipboard(CF_DIB, dib.data(), dib.size());
}

bool PutClipboardText(const std::wstring& text) {
  // The size counts the terminating null, which CF_UNICODETEXT requires.
  return PutClipboard(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void Wheel(int delta, bool ctrl) {
  std::vector<INPUT> inputs;
  auto key = [](WORD vk, bool down) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return in;
  };
  if (ctrl) inputs.push_back(key(VK_CONTROL, true));
  INPUT wheel{};
  wheel.type = INPUT_MOUSE;
  wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
  wheel.mi.mouseData = static_cast<DWORD>(delta);
  inputs.push_back(wheel);
  if (ctrl) inputs.push_back(key(VK_CONTROL, false));
  // Sent as one batch, so no other input can slip in between Ctrl and the wheel.
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::vector<HWND> PinWindows(DWORD pid) {
  std::vector<HWND> shown;
  for (HWND w : driver::FindWindowsOfClass(L"QUILLET_PIN", pid))
    if (IsWindowVisible(w)) shown.push_back(w);
  return shown;
}

RECT WindowBox(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// Under Wine and openbox a pin being dragged now and then loses the mouse capture right after its
// first move, and the window system puts it at the screen's corner. A user then drags it again
// from where it is, and so does this, at most three times.
bool DragPinTo(HWND pin, POINT grip, POINT target) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const RECT box = WindowBox(pin);
    driver::Drag(box.left + grip.x, box.top + grip.y, target.x + grip.x, target.y + grip.y);
    const bool there = driver::WaitUntil([&] {
      const RECT now = WindowBox(pin);
      return now.left == target.x && now.top == target.y;
    }, 3000);
    if (there) return true;
  }
  return false;
}

namespace {

// #32768 is the system's window class for popup menus.
HWND VisibleMenu() { return driver::VisibleWindowOfClass(L"#32768"); }

}  // namespace

bool ChooseFromPinMenu(HWND pin, DWORD pid, PinMenu entry) {
  using namespace driver;
  RECT r = WindowBox(pin);
  for (int attempt = 0; attempt < 3; ++attempt) {
    MoveMouse(r.left + 20, r.top + 20);
    MouseButton(false, true);
    MouseButton(false, false);
    if (WaitUntil([] { return VisibleMenu() != nullptr; }, 3000)) {
      // Key strokes go to the foreground window, so they wait until that belongs to the program.
      WaitUntil([&] {
        DWORD owner = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &owner);
        return owner == pid;
      }, 2000);
      // The menu opens with nothing highlighted, so entry 0 takes one Down and entry 2 takes
      // three.
      for (int i = 0; i <= entry; ++i) PressKey(VK_DOWN);
      PressKey(VK_RETURN);
      if (WaitUntil([] { return VisibleMenu() == nullptr; }, 2000)) return true;
    }
    // Closes a menu that is still open, so that the next attempt starts without one.
    PostMessageW(pin, WM_CANCELMODE, 0, 0);
    WaitUntil([] { return VisibleMenu() == nullptr; }, 2000);
  }
  return false;
}

void PressKeyOnPin(HWND pin, WORD vk) {
  using namespace driver;
  const RECT box = WindowBox(pin);
  MoveMouse(box.left + 30, box.top + 30);
  MouseButton(true, true);
  MouseButton(true, false);
  // The click has to take effect before the key is sent, or the key would reach whichever window
  // had the focus before.
  WaitUntil([&] { return GetForegroundWindow() == pin; }, 3000);
  PressKey(vk);
}

}  // namespace pins_support
