// Replays generated long-page captures for seeds 1 .. N of every kind and prints how many
// came back exactly (or, for the kinds no matcher can place, cleanly), kind by kind.
//   stitch_corpus_run N [first seed] [kind name]
// With QUILLET_CORPUS_DEBUG set, each failing case is shown: its region, bars, positions and
// what came back, then the run log of its capture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/stitch_generator.h"

namespace {

void ShowFailure(const generated::Generated& g, const generated::Outcome& o, const std::vector<std::string>& lines) {
  const corpus::Case& c = g.c;
  std::printf("== %s: %d x %d, header %d (banner %zu at %d, every %d), shadow %d, footer %d%s\n", c.name.c_str(),
              c.scene.content.width, c.height, c.scene.header.height, c.banner.size(), c.banner_top, c.banner_period,
              c.shadow_rows, c.scene.footer.height, c.paints_late ? ", paints late" : "");
  std::printf("   positions:");
  for (int p : c.positions) std::printf(" %d", p);
  std::printf("\n   %d rows, truth %d, first wrong row %d%s\n", o.rows, o.truth_rows, o.first_wrong_row,
              o.seams_right ? "" : ", seams wrong");
  for (const std::string& line : lines) std::printf("   | %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int first = argc > 2 ? std::atoi(argv[2]) : 1;
  const char* only = argc > 3 ? argv[3] : nullptr;
  LogCapture log;  // the run log of each capture goes to a folder of its own
  int all_passed = 0, all_run = 0;
  for (int k = 0; k < static_cast<int>(generated::Kind::Count); ++k) {
    const auto kind = static_cast<generated::Kind>(k);
    if (only != nullptr && std::strcmp(only, generated::KindName(kind)) != 0) continue;
    int passed = 0, with_gaps = 0, interleaved = 0;
    std::string failed;
    for (int seed = first; seed < first + count; ++seed) {
      const generated::Generated g = generated::Generate(kind, static_cast<uint32_t>(seed));
      const generated::Outcome o = generated::Evaluate(g);
      const std::vector<std::string> lines = log.Take();
      with_gaps += o.runs > 1;
      interleaved += o.runs == 0;
      if (generated::Passes(g, o)) {
        ++passed;
        continue;
      }
      if (failed.size() < 200) failed += " " + std::to_string(seed);
      if (std::getenv("QUILLET_CORPUS_DEBUG") != nullptr) ShowFailure(g, o, lines);
    }
    std::string judged;
    if (with_gaps > 0) judged += "  (" + std::to_string(with_gaps) + " with a gap no shift can bridge: seams)";
    if (interleaved > 0) judged += "  (" + std::to_string(interleaved) + " with interleaved runs: clean)";
    std::printf("%-22s %4d of %4d %s%s%s\n", generated::KindName(kind), passed, count,
                generated::Generate(kind, 1).c.ambiguous ? "clean" : "exact", judged.c_str(),
                failed.empty() ? "" : ("  failed:" + failed).c_str());
    std::fflush(stdout);
    all_passed += passed;
    all_run += count;
  }
  std::printf("%-22s %4d of %4d\n", "all kinds", all_passed, all_run);
  return all_passed == all_run ? 0 : 1;
}
