// A clipboard pin whose picture the memory left cannot hold: nothing escapes into the window
// procedure that asked for it, no pin is made, and the editor the overlay shares is left empty
// (not pointing at pixels that are gone).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "app/app_state.h"
#include "editor/editor_state.h"
#include "pins/clipboard_pin.h"
#include "pins/pin_window.h"

namespace {

// While set, every allocation of at least this many bytes fails as it would without memory.
std::atomic<size_t> g_failing_from{0};

bool PutTextOnClipboard(const wchar_t* text) {
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
      std::memcpy(GlobalLock(block), text, bytes);
      GlobalUnlock(block);
      bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
      CloseClipboard();
      return ok;
    }
    Sleep(25);
  }
  return false;
}

}  // namespace

void* operator new(size_t n) {
  const size_t from = g_failing_from.load();
  if (from != 0 && n >= from) throw std::bad_alloc();
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
// The pair of the allocation above (GCC cannot tell that this free meets a malloc).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
#pragma GCC diagnostic pop
void operator delete(void* p, size_t) noexcept { ::operator delete(p); }

TEST(ClipboardPinMemory, APictureTheMemoryCannotHoldMakesNoPinAndLeavesTheEditorEmpty) {
  g_app.instance = GetModuleHandleW(nullptr);
  ASSERT_TRUE(PutTextOnClipboard(L"Quillet keeps this line as a pin"));
  const size_t pins_before = g_pins.size();

  g_failing_from = 16 * 1024;  // the text's picture; the words and records around it are small
  EXPECT_NO_THROW(PinClipboard(Point{300, 200}));
  g_failing_from = 0;
  EXPECT_EQ(g_pins.size(), pins_before);
  EXPECT_EQ(g_editor.view.source.pixels, nullptr);
  EXPECT_TRUE(g_editor.list.records.empty());

  // With the memory back the same clipboard makes its pin: the failure above was on that path.
  PinClipboard(Point{300, 200});
  ASSERT_EQ(g_pins.size(), pins_before + 1);
  EXPECT_EQ(g_editor.view.source.pixels, nullptr);
  ClosePin(g_pins.back());
}
