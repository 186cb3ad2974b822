#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/core/stitch_generator.h"

namespace {

// Seeds replayed on every test run; scripts/stitch-corpus.sh replays as many as asked.
constexpr uint32_t kSeeds[] = {2, 3, 4, 5, 7, 10};

class StitchGenerated : public ::testing::TestWithParam<int> {};

TEST_P(StitchGenerated, PagesOfThisKindComeBackRowForRow) {
  LogCapture log;
  const auto kind = static_cast<generated::Kind>(GetParam());
  int passed = 0;
  for (uint32_t seed : kSeeds) {
    const generated::Generated g = generated::Generate(kind, seed);
    const generated::Outcome o = generated::Evaluate(g);
    passed += generated::Passes(g, o);
    EXPECT_TRUE(generated::Passes(g, o))
        << g.c.name << " (" << g.c.scene.content.width << " x " << g.c.height << "): " << o.rows << " rows, truth "
        << o.truth_rows << ", first wrong row " << o.first_wrong_row << (o.seams_right ? "" : ", seams wrong");
    if (!generated::Passes(g, o) && std::getenv("QUILLET_CORPUS_DEBUG") != nullptr) {
      for (const std::string& line : log.Take()) std::printf("  %s\n", line.c_str());
    }
    log.Take();
  }
  std::printf("generated | %-22s | %d of %zu\n", generated::KindName(kind), passed, std::size(kSeeds));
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
