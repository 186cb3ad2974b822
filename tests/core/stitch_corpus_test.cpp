/*
 * Replays each fixed scroll case through the capture loop and compares the stitched image with the
 * part of the page that its positions covered.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/core/stitch_corpus.h"

namespace {

using corpus::RowKey;

TEST(StitchCorpus, RecordedScrollsAreReassembledRowForRow) {
  LogCapture log;
  int exact_count = 0;
  const std::vector<corpus::Case> cases = corpus::Cases();
  for (const corpus::Case& c : cases) {
    const Image result = corpus::ReplayCase(c);
    // The extremes, not the first and last positions, bound the truth, since scripts may scroll up
    // or turn back: "chat, eased up" runs from 2400 down to 1800.
    const auto [lowest, highest] = std::minmax_element(c.positions.begin(), c.positions.end());
    const Image truth = c.scene.Stitched(*lowest, *highest, c.height);
    const bool exact = result == truth;
    exact_count += exact;
    std::printf("corpus | %-34s | %s | %5d rows, truth %5d\n", c.name.c_str(), exact ? "exact    " : "NOT exact",
                result.height, truth.height);
    if (!exact && std::getenv("QUILLET_CORPUS_DEBUG") != nullptr) {
      // If no shared row differs, this ends at the shorter image's height.
      int first = 0;
      while (first < std::min(result.height, truth.height) && RowKey(result, first) == RowKey(truth, first)) ++first;
      std::printf("  first differing row %d\n", first);
      for (const std::string& line : log.Take()) {
        if (line.find("chrome") != std::string::npos || line.find("ok") == std::string::npos || std::getenv("QUILLET_CORPUS_ALL")) std::printf("  %s\n", line.c_str());
      }
    }
    log.Take();
    // An ambiguous case may miss the truth and still pass, so the final exact count can stay below
    // the number of cases.
    if (c.ambiguous) {
      EXPECT_TRUE(corpus::IsCleanImage(c.scene, result)) << c.name;
    } else {
      EXPECT_TRUE(exact) << c.name << ": " << result.height << " rows, truth " << truth.height;
    }
  }
  std::printf("corpus | %d of %zu exact\n", exact_count, cases.size());
}

}  // namespace
