#include "output/clipboard_copy.h"

#include <cstring>

#include "app/dib_section.h"
#include "output/clipboard_copy_rules.h"

namespace {

// A zeroed global block of `bytes` that `fill` has written, or null when it could not be had
// or filled. Blocks are made before the clipboard is opened, so a failure leaves it as it was.
template <typename Fill>
HGLOBAL FilledBlock(size_t bytes, Fill fill) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (block == nullptr) return nullptr;
  auto* memory = static_cast<uint8_t*>(GlobalLock(block));
  bool filled = memory != nullptr && fill(memory);
  if (memory != nullptr) GlobalUnlock(block);
  if (!filled) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

// The packed DIB of the bitmap (transparent black without one): the pixels are read straight
// into the block and turned bottom-up there.
HGLOBAL MakeDibBlock(HBITMAP bitmap, int width, int height, size_t bytes) {
  return FilledBlock(bytes, [&](uint8_t* memory) {
    if (bitmap != nullptr && !ReadTopDown32Pixels(bitmap, width, height, memory + kClipboardDibHeaderBytes))
      return false;
    FinishClipboardDib(memory, width, height);
    return true;
  });
}

// The clipboard is opened by a window of our own: with no window, EmptyClipboard leaves the
// clipboard without an owner and SetClipboardData may then refuse the data.
class ClipboardOwnerWindow {
 public:
  ClipboardOwnerWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                nullptr)) {}
  ClipboardOwnerWindow(const ClipboardOwnerWindow&) = delete;
  ClipboardOwnerWindow& operator=(const ClipboardOwnerWindow&) = delete;
  ~ClipboardOwnerWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND Get() const { return window_; }

 private:
  HWND window_;
};

bool OpenClipboardWithRetries(HWND owner) {
  return RetryWithPauses([owner] { return OpenClipboard(owner) != FALSE; },
                         [](int ms) { Sleep(static_cast<DWORD>(ms)); }, kClipboardOpenAttempts, kClipboardOpenPauseMs);
}

// Hands a filled block to the clipboard as its only content; frees it when it did not take it.
bool PlaceOnClipboard(UINT format, HGLOBAL block) {
  ClipboardOwnerWindow owner;
  if (!OpenClipboardWithRetries(owner.Get())) {
    GlobalFree(block);
    return false;
  }
  bool placed = false;
  if (EmptyClipboard()) placed = SetClipboardData(format, block) != nullptr;
  CloseClipboard();
  if (!placed) GlobalFree(block);  // the clipboard owns the block only once it took it
  return placed;
}

}  // namespace

bool CopyTextToClipboard(const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = FilledBlock(bytes, [&](uint8_t* memory) {
    std::memcpy(memory, text.c_str(), bytes);
    return true;
  });
  return block != nullptr && PlaceOnClipboard(CF_UNICODETEXT, block);
}

bool CopyBitmapToClipboard(HBITMAP bitmap, int width, int height) {
  const std::optional<size_t> bytes = ClipboardDibBytes(width, height);
  if (!bytes) return false;
  HGLOBAL block = MakeDibBlock(bitmap, width, height, *bytes);
  return block != nullptr && PlaceOnClipboard(CF_DIB, block);
}
