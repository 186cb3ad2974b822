#include <gtest/gtest.h>

#include <functional>

#include <cstring>

#include "pins/clipboard_image_rules.h"
#include "pins/clipboard_pin_rules.h"

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<uint8_t> Header(uint32_t header_size, int32_t w, int32_t h, uint16_t bits, uint32_t compression) {
  std::vector<uint8_t> b(header_size, 0);
  Put32(b, 0, header_size);
  Put32(b, 4, static_cast<uint32_t>(w));
  Put32(b, 8, static_cast<uint32_t>(h));
  Put16(b, 12, 1);
  Put16(b, 14, bits);
  Put32(b, 16, compression);
  return b;
}

// A 2 x 2 image: top row red, green; bottom row blue, white (as B, G, R, A upright).
const uint8_t kUpright[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};

void AppendRow24(std::vector<uint8_t>& b, const uint8_t* bgra_row) {
  for (int x = 0; x < 2; ++x) b.insert(b.end(), {bgra_row[4 * x], bgra_row[4 * x + 1], bgra_row[4 * x + 2]});
  b.insert(b.end(), {0, 0});  // stride 8
}

TEST(ClipboardDib, DecodesOrientationsDepthsAndMasks) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = Header(40, 2, 2, 24, 0);  // bottom-up 24 bpp
    AppendRow24(b, kUpright + 8);
    AppendRow24(b, kUpright);
    cases.push_back({"24 bpp bottom-up", b});
  }
  {
    std::vector<uint8_t> b = Header(40, 2, -2, 32, 0);  // top-down 32 bpp, alpha byte 0
    for (int i = 0; i < 16; ++i) b.push_back(i % 4 == 3 ? 0 : kUpright[i]);
    cases.push_back({"32 bpp top-down", b});
  }
  {
    // BI_BITFIELDS after a 40-byte header: masks at 40, pixels at 52; R in the low byte.
    std::vector<uint8_t> b = Header(40, 2, -2, 32, 3);
    b.resize(52);
    Put32(b, 40, 0x000000FF);
    Put32(b, 44, 0x0000FF00);
    Put32(b, 48, 0x00FF0000);
    for (int p = 0; p < 4; ++p) b.insert(b.end(), {kUpright[4 * p + 2], kUpright[4 * p + 1], kUpright[4 * p], 0});
    cases.push_back({"bitfields", b});
  }
  {
    // V5 header (124 bytes) with an alpha mask: masks inside the header, pixels at 124; the
    // alpha comes out 255.
    std::vector<uint8_t> b = Header(124, 2, 2, 32, 3);
    Put32(b, 40, 0x00FF0000);
    Put32(b, 44, 0x0000FF00);
    Put32(b, 48, 0x000000FF);
    Put32(b, 52, 0xFF000000);
    for (int row : {1, 0})
      for (int x = 0; x < 2; ++x) {
        const uint8_t* p = kUpright + 8 * row + 4 * x;
        b.insert(b.end(), {p[0], p[1], p[2], 0x40});
      }
    cases.push_back({"V5 with alpha", b});
  }
  for (const Case& c : cases) {
    auto img = DecodeClipboardDib(c.block.data(), c.block.size());
    ASSERT_TRUE(img) << c.name;
    EXPECT_EQ(img->width, 2) << c.name;
    EXPECT_EQ(img->height, 2) << c.name;
    EXPECT_EQ(0, std::memcmp(img->bgra.data(), kUpright, 16)) << c.name;
  }
}

TEST(ClipboardDib, NarrowMasksScaleToFullRange) {
  // 5-6-5 style masks in a 32-bit pixel: full-scale channels become 255.
  std::vector<uint8_t> b = Header(40, 1, 1, 32, 3);
  b.resize(52);
  Put32(b, 40, 0xF800);
  Put32(b, 44, 0x07E0);
  Put32(b, 48, 0x001F);
  b.insert(b.end(), {0x1F, 0xF8, 0, 0});  // red 31, green 0, blue 31
  auto img = DecodeClipboardDib(b.data(), b.size());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->bgra, (std::vector<uint8_t>{255, 0, 255, 255}));
}

