// Cost of a trace point while tracing is off: the same loop of 1M iterations with a LYR_TRACE
// in its body and with the trace compiled out. The difference per point should be about one
// predictable branch (the tracer's enabled flag), and no text is built.
//
// Run with DRV_LYR_CORR_DBG_TRACE unset:  build/bin/trace_point_bench
#include <benchmark/benchmark.h>

#include "Lyr_CorrDbg.h"

namespace {

constexpr const char* kLyrSourceFile = "../bench/trace_point_bench";
constexpr int kTracePoints = 1000000;

bool TracingIsOff(benchmark::State& state) {
  if (!Lyr_CorrDbg::s_Tracer->IsEnabled()) return true;
  state.SkipWithError("DRV_LYR_CORR_DBG_TRACE is set; unset it to measure disabled points");
  return false;
}

void BM_LoopWithoutTracePoint(benchmark::State& state) {
  if (!TracingIsOff(state)) return;
  for (auto _ : state) {
    for (int i = 0; i < kTracePoints; ++i) {
      int value = i;
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTracePoints);
}
BENCHMARK(BM_LoopWithoutTracePoint)->Unit(benchmark::kMicrosecond);

void BM_LoopWithDisabledTracePoint(benchmark::State& state) {
  if (!TracingIsOff(state)) return;
  for (auto _ : state) {
    for (int i = 0; i < kTracePoints; ++i) {
      int value = i;
      benchmark::DoNotOptimize(value);
      LYR_TRACE("POOL", 8, "Pool trace point " << value << " of " << kTracePoints);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTracePoints);
}
BENCHMARK(BM_LoopWithDisabledTracePoint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
