/*
 * Checks on random pages how grabs become one long image: edge rows that stay fixed are measured
 * as header and footer, the scroll shift is found, and newly seen rows are added above or below.
 * The first tests call MeasureChrome alone on made-up frames; later ones feed grabs along a list
 * of page positions and compare the result with the page itself. Both work on a StitchState that
 * InitStitchState must fill from the first grab before anything is measured or stitched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scroll/block_fingerprint.h"
#include "scroll/frame_match.h"
#include "scroll/stitch.h"
#include "tests/core/stitch_test_pages.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Take empties the log, so each call sees only the lines written since the last one; lines that do
// not start with the chrome prefix are dropped.
std::vector<std::string> ChromeLines(LogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log.Take()) {
    if (line.rfind("CaptureWindow chrome", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// A grab of `reference`'s size whose rows are random except `static_rows`, copied from it.
Image FrameKeeping(const Image& reference, const std::vector<int>& static_rows, uint32_t seed) {
  // The seed must differ from the reference's, or every row would match and look static.
  Image frame = RandomImage(reference.width, reference.height, seed);
  // The start of the next row serves as the end pointer, which relies on rows lying back to back;
  // for the last row it is one past the pixels.
  for (int row : static_rows) std::copy(reference.Row(row), reference.Row(row + 1), frame.Row(row));
  return frame;
}

std::vector<int> Rows(int first, int end) {
  std::vector<int> rows;
  for (int r = first; r < end; ++r) rows.push_back(r);
  return rows;
}

// Moves the chosen bytes of a row by exactly `delta`, in whichever direction stays in range.
void Nudge(uint8_t* row, int first_pixel, int pixels, int channel, int delta) {
  for (int x = first_pixel; x < first_pixel + pixels; ++x) {
    uint8_t& byte = row[4 * x + channel];
    // Going up below 128 and down from 128 keeps any delta up to 128 within a byte: 127 + 100 is
    // 227 and 128 - 100 is 28. Clamping or wrapping would change the pixel by another amount than
    // the case asks for.
    byte = static_cast<uint8_t>(byte < 128 ? byte + delta : byte - delta);
  }
}

// A pixel's change is the sum over its three colour channels, so 6 + 6 + 6 = 18 is still tolerated
// and 7 + 6 + 6 = 19 is not. Alpha and the columns right of the compared width do not count.
TEST(StitchChrome, ARowIsStaticWhileFewPixelsChangeByMoreThan18) {
  struct Case {
    const char* what;
    int first_pixel, pixels;  // negative first pixel: counted from the compared width's end
    std::vector<std::pair<int, int>> nudges;  // (channel, delta)
    bool stays_static;
  };
  for (int width : {64, 300}) {
    const int compared = ComparedWidth(width);
    // Narrow images get a fixed allowance, wider ones a twenty-fifth of the compared width: with
    // 26 of 300 columns left out, 274 / 25 allows 10 changed pixels.
    const int tolerance = width <= 200 ? 6 : compared / 25;
    const Case cases[] = {
        {"unchanged", 0, 0, {}, true},
        {"tolerance pixels changed", 0, tolerance, {{0, 19}}, true},
        {"one pixel more", 0, tolerance + 1, {{0, 19}}, false},
        {"one pixel more, at the end", -(tolerance + 1), tolerance + 1, {{2, 40}}, false},
        {"every pixel by 18 in all", 0, compared, {{0, 6}, {1, 6}, {2, 6}}, true},
        {"every pixel by 19 in all", 0, compared, {{0, 7}, {1, 6}, {2, 6}}, false},
        {"alpha of every pixel", 0, width, {{3, 100}}, true},
        {"the 26 right columns", compared, width - compared, {{0, 100}, {1, 100}, {2, 100}}, true},
    };
    LogCapture log;
    for (const Case& c : cases) {
      const Image reference = RandomImage(width, 60, 1);
      Image frame = FrameKeeping(reference, Rows(0, 10), 2);
      const int first = c.first_pixel < 0 ? compared + c.first_pixel : c.first_pixel;
      // Row 9 is the last of the ten kept rows, so it alone decides the header: 10 if it still
      // counts as static, 9 if it joins the random rows below it as a miss.
      for (auto [channel, delta] : c.nudges) Nudge(frame.Row(9), first, c.pixels, channel, delta);
      StitchState state;
      ASSERT_TRUE(InitStitchState(state, reference.View()));
      MeasureChrome(state, frame.View());
      EXPECT_EQ(state.header, c.stays_static ? 10 : 9) << width << ": " << c.what;
    }
  }
}

// The header is counted down from the top and the footer up from the bottom, each ending at the
// last static row reached. Rows 59, 58 and 54 give a footer of 60 - 54 = 6, since only 57, 56 and
// 55 are missed; without row 58 there are four misses and the footer stays at 1.
TEST(StitchChrome, TheWalkSurvivesThreeChangedRowsButNotFour) {
  struct Case {
    std::vector<int> static_rows;
    int header, footer;
  } cases[] = {
      {Rows(0, 5), 5, 0},
      {{0, 1, 2, 3, 4, 8}, 9, 0},  // rows 5..7: three misses
      {{0, 1, 2, 3, 4, 9}, 5, 0},  // rows 5..8: the fourth miss ends the walk
      {Rows(0, 25), 20, 0},        // never past the top third
      {{59, 58, 54}, 0, 6},
      {{59, 54}, 0, 1},
      {{3, 59}, 4, 1},  // a first row that changes is a miss like any other
  };
  LogCapture log;
  for (const Case& c : cases) {
    const Image reference = RandomImage(48, 60, 3);
    StitchState state;
    ASSERT_TRUE(InitStitchState(state, reference.View()));
    MeasureChrome(state, FrameKeeping(reference, c.static_rows, 4).View());
    EXPECT_EQ(state.header, c.header);
    EXPECT_EQ(state.footer, c.footer);
    const std::string line = "CaptureWindow chrome hd=" + std::to_string(c.header) +
                             " ft=" + std::to_string(c.footer) + " (H=60, samples=1)";
    // Exactly one line is expected, even for the cases where one of the two bars is absent.
    EXPECT_THAT(ChromeLines(log), ElementsAre(line));
  }
}

TEST(StitchChrome, ARowMustStayStaticInHalfTheMeasurements) {
  const Image reference = RandomImage(48, 60, 5);
  StitchState state;
  ASSERT_TRUE(InitStitchState(state, reference.View()));
  LogCapture log;
  // These rows stay fixed in all three grabs, so they are what must remain once the chance matches
  // are outvoted.
  std::vector<int> bars = Rows(0, 5);
  bars.push_back(59);
  std::vector<int> first = bars;  // rows 5..7 of the first grab also look fixed, and row 58
  first.insert(first.end(), {5, 6, 7, 58});

  MeasureChrome(state, FrameKeeping(reference, first, 10).View());  // threshold 1
  EXPECT_THAT(ChromeLines(log), ElementsAre("CaptureWindow chrome hd=8 ft=2 (H=60, samples=1)"));
  // Rows 5 to 7 and 58 still have one vote, which is enough for two measurements. Since neither
  // bar changes, nothing may be logged.
  MeasureChrome(state, FrameKeeping(reference, bars, 11).View());  // threshold 1: unchanged
  EXPECT_THAT(ChromeLines(log), IsEmpty());
  // One vote out of three is now too few, so the header shrinks from 8 to 5 and the footer from 2
  // to 1. A bar can therefore get smaller again after later grabs.
  MeasureChrome(state, FrameKeeping(reference, bars, 12).View());  // threshold 2
  EXPECT_THAT(ChromeLines(log), ElementsAre("CaptureWindow chrome hd=5 ft=1 (H=60, samples=3)"));
  EXPECT_EQ(state.measurements, 3);
}

// Drives a capture over a page along the given scroll positions and checks the result
// against the page itself.
void ExpectReassembled(const Page& page, int height, const std::vector<int>& positions, bool carry,
                       const std::string& label) {
  Replay replay(page.FrameAt(positions[0], height), carry);
  // The first position is fed again after seeding the replay, so every script opens with a grab
  // that shows no movement.
  for (int pos : positions) {
    const Replay::Step step = replay.Feed(page.FrameAt(pos, height));
    ASSERT_EQ(step.outcome.stop, StitchStop::None) << label;
  }
  const auto [lowest, highest] = std::minmax_element(positions.begin(), positions.end());
  // Compared with EXPECT_TRUE so that a failure reports the row counts and not the pixels of two
  // images.
  EXPECT_TRUE(replay.Result() == page.Stitched(*lowest, *highest, height))
      << label << ": got " << replay.state.acc_height << " rows, expected "
      << page.Stitched(*lowest, *highest, height).height;
}

struct Bars {
  int header, footer;
};
constexpr Bars kBarVariants[] = {{0, 0}, {12, 0}, {0, 10}, {12, 10}};

TEST(StitchFrame, ScrolledPagesAreReassembledWithTheirBarsOnce) {
  const std::vector<std::vector<int>> scripts = {
      {300, 301, 305, 320, 360, 410, 411, 460, 470},  // down by 1 to 50 rows
      {300, 290, 250, 249, 200, 160, 100},            // up
      {300, 340, 390, 350, 300, 260, 200, 230, 180},  // down, then up past the start
      {300, 300, 330, 330, 310, 311, 311},            // with grabs that did not change
  };
  for (const Bars& bars : kBarVariants) {
    const Page page(48, 900, bars.header, bars.footer, 100);
    for (size_t i = 0; i < scripts.size(); ++i) {
      LogCapture log;
      ExpectReassembled(page, 160, scripts[i], true,
                        "bars " + std::to_string(bars.header) + "/" + std::to_string(bars.footer) +
                            " script " + std::to_string(i));
      // The bars must be right from the first measurement and never logged again. The repeated
      // opening grab must not be measured, because all its rows would look fixed.
      if (bars.header + bars.footer > 0) {
        EXPECT_THAT(ChromeLines(log), ElementsAre("CaptureWindow chrome hd=" + std::to_string(bars.header) +
                                                  " ft=" + std::to_string(bars.footer) +
                                                  " (H=160, samples=1)"));
      } else {
        EXPECT_THAT(ChromeLines(log), IsEmpty());
      }
    }
  }
}

bool SameMatch(const MatchResult& a, const MatchResult& b) {
  // The counts are compared before the votes, so std::equal never reads past the filled part of
  // either list; entries beyond the count are ignored.
  return a.shift == b.shift && a.support == b.support && a.ambiguous == b.ambiguous &&
         a.absent == b.absent && a.vote_count == b.vote_count &&
         std::equal(a.votes, a.votes + a.vote_count, b.votes);
}

// Random walks with fixed seeds: the carried fingerprints must always equal freshly computed
// ones, both replays must agree at every grab, and the result must be the page.
TEST(StitchFrame, RandomScrollSequencesReassembleExactly) {
  constexpr int kHeight = 160, kPageRows = 900, kGrabs = 40;
  LogCapture log;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    // Twelve seeds over four variants run each combination of bars three times.
    const Bars bars = kBarVariants[seed % 4];
    const Page page(48, kPageRows, bars.header, bars.footer, seed * 17);
    std::mt19937 random(seed);
    int pos = 200 + static_cast<int>(random() % 400);
    std::vector<int> positions = {pos};
    for (int i = 0; i < kGrabs; ++i) {
      // One grab in five stands still; the others move by -48 to 48 rows. Taking remainders of the
      // raw generator, not a library distribution, gives the same walk on every standard library.
      const int step = random() % 5 == 0 ? 0 : static_cast<int>(random() % 97) - 48;
      // Keeps the whole view on the page: the highest position is 900 - 160 = 740.
      pos = std::clamp(pos + step, 0, kPageRows - kHeight);
      positions.push_back(pos);
    }
    Replay carried(page.FrameAt(positions[0], kHeight), true);
    Replay fresh(page.FrameAt(positions[0], kHeight), false);
    for (int p : positions) {
      const Image frame = page.FrameAt(p, kHeight);
      const Replay::Step a = carried.Feed(frame);
      const Replay::Step b = fresh.Feed(frame);
      ASSERT_TRUE(SameMatch(a.match, b.match)) << "seed " << seed << " at " << p;
      ASSERT_EQ(a.outcome.rows_added, b.outcome.rows_added);
      // Checking at each changed grab shows where carried fingerprints first drift, which the
      // final image could not tell.
      if (!a.equal) {
        FrameFingerprints expected;
        FingerprintFrame(frame.View(), expected);
        ASSERT_EQ(carried.carried.by_row, expected.by_row) << "seed " << seed << " at " << p;
      }
    }
    const auto [lowest, highest] = std::minmax_element(positions.begin(), positions.end());
    const Image expected = page.Stitched(*lowest, *highest, kHeight);
    EXPECT_TRUE(carried.Result() == expected) << "seed " << seed;
    EXPECT_TRUE(fresh.Result() == expected) << "seed " << seed;
  }
}

TEST(StitchFrame, AJumpPastTheBandLeavesASeamAndGoesOnFromThere) {
  const Page page(48, 900, 12, 10, 7);
  const int height = 160;  // band between the bars: 138 rows
  struct Case {
    int start, jump, then;
    // A view at 300 shows page rows 312 to 449 between the bars. The jump to 500 is 200 rows, more
    // than the band, so rows 450 to 511 were never seen and are left out; the step to 530 then
    // extends the new part to 679.
    std::vector<std::pair<int, int>> content;  // page row ranges between header and footer
  } cases[] = {
      {300, 500, 530, {{312, 450}, {512, 680}}},  // down
      {300, 100, 70, {{82, 250}, {312, 450}}},  // up
  };
  LogCapture log;
  for (const Case& c : cases) {
    StitchState state;
    ASSERT_TRUE(InitStitchState(state, page.FrameAt(c.start, height).View()));
    int pos = c.start;
    for (int next : {c.jump, c.then}) {
      const Image frame = page.FrameAt(next, height);
      // Measured before stitching, so that the bars are already known at the jump and end up in
      // the result once.
      MeasureChrome(state, frame.View());
      // The shift is passed in directly because views this far apart share no rows a matcher could
      // use.
      StitchFrame(state, frame.View(), next - pos);
      pos = next;
    }
    Image expected(48, 0);
    expected.AppendRows(page.header, 0, 12);
    for (auto [first, end] : c.content) expected.AppendRows(page.content, first, end - first);
    expected.AppendRows(page.footer, 0, 10);
    EXPECT_TRUE(CopyOf(AccumulatedImage(state)) == expected) << c.start << " -> " << c.jump;
  }
}

TEST(StitchFrame, ThirtyThousandRowsStopTheCapture) {
  constexpr int kHeight = 400, kStep = 100, kPageRows = 30600;
  const Page page(40, kPageRows, 0, 0, 9);
  struct Case {
    int start, direction;
    StitchStop stop;
  } cases[] = {{0, 1, StitchStop::HeightCapDown}, {kPageRows - kHeight, -1, StitchStop::HeightCapUp}};
  LogCapture log;
  for (const Case& c : cases) {
    Replay replay(page.FrameAt(c.start, kHeight));
    int pos = c.start;
    Replay::Step step;
    for (int grab = 0; grab < 400 && step.outcome.stop == StitchStop::None; ++grab) {
      pos += c.direction * kStep;
      step = replay.Feed(page.FrameAt(pos, kHeight));
      // Each grab before the stop must add exactly its 100 rows, so a lost or doubled step fails
      // where it happens.
      ASSERT_TRUE(step.outcome.stop != StitchStop::None || step.outcome.rows_added == kStep) << pos;
    }
    EXPECT_EQ(step.outcome.stop, c.stop);
    EXPECT_EQ(step.outcome.rows_added, 0);
    // 400 + 296 * 100 rows fit exactly; the band that would pass the cap changed nothing.
    EXPECT_EQ(replay.state.acc_height, kMaxAccumulatedRows);
    // The position is relative to the first grab and still that of the last accepted one: 29600
    // going down, -29600 going up.
    EXPECT_EQ(replay.state.pos, pos - c.direction * kStep - c.start);
    // Going up, the refused grab lies one step beyond the topmost accepted row, so the truth
    // starts 100 rows below it.
    const int lowest = c.direction > 0 ? c.start : pos + kStep;
    EXPECT_TRUE(replay.Result() == page.Stitched(lowest, lowest + kMaxAccumulatedRows - kHeight, kHeight));
  }
}

TEST(StitchFrame, FramesOfTheWrongSizeAreRefused) {
  StitchState state;
  // Both sides need at least 40 pixels; a refused first grab leaves the state without an image.
  EXPECT_FALSE(InitStitchState(state, RandomImage(39, 40, 1).View()));
  EXPECT_FALSE(InitStitchState(state, RandomImage(40, 39, 1).View()));
  EXPECT_EQ(AccumulatedImage(state).pixels, nullptr);
  ASSERT_TRUE(InitStitchState(state, RandomImage(40, 40, 1).View()));
  // A later grab one row taller than the first must be ignored by both calls, leaving the
  // measurements, position and height as they were.
  const Image taller = RandomImage(40, 41, 2);
  MeasureChrome(state, taller.View());
  EXPECT_EQ(state.measurements, 0);
  EXPECT_EQ(StitchFrame(state, taller.View(), 5).rows_added, 0);
  EXPECT_EQ(state.pos, 0);
  EXPECT_EQ(state.acc_height, 40);
}

}  // namespace
