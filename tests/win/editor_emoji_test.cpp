// Colour emoji. EditorColourEmoji runs with the test colour font installed as "Segoe UI Emoji"
// (tests/fonts/make_emoji_font.py: a yellow face U+1F600 with dark eyes, a red heart U+2764,
// U+FE0F as an empty glyph, no glyph for anything else); EditorEmojiWithoutFont runs before that
// font is installed and sees the plain-text fallback.
#include "editor/emoji_render.h"

#include <gtest/gtest.h>

#include <cstring>

#include "editor/annotation_add.h"
#include "editor/canvas_view.h"
#include "editor/editor_state.h"
#include "editor/render_hooks.h"
#include "editor_test_support.h"

namespace {

// On Windows wchar_t is 16 bits, so this one code point is stored as a surrogate pair and the
// string has length 2.
const std::wstring kGrin = L"\U0001F600";
const std::wstring kHeart = L"\u2764";
const std::wstring kHeartEmojiStyle = L"\u2764\uFE0F";
// Fully opaque layer colours: premultiplying leaves them unchanged, so they can be compared
// directly with what ReadBitmap returns.
constexpr uint32_t kFaceYellow = 0xFFFFCC33;
constexpr uint32_t kFeatureBrown = 0xFF3B2A14;
constexpr uint32_t kHeartRed = 0xFFE0245E;

// Copies a GDI+ bitmap into a TestImage as premultiplied 32-bit pixels. The bitmap is only read,
// never disposed of here. If the lock fails, the test is marked as failed but goes on with an
// image still filled with 0.
TestImage ReadBitmap(Gdiplus::GpBitmap* bitmap) {
  UINT w = 0, h = 0;
  gdip::GdipGetImageWidth(bitmap, &w);
  gdip::GdipGetImageHeight(bitmap, &h);
  TestImage image(static_cast<int32_t>(w), static_cast<int32_t>(h), 0);
  Gdiplus::Rect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
  Gdiplus::BitmapData data{};
  if (gdip::GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    ADD_FAILURE() << "cannot read the emoji bitmap";
    return image;
  }
  for (UINT y = 0; y < h; ++y) {
    // Source rows advance by the stride GDI+ reports, destination rows by w * 4, so padding at the
    // end of a locked row would not shift the copy.
    std::memcpy(image.bytes.data() + y * w * 4, static_cast<uint8_t*>(data.Scan0) + y * data.Stride, w * 4);
  }
  gdip::GdipBitmapUnlockBits(bitmap, &data);
  return image;
}

// The right and bottom edges are exclusive, and the area is not clipped here, so callers pass one
// that lies within the image.
int CountNear(const TestImage& image, const Rect& area, uint32_t argb, int tolerance) {
  int n = 0;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    for (int32_t x = area.left; x < area.right; ++x) n += Near(image.At(x, y), argb, tolerance);
  }
  return n;
}

// Any non-zero alpha counts as ink, so even a faint anti-aliased edge pixel is enough.
bool RowHasInk(const TestImage& image, int32_t y) {
  for (int32_t x = 0; x < image.width; ++x) {
    if (image.At(x, y) >> 24) return true;
  }
  return false;
}

bool ColumnHasInk(const TestImage& image, int32_t x) {
  for (int32_t y = 0; y < image.height; ++y) {
    if (image.At(x, y) >> 24) return true;
  }
  return false;
}

class EditorColourEmoji : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing font is reported
    // once, here, and not as a string of null bitmaps.
    ASSERT_TRUE(ColourEmojiFontInstalled()) << "the colour emoji test font is installed by the CTest fixture";
  }
};

// Draws the editor's records over a white source and exports them.
ExportedPixels ExportEditor(const TestImage& source) {
  // The selection is the whole source, so exported coordinates equal source coordinates and record
  // boxes can be used on the exported image as they are.
  return ExportPixels(g_editor.list, source, {0, 0, source.width, source.height});
}

void StartEditor(const TestImage& source) {
  ResetEditor(g_editor);
  SetSourceImage(g_editor.view, source.View());
  // Scale 1 with both origins at 0 makes overlay and source coordinates the same, so a click at
  // (100, 60) is also source pixel (100, 60).
  SetView(g_editor.view, {0, 0, float(source.width), float(source.height)}, 1.0f, 0, 0, source.width, source.height);
  InstallEditorRenderHooks(g_editor.hooks);
}

