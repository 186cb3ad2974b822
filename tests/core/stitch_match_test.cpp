#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "scroll/block_fingerprint.h"
#include "scroll/frame_match.h"
#include "tests/core/stitch_test_pages.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

Image PatternImage(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + 4 * x;
      p[0] = static_cast<uint8_t>(x * 7 + y * 3);
      p[1] = static_cast<uint8_t>((x * 11) ^ y);
      p[2] = static_cast<uint8_t>(y * 5 + x);
      p[3] = static_cast<uint8_t>(x * y);
    }
  }
  return image;
}

// Values computed outside this code base from the hash's definition.
TEST(StitchFingerprint, MatchesIndependentlyComputedValues) {
  struct Case {
    int width, height, row;
    uint64_t expected;
  } cases[] = {
      {40, 40, 0, 0x83f814dede5eee4bull},  {40, 40, 20, 0xf814ec161943f73bull},
      {40, 40, 35, 0xc4c32dd569f9173bull},  // rows 40..42 do not exist
      {60, 48, 3, 0xc562052855e1b0a3ull},  {60, 48, 47, 0x6e822d98b67ab600ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockFingerprint(PatternImage(c.width, c.height).View(), c.row), c.expected)
        << c.width << "x" << c.height << " row " << c.row;
  }
}

TEST(StitchFingerprint, OnlyBlueGreenRedOfTheComparedColumnsCount) {
  const Image original = RandomImage(60, 48, 3);  // compared width 34
  const uint64_t fingerprint = BlockFingerprint(original.View(), 10);
  Image changed = original;
  for (int y = 10; y < 18; ++y) {
    for (int x = 0; x < 60; ++x) changed.Row(y)[4 * x + 3] ^= 0x5A;           // alpha
    for (int x = 34; x < 60; ++x) changed.Row(y)[4 * x + 1] ^= 0x33;          // right 26 columns
  }
  EXPECT_EQ(BlockFingerprint(changed.View(), 10), fingerprint);
  changed.Row(17)[4 * 33 + 2] ^= 1;  // red of the last compared pixel
  EXPECT_NE(BlockFingerprint(changed.View(), 10), fingerprint);
}

TEST(StitchFingerprint, FastKernelsReproduceTheDefinition) {
  struct Size {
    int width, height;
  } sizes[] = {{40, 40}, {41, 57}, {64, 200}, {227, 123}};
  for (FingerprintKernel kernel : {FingerprintKernel::Portable, FingerprintKernel::Avx512, FingerprintKernel::Avx2}) {
    if (!FingerprintKernelAvailable(kernel)) continue;
    for (const Size& size : sizes) {
      const Image frame = RandomImage(size.width, size.height, size.width * 1000 + size.height);
      const int blocks = size.height - 7;
      std::vector<uint64_t> expected(blocks);
      for (int r = 0; r < blocks; ++r) expected[r] = BlockFingerprint(frame.View(), r);
      // Whole frame, single blocks at both ends, and runs of the lengths that pick 1..4 bands.
      const std::pair<int, int> runs[] = {{0, blocks}, {0, 1}, {blocks - 1, 1}, {5, 3},
                                          {2, 17},     {1, 33}, {3, 50},        {0, blocks - 2}};
      for (auto [first, count] : runs) {
        if (first + count > blocks) continue;
        std::vector<uint64_t> got(count);
        FingerprintBlockRun(frame.View(), first, count, got.data(), kernel);
        EXPECT_THAT(got, ElementsAreArray(expected.begin() + first, expected.begin() + first + count))
            << static_cast<int>(kernel) << " " << size.width << "x" << size.height << " run " << first
            << "+" << count;
      }
    }
  }
  const Image frame = RandomImage(227, 123, 9);
  const std::vector<int> rows = {115, 0, 40, 7, 7, 99, 3, 60, 21, 88, 12, 1, 50};
  for (int count : {1, 5, 8, 9, 13}) {
    std::vector<uint64_t> got(count);
    FingerprintScatteredBlocks(frame.View(), rows.data(), count, got.data());
    for (int i = 0; i < count; ++i) EXPECT_EQ(got[i], BlockFingerprint(frame.View(), rows[i])) << count << "/" << i;
  }
}

TEST(StitchMatch, SampleRowsKeepAWholeBlockAwayFromTheEdges) {
  auto rows_of = [](int height) {
    int rows[kMaxSampleRows];
    return std::vector<int>(rows, rows + SampleRows(height, rows));
  };
  EXPECT_THAT(rows_of(40), ElementsAre(8, 12, 16, 20, 24, 28));  // 4, 32, 36 too close
  EXPECT_THAT(rows_of(45), ElementsAre(9, 13, 18, 22, 27, 31, 36));
  EXPECT_THAT(rows_of(1080), ElementsAre(108, 216, 324, 432, 540, 648, 756, 864, 972));
}

