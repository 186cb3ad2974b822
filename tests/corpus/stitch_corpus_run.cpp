// Replays generated long-page captures for seeds 1 .. N of every kind and prints how many
// came back exactly (or, for the kinds no matcher can place, cleanly), kind by kind.
//   stitch_corpus_run N [first seed] [kind name]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/core/stitch_generator.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int first = argc > 2 ? std::atoi(argv[2]) : 1;
  const char* only = argc > 3 ? argv[3] : nullptr;
  LogCapture log;  // the run log of each capture goes to a folder of its own
  int all_passed = 0, all_run = 0;
  for (int k = 0; k < static_cast<int>(generated::Kind::Count); ++k) {
    const auto kind = static_cast<generated::Kind>(k);
    if (only != nullptr && std::strcmp(only, generated::KindName(kind)) != 0) continue;
    int passed = 0;
    std::string failed;
    for (int seed = first; seed < first + count; ++seed) {
      const generated::Generated g = generated::Generate(kind, static_cast<uint32_t>(seed));
      const generated::Outcome o = generated::Evaluate(g);
      log.Take();
      if (generated::Passes(g, o)) {
        ++passed;
      } else if (failed.size() < 200) {
        failed += " " + std::to_string(seed);
      }
    }
    std::printf("%-22s %4d of %4d %s%s\n", generated::KindName(kind), passed, count,
                generated::Generate(kind, 1).c.ambiguous ? "clean" : "exact", failed.empty() ? "" : ("  failed:" + failed).c_str());
    std::fflush(stdout);
    all_passed += passed;
    all_run += count;
  }
  std::printf("%-22s %4d of %4d\n", "all kinds", all_passed, all_run);
  return all_passed == all_run ? 0 : 1;
}