// g_editor is global and outlives the test's local source image, so its source is replaced by an
// empty view before that image goes out of scope.
void EndEditor() {
  g_editor.hooks = {};
  ResetEditor(g_editor);
  SetSourceImage(g_editor.view, ConstPixelView{});
}

}  // namespace

TEST_F(EditorColourEmoji, DrawsColourGlyphsCroppedToTheDrawnPixels) {
  Gdiplus::GpBitmap* grin = RenderEmoji(kGrin, 40);
  ASSERT_NE(grin, nullptr);
  const TestImage image = ReadBitmap(grin);
  EXPECT_GE(image.width, 25);
  EXPECT_LE(image.width, 40) << "cropped, not the 72-pixel canvas";
  EXPECT_GE(image.height, 25);
  EXPECT_LE(image.height, 40);
  // Ink in the first and last row and column proves the crop is tight: a single blank line on one
  // side would fail.
  EXPECT_TRUE(RowHasInk(image, 0));
  EXPECT_TRUE(RowHasInk(image, image.height - 1));
  EXPECT_TRUE(ColumnHasInk(image, 0));
  EXPECT_TRUE(ColumnHasInk(image, image.width - 1));

  const Rect all{0, 0, image.width, image.height};
  EXPECT_GT(CountNear(image, all, kFaceYellow, 8), image.width * image.height / 3) << "the face layer";
  EXPECT_GT(CountNear(image, all, kFeatureBrown, 8), 20) << "the eyes and mouth layer over it";
  EXPECT_EQ(CountNear(image, all, 0xFF000000, 8), 0) << "the black text brush is not what draws it";
}

TEST_F(EditorColourEmoji, OneBitmapPerTextAndClampedSizeKeptForTheProcess) {
  Gdiplus::GpBitmap* at40 = RenderEmoji(kHeart, 40);
  ASSERT_NE(at40, nullptr);
  EXPECT_EQ(RenderEmoji(kHeart, 40), at40) << "a second request is the cached bitmap";
  // The cache lasts as long as the process, so this count holds only if no other size of the bare
  // heart was rendered earlier in the run.
  EXPECT_EQ(EmojiCacheItemCount(kHeart), 1u);

  Gdiplus::GpBitmap* at24 = RenderEmoji(kHeart, 24);
  ASSERT_NE(at24, nullptr);
  EXPECT_NE(at24, at40);
  EXPECT_EQ(EmojiCacheItemCount(kHeart), 2u) << "two sizes under one entry";
  EXPECT_EQ(RenderEmoji(kHeart, 40), at40);

  Gdiplus::GpBitmap* at8 = RenderEmoji(kHeart, 8);
  EXPECT_EQ(RenderEmoji(kHeart, 4), at8) << "size 4 is rendered at 8";
  Gdiplus::GpBitmap* at512 = RenderEmoji(kHeart, 512);
  EXPECT_EQ(RenderEmoji(kHeart, 1000), at512) << "size 1000 at 512";
  // Sizes 40, 24, 8 and 512 make four; the requests for 4 and 1000 were clamped and added none.
  EXPECT_EQ(EmojiCacheItemCount(kHeart), 4u);
  EXPECT_LT(ReadBitmap(at8).width, 22);
  EXPECT_GT(ReadBitmap(at512).width, 400);
}

// A corner drag or the wheel walks through many sizes: the cache keeps a few per text, the ones
// asked for last, instead of every size passed through.
TEST_F(EditorColourEmoji, ADragThroughEverySizeKeepsOnlyTheRecentSizes) {
  Gdiplus::GpBitmap* held = RenderEmoji(kGrin, 40);
  ASSERT_NE(held, nullptr);
  // Walks 41 sizes, 15 to 135 in steps of 3. Size 40 is not among them, so only the check in the
  // body asks for it, and that repeated request is what keeps it recent.
  for (int32_t px = 15; px <= 15 + 3 * 40; px += 3) {
    ASSERT_NE(RenderEmoji(kGrin, px), nullptr) << px;
    EXPECT_EQ(RenderEmoji(kGrin, 40), held) << "a size in use stays cached, " << px;
  }
  EXPECT_LE(EmojiCacheItemCount(kGrin), 8u);
  Gdiplus::GpBitmap* last = RenderEmoji(kGrin, 15 + 3 * 40);
  EXPECT_EQ(RenderEmoji(kGrin, 15 + 3 * 40), last) << "the latest size is cached";
  EXPECT_EQ(ReadBitmap(held).width, ReadBitmap(RenderEmoji(kGrin, 40)).width);
}

