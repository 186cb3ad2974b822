#pragma once
// Recorded scrolls with their ground truth: pages drawn the way ordinary programs draw them
// (text with blank line spacing, chat bubbles, lists with separators, documents with wide
// margins, dark themes, sticky bars, a page of one repeating stripe), seen through a region,
// and scroll scripts the way people scroll (one row at a time, wheel notches, eased smooth
// scrolling, fast flicks, jumps, direction changes). Each grab is the page at one position.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/core/scroll_loop_host.h"
#include "tests/core/stitch_test_pages.h"

namespace corpus {

struct Colour {
  uint8_t b, g, r;
};

inline void Fill(Image& image, int top, int rows, int left, int right, Colour c) {
  for (int y = std::max(top, 0); y < std::min(top + rows, image.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) {
      uint8_t* p = image.Row(y) + 4 * x;
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
    }
  }
}

inline Image Blank(int width, int rows, Colour c) {
  Image image(width, rows);
  Fill(image, 0, rows, 0, width, c);
  return image;
}

// A line of words of glyph-like marks: each glyph a small random bitmap with anti-aliased
// shades between the ink and the background, as font rendering gives.
inline void TextLine(Image& image, std::mt19937& random, int top, int glyph_rows, int left, int right,
                     Colour ink, Colour paper) {
  int x = left;
  const int end = left + static_cast<int>(random() % std::max(right - left, 1) / 2) + (right - left) / 2;
  while (x < std::min(end, right)) {
    const int word = 2 + static_cast<int>(random() % 8);
    for (int k = 0; k < word && x < right; ++k) {
      const int glyph = 4 + static_cast<int>(random() % 4);
      for (int y = top; y < top + glyph_rows && y < image.height; ++y) {
        for (int gx = x; gx < std::min(x + glyph, right); ++gx) {
          const int v = static_cast<int>(random() % 8);
          if (v < 5) continue;
          const int a = v == 7 ? 256 : 96 + 64 * (v - 5);
          uint8_t* p = image.Row(y) + 4 * gx;
          p[0] = static_cast<uint8_t>((ink.b * a + paper.b * (256 - a)) >> 8);
          p[1] = static_cast<uint8_t>((ink.g * a + paper.g * (256 - a)) >> 8);
          p[2] = static_cast<uint8_t>((ink.r * a + paper.r * (256 - a)) >> 8);
        }
      }
      x += glyph + 1;
    }
    x += 5;
  }
}

constexpr Colour kWhite{255, 255, 255}, kInk{30, 30, 30}, kGrey{240, 240, 240};

inline Image TextPage(int width, int rows, uint32_t seed, Colour paper = kWhite, Colour ink = kInk,
                      int line = 18, int glyph_rows = 11, int margin = 16) {
  Image page = Blank(width, rows, paper);
  std::mt19937 random(seed);
  for (int y = 6, n = 0; y + line <= rows; y += line, ++n) {
    if (n % 9 == 8) continue;  // a paragraph break: one empty line
    const int indent = n % 9 == 0 ? 24 : 0;
    TextLine(page, random, y, glyph_rows, margin + indent, width - margin - 26, ink, paper);
  }
  return page;
}

inline Image DarkPage(int width, int rows, uint32_t seed) {
  Image page = Blank(width, rows, Colour{30, 30, 30});
  std::mt19937 random(seed);
  for (int y = 4; y + 16 <= rows; y += 16) {
    const int indent = 8 + 16 * static_cast<int>(random() % 4);
    if (random() % 7 == 0) continue;
    TextLine(page, random, y, 10, indent, width - 40,
             random() % 3 == 0 ? Colour{220, 160, 90} : Colour{212, 212, 212}, Colour{30, 30, 30});
  }
  return page;
}

inline Image ChatPage(int width, int rows, uint32_t seed) {
  Image page = Blank(width, rows, Colour{236, 229, 221});
  std::mt19937 random(seed);
  for (int y = 10, n = 0; y + 80 < rows; ++n) {
    const bool mine = random() % 2 == 0;
    const int lines = 1 + static_cast<int>(random() % 4);
    const int bubble = lines * 16 + 12;
    const int bubble_width = width / 2 + static_cast<int>(random() % (width / 4));
    const int left = mine ? width - 30 - bubble_width : 44;
    const Colour fill = mine ? Colour{197, 248, 220} : kWhite;
    if (!mine) Fill(page, y, 28, 8, 36, Colour{static_cast<uint8_t>(random()), 120, 200});  // avatar
    Fill(page, y, bubble, left, left + bubble_width, fill);
    for (int l = 0; l < lines; ++l) TextLine(page, random, y + 6 + 16 * l, 10, left + 8, left + bubble_width - 8, kInk, fill);
    y += bubble + 10 + static_cast<int>(random() % 12);
  }
  return page;
}

inline Image ListPage(int width, int rows, uint32_t seed) {
  Image page = Blank(width, rows, kWhite);
  std::mt19937 random(seed);
  for (int y = 0; y + 44 <= rows; y += 44) {
    const Colour icon{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    Fill(page, y + 10, 24, 12, 36, icon);
    TextLine(page, random, y + 10, 10, 48, width - 60, kInk, kWhite);
    TextLine(page, random, y + 24, 8, 48, width / 2, Colour{120, 120, 120}, kWhite);
    Fill(page, y + 43, 1, 0, width, Colour{224, 224, 224});
  }
  return page;
}

// A narrow column of text in the middle of a wide page, headings, and tall gaps.
inline Image DocumentPage(int width, int rows, uint32_t seed) {
  Image page = Blank(width, rows, kGrey);
  const int left = width * 3 / 8, right = width * 5 / 8;
  Fill(page, 0, rows, left - 12, right + 12, kWhite);
  std::mt19937 random(seed);
  for (int y = 20, n = 0; y + 40 < rows; ++n) {
    if (n % 12 == 0) {
      TextLine(page, random, y, 16, left, right, Colour{90, 40, 10}, kWhite);
      y += 60;
      continue;
    }
    TextLine(page, random, y, 9, left, right, kInk, kWhite);
    y += n % 12 == 11 ? 70 : 15;
  }
  return page;
}

// A few short lines far apart on a wide blank page.
inline Image SparsePage(int width, int rows, uint32_t seed) {
  Image page = Blank(width, rows, kWhite);
  std::mt19937 random(seed);
  for (int y = 30; y + 20 < rows; y += 40 + static_cast<int>(random() % 30)) {
    const int left = 20 + static_cast<int>(random() % (width / 2));
    TextLine(page, random, y, 10, left, std::min(left + 80, width - 30), kInk, kWhite);
  }
  return page;
}

inline Image StripePage(int width, int rows, uint32_t seed) {
  const Image stripe = TextPage(width, 24, seed);
  Image page(width, 0);
  while (page.height < rows) page.AppendRows(stripe, 0, std::min(24, rows - page.height));
  return page;
}

// A bar as applications draw one: a fill, a title, and a one-row border on the content side.
inline Image Bar(int width, int rows, Colour fill, Colour border, bool border_below, uint32_t seed) {
  Image bar = Blank(width, rows, fill);
  std::mt19937 random(seed);
  TextLine(bar, random, rows / 2 - 5, 10, 12, width / 2, kWhite, fill);
  Fill(bar, border_below ? rows - 1 : 0, 1, 0, width, border);
  return bar;
}

// A page behind an optional sticky header and footer (empty images when there are none).
using Scene = Page;

// Scroll scripts: the page position of every grab, starting at `start`.
inline std::vector<int> Steps(int start, const std::vector<int>& steps, int repeat = 1) {
  std::vector<int> positions = {start};
  for (int r = 0; r < repeat; ++r) {
    for (int s : steps) positions.push_back(positions.back() + s);
  }
  return positions;
}

// Wheel notches of `notch` rows, each animated over several grabs with an ease-out.
inline std::vector<int> Eased(int start, int notch, int notches) {
  static constexpr int kShares[] = {32, 23, 16, 11, 8, 5, 3, 2};  // per cent of a notch
  std::vector<int> positions = {start};
  int target = start;
  for (int n = 0; n < notches; ++n) {
    const int from = target;
    target += notch;
    int done = 0;
    for (int share : kShares) {
      done += share;
      positions.push_back(from + notch * done / 100);
    }
    positions.push_back(target);
    positions.push_back(target);  // the page rests a moment between notches
  }
  return positions;
}

struct Case {
  std::string name;
  Scene scene;
  int height;
  std::vector<int> positions;
  bool ambiguous;  // no matcher can place it; it must only stay a clean image
  // Programs that scroll the view first and paint the uncovered rows a moment later: the
  // grab after every move sees those rows still in the paper colour.
  bool paints_late = false;
  // A part of the header whose content changes while the page scrolls (a carousel, a
  // clock): rows banner_top .. of every grab show banner[(loop grab / banner_period) % n].
  std::vector<Image> banner;
  int banner_top = 0;
  int banner_period = 1;
  // A soft shadow that the header casts on the page scrolling under it: the page's rows
  // header .. header + shadow_rows show darkened, the darker the nearer the header.
  int shadow_rows = 0;

  Image GrabAt(size_t step, bool torn, int loop_grab = 0) const {
    Image frame = scene.FrameAt(positions[step], height);
    if (!banner.empty()) {
      const Image& shown = banner[static_cast<size_t>(loop_grab / banner_period) % banner.size()];
      std::copy(shown.pixels.begin(), shown.pixels.end(), frame.Row(banner_top));
    }
    for (int k = 0; k < shadow_rows; ++k) {
      uint8_t* row = frame.Row(scene.header.height + k);
      const int keep = 170 + 86 * (k + 1) / (shadow_rows + 1);
      for (int x = 0; x < frame.width * 4; ++x) {
        if (x % 4 != 3) row[x] = static_cast<uint8_t>(row[x] * keep >> 8);
      }
    }
    const int moved = step > 0 ? positions[step] - positions[step - 1] : 0;
    if (!torn || moved <= 0) return frame;
    const int bottom = height - scene.footer.height;
    const int first = std::max(bottom - moved, scene.header.height);
    for (int y = first; y < bottom; ++y) std::fill_n(frame.Row(y), frame.width * 4, uint8_t{255});
    return frame;
  }
};

inline std::vector<Case> Cases() {
  constexpr int W = 320;
  std::vector<Case> cases;
  auto add = [&](std::string name, Scene scene, int height, std::vector<int> positions, bool ambiguous = false,
                 bool paints_late = false) {
    const int last = scene.content.height - height;
    for (int& p : positions) p = std::clamp(p, 0, last);
    cases.push_back(Case{std::move(name), std::move(scene), height, std::move(positions), ambiguous, paints_late});
  };
  const Scene text{TextPage(W, 3000, 11), {}, {}};
  const Scene dark{DarkPage(W, 3000, 12), {}, {}};
  const Scene chat{ChatPage(W, 3000, 13), {}, {}};
  const Scene list{ListPage(W, 3000, 14), {}, {}};
  const Scene document{DocumentPage(W, 3000, 15), {}, {}};
  const Scene sparse{SparsePage(W, 3000, 16), {}, {}};
  const Scene sticky{TextPage(W, 3000, 17), Bar(W, 28, Colour{160, 90, 30}, Colour{120, 60, 20}, true, 1),
                     Bar(W, 24, Colour{80, 80, 80}, Colour{200, 200, 200}, false, 2)};
  const Scene sticky_list{ListPage(W, 3000, 18), Bar(W, 36, kWhite, Colour{210, 210, 210}, true, 3),
                          Bar(W, 30, kGrey, Colour{210, 210, 210}, false, 4)};
  const Scene stripes{StripePage(W, 3000, 19), {}, {}};

  add("text, 1-row steps", text, 240, Steps(300, {1}, 60));
  add("text, wheel notches", text, 240, Steps(300, {48, 0, 0, 48, 48, 0, 48}, 6));
  add("text, eased smooth scroll", text, 240, Eased(300, 120, 6));
  add("text, fast flicks", text, 240, Steps(300, {150, 190, 200, 170, 210}, 3));
  add("text, direction changes", text, 240, Steps(900, {60, 60, -40, -90, -120, 30, 150, -10, 1, -1}, 3));
  add("text, jump past the view", text, 240, Steps(300, {40, 40, 700, 40, 40}), true);
  add("dark, wheel notches", dark, 240, Steps(300, {48, 48, 48, 0, 48}, 6));
  add("dark, fast flicks", dark, 240, Steps(300, {180, 200, 150, 210}, 3));
  add("chat, wheel notches", chat, 240, Steps(300, {48, 48, 0, 96}, 6));
  add("chat, eased up", chat, 240, Eased(2400, -100, 6));
  add("list, 1-row steps", list, 240, Steps(300, {1, 1, 0, 2}, 30));
  add("list, eased smooth scroll", list, 240, Eased(300, 132, 6));
  add("document, wheel notches", document, 240, Steps(300, {60, 60, 0, 60}, 8));
  add("document, fast flicks", document, 240, Steps(300, {170, 200, 190}, 4));
  add("sparse page, 1-row steps", sparse, 240, Steps(300, {1}, 60));
  add("sparse page, eased", sparse, 240, Eased(300, 100, 5));
  add("sticky bars, 1-row steps", sticky, 160, Steps(300, {1}, 50));
  add("sticky bars, wheel notches", sticky, 160, Steps(300, {48, 48, 0, 48}, 6));
  add("sticky bars, fast flicks", sticky, 160, Steps(300, {70, 80, 75}, 4));
  add("sticky bars, direction changes", sticky, 160, Steps(900, {40, -60, -60, 30, 80, -20}, 3));
  add("sticky list bars, eased", sticky_list, 200, Eased(300, 120, 5));
  add("sticky list bars, eased up", sticky_list, 200, Eased(1600, -120, 5));
  // A text view that scrolls by whole lines and leaves the strip below its last whole line blank.
  add("text view, blank strip under the last line", Scene{TextPage(W, 3000, 20), {}, Blank(W, 11, kWhite)}, 240,
      Steps(300, {54, 54, 0, 54, 18, 36}, 5));
  add("text, painted a grab after each move", text, 240, Steps(300, {42, 42, 84, 84, 42}, 4), false, true);
  add("sticky bars, painted a grab after each move", sticky, 160, Steps(300, {30, 30, 60}, 5), false, true);
  add("repeating stripe", stripes, 240, Steps(300, {10, 10, 30}, 5), true);
  return cases;
}

// The whole capture loop over the case's grabs: the settling grabs see the first position,
// then every loop grab the next one, and the pill is clicked once the script has run out.
inline std::string RowKey(const Image& image, int row) {
  return std::string(reinterpret_cast<const char*>(image.Row(row)), static_cast<size_t>(image.width) * 4);
}

// A clean image: the header first, the footer last, and between them only rows of the page.
inline bool IsCleanImage(const Scene& s, const Image& result) {
  if (result.height < s.header.height + s.footer.height) return false;
  for (int y = 0; y < s.header.height; ++y) {
    if (RowKey(result, y) != RowKey(s.header, y)) return false;
  }
  for (int y = 0; y < s.footer.height; ++y) {
    if (RowKey(result, result.height - s.footer.height + y) != RowKey(s.footer, y)) return false;
  }
  std::vector<std::string> page_rows;
  page_rows.reserve(s.content.height);
  for (int y = 0; y < s.content.height; ++y) page_rows.push_back(RowKey(s.content, y));
  std::sort(page_rows.begin(), page_rows.end());
  for (int y = s.header.height; y < result.height - s.footer.height; ++y) {
    if (!std::binary_search(page_rows.begin(), page_rows.end(), RowKey(result, y))) return false;
  }
  return true;
}

// `seams`, when given, receives the image rows where the capture marked rows as missing.
inline Image ReplayCase(const Case& c, std::vector<int>* seams = nullptr) {
  RecordedHost* self = nullptr;
  RecordedHost host([&](int, uint32_t) {
    const int grab = self->started_at_grab < 0 ? 0 : self->grabs - self->started_at_grab;
    const int per_step = c.paints_late ? 2 : 1;
    const int step = std::min<int>(grab / per_step, static_cast<int>(c.positions.size()) - 1);
    if (step + 1 >= static_cast<int>(c.positions.size()) && grab % per_step == per_step - 1) self->stop = true;
    return c.GrabAt(step, c.paints_late && grab % per_step == 0, grab);
  });
  self = &host;
  StitchState state;
  RunScrollLoop(host, c.scene.content.width, c.height, state);
  if (seams != nullptr) *seams = state.seams;
  return CopyOf(AccumulatedImage(state));
}

}  // namespace corpus
