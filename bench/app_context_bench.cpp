// The AppContext constructor alone, and with the thread of its own that the start-up uses.
#include <benchmark/benchmark.h>

#include "app_context.h"

namespace {

void BM_make_app_context(benchmark::State& state) {
  for (auto _ : state) {
    auto context = shell::make_app_context(shell::embedded_assets());
    if (!context) {
      state.SkipWithError(context.error().text.c_str());
      break;
    }
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_make_app_context)->Unit(benchmark::kMicrosecond);

void BM_build_app_context_on_thread(benchmark::State& state) {
  for (auto _ : state) {
    auto context = shell::build_app_context_on_thread(shell::embedded_assets());
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_build_app_context_on_thread)->Unit(benchmark::kMicrosecond);

}  // namespace
