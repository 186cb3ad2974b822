#pragma once
// Scroll recordings drawn from a seed: every kind of page of the recorded corpus (and a few
// harder ones) with random content, colours, region sizes, bar heights, banner animation,
// scroll speeds and easing, each with its truth. The same seed always gives the same case.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/core/stitch_corpus.h"

namespace generated {

using corpus::Colour;

enum class Kind {
  Text,
  Dark,
  DarkLowContrast,  // dim ink on a dark page: most blocks are alike
  Chat,
  List,
  Document,
  Sparse,
  StickyBars,
  StickyListBars,
  BlankStrip,     // a text view that leaves a blank strip under its last whole line
  PaintsLate,     // the rows that came into view are painted a grab later
  ChangingBanner, // a header part that animates while the page scrolls
  WideSticky,     // a sticky header on a page 1600 .. 2560 pixels wide
  PeriodicSlow,   // a list of identical rows, scrolled a few rows a grab
  PeriodicFast,   // the same, scrolled by more than half a row a grab
  JumpPastView,   // one step farther than the region shows
  Stripes,        // nothing but one repeating stripe: must stay a clean image
  Count,
};

inline const char* KindName(Kind kind) {
  static const char* const names[] = {"text", "dark", "dark low-contrast", "chat", "list", "document", "sparse",
                                      "sticky bars", "sticky list bars", "blank strip", "paints late",
                                      "changing banner", "wide sticky header", "periodic list, slow",
                                      "periodic list, fast", "jump past the view", "repeating stripe"};
  return names[static_cast<int>(kind)];
}

struct Generated {
  corpus::Case c;
  Kind kind = Kind::Text;
  // The jump: positions[jump_step] is the first grab after it (-1 without one).
  int jump_step = -1;
};

class Dice {
 public:
  explicit Dice(uint32_t seed) : random_(seed * 2654435761u + 12345u) {}
  int In(int low, int high) { return low + static_cast<int>(random_() % static_cast<uint32_t>(high - low + 1)); }
  bool Chance(int percent) { return In(1, 100) <= percent; }
  uint8_t Byte(int low = 0, int high = 255) { return static_cast<uint8_t>(In(low, high)); }
  Colour Shade(int low, int high) {
    const int base = In(low, high);
    return Colour{static_cast<uint8_t>(std::clamp(base + In(-8, 8), 0, 255)),
                  static_cast<uint8_t>(std::clamp(base + In(-8, 8), 0, 255)),
                  static_cast<uint8_t>(std::clamp(base + In(-8, 8), 0, 255))};
  }
  uint32_t Seed() { return random_(); }
  template <typename T>
  const T& Pick(const std::vector<T>& from) { return from[static_cast<size_t>(In(0, static_cast<int>(from.size()) - 1))]; }

