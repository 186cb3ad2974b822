#include <gtest/gtest.h>

#include <string>

#include "editor/text_box_rules.h"

namespace {

// Ten pixels per character, twenty for a CJK character: widths that show which text was measured.
int32_t FakeWidth(const std::wstring& line) {
  int32_t w = 0;
  for (wchar_t c : line) w += c >= 0x2E80 ? 20 : 10;
  return w;
}

}  // namespace

TEST(TextBoxRules, RefitSizes) {
  struct Case {
    const wchar_t* text;
    int32_t size;
    PixelSize box;
  } cases[] = {
      // Empty: one "字" (20) plus half the font size (24 / 2), or the font size when larger.
      {L"", 4, {32, 30}},
      {L"", 12, {48, 30}},          // font 48: 20 + 24 < 48
      {L"abc", 4, {42, 30}},        // 30 + 12
      {L"ab\n", 4, {32, 60}},       // an empty second line still takes its row
      {L"ab\r\nabcdef", 4, {72, 60}},  // carriage returns are not lines
      {L"a", 4, {24, 30}},          // 10 + 12 < 24
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefitTextBox(c.text, c.size, 30, FakeWidth), c.box) << "'" << c.text << "' size " << c.size;
  }
}

TEST(TextBoxRules, OpenPositionEndsEightPixelsInside) {
  const PixelSize box{48, 30};
  EXPECT_EQ(TextBoxOpenPosition({1900, 500}, box, 1920, 1080), (Point{1920 - 48 - 8, 500}));
  EXPECT_EQ(TextBoxOpenPosition({300, 1079}, box, 1920, 1080), (Point{300, 1080 - 30 - 8}));
  EXPECT_EQ(TextBoxOpenPosition({-5, -5}, box, 1920, 1080), (Point{0, 0}));
  EXPECT_EQ(TextBoxOpenPosition({100, 100}, box, 40, 20), (Point{0, 0})) << "an overlay smaller than the box";
}

TEST(TextBoxRules, CaretOffsetAndClickPlacement) {
  const std::wstring text = L"abcd\nxy\n";
  EXPECT_EQ(CaretOffset(text, 0, 30, FakeWidth), (Point{0, 0}));
  EXPECT_EQ(CaretOffset(text, 3, 30, FakeWidth), (Point{30, 0}));
  EXPECT_EQ(CaretOffset(text, 7, 30, FakeWidth), (Point{20, 30}));
  EXPECT_EQ(CaretOffset(text, 8, 30, FakeWidth), (Point{0, 60}));
  EXPECT_EQ(CaretOffset(text, 999, 30, FakeWidth), (Point{0, 60})) << "clamped to the text";

  struct Click {
    int32_t dx, dy;
    size_t index;
  } clicks[] = {
      {14, 5, 1},    // nearer 10 than 20
      {15, 5, 1},    // a tie goes to the first
      {16, 5, 2},
      {500, 0, 4},   // beyond the end of the line
      {-40, -40, 0}, // above and left of the anchor
      {12, 45, 6},   // second line
      {12, 400, 8},  // below the text: the last (empty) line
  };
  for (const Click& c : clicks) {
    EXPECT_EQ(CaretIndexAtClick(text, c.dx, c.dy, 30, FakeWidth), c.index) << c.dx << "," << c.dy;
  }
}

TEST(TextBoxRules, FrameHandlesAndCornerDrag) {
  const RectF frame = TextBoxFrame({100, 200}, {48, 30});
  EXPECT_EQ(frame, (RectF{94, 194, 60, 42}));
  EXPECT_EQ(TextBoxHandleAt(frame, {104, 204}, 1), 1);
  EXPECT_EQ(TextBoxHandleAt(frame, {105, 204}, 1), 0);
  EXPECT_EQ(TextBoxHandleAt(frame, {109, 208}, 1.5f), 1);
  EXPECT_EQ(TextBoxHandleAt(frame, {154, 194}, 1), 2);
  EXPECT_EQ(TextBoxHandleAt(frame, {150, 240}, 1), 3);
  EXPECT_EQ(TextBoxHandleAt(frame, {94, 236}, 1), 4);
  EXPECT_EQ(TextBoxHandleAt(frame, {124, 215}, 1), 0);

  // Half the diagonal is the start distance: dragging out to twice that doubles the size.
  EXPECT_EQ(TextBoxCornerDragSize(50, 100, 4, 30), 4);
  EXPECT_EQ(TextBoxCornerDragSize(100, 100, 4, 30), 8);
  EXPECT_EQ(TextBoxCornerDragSize(100, 100, 20, 30), 30) << "limited by the selection's cap";
  EXPECT_EQ(TextBoxCornerDragSize(1, 100, 4, 30), 1);
  EXPECT_EQ(TextBoxCornerDragSize(10, 0, 4, 30), 30) << "a zero diagonal counts as 1";
}

TEST(TextBoxRules, CloseDecisions) {
  EXPECT_EQ(DecideTextBoxClose(true, L"hi", false), TextBoxCloseAction::AddNew);
  EXPECT_EQ(DecideTextBoxClose(true, L"hi", true), TextBoxCloseAction::UpdateExisting);
  EXPECT_EQ(DecideTextBoxClose(true, L"", true), TextBoxCloseAction::EraseExisting);
  EXPECT_EQ(DecideTextBoxClose(true, L"", false), TextBoxCloseAction::Nothing);
  EXPECT_EQ(DecideTextBoxClose(false, L"", true), TextBoxCloseAction::Nothing) << "Esc keeps the text";
  EXPECT_EQ(DecideTextBoxClose(false, L"hi", false), TextBoxCloseAction::Nothing);
}

// A box keeps editing its record only while that is a visible Text record; once an undo hides
// it (or it is gone, or another kind took its place) the commit is a new text.
TEST(TextBoxRules, EditedIndexIsAVisibleTextOnly) {
  AnnotationList list;
  Annotation text;
  text.kind = AnnotationKind::Text;
  text.text = L"t";
  Annotation badge = CloneAnnotation(text);
  badge.number = 1;
  Annotation rectangle;
  rectangle.kind = AnnotationKind::Rectangle;
  list.records.push_back(CloneAnnotation(text));
  list.records.push_back(std::move(badge));
  list.records.push_back(std::move(rectangle));
  list.records.push_back(CloneAnnotation(text));
  list.visible = 3;  // the last text is the redo tail
  const struct {
    int editing;
    int edited;
  } cases[] = {{0, 0}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(TextBoxEditedIndex(list, c.editing), c.edited) << c.editing;
}

TEST(TextBoxRules, EditControlLineEndsKeepTheCaretOffTheCarriageReturn) {
  const std::wstring text = L"ab\r\ncd";
  EXPECT_EQ(CaretIndexAtClick(text, 500, 0, 30, FakeWidth), 2u);
  EXPECT_EQ(CaretIndexAtClick(text, 500, 31, 30, FakeWidth), 6u);
  EXPECT_EQ(CaretOffset(text, 4, 30, FakeWidth), (Point{0, 30}));
  EXPECT_EQ(RefitTextBox(text, 4, 30, FakeWidth), (PixelSize{32, 60}));
}
