/*
 * GoogleTest cases that drive the annotation editor's model through its free functions, with
 * measuring replaced by fixed arithmetic so that every expected rectangle can be worked out by
 * hand. Most tests build an EditorState with MakeEditor, add records to its list, change them by
 * the index the add call returned, then read the records back. The view supplies the selection's
 * origin and size, which limit size indexes and magnifier points and give snapshots their zero
 * point. Undone records stay in the list behind its visible count, so the list and that count are
 * checked together. No test shares state with another, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/annotation_add.h"
#include "editor/annotation_ops.h"
#include "editor/annotation_snapshot.h"
#include "editor/canvas_view.h"
#include "editor/editor_state.h"
#include "editor/size_rules.h"
#include "editor/tool_style.h"
#include "editor/undo_history.h"

namespace {

// Half a font size per character, one font size high: enough to see which size was measured.
PixelSize FakeMeasure(const std::wstring& text, int32_t font, const std::wstring&, uint32_t) {
  // Zero by zero is also what a failed measurement looks like to the text code, which then falls
  // back to its own estimate.
  if (text.empty()) return {};
  // The product is taken before the halving, so odd font sizes lose at most half a pixel in total
  // and not per character: 3 characters at 15 give 45 / 2 = 22, not 3 * 7 = 21.
  return {static_cast<int32_t>(text.size()) * font / 2, font};
}

// Emoji bitmaps two pixels wider than their rendering size, so the box visibly comes from them.
std::optional<PixelSize> FakeEmoji(const std::wstring&, int32_t px) { return PixelSize{px + 2, px}; }

// Builds an editor whose selection is w by h source pixels with its top-left at (ox, oy), shown at
// scale 1. The hooks must be set before anything is added, because text and emoji boxes are
// measured while the record is made. The default 1000 by 1000 selection puts the size cap at 240,
// so small sizes pass through unclamped.
EditorState MakeEditor(int32_t ox = 0, int32_t oy = 0, int32_t w = 1000, int32_t h = 1000) {
  EditorState e;
  e.hooks.measure_text = FakeMeasure;
  e.hooks.measure_emoji = FakeEmoji;
  SetView(e.view, {0, 0, float(w), float(h)}, 1.0f, ox, oy, w, h);
  return e;
}

// The shift rounds down on both sides of zero, whereas / 2 would round negative sums towards zero.
// A box of odd width reports the pixel left of its true middle: 2..79 gives 81 >> 1 = 40.
Point Centre(const Rect& r) { return {(r.left + r.right) >> 1, (r.top + r.bottom) >> 1}; }

// Every byte of every four-byte pixel gets the same value, so a copy can be checked at any offset
// without knowing the channel order. Sizes must be positive here, as the memory is written without
// testing the bitmap first.
PictureBitmap FilledPicture(int32_t w, int32_t h, uint8_t value) {
  PictureBitmap p = PictureBitmap::Create(w, h);
  std::memset(p.Pixels(), value, static_cast<size_t>(w) * h * 4);
  return p;
}

}  // namespace

// The positive rows fit (smaller side - 16) / 4 held to 1..240: 100 gives 21, 972 gives 239, 976
// reaches 240, and 15 would go below 1 and is raised to it. A side of zero or less counts as no
// selection size at all and gives 30, even when the other side is 500.
TEST(EditorSizeRules, MaxSizeIndexFollowsTheSmallerSelectionSide) {
  struct Case {
    int32_t w, h, cap;
  } cases[] = {
      {17, 400, 1}, {18, 18, 1},    {19, 19, 1},     {20, 20, 1},     {24, 24, 2},    {100, 300, 21},
      {300, 100, 21}, {972, 972, 239}, {976, 976, 240}, {980, 999, 240}, {1000, 2000, 240},
      {1, 1, 1},    {15, 15, 1},    {0, 0, 30},      {0, 500, 30},    {-4, 500, 30},
  };
  for (const Case& c : cases) EXPECT_EQ(MaxSizeIndex(c.w, c.h), c.cap) << c.w << " x " << c.h;
}

// Several later rectangles rest on these formulas. The font values fit 12 + 3 * size with size 0
// treated as 1, so 4 gives 24.
TEST(EditorSizeRules, DerivedMeasures) {
  EXPECT_EQ(FontSizeForSizeIndex(1), 15);
  EXPECT_EQ(FontSizeForSizeIndex(0), 15);
  EXPECT_EQ(FontSizeForSizeIndex(4), 24);
  // Size 2 works out at 5.2 and still gives 6, while size 4 works out at 10.4 and gives 10, so 6
  // is a lower limit and not the result of rounding up.
  EXPECT_EQ(MarkerStrokeWidth(2), 6);
  EXPECT_EQ(MarkerStrokeWidth(5), 13);  // 2.6 * 5 is 13, not 12.99...
  EXPECT_EQ(MarkerStrokeWidth(4), 10);
  EXPECT_EQ(MosaicBlockSide(4), 8);
  EXPECT_EQ(MosaicBlockSide(-7), 3);
  // Lens sizes used in this file fit 120 + 6 * size by 86 + 4 * size, with 140 by 100 as the
  // smallest box. Size 1 would be 126 by 90 and is raised on both sides; size 10 gives 180 by 126.
  EXPECT_EQ(LensBoxSize(1), (PixelSize{140, 100}));
  EXPECT_EQ(LensBoxSize(10), (PixelSize{180, 126}));
  EXPECT_EQ(StrokeWidth(0), 1);
}

// Stored colours keep red in the lowest byte, as a Win32 COLORREF does, with alpha added on top;
// ARGB output swaps red and blue. A zero alpha byte is read as opaque, so a plain COLORREF draws
// solid, while a nonzero one such as 0x80 is kept.
TEST(EditorColour, ColourValueBecomesArgbWithZeroAlphaOpaque) {
  EXPECT_EQ(ColourToArgb(0x3636DE), 0xFFDE3636u);
  EXPECT_EQ(ColourToArgb(0xFF3636DE), 0xFFDE3636u);
  EXPECT_EQ(ColourToArgb(0x80332211), 0x80112233u);
  EXPECT_EQ(ColourToArgbWithAlpha(0xFF332211, 0x78), 0x78112233u);
  // Only the alpha byte is added here. The red and blue bytes stay where they were, because the
  // swap belongs to the conversion to ARGB.
  EXPECT_EQ(ColourFromColorRef(0x0020C7E7, 128), 0x8020C7E7u);
}

// Checks the mapping in both directions. Two pairs need more than the kind: a number badge is a
// Text record whose number is not zero, and the marker tool makes either a stroke or a box
// depending on its flag.
TEST(EditorTools, EveryToolMakesAKindThatLeadsBackToIt) {
  struct Case {
    ToolId tool;
    bool marker_box;
    AnnotationKind kind;
    int32_t number;
    ToolId back;
  } cases[] = {
      {ToolId::Tick, false, AnnotationKind::Tick, 0, ToolId::Tick},
      {ToolId::Cross, false, AnnotationKind::Cross, 0, ToolId::Cross},
      {ToolId::Pen, false, AnnotationKind::Pen, 0, ToolId::Pen},
      {ToolId::Arrow, false, AnnotationKind::Arrow, 0, ToolId::Arrow},
      {ToolId::Line, false, AnnotationKind::Line, 0, ToolId::Line},
      {ToolId::Rectangle, false, AnnotationKind::Rectangle, 0, ToolId::Rectangle},
      {ToolId::Ellipse, false, AnnotationKind::Ellipse, 0, ToolId::Ellipse},
      {ToolId::Text, false, AnnotationKind::Text, 0, ToolId::Text},
      {ToolId::Number, false, AnnotationKind::Text, 1, ToolId::Number},
      {ToolId::Picture, false, AnnotationKind::Picture, 0, ToolId::None},
      {ToolId::Mosaic, false, AnnotationKind::Mosaic, 0, ToolId::Mosaic},
      {ToolId::Marker, false, AnnotationKind::MarkerStroke, 0, ToolId::Marker},
      {ToolId::Marker, true, AnnotationKind::MarkerBox, 0, ToolId::Marker},
      {ToolId::Magnifier, false, AnnotationKind::Magnifier, 0, ToolId::Magnifier},
      {ToolId::Emoji, false, AnnotationKind::Emoji, 0, ToolId::Emoji},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tool));
    EXPECT_EQ(KindForTool(c.tool, c.marker_box), c.kind);
    // The number has to be set along with the kind, since ToolForAnnotation uses it to tell a
    // badge from ordinary text.
    Annotation a;
    a.kind = c.kind;
    a.number = c.number;
    EXPECT_EQ(ToolForAnnotation(a), c.back);
  }
  EXPECT_EQ(KindForTool(ToolId::None, false), std::nullopt);
  // These kind values answer nullopt, which is different from the ToolId::None a picture answers.
  // LoadStyleFromAnnotation depends on the difference: it copies a picture's style but nothing
  // from a kind without an answer.
  for (uint32_t unused : {0u, 8u, 9u, 17u}) {
    Annotation a;
    a.kind = static_cast<AnnotationKind>(unused);
    EXPECT_EQ(ToolForAnnotation(a), std::nullopt) << unused;
  }
}

// Overlay positions lose the view's corner, are divided by the scale, then gain origin and pan.
TEST(EditorCanvasView, MappingsRoundTripThroughScaleOriginAndPan) {
  CanvasView v;
  SetView(v, {100, 50, 400, 300}, 2.0f, 300, 200, 200, 150);
  EXPECT_EQ(OverlayToSource(v, {100, 50}), (Point{300, 200}));
  // (5 / 2, 3 / 2) truncates to (2, 1). Going back gives (104, 52) and not (105, 53), so the round
  // trip is exact only for overlay points that fall on a whole source pixel.
  EXPECT_EQ(OverlayToSource(v, {105, 53}), (Point{302, 201}));  // truncated
  EXPECT_EQ(SourceToOverlay(v, {302, 201}), (Point{104, 52}));
  // Pan counts in source pixels and is not scaled: 10 and 4 move the result from (300, 200) to
  // (310, 204).
  SetPan(v, 10, 4);
  EXPECT_EQ(OverlayToSource(v, {100, 50}), (Point{310, 204}));
  EXPECT_EQ(SourceToOverlay(v, {310, 204}), (Point{100, 50}));

  // A new view drops the pan set above, and a scale of zero or less becomes 1, which keeps the
  // overlay mapping from dividing by zero or mirroring.
  SetView(v, {0, 0, 10, 10}, 0.0f, 0, 0, 10, 10);
  EXPECT_EQ(v.scale, 1.0f);
  EXPECT_EQ(v.pan, (Point{0, 0}));
  SetView(v, {0, 0, 10, 10}, -3.0f, 0, 0, 10, 10);
  EXPECT_EQ(v.scale, 1.0f);
}

TEST(EditorModel, GettersAnswerDefaultsAndSettersIgnoreIndexesOutsideTheList) {
  EditorState e = MakeEditor();
  // Colour and zoom are chosen to differ from the defaults expected below, so a getter that
  // wrongly reached this record would be noticed.
  AddMagnifier(e, 50, 50, 0xFF0000FF, 4, 300);
  // -1 is what the add functions return when they refuse, so callers may pass it straight on; 1 is
  // the first index past a list of one.
  const int outside[] = {-1, 1, 1000};
  for (int i : outside) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GetAnnotationSize(e.list, i), 4);
    EXPECT_EQ(GetAnnotationColour(e.list, i), 0x1E1EDCu);
    EXPECT_EQ(GetAnnotationZoom(e.list, i), 240);
    EXPECT_FALSE(GetAnnotationFilled(e.list, i));
    EXPECT_FALSE(GetAnnotationDashed(e.list, i));
    EXPECT_FALSE(IsAnnotationLine(e.list, i));
    EXPECT_FALSE(IsAnnotationMarkerBox(e.list, i));
    EXPECT_FALSE(IsAnnotationText(e.list, i));
    EXPECT_FALSE(IsAnnotationEmoji(e.list, i));
    EXPECT_FALSE(IsAnnotationMagnifier(e.list, i));
    EXPECT_EQ(GetAnnotationText(e.list, i), L"");
    EXPECT_EQ(GetAnnotationFace(e.list, i), L"");
    EXPECT_EQ(GetAnnotationEmoji(e.list, i), L"");
    EXPECT_EQ(GetAnnotationTextStyle(e.list, i), 0u);
    EXPECT_EQ(GetMagnifierPoint(e.list, i), (Point{0, 0}));
    EXPECT_EQ(GetAnnotationTool(e.list, i), ToolId::None);
    EXPECT_EQ(GetAnnotationBounds(e.list, i), Rect{});

    // None of these calls may touch record 0. The checks after the loop look for traces such as
    // size 9, zoom 100 or a box moved by 5.
    SetAnnotationSize(e, i, 9);
    SetAnnotationColour(e.list, i, 1);
    SetAnnotationFilled(e.list, i, true);
    SetAnnotationDashed(e.list, i, true);
    SetAnnotationZoom(e.list, i, 100);
    SetMagnifierPoint(e, i, {1, 1});
    MoveAnnotation(e.list, i, 5, 5);
    EraseAnnotation(e.list, i);
  }
  ASSERT_EQ(AnnotationCount(e.list), 1);
  const Annotation& a = e.list.records[0];
  EXPECT_EQ(a.size, 4);
  EXPECT_EQ(a.colour, 0xFF0000FFu);
  EXPECT_EQ(a.zoom, 300);
  EXPECT_EQ(a.filled, 0u);
  EXPECT_EQ(a.magnifier_point, (Point{50, 50}));
  EXPECT_EQ(Centre(a.rect), (Point{50, 50}));
}

// Boxed kinds answer their stored rectangle unchanged. Kinds made of points answer the extent of
// the points, widened on all sides to leave room for the stroke.
TEST(EditorModel, BoundsAreTheRectangleOrThePointsGrownBySize) {
  Annotation box;
  box.kind = AnnotationKind::Rectangle;
  box.rect = {10, 20, 30, 40};
  EXPECT_EQ(BoundsOf(box), (Rect{10, 20, 30, 40}));

  Annotation cross;
  cross.kind = AnnotationKind::Pen;
  cross.size = 1;  // grows by at least 3
  // The break marker separates two strokes and must be left out of the extent, otherwise its
  // coordinates would stretch the box. The real points span 10..30 by 5..12, and growing by 3
  // gives (7, 2, 33, 15).
  cross.points = {{10, 10}, {20, 5}, kBreakMarker, {30, 12}};
  EXPECT_EQ(BoundsOf(cross), (Rect{7, 2, 33, 15}));
  cross.size = 8;
  EXPECT_EQ(BoundsOf(cross), (Rect{2, -3, 38, 20}));
}

// A size change recomputes the box from the new size. Most kinds keep their centre, text keeps its
// top-left corner, and a plain rectangle keeps its box because only its stroke depends on size.
TEST(EditorModel, SetSizeClampsAndRefitsEachKindAroundItsAnchor) {
  EditorState e = MakeEditor(0, 0, 100, 300);  // size cap 21
  const int badge = AddNumberBadge(e, 40, 60, 0, 4);
  const int tick = AddTickOrCross(e, ToolId::Tick, 40, 60, 0, 4);
  const int lens = AddMagnifier(e, 41, 61, 0, 4, 240);
  const int emoji = AddEmoji(e, L"\u263A", 40, 60, 4);
  const int text = AddText(e, L"abcd", 10, 20, 0, 4, L"", 0);
  Annotation rect;
  rect.kind = AnnotationKind::Rectangle;
  rect.rect = {1, 2, 3, 4};
  const int plain = PushRecord(e.list, std::move(rect));

  // 50 is above the cap of 21 set by the 100 pixel side, so every kind must store 21, not just the
  // ones whose box is refitted.
  for (int i : {badge, tick, lens, emoji, text, plain}) SetAnnotationSize(e, i, 50);
  const auto& r = e.list.records;
  for (int i : {badge, tick, lens, emoji, text, plain}) EXPECT_EQ(r[i].size, 21) << i;
  EXPECT_EQ(r[badge].rect, (Rect{40 - 48, 60 - 48, 40 + 48, 60 + 48}));  // side 4 * 21 + 12
  EXPECT_EQ(r[tick].rect, (Rect{40 - 73, 60 - 73, 40 + 73, 60 + 73}));   // side 6 * 21 + 20
  EXPECT_EQ(r[lens].rect, (Rect{41 - 123, 61 - 85, 41 + 123, 61 + 85}));  // 246 x 170
  EXPECT_EQ(Centre(r[emoji].rect), (Point{40, 60}));
  // The emoji is rendered at 3 * 21 + 12 = 75 and the fake adds 2, giving 77. That odd width is
  // why only the centre and width are compared.
  EXPECT_EQ(r[emoji].rect.Width(), 3 * 21 + 12 + 2);
  EXPECT_EQ(r[text].rect, (Rect{10, 20, 10 + 4 * 75 / 2, 20 + 75}));  // grows from its top-left
  EXPECT_EQ(r[plain].rect, (Rect{1, 2, 3, 4}));

  // The lower limit is 1, so the font falls to 15 and the four characters measure 30 wide.
  SetAnnotationSize(e, text, 0);
  EXPECT_EQ(r[text].size, 1);
  EXPECT_EQ(r[text].rect, (Rect{10, 20, 10 + 4 * 15 / 2, 20 + 15}));
}

// Badges share the Text kind, so the text setters must look at the number as well and leave a
// badge alone. A text change measures again and keeps the top-left corner.
TEST(EditorModel, TextSettersTouchOnlyTextAndFallBackWhenMeasuringFails) {
  EditorState e = MakeEditor();
  const int text = AddText(e, L"hello", 5, 6, 0xFF00FF00, 4, L"Arial", kTextBold);
  const int badge = AddNumberBadge(e, 50, 50, 0, 4);
  const Rect badge_rect = e.list.records[badge].rect;

  SetAnnotationFace(e, badge, L"Courier");
  SetAnnotationTextStyle(e, badge, kTextItalic);
  SetAnnotationTextAll(e, badge, L"x", 9, L"x", 3);
  EXPECT_EQ(e.list.records[badge].face, L"");
  EXPECT_EQ(e.list.records[badge].text, L"");
  EXPECT_EQ(e.list.records[badge].rect, badge_rect);
  EXPECT_EQ(GetAnnotationText(e.list, badge), L"");

  // Size 6 gives font 30, so eight characters measure 8 * 30 / 2 = 120 wide.
  SetAnnotationTextAll(e, text, L"hi there", 6, L"Georgia", kTextShadow);
  EXPECT_EQ(GetAnnotationText(e.list, text), L"hi there");
  EXPECT_EQ(GetAnnotationFace(e.list, text), L"Georgia");
  EXPECT_EQ(GetAnnotationTextStyle(e.list, text), kTextShadow);
  EXPECT_EQ(e.list.records[text].rect, (Rect{5, 6, 5 + 8 * 30 / 2, 6 + 30}));

  // With a zero measurement the box becomes one full font size per character, twice the fake's
  // width: 8 * 30 = 240. A text record therefore never ends up with an empty box that could not be
  // hit.
  e.hooks.measure_text = [](const std::wstring&, int32_t, const std::wstring&, uint32_t) { return PixelSize{}; };
  SetAnnotationFace(e, text, L"Nothing");
  EXPECT_EQ(e.list.records[text].rect, (Rect{5, 6, 5 + 8 * 30, 6 + 30}));
  const int unmeasured = AddText(e, L"abc", 0, 0, 0, 1, L"", 0);
  EXPECT_EQ(e.list.records[unmeasured].rect, (Rect{0, 0, 45, 15}));
}

// Each setter acts only on its own kinds; the pen record p is there to show that the others are
// ignored.
TEST(EditorModel, KindSpecificSetters) {
  EditorState e = MakeEditor(100, 100, 200, 150);
  Annotation arrow;
  arrow.kind = AnnotationKind::Arrow;
  arrow.points = {{0, 0}, {10, 10}};
  const int a = PushRecord(e.list, std::move(arrow));
  const int lens = AddMagnifier(e, 150, 150, 0, 4, 240);
  const int emoji = AddEmoji(e, L"A", 200, 200, 4);
  Annotation pen;
  pen.kind = AnnotationKind::Pen;
  const int p = PushRecord(e.list, std::move(pen));

  // Arrow and line differ only in kind, so switching keeps the points. The pen must not be turned
  // into a line.
  SetAnnotationLine(e.list, a, true);
  EXPECT_TRUE(IsAnnotationLine(e.list, a));
  EXPECT_EQ(GetAnnotationTool(e.list, a), ToolId::Line);
  SetAnnotationLine(e.list, a, false);
  EXPECT_EQ(e.list.records[a].kind, AnnotationKind::Arrow);
  SetAnnotationLine(e.list, p, true);
  EXPECT_EQ(e.list.records[p].kind, AnnotationKind::Pen);

  // Zoom is held to 50..600 when set and again when read.
  SetAnnotationZoom(e.list, lens, 5000);
  EXPECT_EQ(GetAnnotationZoom(e.list, lens), 600);
  SetAnnotationZoom(e.list, lens, 1);
  EXPECT_EQ(GetAnnotationZoom(e.list, lens), 50);
  e.list.records[lens].zoom = 9999;  // a record edited elsewhere still reads clamped
  EXPECT_EQ(GetAnnotationZoom(e.list, lens), 600);
  SetAnnotationZoom(e.list, p, 100);
  EXPECT_EQ(e.list.records[p].zoom, 240);
  EXPECT_EQ(GetAnnotationZoom(e.list, p), 240);

  // The kept point must lie on a pixel of the selection. That starts at (100, 100) and is 200 by
  // 150, so the last column is 299 and the last row 249; 300 and 250 are already outside.
  struct SpotCase {
    Point asked, kept;
  } spots[] = {{{150, 160}, {150, 160}}, {{0, 0}, {100, 100}}, {{300, 250}, {299, 249}}, {{299, 249}, {299, 249}}};
  for (const SpotCase& c : spots) {
    SetMagnifierPoint(e, lens, c.asked);
    EXPECT_EQ(GetMagnifierPoint(e.list, lens), c.kept);
  }
  SetMagnifierPoint(e, p, {1, 1});
  EXPECT_EQ(e.list.records[p].magnifier_point, (Point{0, 0}));

  const Point emoji_centre = Centre(e.list.records[emoji].rect);
  SetAnnotationEmoji(e, emoji, L"");
  EXPECT_EQ(GetAnnotationEmoji(e.list, emoji), L"A");
  // Odd sizes show where the spare pixel goes. 41 / 2 is 20, so the box runs from 20 left of the
  // old centre to 21 right of it, and likewise 15 above and 16 below.
  e.hooks.measure_emoji = [](const std::wstring&, int32_t) { return std::optional<PixelSize>{PixelSize{41, 31}}; };
  SetAnnotationEmoji(e, emoji, L"B");
  EXPECT_EQ(GetAnnotationEmoji(e.list, emoji), L"B");
  EXPECT_EQ(e.list.records[emoji].rect, (Rect{emoji_centre.x - 20, emoji_centre.y - 15, emoji_centre.x + 21,
                                               emoji_centre.y + 16}));
  SetAnnotationEmoji(e, p, L"C");
  EXPECT_EQ(e.list.records[p].text, L"");
}

// Turning the box on replaces the points with their bounds, and the original path is lost: x
// 10..40 and y 10..30 grown by size 4 become (6, 6, 44, 34). Turning it off can only draw a line
// from the left to the right edge at mid height, (6 + 34) / 2 = 20.
TEST(EditorModel, MarkerBoxOnThenOffLeavesAStraightStrokeAcrossTheOldBounds) {
  EditorState e = MakeEditor();
  Annotation stroke;
  stroke.kind = AnnotationKind::MarkerStroke;
  stroke.size = 4;
  stroke.points = {{10, 10}, {14, 30}, {25, 18}, {40, 22}};
  const int i = PushRecord(e.list, std::move(stroke));

  SetAnnotationMarkerBox(e.list, i, true);
  const Annotation& a = e.list.records[i];
  EXPECT_TRUE(IsAnnotationMarkerBox(e.list, i));
  EXPECT_EQ(a.rect, (Rect{6, 6, 44, 34}));
  EXPECT_TRUE(a.points.empty());
  EXPECT_EQ(GetAnnotationTool(e.list, i), ToolId::Marker);

  SetAnnotationMarkerBox(e.list, i, false);
  EXPECT_EQ(a.kind, AnnotationKind::MarkerStroke);
  EXPECT_EQ(a.points, (std::vector<Point>{{6, 20}, {44, 20}}));

  Annotation pen;
  pen.kind = AnnotationKind::Pen;
  pen.points = {{1, 1}, {2, 2}};
  const int j = PushRecord(e.list, std::move(pen));
  SetAnnotationMarkerBox(e.list, j, true);
  EXPECT_EQ(e.list.records[j].kind, AnnotationKind::Pen);
  EXPECT_EQ(e.list.records[j].points.size(), 2u);
}

// The click becomes the centre, and size and zoom are clamped while adding just as in the setters.
// The badge at x = -10 shows that a position outside the selection is accepted as given.
TEST(EditorAdd, OneStepAnnotationsAreCentredOnTheClick) {
  EditorState e = MakeEditor(0, 0, 100, 300);  // size cap 21
  const int tick = AddTickOrCross(e, ToolId::Tick, 50, 50, 0xFF112233, 1);
  const int cross = AddTickOrCross(e, ToolId::Cross, 50, 50, 0, 99);
  const int badge = AddNumberBadge(e, -10, 7, 0, 4);
  const int lens = AddMagnifier(e, 61, 71, 0, 4, 9000);
  const auto& r = e.list.records;

  EXPECT_EQ(r[tick].kind, AnnotationKind::Tick);
  EXPECT_EQ(r[tick].rect, (Rect{37, 37, 63, 63}));  // 26 at size 1
  EXPECT_EQ(r[tick].colour, 0xFF112233u);
  EXPECT_EQ(r[cross].kind, AnnotationKind::Cross);
  EXPECT_EQ(r[cross].size, 21);
  EXPECT_EQ(r[badge].rect, (Rect{-10 - 14, 7 - 14, -10 + 14, 7 + 14}));
  EXPECT_EQ(r[badge].number, 1);
  EXPECT_EQ(r[lens].rect, (Rect{61 - 72, 71 - 51, 61 + 72, 71 + 51}));  // 144 x 102
  EXPECT_EQ(r[lens].magnifier_point, (Point{61, 71}));
  EXPECT_EQ(r[lens].zoom, 600);
  EXPECT_EQ(e.list.visible, 4u);
}

// Refusal is reported as -1 and must leave the list unchanged. Emoji are centred on the click,
// while text starts at it.
TEST(EditorAdd, EmojiAndTextAreRefusedWhenEmptyAndSizedByMeasurement) {
  EditorState e = MakeEditor();
  EXPECT_EQ(AddEmoji(e, L"", 10, 10, 4), -1);
  EXPECT_EQ(AddText(e, L"", 10, 10, 0, 4, L"", 0), -1);
  EXPECT_EQ(AnnotationCount(e.list), 0);

  const int emoji = AddEmoji(e, L"\u2705", 100, 100, 4);
  EXPECT_EQ(e.list.records[emoji].rect, (Rect{100 - 13, 100 - 12, 100 + 13, 100 + 12}));  // 26 x 24
  EXPECT_EQ(e.list.records[emoji].colour, 0xFF000000u);
  // An empty optional means no bitmap could be measured, and the box falls back to the rendering
  // size, 3 * 4 + 12 = 24, on both sides.
  e.hooks.measure_emoji = [](const std::wstring&, int32_t) { return std::optional<PixelSize>{}; };
  const int fallback = AddEmoji(e, L"\u2705", 100, 100, 4);
  EXPECT_EQ(e.list.records[fallback].rect, (Rect{88, 88, 112, 112}));  // square of 24

  const int text = AddText(e, L"abc", 7, 8, 0xFF445566, 2, L"Arial", 5);
  const Annotation& t = e.list.records[text];
  EXPECT_EQ(t.rect, (Rect{7, 8, 7 + 3 * 18 / 2, 8 + 18}));
  EXPECT_EQ(t.face, L"Arial");
  EXPECT_EQ(t.text_style, 5u);
  EXPECT_EQ(t.number, 0);
}

// Width is capped at half the selection's width and the height follows in proportion, rounded down
// but at least 1: 129 allows 64, and 6000 by 3 then shrinks to 64 by 1. Height has no cap of its
// own, so 90 by 700 keeps its size in a selection 160 high and sticks out above and below.
TEST(EditorAdd, InsertPictureCapsTheWidthAndCentresInTheSelection) {
  struct Case {
    int32_t selection_width, picture_w, picture_h;
    int32_t shown_w, shown_h;
  } cases[] = {
      {200, 600, 300, 100, 50}, {129, 600, 300, 64, 32}, {130, 600, 300, 65, 32},
      {200, 100, 80, 100, 80},  {200, 90, 700, 90, 700}, {129, 6000, 3, 64, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection_width * 10000 + c.picture_w);
    EditorState e = MakeEditor(300, 200, c.selection_width, 160);
    ASSERT_TRUE(InsertPicture(e, FilledPicture(c.picture_w, c.picture_h, 7), 0xFF010203));
    const Annotation& a = e.list.records.back();
    EXPECT_EQ(a.kind, AnnotationKind::Picture);
    EXPECT_EQ(a.rect.Width(), c.shown_w);
    EXPECT_EQ(a.rect.Height(), c.shown_h);
    EXPECT_EQ(a.rect.left, 300 + c.selection_width / 2 - c.shown_w / 2);
    EXPECT_EQ(a.rect.top, 200 + 80 - c.shown_h / 2);
    EXPECT_EQ(a.picture.Width(), c.picture_w);  // the pixels keep their own size
    EXPECT_EQ(a.size, 4);
    EXPECT_EQ(a.colour, 0xFF010203u);
  }
  EditorState e = MakeEditor();
  EXPECT_FALSE(InsertPicture(e, PictureBitmap{}, 0));
  EXPECT_FALSE(InsertPicture(e, PictureBitmap::Create(0, 10), 0));
  EXPECT_EQ(AnnotationCount(e.list), 0);
}

// Loads each kind into one running style, so every step starts from what the one before left
// behind. Indexes follow the order of the push loop below.
TEST(EditorStyle, LoadStyleFromAnnotationCopiesTheRecordsStyle) {
  EditorState e = MakeEditor();
  Annotation box;
  box.kind = AnnotationKind::MarkerBox;
  box.colour = 0x00ABCDEF;
  box.size = 9;
  Annotation line;
  line.kind = AnnotationKind::Line;
  line.dashed = 1;
  Annotation text;
  text.kind = AnnotationKind::Text;
  text.face = L"Georgia";
  text.text_style = 0;  // a face makes even style 0 count
  Annotation plain_text;
  plain_text.kind = AnnotationKind::Text;  // no face and style 0: the current style stays
  Annotation lens;
  lens.kind = AnnotationKind::Magnifier;
  lens.zoom = 480;
  Annotation emoji;
  emoji.kind = AnnotationKind::Emoji;
  emoji.text = L"\u2B50";
  Annotation ellipse;
  ellipse.kind = AnnotationKind::Ellipse;
  ellipse.filled = 1;
  Annotation picture;
  picture.kind = AnnotationKind::Picture;
  picture.size = 7;
  Annotation odd;
  odd.kind = static_cast<AnnotationKind>(9);
  odd.size = 30;
  for (Annotation* a : {&box, &line, &text, &plain_text, &lens, &emoji, &ellipse, &picture, &odd})
    e.list.records.push_back(std::move(*a));
  // The records were pushed straight into the list, so the visible count must be raised by hand;
  // otherwise all of them would count as undone.
  e.list.visible = e.list.records.size();

  ToolStyle s;
  s.alpha = 128;
  LoadStyleFromAnnotation(e.list, 0, s);
  EXPECT_EQ(s.tool, ToolId::Marker);
  EXPECT_TRUE(s.marker_box);
  EXPECT_EQ(s.size, 9);
  // The record's colour has a zero alpha byte, and the style's alpha of 128 supplies the 0x80 on
  // top.
  EXPECT_EQ(s.colour, 0x80ABCDEFu);

  LoadStyleFromAnnotation(e.list, 1, s);
  EXPECT_EQ(s.tool, ToolId::Line);
  EXPECT_TRUE(s.line_mode);
  EXPECT_TRUE(s.dashed);

  // Index 3 has to come before index 2: it must leave the 5 set here alone, and only then does the
  // record with a face overwrite it with 0.
  s.text_style = 5;
  LoadStyleFromAnnotation(e.list, 3, s);
  EXPECT_EQ(s.tool, ToolId::Text);
  EXPECT_EQ(s.text_style, 5u);
  LoadStyleFromAnnotation(e.list, 2, s);
  EXPECT_EQ(s.face, L"Georgia");
  EXPECT_EQ(s.text_style, 0u);

  LoadStyleFromAnnotation(e.list, 4, s);
  EXPECT_EQ(s.tool, ToolId::Magnifier);
  EXPECT_EQ(s.zoom, 480);
  LoadStyleFromAnnotation(e.list, 5, s);
  EXPECT_EQ(s.emoji, L"\u2B50");
  LoadStyleFromAnnotation(e.list, 6, s);
  EXPECT_TRUE(s.ellipse_filled);
  EXPECT_FALSE(s.rectangle_filled);

  // The tool is set to Pen again before each of these loads, so that a result of None must come
  // from the load itself.
  s.tool = ToolId::Pen;
  LoadStyleFromAnnotation(e.list, 7, s);
  EXPECT_EQ(s.tool, ToolId::None);
  EXPECT_EQ(s.size, 7);  // a picture has no tool but still lends its style

  s.tool = ToolId::Pen;
  LoadStyleFromAnnotation(e.list, 8, s);
  EXPECT_EQ(s.tool, ToolId::None);
  EXPECT_EQ(s.size, 7);  // a kind without a tool changes nothing else

  const ToolStyle before = s;
  LoadStyleFromAnnotation(e.list, 99, s);
  EXPECT_EQ(s.tool, before.tool);
  EXPECT_EQ(s.size, before.size);
}

// A snapshot holds its records relative to the selection's origin, here (300, 200), and owns its
// own pixels. It covers the whole list, including what has been undone.
TEST(EditorSnapshot, RoundTripKeepsEveryAnnotationInPlaceRelativeToThePicture) {
  EditorState e = MakeEditor(300, 200, 400, 300);
  Annotation pen;
  pen.kind = AnnotationKind::Pen;
  pen.points = {{310, 220}, kBreakMarker, {350, 260}};
  PushRecord(e.list, std::move(pen));
  AddMagnifier(e, 420, 330, 0, 4, 240);
  ASSERT_TRUE(InsertPicture(e, FilledPicture(4, 3, 0x5A), 0));
  AddNumberBadge(e, 500, 400, 0, 4);
  Undo(e.list);  // the badge sits in the redo tail and still goes with the pin

  SnapshotHandle snapshot = TakeSnapshot(e);
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->records.size(), 4u);
  // (310, 220) becomes (10, 20), while the break marker is copied without the shift.
  EXPECT_EQ(snapshot->records[0].points, (std::vector<Point>{{10, 20}, kBreakMarker, {50, 60}}));
  EXPECT_EQ(snapshot->records[1].magnifier_point, (Point{120, 130}));
  const Rect lens = e.list.records[1].rect;
  EXPECT_EQ(snapshot->records[1].rect, (Rect{lens.left - 300, lens.top - 200, lens.right - 300, lens.bottom - 200}));
  ASSERT_FALSE(snapshot->records[2].picture.Empty());
  EXPECT_NE(snapshot->records[2].picture.Pixels(), e.list.records[2].picture.Pixels());

  // The pin re-opens on its clean image: origin (0, 0), the snapshot taken as it is.
  int resets = 0;
  e.hooks.on_reset = [&resets] { ++resets; };
  // The view must move to origin (0, 0) first, because snapshot coordinates go into the list
  // unchanged and would sit in the wrong place under the old origin.
  SetView(e.view, {0, 0, 400, 300}, 1.0f, 0, 0, 400, 300);
  LoadSnapshot(e, *snapshot);
  EXPECT_EQ(resets, 1);
  ASSERT_EQ(AnnotationCount(e.list), 4);
  // All four records are visible after loading, so the badge that had been undone is shown again.
  EXPECT_EQ(e.list.visible, 4u);
  EXPECT_EQ(e.list.records[0].points, snapshot->records[0].points);
  EXPECT_EQ(e.list.records[1].rect, snapshot->records[1].rect);
  EXPECT_EQ(e.list.records[3].number, 1);
  const PictureBitmap& loaded = e.list.records[2].picture;
  ASSERT_FALSE(loaded.Empty());
  EXPECT_NE(loaded.Pixels(), snapshot->records[2].picture.Pixels());
  // Byte 11 is the last byte of the third pixel, proof that the contents were copied and not just
  // the size.
  EXPECT_EQ(loaded.Pixels()[11], 0x5A);

  // The snapshot stays usable after the editor moves on, and frees cleanly.
  ResetEditor(e);
  EXPECT_EQ(snapshot->records[2].picture.Pixels()[0], 0x5A);
  FreeSnapshot(snapshot);
  EXPECT_FALSE(snapshot);
  // Freeing clears the caller's handle, so a second call finds it empty and must do nothing.
  FreeSnapshot(snapshot);
}

// With a negative origin the shift adds: -1900 + 1920 = 20 and -30 + 40 = 10. A marker is known by
// its exact value, so shifting it would turn it into an ordinary point and join the two strokes.
TEST(EditorSnapshot, BreakMarkersSurviveASelectionLeftOfThePrimaryMonitor) {
  EditorState e = MakeEditor(-1920, -40, 800, 600);
  Annotation cross;
  cross.kind = AnnotationKind::Pen;
  cross.points = {{-1900, -30}, kBreakMarker, {-1800, 0}};
  PushRecord(e.list, std::move(cross));
  const SnapshotHandle snapshot = TakeSnapshot(e);
  EXPECT_EQ(snapshot->records[0].points, (std::vector<Point>{{20, 10}, kBreakMarker, {120, 40}}));
}

// Covers both places that hold annotations, the list and the one still being drawn. The pending
// record must return to its defaults, size 4 and zoom 240, or the next drawing would start with
// old points.
TEST(EditorReset, ResetEmptiesTheListAndPendingButKeepsTheView) {
  EditorState e = MakeEditor(5, 6, 70, 80);
  ASSERT_TRUE(InsertPicture(e, FilledPicture(10, 10, 1), 0));
  AddTickOrCross(e, ToolId::Tick, 1, 1, 0, 4);
  e.pending.in_progress = true;
  e.pending.start = {3, 3};
  e.pending.record.kind = AnnotationKind::Pen;
  e.pending.record.points = {{1, 1}};
  bool reset_called = false;
  e.hooks.on_reset = [&] { reset_called = true; };

  ResetEditor(e);
  EXPECT_TRUE(reset_called);
  EXPECT_EQ(AnnotationCount(e.list), 0);
  EXPECT_EQ(e.list.visible, 0u);
  EXPECT_FALSE(e.pending.in_progress);
  EXPECT_EQ(e.pending.record.kind, AnnotationKind::None);
  EXPECT_TRUE(e.pending.record.points.empty());
  EXPECT_EQ(e.pending.record.size, 4);
  EXPECT_EQ(e.pending.record.zoom, 240);
  // The selection outlives a reset, so the size cap still follows from 70 by 80.
  EXPECT_EQ(e.view.origin, (Point{5, 6}));
  EXPECT_EQ(MaxSizeIndex(e.view), MaxSizeIndex(70, 80));
}

// Pins the defaults a new ToolStyle starts with. Size 4 and zoom 240 are the same values a fresh
// annotation record has.
TEST(EditorStyle, InitialToolStyle) {
  ToolStyle s;
  EXPECT_EQ(s.tool, ToolId::None);
  EXPECT_EQ(s.colour, 0xFF3636DEu);
  EXPECT_EQ(ColourToArgb(s.colour), 0xFFDE3636u);  // red 222, green 54, blue 54
  EXPECT_EQ(s.alpha, 255);
  EXPECT_EQ(s.size, 4);
  EXPECT_EQ(s.text_style, 5u);
  EXPECT_EQ(s.zoom, 240);
  EXPECT_FALSE(s.marker_box || s.dashed || s.line_mode || s.ellipse_filled || s.rectangle_filled);
  EXPECT_TRUE(s.face.empty());
  EXPECT_TRUE(s.emoji.empty());
}
