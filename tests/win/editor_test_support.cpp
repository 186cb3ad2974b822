/*
 * Runs GDI+ around the whole test program and gives the rendering tests pixels they can check
 * exactly. A test builds a TestImage, draws on it through a TestSurface or passes it to
 * ExportPixels, then reads colours back as 0xAARRGGBB and compares them with Near, often against a
 * value worked out by Over. Drawing goes straight into the image's own bytes, so a surface has to
 * be finished before those bytes are read. The two tests at the end change the machine's font
 * registry keys and Fonts folder, which later test processes then rely on.
 */
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor_export.h"

namespace {

class GdiplusForTests : public ::testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  // Filled in by GdiplusStartup and handed back to GdiplusShutdown, which needs the same value.
  ULONG_PTR token_ = 0;
};

// The initialiser registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const gdiplus_environment =
    ::testing::AddGlobalTestEnvironment(new GdiplusForTests);

constexpr wchar_t kFontsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr wchar_t kSubstitutesKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
constexpr wchar_t kEmojiFontValue[] = L"Segoe UI Emoji (TrueType)";
constexpr wchar_t kEmojiFontFile[] = L"quillet_test_emoji.ttf";

// Copies byte for byte without decoding, so the input has to be plain ASCII. The unsigned cast
// stops a byte such as 0xE9 from being sign-extended to 0xFFE9.
std::wstring Widen(const char* text) {
  std::wstring out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

std::wstring FontsFolderFile(const wchar_t* name) {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\Fonts\\" + name;
}

// A null collection makes GDI+ search the installed fonts. The handle goes to an owner, as only
// the status matters here.
bool FamilyExists(const wchar_t* name) {
  Gdiplus::GpFontFamily* family = nullptr;
  const bool ok = gdip::GdipCreateFontFamilyFromName(name, nullptr, &family) == Gdiplus::Ok;
  UniqueFontFamily owner(family);
  return ok;
}

}  // namespace

Annotation FilledRect(Rect r, ColourValue colour) {
  Annotation a;
  a.kind = AnnotationKind::Rectangle;
  a.rect = r;
  a.colour = colour;
  a.filled = 1;
  return a;
}

// Bytes B, G, R, A of 33 22 11 FF give 0xFF112233. The coordinates are not checked, so they must
// lie inside the view.
uint32_t PixelAt(ConstPixelView view, int32_t x, int32_t y) {
  const uint8_t* p = view.Row(y) + static_cast<size_t>(x) * 4;
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

TestImage::TestImage(int32_t w, int32_t h, uint32_t argb) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4) {
  Fill({0, 0, w, h}, argb);
}

// Rows are packed with no padding: in an image 10 wide, pixel (1, 2) starts at byte (2 * 10 + 1) *
// 4 = 84.
void TestImage::Set(int32_t x, int32_t y, uint32_t argb) {
  uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * 4;
  p[0] = argb & 0xFF;
  p[1] = (argb >> 8) & 0xFF;
  p[2] = (argb >> 16) & 0xFF;
  p[3] = argb >> 24;
}

// Right and bottom are exclusive, and an empty rectangle writes nothing. There is no clipping, so
// the rectangle must fit the image.
void TestImage::Fill(const Rect& r, uint32_t argb) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) Set(x, y, argb);
  }
}

// Pixel (10, 20) gets red 130, green 140 and blue 110, which is 0xFF828C6E. Channels wrap at 256,
// so colours are unique within 256 x 256 pixels and repeat beyond that.
TestImage GradientImage(int32_t w, int32_t h) {
  TestImage image(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      image.Set(x, y, 0xFF000000u | (uint32_t((x * 3 + y * 5) & 0xFF) << 16) | (uint32_t((y * 7) & 0xFF) << 8) |
                          uint32_t((x * 11) & 0xFF));
    }
  }
  return image;
}