 private:
  std::mt19937 random_;
};

// ---- pages

inline Image TextLines(Dice& d, int width, int rows, Colour paper, Colour ink, int line, int glyph, int left, int right,
                       int blank_every) {
  Image page = corpus::Blank(width, rows, paper);
  std::mt19937 random(d.Seed());
  for (int y = 6, n = 0; y + line <= rows; y += line, ++n) {
    if (blank_every > 0 && n % blank_every == blank_every - 1) continue;
    corpus::TextLine(page, random, y, glyph, left + (n % 7 == 0 ? 20 : 0), right, ink, paper);
  }
  return page;
}

inline Image TextKind(Dice& d, int width, int rows) {
  const Colour paper = d.Shade(225, 255), ink = d.Shade(0, 70);
  const int glyph = d.In(8, 14), line = glyph + d.In(4, 12);
  const int margin = d.In(8, std::max(8, width / 10));
  return TextLines(d, width, rows, paper, ink, line, glyph, margin, width - margin - 26, d.In(6, 12));
}

// A dark editor of dim code: lines drawn from a small set (closing braces, blank comments,
// the same call again), so hardly any block of rows occurs only once.
inline Image DimCode(Dice& d, int width, int rows) {
  const Colour paper = d.Shade(12, 40);
  const int lift = d.In(10, 24);
  const Colour ink{static_cast<uint8_t>(paper.b + lift), static_cast<uint8_t>(paper.g + lift),
                   static_cast<uint8_t>(paper.r + lift)};
  const int glyph = d.In(8, 12), line = glyph + d.In(4, 10);
  std::vector<Image> vocabulary;
  std::mt19937 random(d.Seed());
  for (int v = d.In(3, 10); v > 0; --v) {
    Image text = corpus::Blank(width, line, paper);
    corpus::TextLine(text, random, 2, glyph, 8, std::max(40, d.In(width / 8, width / 2)), ink, paper);
    vocabulary.push_back(std::move(text));
  }
  Image page = corpus::Blank(width, rows, paper);
  for (int y = 4; y + line <= rows; y += line) {
    if (d.Chance(30)) continue;
    const Image& text = d.Pick(vocabulary);
    const int indent = 4 * d.In(0, 6);
    for (int r = 0; r < line; ++r) {
      std::copy(text.Row(r), text.Row(r) + 4 * (width - indent), page.Row(y + r) + 4 * indent);
    }
  }
  return page;
}

inline Image DarkKind(Dice& d, int width, int rows, bool low_contrast) {
  if (low_contrast && d.Chance(60)) return DimCode(d, width, rows);
  const Colour paper = d.Shade(12, 40);
  const int lift = low_contrast ? d.In(10, 24) : d.In(120, 200);
  const Colour ink{static_cast<uint8_t>(std::min(255, paper.b + lift)), static_cast<uint8_t>(std::min(255, paper.g + lift)),
                   static_cast<uint8_t>(std::min(255, paper.r + lift))};
  const int glyph = d.In(8, 12), line = glyph + (low_contrast ? d.In(10, 30) : d.In(5, 14));
  Image page = corpus::Blank(width, rows, paper);
  std::mt19937 random(d.Seed());
  for (int y = 4; y + line <= rows; y += line) {
    if (d.Chance(low_contrast ? 40 : 14)) continue;
    const int indent = 8 + 16 * d.In(0, 4);
    corpus::TextLine(page, random, y, glyph, indent, std::max(indent + 10, width / (low_contrast ? 2 : 1) - 40), ink, paper);
  }
  return page;
}

inline Image ChatKind(Dice& d, int width, int rows) {
  const Colour paper = d.Shade(210, 240);
  Image page = corpus::Blank(width, rows, paper);
  std::mt19937 random(d.Seed());
  const Colour mine_fill = Colour{d.Byte(170, 220), d.Byte(220, 255), d.Byte(190, 230)};
  for (int y = 10; y + 80 < rows;) {
    const bool mine = d.Chance(50);
    const int lines = d.In(1, 4);
    const int bubble = lines * 16 + 12;
    const int bubble_width = width / 2 + d.In(0, width / 4);
    const int left = mine ? width - 30 - bubble_width : 44;
    const Colour fill = mine ? mine_fill : corpus::kWhite;
    if (!mine) corpus::Fill(page, y, 28, 8, 36, Colour{d.Byte(), d.Byte(), d.Byte()});
    corpus::Fill(page, y, bubble, left, left + bubble_width, fill);
    for (int l = 0; l < lines; ++l) {
      corpus::TextLine(page, random, y + 6 + 16 * l, 10, left + 8, left + bubble_width - 8, corpus::kInk, fill);
    }
    y += bubble + d.In(6, 24);
  }
  return page;
}

// A list item: an icon, a title and a grey second line, a separator at its foot.
inline void ListItem(Image& page, std::mt19937& random, int y, int item, Colour icon, Colour paper, Colour separator) {
  const int width = page.width;
  corpus::Fill(page, y + 10, std::min(24, item - 14), 12, 36, icon);
  corpus::TextLine(page, random, y + 10, 10, 48, std::max(60, width - 60), corpus::kInk, paper);
  if (item >= 40) corpus::TextLine(page, random, y + 24, 8, 48, std::max(60, width / 2), Colour{120, 120, 120}, paper);
  corpus::Fill(page, y + item - 1, 1, 0, width, separator);
}

inline Image ListKind(Dice& d, int width, int rows) {
  const Colour paper = d.Shade(235, 255), separator = d.Shade(200, 230);
  const int item = d.In(32, 64);
  Image page = corpus::Blank(width, rows, paper);
  std::mt19937 random(d.Seed());
  for (int y = 0; y + item <= rows; y += item) {
    ListItem(page, random, y, item, Colour{d.Byte(), d.Byte(), d.Byte()}, paper, separator);
  }
  return page;
}

// A title block and then identical items of `period` rows, to the end of the page.
inline Image PeriodicList(Dice& d, int width, int rows, int title_rows, int period) {
  const Colour paper = d.Shade(235, 255), separator = d.Shade(200, 230);
  Image page = corpus::Blank(width, rows, paper);
  std::mt19937 random(d.Seed());
  for (int y = 8; y + 20 < title_rows; y += 22) corpus::TextLine(page, random, y, 14, 16, width - 40, corpus::kInk, paper);
  Image item = corpus::Blank(width, period, paper);
  ListItem(item, random, 0, period, Colour{d.Byte(), d.Byte(), d.Byte()}, paper, separator);
  for (int y = title_rows; y < rows; y += period) {
    for (int r = 0; r < period && y + r < rows; ++r) std::copy(item.Row(r), item.Row(r + 1), page.Row(y + r));
  }
  return page;
}

inline Image DocumentKind(Dice& d, int width, int rows) {
  const Colour margin = d.Shade(220, 245);
  Image page = corpus::Blank(width, rows, margin);
  const int column = std::max(160, width * d.In(25, 45) / 100);
  const int left = (width - column) / 2, right = left + column;
  corpus::Fill(page, 0, rows, left - 12, right + 12, corpus::kWhite);
  std::mt19937 random(d.Seed());
  const int gap = d.In(40, 90);
  for (int y = 20, n = 0; y + 40 < rows; ++n) {
    if (n % 12 == 0) {
      corpus::TextLine(page, random, y, 16, left, right, Colour{90, 40, 10}, corpus::kWhite);
      y += 60;
      continue;
    }
    corpus::TextLine(page, random, y, 9, left, right, corpus::kInk, corpus::kWhite);
    y += n % 12 == 11 ? gap : 15;
  }
  return page;
}

inline Image SparseKind(Dice& d, int width, int rows) {
  Image page = corpus::Blank(width, rows, corpus::kWhite);
  std::mt19937 random(d.Seed());
  for (int y = 30; y + 20 < rows; y += d.In(40, 70)) {
    const int left = d.In(20, 20 + width / 2);
    corpus::TextLine(page, random, y, 10, left, std::min(left + 80, width - 30), corpus::kInk, corpus::kWhite);
  }
  return page;
}

// A header as wide pages draw them: a fill, a logo, a row of navigation words spread over
// the width, maybe a search box, and a border or a soft shadow on the content side.
inline Image WideHeader(Dice& d, int width, int rows, Colour fill) {
  Image bar = corpus::Blank(width, rows, fill);
  std::mt19937 random(d.Seed());
  const Colour ink = fill.r + fill.g + fill.b > 384 ? corpus::kInk : corpus::kWhite;
  const int middle = d.In(std::min(14, rows / 2), std::max(rows / 2, rows - 16));
  corpus::Fill(bar, middle - 12, 24, 24, 24 + d.In(40, 120), Colour{d.Byte(), d.Byte(), d.Byte()});
  for (int x = width / 4; x + 80 < width - 300; x += d.In(90, 200)) {
    corpus::TextLine(bar, random, middle - 6, 11, x, x + 70, ink, fill);
  }
  if (d.Chance(50)) corpus::Fill(bar, middle - 14, 28, width - 300, width - 60, corpus::kWhite);
  const int edge = d.In(0, 2);
  if (edge == 0) {
    corpus::Fill(bar, rows - 1, 1, 0, width, d.Shade(180, 220));
  } else if (edge == 1) {
    for (int k = 0; k < 4; ++k) corpus::Fill(bar, rows - 4 + k, 1, 0, width, d.Shade(200 + 12 * k, 210 + 12 * k));
  }
  return bar;
}

// Slides of a carousel (or the digits of a clock): same size, different content.
inline std::vector<Image> BannerFrames(Dice& d, int width, int rows) {
  std::vector<Image> frames;
  const int count = d.In(2, 6);
  const bool clock = d.Chance(40);
  const Colour clock_fill{d.Byte(), d.Byte(), d.Byte()};
  std::mt19937 random(d.Seed());
  for (int f = 0; f < count; ++f) {
    const Colour fill = clock ? clock_fill : Colour{d.Byte(), d.Byte(), d.Byte()};
    Image slide = corpus::Blank(width, rows, fill);
    if (clock) {
      corpus::TextLine(slide, random, rows / 2 - 6, std::min(12, rows - 2), width - 120, width - 40, corpus::kWhite, fill);
    } else {
      corpus::Fill(slide, 4, rows - 8, 8 + f * 7, width / 3, Colour{d.Byte(), d.Byte(), d.Byte()});
      corpus::TextLine(slide, random, rows / 2 - 6, std::min(12, rows - 2), width / 3 + 20, width - 40, corpus::kWhite, fill);
    }
    frames.push_back(std::move(slide));
  }
  return frames;
}

inline Image Stack(const Image& top, const Image& bottom) {
  Image both(bottom.width, 0);
  if (top.height > 0) both.AppendRows(top, 0, top.height);
  both.AppendRows(bottom, 0, bottom.height);
  return both;
}

// ---- scroll scripts

// How the user scrolls: each a list of position steps, no step farther than `most`.
inline std::vector<int> Script(Dice& d, int most, bool periodic = false, int period = 0, bool fast = false) {
  std::vector<int> steps;
  most = std::max(most, 4);
  if (periodic) {
    // A steady speed with some jitter and a rest now and then; never a whole number of items,
    // which shows the very same picture.
    const int speed = fast ? std::min(most, d.In(period * 6 / 10, period * 3 / 2)) : d.In(1, std::max(1, period / 6));
    const int jitter = std::max(0, fast ? period / 10 : 1);
    const int count = d.In(25, 60);
    for (int i = 0; i < count; ++i) {
      if (d.Chance(8)) {
        steps.push_back(0);
        continue;
      }
      int step = std::clamp(speed + d.In(-jitter, jitter), 1, most);
      if (step % period == 0) step = step > 1 ? step - 1 : step + 1;
      steps.push_back(step);
    }
    return steps;
  }
  switch (d.In(0, 4)) {
    case 0: {  // a row or a few at a time
      const int count = d.In(30, 80), widest = d.In(1, 4);
      for (int i = 0; i < count; ++i) steps.push_back(d.In(0, widest));
      break;
    }
    case 1: {  // wheel notches, resting between some
      const int notch = std::min(most, d.In(30, 130));
      const int count = d.In(8, 30);
      for (int i = 0; i < count; ++i) steps.push_back(d.Chance(25) ? 0 : notch);
      break;
    }
    case 2: {  // eased smooth scrolling: each notch spread over several grabs
      const int notch = d.In(40, std::max(41, std::min(3 * most / 2, 260)));
      const int percent = d.In(18, 45);  // the share of what is left that each grab moves
      const int notches = d.In(3, 9);
      for (int n = 0; n < notches; ++n) {
        int done = 0;
        while (done < notch) {
          const int step = std::min({std::max(1, (notch - done) * percent / 100), most, notch - done});
          steps.push_back(step);
          done += step;
        }
        for (int rest = d.In(0, 3); rest > 0; --rest) steps.push_back(0);
      }
      break;
    }
    case 3: {  // flicks
      const int count = d.In(6, 20);
      for (int i = 0; i < count; ++i) steps.push_back(d.In(most * 4 / 10, most * 9 / 10));
      break;
    }
    default: {  // back and forth
      const int count = d.In(10, 30);
      for (int i = 0; i < count; ++i) {
        const int step = d.In(1, most * 8 / 10);
        steps.push_back(d.Chance(35) ? -step : step);
      }
      break;
    }
  }
  if (d.Chance(30)) {  // some users scroll up instead
    for (int& s : steps) s = -s;
  }
  return steps;
}

// Positions from the steps, kept inside the page; a page tall enough that no step is cut.
inline std::vector<int> Positions(int start, const std::vector<int>& steps) {
  std::vector<int> positions = {start};
  for (int s : steps) positions.push_back(std::max(0, positions.back() + s));
  return positions;
}

inline int Extent(const std::vector<int>& positions) {
  return *std::max_element(positions.begin(), positions.end());
}

// ---- cases

inline Generated Generate(Kind kind, uint32_t seed) {
  Dice d(seed * 131u + static_cast<uint32_t>(kind));
  Generated g;
  g.kind = kind;
  corpus::Case& c = g.c;
  c.name = std::string(KindName(kind)) + " #" + std::to_string(seed);
  c.ambiguous = false;
  // Region sizes from small panes to a full 1080p screen.
  static const std::vector<std::pair<int, int>> sizes = {{320, 240}, {400, 300}, {640, 360}, {800, 600},
                                                         {480, 640}, {1024, 480}, {1920, 1080}};
  auto [width, height] = d.Pick(sizes);
  int header_rows = 0, footer_rows = 0;
  Image header, footer;
  const bool sticky = kind == Kind::StickyBars || kind == Kind::StickyListBars || kind == Kind::ChangingBanner ||
                      kind == Kind::WideSticky || (kind == Kind::PaintsLate && d.Chance(50));
  if (kind == Kind::WideSticky) {
    width = d.In(1600, 2560);
    height = d.In(300, 1080);
  }
  int banner_rows = 0;
  bool banner_under_bar = false;
  // Bars stay within a third of the region, as the header and footer are looked for there.
  const int bar_most = std::min(130, height / 3 - 8);
  if (kind == Kind::ChangingBanner) {
    banner_rows = d.In(16, std::max(17, std::min(120, bar_most / 2)));
    banner_under_bar = d.Chance(60);
  }
  if (sticky && (kind != Kind::ChangingBanner || banner_under_bar)) {
    header_rows = d.In(20, std::max(21, std::min(height / 4, bar_most - banner_rows)));
  }
  if (sticky) {
    footer_rows = kind == Kind::WideSticky || kind == Kind::ChangingBanner ? (d.Chance(40) ? d.In(16, 50) : 0)
                                                                          : d.In(16, std::max(17, height / 7));
  }
  if (kind == Kind::BlankStrip) footer_rows = d.In(4, 16);
  if (kind == Kind::WideSticky && d.Chance(40)) c.shadow_rows = std::max(0, std::min(d.In(6, 30), bar_most - header_rows));
  const int body = height - header_rows - banner_rows - c.shadow_rows - footer_rows;
  const int most = std::max(8, body - 40);
  std::vector<int> steps;
  int period = 0, title = 0, line = 0;
  if (kind == Kind::PeriodicSlow || kind == Kind::PeriodicFast) {
    period = d.In(30, std::max(31, std::min(90, body / 3)));
    steps = Script(d, std::min(most, period * 2), true, period, kind == Kind::PeriodicFast);
    title = std::max(80, *std::max_element(steps.begin(), steps.end()) + 48);
  } else if (kind == Kind::BlankStrip) {
    line = d.In(14, 22);  // the view scrolls by whole lines
    for (int i = d.In(10, 30); i > 0; --i) steps.push_back(line * d.In(0, std::max(1, most / line)));
  } else {
    steps = Script(d, most);
  }
  int start = 0;
  int lowest = 0;
  {
    int p = 0;
    for (int s : steps) lowest = std::min(lowest, p += s);
  }
  start = -lowest + (kind == Kind::PeriodicSlow || kind == Kind::PeriodicFast ? 0 : d.In(0, 200));
  if (kind == Kind::JumpPastView) {
    // Down a little, one step past everything the region showed, and on again.
    steps.clear();
    const int step = d.In(10, std::max(11, most / 2));
    for (int i = d.In(2, 5); i > 0; --i) steps.push_back(step);
    g.jump_step = static_cast<int>(steps.size()) + 1;
    steps.push_back(body + d.In(20, 2 * height));
    steps.push_back(step);
    for (int i = d.In(2, 7); i > 0; --i) steps.push_back(d.Chance(20) ? 0 : step);
    start = d.In(0, 200);
  }
  c.positions = Positions(start, steps);
  const int rows = Extent(c.positions) + height + 8;
  Image content;
  switch (kind) {
    case Kind::BlankStrip:
      content = TextLines(d, width, rows, corpus::kWhite, corpus::kInk, line, line * 6 / 10, 16, width - 42, 0);
      break;
    case Kind::Text: case Kind::PaintsLate: case Kind::JumpPastView: case Kind::StickyBars:
    case Kind::ChangingBanner: content = TextKind(d, width, rows); break;
    case Kind::Dark: content = DarkKind(d, width, rows, false); break;
    case Kind::DarkLowContrast: content = DarkKind(d, width, rows, true); break;
    case Kind::Chat: content = ChatKind(d, width, rows); break;
    case Kind::List: case Kind::StickyListBars: content = ListKind(d, width, rows); break;
    case Kind::Document: content = DocumentKind(d, width, rows); break;
    case Kind::WideSticky: content = d.Chance(50) ? DocumentKind(d, width, rows) : TextKind(d, width, rows); break;
    case Kind::Sparse: content = SparseKind(d, width, rows); break;
    case Kind::PeriodicSlow: case Kind::PeriodicFast: content = PeriodicList(d, width, rows, title, period); break;
    case Kind::Stripes: content = corpus::StripePage(width, rows, d.Seed()); break;
    case Kind::Count: break;
  }
  if (header_rows > 0) {
    const Colour fill = d.Shade(30, 255);
    if (kind == Kind::WideSticky) {
      // Often in the page's own colour, its lower rows as blank as the page's blank lines.
      const Colour paper{content.Row(0)[0], content.Row(0)[1], content.Row(0)[2]};
      header = WideHeader(d, width, header_rows, d.Chance(50) ? paper : fill);
    } else {
      header = corpus::Bar(width, header_rows, fill, d.Shade(60, 220), true, d.Seed());
    }
  }
  if (footer_rows > 0) {
    footer = kind == Kind::BlankStrip ? corpus::Blank(width, footer_rows, Colour{content.Row(0)[0], content.Row(0)[1],
                                                                                   content.Row(0)[2]})
                                      : corpus::Bar(width, footer_rows, d.Shade(40, 240), d.Shade(60, 220), false, d.Seed());
  }
  if (kind == Kind::ChangingBanner) {  // under a bar, or the whole header
    c.banner = BannerFrames(d, width, banner_rows);
    c.banner_period = d.In(1, 8);
    c.banner_top = header.height;
    header = Stack(header, c.banner[0]);
  }
  c.scene = corpus::Scene{std::move(content), std::move(header), std::move(footer)};
  c.height = height;
  c.paints_late = kind == Kind::PaintsLate;
  c.ambiguous = kind == Kind::Stripes;
  return g;
}

// ---- truth

struct Outcome {
  bool exact = false;
  bool clean = false;     // header, footer, and only page rows between them
  bool seams_right = true;  // the rows where something is missing are marked, and only those
  int rows = 0, truth_rows = 0;
  int first_wrong_row = -1;
  // Runs of grabs the page can be rebuilt from together (see RunStarts): 1 for a page seen
  // without a gap, 0 where the runs interleave and only a clean image can be asked for.
  int runs = 1;
};

// Which grabs the page can be rebuilt from together. Two grabs are tied when the page rows
// both show (between the bars) are not all alike: one shift then lays them on each other.
// Where the rows both show are all one row (a blank stretch of the page) or there are none
// (a jump past the region), nothing tells how far the page moved between them, and the
// capture has to go on with a seam. Returns the first grab of each run of grabs so tied, in
// grab order, or nothing when the runs interleave (the view came back to a part it had left
// without a trace), where no order of the runs is right.
inline std::vector<size_t> RunStarts(const corpus::Case& c) {
  const Image& page = c.scene.content;
  const int top = c.scene.header.height + c.shadow_rows;
  const int bottom = c.height - c.scene.footer.height;
  // stretch[r]: the first page row of the stretch of rows like row r that ends at r.
  std::vector<int> stretch(page.height, 0);
  for (int r = 1; r < page.height; ++r) {
    stretch[r] = corpus::RowKey(page, r) == corpus::RowKey(page, r - 1) ? stretch[r - 1] : r;
  }
  const std::vector<int>& at = c.positions;
  const size_t n = at.size();
  std::vector<size_t> run(n);
  for (size_t i = 0; i < n; ++i) run[i] = i;
  auto find = [&](size_t i) {
    while (run[i] != i) i = run[i] = run[run[i]];
    return i;
  };
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const int first = std::max(at[i], at[j]) + top, end = std::min(at[i], at[j]) + bottom;
      if (end - first >= 2 && stretch[end - 1] > first) run[find(j)] = find(i);
    }
  }
  std::vector<size_t> starts;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && find(i) == find(i - 1)) continue;
    for (size_t s : starts) {
      if (find(s) == find(i)) return {};
    }
    starts.push_back(i);
  }
  return starts;
}

