#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/core/stitch_generator.h"

namespace {

// Seeds replayed on every test run; scripts/stitch-corpus.sh replays as many as asked.
constexpr uint32_t kSeeds[] = {2, 3, 4, 5, 7, 10};

// Seeds that once showed a fault of their kind: a dim page that lost a step, a chat bubble or
// list icon taller than the step taken for a bar, a late painter's half-painted grab taken for
// another view, a carousel pulling the header estimate about, a wide page's sticky header
// misjudged; and the ones below.
struct KindSeed {
  generated::Kind kind;
  uint32_t seed;
};
constexpr KindSeed kOnceFailed[] = {
    {generated::Kind::DarkLowContrast, 14}, {generated::Kind::Chat, 6},          {generated::Kind::List, 21},
    {generated::Kind::StickyListBars, 24},  {generated::Kind::PaintsLate, 12},   {generated::Kind::ChangingBanner, 9},
    {generated::Kind::WideSticky, 1},       {generated::Kind::WideSticky, 14},
    // A dim page whose view moved past a blank stretch taller than the overlap: a seam there;
    // and past several, with single views between them tied to none, left out (1364).
    {generated::Kind::DarkLowContrast, 193}, {generated::Kind::DarkLowContrast, 1364},
    // A mostly blank dim page: blank rows at an edge taken for a bar, with the line the edge cuts
    // behind it.
    {generated::Kind::DarkLowContrast, 158}, {generated::Kind::DarkLowContrast, 162},
    // A header's shadow that kept a fast scroll from being placed, and (81) rows under a blank
    // edge that must not pass for such a shadow.
    {generated::Kind::WideSticky, 93}, {generated::Kind::WideSticky, 192}, {generated::Kind::DarkLowContrast, 81},
    // Blank page rows under a bar, and a carousel's rows over blank page rows, pulling the header
    // estimate about.
    {generated::Kind::StickyBars, 42}, {generated::Kind::StickyBars, 86}, {generated::Kind::StickyListBars, 117},
    {generated::Kind::ChangingBanner, 27}, {generated::Kind::ChangingBanner, 144},
    // A late painter's rows that the cheap equality test did not see painted.
    {generated::Kind::PaintsLate, 73}, {generated::Kind::PaintsLate, 91},
    // A page row under a footer not yet measured, taken for the footer: its content went behind
    // the footer's rows, which stood still.
    {generated::Kind::StickyBars, 1172}, {generated::Kind::StickyListBars, 1126},
    // A mostly blank dim page: another shift fitting a few rows was taken for a repeat of the
    // page, since blank stretches repeat on any page.
    {generated::Kind::DarkLowContrast, 1060},
    // A carousel whose fill is taller than the first steps: the header estimate fell short of
    // it, and a repaint wrote its rows over the page's.
    {generated::Kind::ChangingBanner, 121},
    // A mostly blank dim view showing only the edge of a line, placed by no shift but one.
    {generated::Kind::DarkLowContrast, 1332},
    // A text page after a jump, where a few blank rows fit a far shift against the way the
    // page was moving.
    {generated::Kind::JumpPastView, 1166},
    // A carousel's new slide whose equal rows each showed what the row above had shown, taken
    // for page rows though what they had shown went nowhere: the header estimate fell short.
    {generated::Kind::ChangingBanner, 1011}, {generated::Kind::ChangingBanner, 1114},
    // A header's shadow fading out over a blank page: its last row, within the pixel tolerance
    // of the row above, was taken for a page row on the first step, and stayed in the image.
    {generated::Kind::WideSticky, 1273},
    // A fast first step under a shadowed header: a blank page row that stood still, whose
    // source was a shadow row, taken for the header since the shadow row's own source lay
    // outside the grab.
    {generated::Kind::WideSticky, 1360},
    // A carousel under a bar that changes on every grab: before any header is measured its rows
    // outnumbered what a fast step leaves of the overlap, and the bars' vote of no move stood.
    {generated::Kind::ChangingBanner, 1092}, {generated::Kind::ChangingBanner, 1225},
};

class StitchGenerated : public ::testing::TestWithParam<int> {};

TEST_P(StitchGenerated, PagesOfThisKindComeBackRowForRow) {
  LogCapture log;
  const auto kind = static_cast<generated::Kind>(GetParam());
  std::vector<uint32_t> seeds(std::begin(kSeeds), std::end(kSeeds));
  for (const KindSeed& once : kOnceFailed) {
    if (once.kind == kind) seeds.push_back(once.seed);
  }
  int passed = 0;
  for (uint32_t seed : seeds) {
    const generated::Generated g = generated::Generate(kind, seed);
    const generated::Outcome o = generated::Evaluate(g);
    if (kind == generated::Kind::JumpPastView) {  // the one gap no shift can bridge is the jump
      EXPECT_EQ(generated::RunStarts(g.c), (std::vector<size_t>{0, static_cast<size_t>(g.jump_step)})) << g.c.name;
    }
    passed += generated::Passes(g, o);
    EXPECT_TRUE(generated::Passes(g, o))
        << g.c.name << " (" << g.c.scene.content.width << " x " << g.c.height << "): " << o.rows << " rows, truth "
        << o.truth_rows << ", first wrong row " << o.first_wrong_row << (o.seams_right ? "" : ", seams wrong");
    if (!generated::Passes(g, o) && std::getenv("QUILLET_CORPUS_DEBUG") != nullptr) {
      for (const std::string& line : log.Take()) std::printf("  %s\n", line.c_str());
    }
    log.Take();
  }
  std::printf("generated | %-22s | %d of %zu\n", generated::KindName(kind), passed, seeds.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StitchGenerated, ::testing::Range(0, static_cast<int>(generated::Kind::Count)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = generated::KindName(static_cast<generated::Kind>(info.param));
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