TEST(ClipboardDib, RefusesBadBlocksWithoutReadingPastThem) {
  std::vector<uint8_t> good = Header(40, 2, 2, 32, 0);
  good.resize(40 + 16, 7);
  ASSERT_TRUE(DecodeClipboardDib(good.data(), good.size()));
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
  };
  std::vector<Case> cases{
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 39)},
      {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  auto with = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  cases.push_back({"16 bpp", with([](auto& b) { Put16(b, 14, 16); })});
  cases.push_back({"RLE", with([](auto& b) { Put32(b, 16, 1); })});
  cases.push_back({"width 0", with([](auto& b) { Put32(b, 4, 0); })});
  cases.push_back({"negative width", with([](auto& b) { Put32(b, 4, static_cast<uint32_t>(-2)); })});
  cases.push_back({"height 0", with([](auto& b) { Put32(b, 8, 0); })});
  cases.push_back({"width 20000", with([](auto& b) { Put32(b, 4, 20000); })});
  cases.push_back({"height INT_MIN", with([](auto& b) { Put32(b, 8, 0x80000000u); })});
  // 19999 x 19999 claimed by a tiny block: refused by length before anything is allocated.
  cases.push_back({"absurd size", with([](auto& b) {
                     Put32(b, 4, 19999);
                     Put32(b, 8, 19999);
                   })});
  cases.push_back({"header size past the block", with([](auto& b) { Put32(b, 0, 0xFFFFFFF0u); })});
  cases.push_back({"bitfields without masks", [&] {
                     std::vector<uint8_t> b = Header(40, 1, 1, 32, 3);
                     b.resize(48);
                     return b;
                   }()});
  for (const Case& c : cases) EXPECT_FALSE(DecodeClipboardDib(c.block.data(), c.block.size())) << c.name;
  EXPECT_FALSE(DecodeClipboardDib(nullptr, 100));
  EXPECT_TRUE(ClipboardImageSizeAcceptable(19999, 1));
  EXPECT_FALSE(ClipboardImageSizeAcceptable(20000, 1));
  EXPECT_FALSE(ClipboardImageSizeAcceptable(5, 0));
}

std::wstring Wrap(const std::wstring& text, int32_t width, const std::function<int32_t(wchar_t)>& by_first_unit) {
  return WrapTextByCharacter(text, width, 100000, [&](std::wstring_view c) { return by_first_unit(c[0]); });
}

TEST(TextPin, WrapsByCharacterAtTheScreenFriendlyWidth) {
  EXPECT_EQ(TextPinLineWidth(1000), 560);
  EXPECT_EQ(TextPinLineWidth(500), 452);
  EXPECT_EQ(TextPinLineWidth(10), 16);
  auto ten = [](wchar_t) { return 10; };
  // 200 Latin letters in one word: broken at characters, 56 to a line at 560 pixels.
  std::wstring word(200, L'a');
  std::wstring wrapped = Wrap(word, TextPinLineWidth(1000), ten);
  EXPECT_EQ(wrapped, std::wstring(56, L'a') + L"\n" + std::wstring(56, L'a') + L"\n" + std::wstring(56, L'a') +
                         L"\n" + std::wstring(32, L'a'));
  wrapped = Wrap(word, TextPinLineWidth(500), ten);
  EXPECT_EQ(wrapped.substr(0, 46), std::wstring(45, L'a') + L"\n");
  // CJK wraps the same way; spaces are not break points; CR is dropped; LF ends a line.
  auto cjk = [](wchar_t c) { return c < 128 ? 8 : 20; };
  std::wstring text = L"中文中文中 ab\r\n中";
  EXPECT_EQ(Wrap(text, 60, cjk), L"中文中\n文中 a\nb\n中");
  // A unit wider than the line still goes on its own line.
  EXPECT_EQ(Wrap(L"xy", 5, ten), L"x\ny");
  EXPECT_TRUE(IsBlankClipboardText(L" \t\r\n "));
  EXPECT_TRUE(IsBlankClipboardText(L""));
  EXPECT_FALSE(IsBlankClipboardText(L" . "));
}

