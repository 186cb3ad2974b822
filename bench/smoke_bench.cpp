#include <benchmark/benchmark.h>

#include "app/translation_table.h"

// Tr runs on every shown text: a lookup must stay cheap.
static void BM_TranslationLookup(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LookupEnglish(L"打开保存目录"));
}
BENCHMARK(BM_TranslationLookup);
