// The inline text box on a real edit control: typing refits the box, a commit adds or updates
// the text annotation, an emptied edit erases it, Esc keeps it, the box moves in from the right
// edge, and the paint shows the text and the caret.
#include "editor/text_box.h"

#include <gtest/gtest.h>
#include <imm.h>

#include "editor/annotation_add.h"
#include "editor/annotation_render.h"
#include "editor/canvas_view.h"
#include "editor/editing.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/render_hooks.h"
#include "editor/text_render.h"
#include "editor/undo_history.h"
#include "editor_test_support.h"

namespace {

// Counts the repaint requests of the open box; a global, because the callback is a plain function
// without captures. SetUp sets it to zero.
int g_repaints = 0;
void CountRepaint(HWND) { ++g_repaints; }

// Handles what is already queued and returns without waiting for more.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Sends each UTF-16 unit straight to the edit control, so the box needs no keyboard focus, then
// lets posted follow-up messages run.
void Type(const std::wstring& text) {
  for (wchar_t c : text) SendMessageW(g_text_box.edit, WM_CHAR, c, 1);
  Pump();
}

class TextBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QUILLET_TEXTBOX_TEST";
    // Fails from the second test on because the class is still registered; the result is ignored
    // and the window uses the existing class.
    RegisterClassW(&wc);
    overlay_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_NE(overlay_, nullptr);
    ResetEditor(g_editor);
    InstallEditorRenderHooks(g_editor.hooks);
    // The view has the overlay's size, and the tests use the same numbers for clicks and for
    // annotation positions.
    SetView(g_editor.view, {0, 0, 1000, 700}, 1, 0, 0, 1000, 700);
    g_editor_interaction = EditorInteraction{};
    g_tool_style = ToolStyle{};
    g_tool_style.tool = ToolId::Text;
    g_tool_style.text_style = 0;
    g_repaints = 0;
  }
  void TearDown() override {
    // Closes without committing, so a test that stopped halfway leaves no open box to the next
    // one; this comes before the overlay is destroyed.
    CloseTextBox(false);
    ResetEditor(g_editor);
    DestroyWindow(overlay_);
  }
  // An index of -1 opens a box for a new text; otherwise the annotation with that index is edited.
  bool Open(Point at, int editing_index = -1) {
    return OpenTextBox(overlay_, at, at, editing_index, 1, CountRepaint);
  }
  HWND overlay_ = nullptr;
};

}  // namespace

TEST_F(TextBoxTest, TypingRefitsAndCommitAddsTheText) {
  ASSERT_TRUE(Open({100, 120}));
  ASSERT_TRUE(TextBoxIsOpen());
  const PixelSize empty = g_text_box.box_size;
  EXPECT_GT(empty.width, 0);
  Type(L"Hello 字");
  EXPECT_GT(g_text_box.box_size.width, empty.width);
  EXPECT_GT(g_repaints, 0);
  CloseTextBox(true);
  EXPECT_FALSE(TextBoxIsOpen());
  ASSERT_EQ(AnnotationCount(g_editor.list), 1);
  const Annotation& a = g_editor.list.records[0];
  EXPECT_EQ(a.kind, AnnotationKind::Text);
  EXPECT_EQ(a.text, L"Hello 字");
  EXPECT_EQ(a.rect.left, 100);
  EXPECT_EQ(a.rect.top, 120);
  // The new annotation, at index 0, is left selected.
  EXPECT_EQ(g_editor_interaction.selected, 0);
  EXPECT_EQ(g_tool_style.tool, ToolId::None) << "the Text tool is chosen again for the next text";
}