TEST_F(EditorColourEmoji, TextsThatDrawNothingAreNeverCached) {
  for (const std::wstring& text : {std::wstring(L" "), std::wstring(L"\U0001F4A9")}) {
    EXPECT_EQ(RenderEmoji(text, 40), nullptr);
    // The second request would expose a failed result that had been stored after the first.
    EXPECT_EQ(RenderEmoji(text, 40), nullptr) << "asked again, drawn again, still nothing";
    EXPECT_EQ(EmojiCacheItemCount(text), 0u);
  }
  EXPECT_EQ(RenderEmoji(L"", 40), nullptr);
}

TEST_F(EditorColourEmoji, AVariationSelectorSequenceIsOneColourGlyph) {
  Gdiplus::GpBitmap* sequence = RenderEmoji(kHeartEmojiStyle, 40);
  Gdiplus::GpBitmap* alone = RenderEmoji(kHeart, 40);
  ASSERT_NE(sequence, nullptr);
  ASSERT_NE(alone, nullptr);
  const TestImage a = ReadBitmap(sequence);
  const TestImage b = ReadBitmap(alone);
  ASSERT_EQ(a.width, b.width) << "no second glyph or box beside the heart";
  ASSERT_EQ(a.height, b.height);
  // Pixels are compared, not pointers, so the test holds whether or not the two texts share a
  // cache entry.
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_GT(CountNear(a, {0, 0, a.width, a.height}, kHeartRed, 8), a.width * a.height / 4);
}

TEST_F(EditorColourEmoji, AnEmojiAnnotationShowsTheColourBitmapInItsBox) {
  const TestImage source(200, 120, 0xFFFFFFFF);
  StartEditor(source);
  const int index = AddEmoji(g_editor, kGrin, 100, 60, 8);  // rendered at 36 pixels
  ASSERT_GE(index, 0);
  const Rect box = g_editor.list.records[index].rect;
  const TestImage bitmap = ReadBitmap(RenderEmoji(kGrin, 36));
  EXPECT_EQ(box.Width(), bitmap.width) << "the box is the rendered bitmap's size";
  EXPECT_EQ(box.Height(), bitmap.height);
  // The midpoint is an integer division, so a box of odd size may be off by one.
  EXPECT_NEAR((box.left + box.right) / 2, 100, 1);
  EXPECT_NEAR((box.top + box.bottom) / 2, 60, 1);

  const ExportedPixels e = ExportEditor(source);
  ASSERT_TRUE(e.ok);
  const int inside = CountNear(e.image, box, kFaceYellow, 12);
  EXPECT_GT(inside, box.Width() * box.Height() / 3);
  // The count over the whole export equals the count inside the box only if no yellow pixel lies
  // outside it.
  EXPECT_EQ(CountNear(e.image, {0, 0, 200, 120}, kFaceYellow, 12), inside) << "nothing outside the box";
  EndEditor();
}

TEST(EditorEmojiWithoutFont, FallsBackToPlainTextInTheRecordColour) {
  // Skips when the font is present, since the fallback could not be seen then.
  if (ColourEmojiFontInstalled()) GTEST_SKIP() << "the colour emoji test font is already installed in this prefix";
  EXPECT_EQ(RenderEmoji(kHeartEmojiStyle, 40), nullptr);
  EXPECT_EQ(EmojiCacheItemCount(kHeartEmojiStyle), 0u);

  const TestImage source(200, 120, 0xFFFFFFFF);
  StartEditor(source);
  const int index = AddEmoji(g_editor, kHeartEmojiStyle, 100, 60, 8);
  ASSERT_GE(index, 0);
  const Annotation& emoji = g_editor.list.records[index];
  // Half of 36 is 18, so the centre (100, 60) gives 82 to 118 across and 42 to 78 down.
  EXPECT_EQ(emoji.rect, (Rect{82, 42, 118, 78})) << "a square of the 36-pixel font size";

  const ExportedPixels e = ExportEditor(source);
  ASSERT_TRUE(e.ok);
  // The heart in plain text, in the record's colour (opaque black).
  EXPECT_GT(CountNear(e.image, emoji.rect, 0xFF000000, 60), 40);
  EXPECT_EQ(CountNear(e.image, {0, 0, 200, 120}, kHeartRed, 60), 0);
  EndEditor();
}