// A line never breaks inside a character: a surrogate pair, a base with its combining marks, an
// emoji with its variation selector, skin tone or joined partners are measured and moved whole.
TEST(TextPin, WrappingKeepsEachCharacterWhole) {
  const struct {
    const char* name;
    std::wstring text;
    std::wstring wrapped;  // at three ten-pixel characters per line
  } cases[] = {
      {"surrogate pairs", L"ab\U0001F600\U0001F600", L"ab\U0001F600\n\U0001F600"},
      {"combining marks", L"abe\u0301\u0323c", L"abe\u0301\u0323\nc"},
      {"variation selector", L"ab\u2764\uFE0Fc", L"ab\u2764\uFE0F\nc"},
      {"skin tone", L"ab\U0001F44D\U0001F3FDc", L"ab\U0001F44D\U0001F3FD\nc"},
      {"joined family", L"ab\U0001F468\u200D\U0001F469\u200D\U0001F467c", L"ab\U0001F468\u200D\U0001F469\u200D\U0001F467\nc"},
      {"a lone high surrogate is a character of its own", L"ab\xD83D" L"cd", L"ab\xD83D" L"\ncd"},
  };
  for (const auto& c : cases) {
    const std::wstring w = WrapTextByCharacter(c.text, 30, 100, [](std::wstring_view) { return 10; });
    EXPECT_EQ(w, c.wrapped) << c.name;
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] != L'\n' || i == 0) continue;
      EXPECT_FALSE(w[i - 1] >= 0xD800 && w[i - 1] <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
                   w[i + 1] <= 0xDFFF)
          << c.name << ": a line feed inside a pair";
    }
  }
}

// A long text is wrapped only as far as the tallest pin shows: what follows is neither measured
// nor kept, so a copied log of megabytes cannot hold the GUI thread.
TEST(TextPin, WrappingStopsAtTheTallestPin) {
  EXPECT_EQ(TextPinMaxLines(1080, 30), (1080 - 16 - 16 + 29) / 30);
  EXPECT_EQ(TextPinMaxLines(40, 30), 2) << "the pin is at least 64 high";
  std::wstring text = L"aaaa\r\nbbbbbb\ncccc\r\n";
  for (int i = 0; i < 1000; ++i) text += L"dddddddddd";
  int measured = 0;
  const auto ten = [&](std::wstring_view) {
    ++measured;
    return 10;
  };
  EXPECT_EQ(WrapTextByCharacter(text, 40, 3, ten), L"aaaa\nbbbb\nbb");
  EXPECT_EQ(measured, 10) << "only the shown lines are measured";
  EXPECT_EQ(WrapTextByCharacter(L"aaaaaaaaaa", 40, 2, ten), L"aaaa\naaaa");
  EXPECT_EQ(WrapTextByCharacter(L"aaaa\n", 40, 1, ten), L"aaaa");
}

TEST(TextPin, Size) {
  ImageSize s = TextPinSize(100, 20, 4, 1920, 1080);
  EXPECT_EQ(s.width, 132);
  EXPECT_EQ(s.height, 52);
  s = TextPinSize(0, 0, 10, 1920, 1080);  // at least 3 * size + 20
  EXPECT_EQ(s.width, 50);
  s = TextPinSize(5000, 5000, 4, 1000, 40);  // at most the screen less 16, never under 64
  EXPECT_EQ(s.width, 984);
  EXPECT_EQ(s.height, 64);
}

}  // namespace