TEST_F(TextBoxTest, EditingUpdatesEscKeepsAndEmptyingErases) {
  const int i = AddText(g_editor, L"first", 50, 60, 0xFF0000FF, 4, L"", 0);
  // The point passed is not used for an existing text: the box anchors at the text's own 50, 60.
  ASSERT_TRUE(Open({0, 0}, i));
  EXPECT_EQ(g_text_box.anchor, (Point{50, 60}));
  // The result "first!" also shows that the caret starts behind the existing text.
  Type(L"!");
  CloseTextBox(true);
  EXPECT_EQ(g_editor.list.records[i].text, L"first!");

  ASSERT_TRUE(Open({0, 0}, i));
  Type(L"xyz");
  // SendMessageW returns only after the key is handled, so the box can be checked at once without
  // pumping.
  SendMessageW(g_text_box.edit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(TextBoxIsOpen()) << "Esc closes the box";
  EXPECT_EQ(g_editor.list.records[i].text, L"first!") << "and keeps the text as it was";

  ASSERT_TRUE(Open({0, 0}, i));
  // Replaces the whole content at once; the commit then finds an empty edit.
  SetWindowTextW(g_text_box.edit, L"");
  CloseTextBox(true);
  EXPECT_EQ(g_editor.list.visible, 0u) << "an emptied text is erased";
  EXPECT_EQ(g_editor_interaction.selected, -1);
}

TEST_F(TextBoxTest, OpensMovedInFromTheRightEdgeAndAnchorsThere) {
  // Only 5 pixels remain to the right of the click, too few for even an empty box, which therefore
  // opens at 1000 - 48 - 8 = 944.
  ASSERT_TRUE(Open({995, 300}));
  // A size-4 box opens 2 x 24 wide, so it starts 48 + 8 pixels left of the edge.
  EXPECT_EQ(g_text_box.box_position.x, 1000 - 48 - 8);
  EXPECT_EQ(g_text_box.anchor.x, g_text_box.box_position.x);
  Type(L"a");
  CloseTextBox(true);
  ASSERT_EQ(AnnotationCount(g_editor.list), 1);
  EXPECT_EQ(g_editor.list.records[0].rect.left, 1000 - 48 - 8) << "the text is anchored there, not at the click";
}

TEST_F(TextBoxTest, PaintShowsTheTextAndTheCaret) {
  ASSERT_TRUE(Open({40, 40}));
  // The tool colour holds red in its low byte, while the surface's pixels hold it in bits 16 to
  // 23, so the loop below looks for 0xFFFF0000.
  g_tool_style.colour = 0xFF0000FF;  // red
  Type(L"MM");
  TestSurface surface(300, 120, 0xFF808080);
  {
    // The inner block ends the drawing context before the surface is finished and its pixels are
    // read.
    DrawContext ctx(surface.graphics.get(), &g_editor.view);
    DrawTextBox(ctx, g_editor);
    EXPECT_EQ(ctx.LastFailure(), Gdiplus::Ok);
  }
  surface.Finish();
  int red = 0, caret = 0;
  // The caret is expected at 40 plus the measured width of "MM". Ten rows from y = 50 are sampled,
  // and at least six must match.
  const Point caret_at = {40 + MeasureEditorText(L"MM", EditorFontPixels(4, g_editor.view), L"", 0).width, 50};
  for (int y = 40; y < 70; ++y) {
    for (int x = 40; x < 120; ++x) red += Near(surface.image.At(x, y), 0xFFFF0000, 60);
  }
  for (int dy = 0; dy < 10; ++dy) caret += Near(surface.image.At(caret_at.x, caret_at.y + dy), 0xFF2F6F8F, 40);
  EXPECT_GT(red, 20) << "the typed text is painted";
  EXPECT_GT(caret, 5) << "the caret stands after the text";
  const Rect bounds = TextBoxPaintBounds(g_editor);
  // The repaint area must reach at least 6 pixels beyond the text on the left and beyond the caret
  // on the right, here to x = 34 or less on the left.
  EXPECT_LE(bounds.left, 40 - 6);
  EXPECT_GE(bounds.right, caret_at.x + 6);
}

TEST_F(TextBoxTest, BoldFromTheToolbarRefitsTheOpenBoxAndTheCommitKeepsIt) {
  ASSERT_TRUE(Open({100, 120}));
  Type(L"MMMM");
  const PixelSize plain = g_text_box.box_size;
  // Changing the style alone does not reach the open box in this test; RestyleTextBox applies it.
  g_tool_style.text_style |= kTextBold;
  RestyleTextBox();
  Pump();
  EXPECT_GT(g_text_box.box_size.width, plain.width) << "the bold text is wider";
  EXPECT_EQ(g_text_box.box_size.height, plain.height);
  // Typing on after the restyle shows that the edit still takes input and that its earlier text
  // survived.
  Type(L"M");
  CloseTextBox(true);
  ASSERT_EQ(AnnotationCount(g_editor.list), 1);
  const Annotation& a = g_editor.list.records[0];
  EXPECT_EQ(a.text, L"MMMMM");
  EXPECT_EQ(a.text_style & kTextBold, kTextBold);
}

namespace {

int RedPixels(const TestImage& image) {
  int red = 0;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) red += Near(image.At(x, y), 0xFFFF0000, 60);
  return red;
}

int RedOnCanvas() {
  TestSurface surface(300, 120, 0xFF808080);
  {
    DrawContext ctx(surface.graphics.get());
    DrawCanvas(ctx, g_editor);
  }
  surface.Finish();
  return RedPixels(surface.image);
}

}  // namespace