// The image a capture of these grabs should give, and the rows where it has to say that
// rows are missing: each run of tied grabs whole, a run that lies farther down the page than
// the run before below the image so far, one farther up above it, with a seam between.
inline Image Truth(const Generated& g, const Image& result, const std::vector<size_t>& starts, std::vector<int>& seams) {
  const corpus::Case& c = g.c;
  corpus::Scene scene = c.scene;
  // A changing banner shows in the image as it was in some grab; any one will do.
  for (const Image& slide : c.banner) {
    if (result.height < c.banner_top + slide.height) break;
    if (std::equal(slide.pixels.begin(), slide.pixels.end(), result.Row(c.banner_top))) {
      std::copy(slide.pixels.begin(), slide.pixels.end(), scene.header.Row(c.banner_top));
      break;
    }
  }
  if (c.shadow_rows > 0) {  // the shadowed rows stay with the header, as the first grab showed them
    const Image first = c.GrabAt(0, false);
    Image header(first.width, 0);
    header.AppendRows(first, 0, scene.header.height + c.shadow_rows);
    scene.header = std::move(header);
  }
  struct Block {
    int first, rows;
  };
  std::vector<Block> blocks;
  size_t last_kept = 0;  // the last grab of the last run taken
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t begin = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : c.positions.size();
    const auto [low, high] = std::minmax_element(c.positions.begin() + begin, c.positions.begin() + end);
    // A run of one view tied to no other cannot be told from something that covered the
    // region for a moment (a tooltip, another window): the capture leaves it out, and the
    // seam stands for its rows too.
    if (k > 0 && *low == *high) continue;
    const Block block{*low + scene.header.height, *high - *low + c.height - scene.header.height - scene.footer.height};
    const bool above = k > 0 && c.positions[begin] < c.positions[last_kept];
    blocks.insert(above ? blocks.begin() : blocks.end(), block);
    last_kept = end - 1;
  }
  seams.clear();
  Image truth(scene.content.width, 0);
  if (scene.header.height > 0) truth.AppendRows(scene.header, 0, scene.header.height);
  for (size_t k = 0; k < blocks.size(); ++k) {
    if (k > 0) seams.push_back(truth.height);
    truth.AppendRows(scene.content, blocks[k].first, blocks[k].rows);
  }
  if (scene.footer.height > 0) truth.AppendRows(scene.footer, 0, scene.footer.height);
  return truth;
}

