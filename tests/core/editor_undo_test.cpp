/*
 * Checks undo, redo and erasing on an AnnotationList, whose records stay in one vector while a
 * visible count marks how many are shown. Undo and Redo move that count, leaving hidden records
 * behind it as the redo tail until a push discards them. Badge numbers and the selection have to
 * follow these steps, and RestoreSelection runs after each Undo or Redo in the selection test to
 * keep the selection in line with what is visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/annotation_add.h"
#include "editor/annotation_ops.h"
#include "editor/canvas_view.h"
#include "editor/editor_state.h"
#include "editor/tool_style.h"
#include "editor/undo_history.h"

namespace {

// A rectangle whose left edge names it, so list contents read as letters.
Annotation Shape(char name, ColourValue colour = 0) {
  Annotation a;
  a.kind = AnnotationKind::Rectangle;
  a.colour = colour;
  // The letter's character code is the left edge: 'A' is 65, so its rectangle spans 65 to 75.
  a.rect = {name, 0, name + 10, 10};
  return a;
}

// Reads hidden records too, so a redo tail shows up here but not in VisibleNames.
std::string Names(const AnnotationList& list) {
  std::string names;
  for (const Annotation& a : list.records) names += static_cast<char>(a.rect.left);
  return names;
}

// One letter stands for one record, so the visible count can be used directly as a length.
std::string VisibleNames(const AnnotationList& list) { return Names(list).substr(0, list.visible); }

std::vector<int32_t> BadgeNumbers(const AnnotationList& list) {
  std::vector<int32_t> numbers;
  for (const Annotation& a : list.records)
    if (IsBadgeRecord(a)) numbers.push_back(a.number);
  return numbers;
}

EditorState MakeEditor() {
  EditorState e;
  SetView(e.view, {0, 0, 500, 500}, 1.0f, 0, 0, 500, 500);
  return e;
}

}  // namespace

TEST(EditorUndo, APushAfterUndoDropsTheRedoTail) {
  AnnotationList list;
  for (char c : {'A', 'B', 'C'}) PushRecord(list, Shape(c));
  EXPECT_TRUE(Undo(list));
  EXPECT_TRUE(Undo(list));
  EXPECT_EQ(VisibleNames(list), "A");
  EXPECT_TRUE(CanRedo(list));

  // Two undos left one visible record, so the new one lands at index 1 and B and C are gone.
  EXPECT_EQ(PushRecord(list, Shape('D')), 1);
  EXPECT_EQ(Names(list), "AD");
  EXPECT_EQ(list.visible, 2u);
  EXPECT_FALSE(CanRedo(list));
  EXPECT_FALSE(Redo(list));
  EXPECT_EQ(Names(list), "AD");
}

TEST(EditorUndo, StepsStopAtBothEnds) {
  AnnotationList list;
  EXPECT_FALSE(CanUndo(list));
  EXPECT_FALSE(Undo(list));
  PushRecord(list, Shape('A'));
  PushRecord(list, Shape('B'));
  EXPECT_FALSE(Redo(list));
  EXPECT_TRUE(Undo(list));
  EXPECT_TRUE(Undo(list));
  EXPECT_FALSE(Undo(list));
  EXPECT_EQ(list.visible, 0u);
  // With nothing visible, even index 0 is hidden although its record still exists.
  EXPECT_FALSE(IsVisible(list, 0));
  EXPECT_TRUE(Redo(list));
  EXPECT_TRUE(IsVisible(list, 0));
  EXPECT_FALSE(IsVisible(list, 1));
  EXPECT_FALSE(IsVisible(list, -1));
  EXPECT_EQ(Names(list), "AB");
}

TEST(EditorUndo, ThePushDropsTheTailsPicturesAndKeepsTheNewOne) {
  EditorState e = MakeEditor();
  ASSERT_TRUE(InsertPicture(e, PictureBitmap::Create(40, 30), 0));
  ASSERT_TRUE(InsertPicture(e, PictureBitmap::Create(20, 10), 0));
  Undo(e.list);
  Annotation with_picture = Shape('P');
  with_picture.kind = AnnotationKind::Picture;
  with_picture.picture = PictureBitmap::Create(5, 5);
  // Taken before the record is moved into the list; finding the same address afterwards proves
  // that the pixels were handed over.
  const uint8_t* pixels = with_picture.picture.Pixels();
  PushRecord(e.list, std::move(with_picture));
  ASSERT_EQ(AnnotationCount(e.list), 2);
  EXPECT_EQ(e.list.records[0].picture.Width(), 40);
  EXPECT_EQ(e.list.records[1].picture.Pixels(), pixels);  // passed in, not copied
}

TEST(EditorUndo, SelectionComesBackOnlyWithTheVeryNextRedo) {
  EditorState e = MakeEditor();
  PushRecord(e.list, Shape('A', 0x00112233));
  Annotation b = Shape('B', 0xFF445566);
  b.kind = AnnotationKind::Ellipse;
  b.size = 7;
  b.filled = 1;
  PushRecord(e.list, std::move(b));

  ToolStyle style;
  int selected = 1;
  int remembered = -1;
  Undo(e.list);
  // Record 1 has just been hidden, so the selection becomes -1 and its index is kept in remembered
  // for one redo.
  RestoreSelection(e.list, selected, remembered, style);
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(remembered, 1);

  Redo(e.list);
  // Bringing the selection back also loads the record's tool, size, fill and colour into the
  // style.
  RestoreSelection(e.list, selected, remembered, style);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(remembered, -1);
  EXPECT_EQ(style.tool, ToolId::Ellipse);
  EXPECT_EQ(style.size, 7);
  EXPECT_TRUE(style.ellipse_filled);
  EXPECT_EQ(style.colour, 0xFF445566u);

  // A second undo in between forgets the selection.
  Undo(e.list);
  RestoreSelection(e.list, selected, remembered, style);
  Undo(e.list);
  RestoreSelection(e.list, selected, remembered, style);
  // The first undo remembered index 1, but the second one dropped it, so the two redos below show
  // the record again without selecting it.
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(remembered, -1);
  Redo(e.list);
  RestoreSelection(e.list, selected, remembered, style);
  Redo(e.list);
  RestoreSelection(e.list, selected, remembered, style);
  EXPECT_EQ(selected, -1);

  // A selection that stays visible stays selected and clears what was remembered.
  selected = 0;
  remembered = 1;
  Undo(e.list);
  RestoreSelection(e.list, selected, remembered, style);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(remembered, -1);
}

TEST(EditorUndo, MovesAreNotHistory) {
  AnnotationList list;
  PushRecord(list, Shape('A'));
  PushRecord(list, Shape('B'));
  MoveAnnotation(list, 0, 30, 40);
  Undo(list);
  EXPECT_EQ(list.visible, 1u);
  // Undo hid B and left the move in place: A's left edge is 65 + 30 = 95 and its top is 40.
  EXPECT_EQ(list.records[0].rect, (Rect{'A' + 30, 40, 'A' + 40, 50}));
}

TEST(EditorUndo, BadgesKeepTheirNumbersThroughUndoAndTheNewOneFillsTheGap) {
  EditorState e = MakeEditor();
  AddNumberBadge(e, 10, 10, 0, 4);
  AddNumberBadge(e, 20, 20, 0, 4);
  AddNumberBadge(e, 30, 30, 0, 4);
  Undo(e.list);
  EXPECT_EQ(BadgeNumbers(e.list), (std::vector<int32_t>{1, 2, 3}));  // the hidden one keeps 3

  // The number follows from the visible badges, 1 and 2, so the new one gets 3. The hidden badge
  // with that number is discarded by the push.
  const int added = AddNumberBadge(e, 40, 40, 0, 4);
  EXPECT_EQ(AnnotationCount(e.list), 3);
  EXPECT_EQ(e.list.records[added].number, 3);
  EXPECT_EQ(e.list.records[added].rect.left, 40 - 14);
  EXPECT_EQ(BadgeNumbers(e.list), (std::vector<int32_t>{1, 2, 3}));

  // Hidden badges behind other records are not counted either.
  PushRecord(e.list, Shape('X'));
  AddNumberBadge(e, 50, 50, 0, 4);
  Undo(e.list);
  Undo(e.list);
  // The undos hid badge 4 and X, leaving three visible badges. The new one therefore takes index 3
  // and number 4 again.
  EXPECT_EQ(AddNumberBadge(e, 60, 60, 0, 4), 3);
  EXPECT_EQ(BadgeNumbers(e.list), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(EditorUndo, EraseRenumbersBadgesAndIsNotUndoable) {
  EditorState e = MakeEditor();
  AddNumberBadge(e, 10, 10, 0, 4);
  PushRecord(e.list, Shape('M'));
  AddNumberBadge(e, 20, 20, 0, 4);
  AddNumberBadge(e, 30, 30, 0, 4);
  // Removing badge 1 leaves M and two badges, which are renumbered 1 and 2, and the visible count
  // drops from 4 to 3.
  EraseAnnotation(e.list, 0);
  EXPECT_EQ(BadgeNumbers(e.list), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(e.list.visible, 3u);
  EXPECT_EQ(e.list.records[1].rect.left, 20 - 14);  // later records moved down

  // Undo hides the last visible record; the erased badge does not return.
  Undo(e.list);
  EXPECT_EQ(e.list.visible, 2u);
  EXPECT_EQ(e.list.records[0].rect.left, 'M');
}

TEST(EditorUndo, ErasingAVisibleRecordKeepsTheRedoTailHidden) {
  struct Case {
    const char* name;
    int erase;
    std::string left, visible;
  } cases[] = {
      {"visible record", 0, "BCD", "B"},
      {"last visible record", 1, "ACD", "A"},
      {"record in the redo tail", 3, "ABC", "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotationList list;
    for (char n : {'A', 'B', 'C', 'D'}) PushRecord(list, Shape(n));
    Undo(list);
    Undo(list);
    // Two of the four records are visible here. Erasing one of them must lower the count too, or C
    // would slide into view; erasing from the tail must leave the count at 2.
    EraseAnnotation(list, c.erase);
    EXPECT_EQ(Names(list), c.left);
    EXPECT_EQ(VisibleNames(list), c.visible);
    EXPECT_LE(list.visible, list.records.size());
  }
}