// Frames of 400 rows sample rows 40, 80, ..., 360. Each sample of the current frame is made
// to vote for a chosen shift (a copy of the previous frame's block that far below), to be
// ambiguous (a block of the flat colour that fills rows 0..11 of the previous frame), or to
// be absent (random rows nowhere in the previous frame).
constexpr int kAmbiguous = 10000;
constexpr int kAbsent = 20000;

struct VoteCase {
  std::vector<int> plan;  // per sample; samples beyond the plan are absent
  int shift, support;
  std::string line;
};

void BuildVoteFrames(const std::vector<int>& plan, Image& previous, Image& current) {
  previous = RandomImage(40, 400, 77);
  current = RandomImage(40, 400, 78);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 40; ++x) std::fill_n(previous.Row(y) + 4 * x, 4, uint8_t{0x40});
  }
  for (size_t k = 0; k < plan.size(); ++k) {
    const int sample = 40 * static_cast<int>(k + 1);
    for (int j = 0; j < 8; ++j) {
      uint8_t* row = current.Row(sample + j);
      if (plan[k] == kAmbiguous) {
        std::copy(previous.Row(0), previous.Row(1), row);
      } else if (plan[k] != kAbsent) {
        std::copy(previous.Row(sample + plan[k] + j), previous.Row(sample + plan[k] + j + 1), row);
      }
    }
  }
}

TEST(StitchMatch, VotesChooseTheShiftWithTheMostSupport) {
  const VoteCase cases[] = {
      // Equal support: the smallest magnitude wins.
      {{30, 31, 29, -5}, 29, 3, "MatchShift ok: shift=29 count=3 nVote=4 votes=[30,31,29,-5]"},
      // Equal support and equal magnitude: the earlier vote stays.
      {{10, 11, -10, -11}, 10, 2, "MatchShift ok: shift=10 count=2 nVote=4 votes=[10,11,-10,-11]"},
      {{10, -10}, 0, 1, "MatchShift weak: shift=10 count=1 nVote=2 ambig=0 votes=[10,-10]"},
      {{kAbsent, 7, kAmbiguous}, 0, 1, "MatchShift weak: shift=7 count=1 nVote=1 ambig=1 votes=[7]"},
      {{kAmbiguous, -12, kAmbiguous, -12, kAbsent, -40}, -12, 2,
       "MatchShift ok: shift=-12 count=2 nVote=3 votes=[-12,-12,-40]"},
      // A trusted vote of zero is a shift of zero.
      {{0, 0, 25}, 0, 2, "MatchShift ok: shift=0 count=2 nVote=3 votes=[0,0,25]"},
      {{kAmbiguous, kAmbiguous}, 0, 0, "MatchShift no-anchor: nVote=0 ambig=2 absent=7"},
  };
  LogCapture log;
  for (const VoteCase& c : cases) {
    Image previous, current;
    BuildVoteFrames(c.plan, previous, current);
    const MatchResult result = MatchShift(previous.View(), current.View());
    EXPECT_EQ(result.shift, c.shift) << c.line;
    EXPECT_EQ(result.support, c.support) << c.line;
    EXPECT_THAT(log.Take(), ElementsAre(c.line));
  }
}

TEST(StitchMatch, ARepeatingPatternGivesNoAnchor) {
  // A page whose 16-row stripe repeats: every block occurs many times in the previous frame.
  const Image stripe = RandomImage(48, 16, 5);
  Image page(48, 0);
  for (int i = 0; i < 40; ++i) page.AppendRows(stripe, 0, 16);
  Image previous(48, 0), current(48, 0);
  previous.AppendRows(page, 0, 300);
  current.AppendRows(page, 5, 300);
  ASSERT_NE(previous, current);
  LogCapture log;
  const MatchResult result = MatchShift(previous.View(), current.View());
  EXPECT_EQ(result.shift, 0);
  EXPECT_EQ(result.vote_count, 0);
  EXPECT_EQ(result.ambiguous, 9);
  EXPECT_THAT(log.Take(), ElementsAre("MatchShift no-anchor: nVote=0 ambig=9 absent=0"));
}

TEST(StitchMatch, FramesOfDifferentSizesDoNotMatch) {
  const Image a = RandomImage(48, 100, 1);
  Image b(48, 0);
  b.AppendRows(a, 10, 90);
  LogCapture log;
  EXPECT_EQ(MatchShift(a.View(), b.View()).shift, 0);
  FrameFingerprints carried;
  EXPECT_EQ(MatchShift(a.View(), b.View(), carried).shift, 0);
  EXPECT_TRUE(log.Take().empty());
}

}  // namespace