// While a text is edited the box alone paints it: the canvas leaves the record out, so deleted
// characters or a smaller size do not leave the old glyphs showing under the live text.
TEST_F(TextBoxTest, TheEditedTextIsLeftOffTheCanvasWhileTheBoxIsOpen) {
  const TestImage source(300, 120, 0xFF808080);
  SetSourceImage(g_editor.view, source.View());
  SetView(g_editor.view, {0, 0, 300, 120}, 1, 0, 0, 300, 120);
  const int i = AddText(g_editor, L"MMMM", 20, 20, 0xFF0000FF, 4, L"", 0);
  ASSERT_GT(RedOnCanvas(), 20);
  ASSERT_TRUE(Open({0, 0}, i));
  EXPECT_EQ(RedOnCanvas(), 0) << "the old version under the box";
  CloseTextBox(false);
  EXPECT_GT(RedOnCanvas(), 20) << "back on the canvas once the box is gone";
  SetSourceImage(g_editor.view, ConstPixelView{});
}

// A text longer than typing alone makes (a clipboard pin's) opens and commits whole.
TEST_F(TextBoxTest, ALongTextIsEditedWhole) {
  std::wstring text;
  for (int i = 0; i < 6000; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
  const int i = AddText(g_editor, text, 10, 10, 0xFF0000FF, 4, L"", 0);
  ASSERT_TRUE(Open({0, 0}, i));
  CloseTextBox(true);
  EXPECT_EQ(g_editor.list.records[i].text.size(), text.size());
  EXPECT_EQ(g_editor.list.records[i].text, text);
}

// An undo while the box is open hides the edited text; the commit then adds the typed text as a
// new, visible and selected record instead of changing (and selecting) the hidden one.
TEST_F(TextBoxTest, ACommitAfterTheEditedTextWasUndoneAddsANewText) {
  const int i = AddText(g_editor, L"old", 50, 60, 0xFF0000FF, 4, L"", 0);
  ASSERT_TRUE(Open({0, 0}, i));
  ASSERT_TRUE(EditorUndo(g_editor, g_editor_interaction, g_tool_style));
  Type(L"!");
  CloseTextBox(true);
  ASSERT_EQ(g_editor.list.visible, 1u);
  EXPECT_TRUE(IsVisible(g_editor.list, g_editor_interaction.selected));
  EXPECT_EQ(g_editor.list.records[g_editor_interaction.selected].text, L"old!");
}

// A text near the right and bottom edges is edited where it stands: its box does not move in
// as a new box would, and the commit leaves it in place.
TEST_F(TextBoxTest, EditingATextAtTheEdgeKeepsItsPlace) {
  const int i = AddText(g_editor, L"edge", 985, 690, 0xFF0000FF, 4, L"", 0);
  ASSERT_TRUE(Open({0, 0}, i));
  Type(L"s");
  EXPECT_EQ(g_text_box.anchor, (Point{985, 690}));
  const std::optional<TextBoxLook> look = CurrentTextBoxLook(g_editor);
  ASSERT_TRUE(look.has_value());
  EXPECT_EQ(look->anchor, (Point{985, 690})) << "painted where it stands";
  CloseTextBox(true);
  EXPECT_EQ(g_editor.list.records[i].rect.left, 985);
  EXPECT_EQ(g_editor.list.records[i].rect.top, 690);
}

// The IME's composition window sits at the caret and its candidate window a line below, in the
// control's pixels: a canvas shown at twice its size doubles the caret's source offset.
TEST_F(TextBoxTest, ImeWindowsFollowTheCaretInTheViewsScale) {
  SetView(g_editor.view, {0, 0, 1000, 700}, 2, 0, 0, 500, 350);
  ASSERT_TRUE(OpenTextBox(overlay_, {100, 120}, {50, 60}, -1, 1, CountRepaint));
  Type(L"MM\nM");
  HIMC context = ImmGetContext(g_text_box.edit);
  if (!context) GTEST_SKIP() << "no input context here";
  COMPOSITIONFORM composition{};
  CANDIDATEFORM candidate{};
  const bool read = ImmGetCompositionWindow(context, &composition) && ImmGetCandidateWindow(context, 0, &candidate);
  ImmReleaseContext(g_text_box.edit, context);
  ASSERT_TRUE(read);
  const int32_t font = EditorFontPixels(4, g_editor.view);
  const int32_t line = EditorTextLineHeight(4, L"", 0, g_editor.view);
  const int32_t caret_x = MeasureEditorText(L"M", font, L"", 0).width;
  EXPECT_NEAR(composition.ptCurrentPos.x, 2 * caret_x, 1);
  EXPECT_NEAR(composition.ptCurrentPos.y, 2 * line, 1);
  EXPECT_NEAR(candidate.ptCurrentPos.x, 2 * caret_x, 1);
  EXPECT_NEAR(candidate.ptCurrentPos.y, 2 * 2 * line, 1);
}
