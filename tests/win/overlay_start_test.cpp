// A new capture overlay starts clean: nothing of the last capture's tool, selection or pan.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dib_section.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_session.h"
#include "overlay/overlay_window.h"

TEST(OverlayStart, ANewCaptureHasNoToolSelectionOrPanFromTheLastOne) {
  g_app.instance = GetModuleHandleW(nullptr);
  RegisterOverlayWindowClass(g_app.instance, nullptr);
  // What the last capture left: a pen chosen, an annotation selected and remembered, and a pan
  // that an Esc in the middle of it never ended.
  g_tool_style.tool = ToolId::Pen;
  g_editor_interaction.selected = 2;
  g_editor_interaction.remembered = 1;
  g_overlay.pan = true;
  g_overlay.navigator_drag = true;
  StartCapture();
  ASSERT_NE(g_overlay.window, nullptr);
  EXPECT_EQ(g_tool_style.tool, ToolId::None);
  EXPECT_EQ(g_editor_interaction.selected, -1);
  EXPECT_EQ(g_editor_interaction.remembered, -1);
  EXPECT_FALSE(g_overlay.pan);
  EXPECT_FALSE(g_overlay.navigator_drag);

  // Esc while a pan runs: the next overlay must not scroll on plain moves.
  g_overlay.pan = true;
  SendMessageW(g_overlay.window, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(g_overlay.window, nullptr);
  EXPECT_FALSE(g_overlay.pan);
}

// The overlay's images outlive its window: a capture soon after reuses them, and they go once no
// capture started for their keeping time, or at once when the system reports low memory; never
// while an overlay shows them.
TEST(OverlayStart, ImagesAreKeptForTheNextCaptureAndGoWhenTheirTimeIsUpOrMemoryRunsLow) {
  g_app.instance = GetModuleHandleW(nullptr);
  RegisterOverlayWindowClass(g_app.instance, nullptr);
  OverlaySession& o = g_overlay;
  auto held = [&] { return o.screen_image.Valid() && o.back_buffer.Valid() && o.screen_picture != nullptr; };
  auto released = [&] {
    return !o.screen_image.Valid() && !o.back_buffer.Valid() && o.screen_picture == nullptr && !o.edit_image.Valid() &&
           o.edit_picture == nullptr;
  };
  StartCapture();
  ASSERT_NE(o.window, nullptr);
  const uint8_t* pixels = o.screen_image.View().pixels;
  DestroyWindow(o.window);
  ASSERT_TRUE(held());
  PollOverlayImageRelease(o.closed_at_ms + kOverlayImageKeepMs - 1, false);
  EXPECT_TRUE(held()) << "released before their time";

  StartCapture();  // within the time: the same images
  ASSERT_NE(o.window, nullptr);
  EXPECT_EQ(o.screen_image.View().pixels, pixels);
  PollOverlayImageRelease(o.closed_at_ms + 10 * kOverlayImageKeepMs, true);
  EXPECT_TRUE(held()) << "released under an open overlay";
  DestroyWindow(o.window);
  PollOverlayImageRelease(o.closed_at_ms + kOverlayImageKeepMs, false);
  EXPECT_TRUE(released());

  // A long image's edit image goes the same way, here at once on low memory.
  uint8_t* bits = nullptr;
  HBITMAP image = CreateTopDown32Dib(64, 48, &bits);
  ASSERT_NE(image, nullptr);
  OpenImageOverlay(image, 64, 48, false, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_NE(o.window, nullptr);
  DestroyWindow(o.window);
  EXPECT_TRUE(o.edit_image.Valid());
  PollOverlayImageRelease(o.closed_at_ms, true);
  EXPECT_TRUE(released());

  // After a release a capture makes new images and paints with them.
  StartCapture();
  ASSERT_NE(o.window, nullptr);
  EXPECT_TRUE(held());
  DestroyWindow(o.window);
  ReleaseOverlayImages();
}
