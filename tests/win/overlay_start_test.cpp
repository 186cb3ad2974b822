// A new capture overlay starts clean: nothing of the last capture's tool, selection or pan.
#include <gtest/gtest.h>

#include "app/app_state.h"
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