inline Outcome Evaluate(const Generated& g) {
  std::vector<int> seams, truth_seams;
  const Image result = corpus::ReplayCase(g.c, &seams);
  const std::vector<size_t> starts = RunStarts(g.c);
  Outcome o;
  o.runs = static_cast<int>(starts.size());
  if (starts.empty()) {  // no order of the runs is right: the image can only stay clean
    o.clean = corpus::IsCleanImage(g.c.scene, result);
    o.rows = result.height;
    return o;
  }
  const Image truth = Truth(g, result, starts, truth_seams);
  o.rows = result.height;
  o.truth_rows = truth.height;
  o.exact = result == truth;
  o.clean = o.exact || corpus::IsCleanImage(g.c.scene, result);
  o.seams_right = seams == truth_seams;
  if (!o.exact) {
    int first = 0;
    while (first < std::min(result.height, truth.height) && corpus::RowKey(result, first) == corpus::RowKey(truth, first)) ++first;
    o.first_wrong_row = first;
  }
  return o;
}

// What each kind must give: the page row for row with its gaps marked, or, where no matcher
// can place the grabs, a clean image.
inline bool Passes(const Generated& g, const Outcome& o) {
  return g.c.ambiguous || o.runs == 0 ? o.clean : o.exact && o.seams_right;
}

}  // namespace generated
