#pragma once
// Using the toolbar beside a framed region as a user does: a fixture that starts Quillet, frames a
// region over the test pattern and waits until the toolbar shows, and the copied picture. Where
// the toolbar's parts are and how they are clicked is in toolbar_parts.h.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/e2e/toolbar_parts.h"

namespace toolbar_driver {

using namespace driver;

constexpr int kPatternX = 300, kPatternY = 200;
constexpr RECT kRegion{350, 260, 751, 461};
class ToolbarFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    ASSERT_TRUE(pattern_.WaitShown());
  }
  void TearDown() override { DeleteQuilletSettings(); }

  void Start() {
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  HWND Overlay() const {
    for (HWND w : FindWindowsOfClass(L"QUILLET_OVERLAY", quillet_.pid()))
      if (IsWindowVisible(w)) return w;
    return nullptr;
  }
  HWND Frame(RECT region) {
    quillet_.PostHotkey(1001);
    HWND overlay = nullptr;
    if (!WaitUntil([&] { return (overlay = Overlay()) != nullptr; })) return nullptr;
    WaitUntil([&] { return GetForegroundWindow() == overlay; });
    Drag(region.left, region.top, region.right, region.bottom);
    if (!WaitForToolbar(overlay)) return nullptr;
    return overlay;
  }

  TestPatternWindow pattern_{kPatternX, kPatternY, 500, 320};
  QuilletProcess quillet_;
};


// The pixels of the clipboard's CF_DIB, bottom row first, with its header; empty when none.
struct ClipboardPicture {
  BITMAPINFOHEADER header{};
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const {  // top-down coordinates
    const int h = std::abs(header.biHeight);
    const int row = header.biHeight > 0 ? h - 1 - y : y;
    return pixels[static_cast<size_t>(row) * header.biWidth + x];
  }
};
inline std::optional<ClipboardPicture> ReadClipboardPicture() {
  std::optional<std::vector<uint8_t>> dib = ClipboardDib();
  if (!dib || dib->size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  ClipboardPicture picture;
  memcpy(&picture.header, dib->data(), sizeof picture.header);
  picture.pixels.resize((dib->size() - picture.header.biSize) / 4);
  memcpy(picture.pixels.data(), dib->data() + picture.header.biSize, picture.pixels.size() * 4);
  if (picture.pixels.size() < static_cast<size_t>(picture.header.biWidth) * std::abs(picture.header.biHeight))
    return std::nullopt;
  return picture;
}

}  // namespace toolbar_driver
