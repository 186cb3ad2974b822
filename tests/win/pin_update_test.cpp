// A pin's pictures replaced after a re-edit in the overlay, and what happens when they cannot be.
#include <gtest/gtest.h>

#include <cstring>

#include "app/app_state.h"
#include "app/dib_section.h"
#include "editor/annotation_snapshot.h"
#include "pins/pin_window.h"

namespace {

HBITMAP SolidBitmap(int width, int height, uint32_t bgra) {
  uint8_t* bits = nullptr;
  HBITMAP bitmap = CreateTopDown32Dib(width, height, &bits);
  if (bitmap == nullptr) return nullptr;
  for (int i = 0; i < width * height; ++i) std::memcpy(bits + static_cast<size_t>(i) * 4, &bgra, 4);
  return bitmap;
}

uint32_t FirstPixel(const PinWindow* pin) {
  uint32_t bgra = 0;
  std::memcpy(&bgra, pin->pixels, 4);
  return bgra;
}

}  // namespace

// The editor hides the pin while it is re-edited. An update whose pictures cannot be copied (no
// flattened picture, a clean one that is gone, no size) shows the pin again as it was; a good one
// replaces both pictures.
TEST(PinUpdate, AFailedUpdateShowsThePinAgainWithItsOldPictures) {
  g_app.instance = GetModuleHandleW(nullptr);
  constexpr uint32_t kOld = 0xFF2040C0, kNew = 0xFF10E010;
  HBITMAP gone = SolidBitmap(40, 30, kNew);
  DeleteObject(gone);
  struct Case {
    const char* name;
    bool flattened, clean_gone;
    int width;
    bool updated;
  } cases[] = {
      {"no flattened picture", false, false, 40, false},
      {"the clean picture is gone", true, true, 40, false},
      {"no size", true, false, 0, false},
      {"a good update", true, false, 40, true},
  };
  for (const Case& c : cases) {
    HBITMAP source = SolidBitmap(40, 30, kOld);
    PinWindow* pin = CreatePinUnsaved(source, 40, 30, source, nullptr, false, Point{200, 150});
    DeleteObject(source);
    ASSERT_NE(pin, nullptr) << c.name;
    const HBITMAP old_image = pin->image, old_clean = pin->clean_image;
    ShowWindow(pin->window, SW_HIDE);

    HBITMAP flattened = c.flattened ? SolidBitmap(40, 30, kNew) : nullptr;
    HBITMAP clean = c.clean_gone ? gone : flattened;
    EXPECT_EQ(UpdatePinFromEditor(pin, flattened, clean, c.width, 30, nullptr), c.updated) << c.name;
    EXPECT_TRUE(IsWindowVisible(pin->window)) << c.name;
    EXPECT_EQ(FirstPixel(pin), c.updated ? kNew : kOld) << c.name;
    if (!c.updated) {
      EXPECT_EQ(pin->image, old_image) << c.name;
      EXPECT_EQ(pin->clean_image, old_clean) << c.name;
    }
    if (flattened != nullptr) DeleteObject(flattened);
    ClosePin(pin);
  }
}

// A drag follows the pointer only while its button is held: a release the pin never saw (the
// capture went to another window) ends it at the next move, and so does the loss of the capture.
TEST(PinDrag, EndsWhenTheCaptureOrTheButtonIsGone) {
  g_app.instance = GetModuleHandleW(nullptr);
  struct Case {
    const char* name;
    UINT message;
    WPARAM wparam;
    bool still_dragging;
  } cases[] = {
      {"a move with the button held", WM_MOUSEMOVE, MK_LBUTTON, true},
      {"a move without the button", WM_MOUSEMOVE, 0, false},
      {"the capture went elsewhere", WM_CAPTURECHANGED, 0, false},
  };
  for (const Case& c : cases) {
    HBITMAP source = SolidBitmap(40, 30, 0xFF2040C0);
    PinWindow* pin = CreatePinUnsaved(source, 40, 30, source, nullptr, false, Point{200, 150});
    DeleteObject(source);
    ASSERT_NE(pin, nullptr) << c.name;
    SendMessageW(pin->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ASSERT_TRUE(pin->dragging) << c.name;
    SendMessageW(pin->window, c.message, c.wparam, MAKELPARAM(12, 12));
    EXPECT_EQ(pin->dragging, c.still_dragging) << c.name;
    ReleaseCapture();
    ClosePin(pin);
  }
}