ExportedPixels ExportPixels(const AnnotationList& list, const TestImage& source, const Rect& selection,
                            bool with_annotations, bool keep_alpha) {
  ExportedPixels out;
  const std::optional<EditorExportImage> exported =
      RenderEditorExport(list, source.View(), selection, with_annotations, keep_alpha);
  // A failed export returns ok as false with a 0 x 0 image, so callers check ok before reading a
  // pixel.
  if (!exported) return out;
  DIBSECTION section{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns the
  // smaller BITMAP size.
  const bool described = GetObjectW(exported->dib, sizeof section, &section) == sizeof section;
  out.image = TestImage(exported->pixels.width, exported->pixels.height);
  std::memcpy(out.image.bytes.data(), exported->pixels.pixels, out.image.bytes.size());
  // The caller owns a 32-bit DIB section whose bits are the pixels handed back, top row first.
  HDC dc = CreateCompatibleDC(nullptr);
  // Reading pixel (0, 0) through GDI tests the row order: in a bottom-up bitmap it would be the
  // first pixel of the last row in memory. The old bitmap is selected back because one still
  // selected in a DC cannot be deleted.
  HGDIOBJ old = SelectObject(dc, exported->dib);
  const COLORREF top_left = GetPixel(dc, 0, 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  const uint32_t first = out.image.At(0, 0);
  // COLORREF keeps red in the low byte and has no alpha, so 0xFF112233 becomes 0x00332211.
  const COLORREF expected_top_left = RGB((first >> 16) & 0xFF, (first >> 8) & 0xFF, first & 0xFF);
  out.ok = described && section.dsBm.bmBits == exported->pixels.pixels && section.dsBm.bmBitsPixel == 32 &&
           section.dsBm.bmWidth == exported->pixels.width && section.dsBm.bmHeight == exported->pixels.height &&
           section.dsBmih.biCompression == BI_RGB && top_left == expected_top_left;
  EXPECT_TRUE(out.ok) << "described " << described << ", bits " << (section.dsBm.bmBits == exported->pixels.pixels)
                      << ", bpp " << section.dsBm.bmBitsPixel << ", top-left " << std::hex << top_left << " vs "
                      << expected_top_left;
  // Deleted only after the copy and the checks above, since the exported pixels live inside the
  // DIB.
  EXPECT_TRUE(DeleteObject(exported->dib));
  return out;
}

AnnotationList ListOf(std::vector<Annotation> records) {
  AnnotationList list;
  list.records = std::move(records);
  list.visible = list.records.size();
  return list;
}

// GDI+ uses the bytes of `image` in place, so that vector must not be resized while the bitmap
// exists. `image` is declared first and therefore destroyed last, after the objects that point
// into it.
TestSurface::TestSurface(int32_t w, int32_t h, uint32_t argb) : image(w, h, argb) {
  Gdiplus::GpBitmap* b = nullptr;
  EXPECT_EQ(gdip::GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB, image.bytes.data(), &b), Gdiplus::Ok);
  bitmap.reset(b);
  Gdiplus::GpGraphics* g = nullptr;
  EXPECT_EQ(gdip::GdipGetImageGraphicsContext(b, &g), Gdiplus::Ok);
  graphics.reset(g);
}

// The graphics goes first because it draws on the bitmap. Afterwards only `image` may be used.
void TestSurface::Finish() {
  graphics.reset();
  bitmap.reset();
}

// A difference equal to the tolerance still passes, and one channel beyond it is enough to fail.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = (a >> shift) & 0xFF;
    const int cb = (b >> shift) & 0xFF;
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

// Adding 127 before the division rounds to the nearest value. Blue 33 at alpha 150 over 128 gives
// (4950 + 13440 + 127) / 255 = 72.
uint32_t Over(uint32_t argb, uint32_t background) {
  const uint32_t alpha = argb >> 24;
  uint32_t out = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (argb >> shift) & 0xFF;
    const uint32_t b = (background >> shift) & 0xFF;
    out |= ((c * alpha + b * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

std::string Hex(uint32_t argb) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", argb);
  return text;
}

bool ColourEmojiFontInstalled() {
  return GetFileAttributesW(FontsFolderFile(kEmojiFontFile).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Set-up steps of the editor's rendering tests, run by CTest as fixtures before the tests that
// need them (editor_fonts.cmake); they skip when started any other way.
//
// Windows has Arial; the test prefix has DejaVu Sans under another name. Mapping the one to the
// other lets the fallback face draw text the way it does on Windows.
TEST(EditorTestFonts, MapArialToAnInstalledFace) {
  const char* face = std::getenv("QUILLET_TEST_ARIAL_FACE");
  if (!face) GTEST_SKIP() << "set-up step of the editor rendering tests";
  // An existing Arial, real or already mapped, is left alone.
  if (FamilyExists(L"Arial")) return;
  const std::wstring target = Widen(face);
  // The size of a REG_SZ value is in bytes and includes the terminating null, hence the + 1.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kSubstitutesKey, L"Arial", REG_SZ, target.c_str(),
                            static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The colour emoji font made by tests/fonts/make_emoji_font.py, installed as "Segoe UI Emoji".
TEST(EditorTestFonts, InstallColourEmojiFont) {
  const char* font = std::getenv("QUILLET_TEST_EMOJI_FONT");
  if (!font) GTEST_SKIP() << "set-up step of the colour emoji tests";
  const std::wstring target = FontsFolderFile(kEmojiFontFile);
  // FALSE lets the copy replace an earlier one, so the step can be repeated. The file is copied
  // before the registry value that names it is written.
  ASSERT_TRUE(CopyFileW(Widen(font).c_str(), target.c_str(), FALSE)) << "copying " << font;
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kFontsKey, kEmojiFontValue, REG_SZ, kEmojiFontFile,
                            static_cast<DWORD>(sizeof kEmojiFontFile)),
            ERROR_SUCCESS);
}
