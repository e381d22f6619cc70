// Tracing queries on two graphs of a database held in memory.
//
// Layered graph (1M items): five stages "/stage<s>/", each of 200,000 items in blocks of
// 1,000; item j of a stage is derived from item j of the stage before by one relationship,
// every 8th relationship with a second source (item j+1); each stage container is mirrored
// by an implicit relationship from the stage before (see BenchSupport.h). Each query starts from an
// item picked at random (a fixed sequence) and reports queries/s and the mean result size:
//   FindSourcesBeneathContainer  last stage -> everything upstream beneath "/"
//   FindSourcesInContainer       last stage -> the first stage's block holding its origin
//   FindDerivedBeneathContainer  first stage -> everything downstream beneath "/"
//   GetImmediateSources          last stage -> the items one relationship up
//
// Diamond ladder: levels of two items, each derived (by a relationship of its own) from
// both items of the level below. One FindSourcesBeneathContainer from a top item at depth
// 10 ... 30; the result is the 2*depth items below. A walk that goes down every path doubles
// its time per level; a walk that visits each item once grows linearly. Times are processor
// seconds (the machine may be shared). Depths whose time the last measured depth predicts
// beyond kLadderBudgetSeconds (doubling per level), or that follow a depth slower than 1 s,
// are skipped with a message.
//
// Run:  build/bin/queries_bench        (one family: --benchmark_filter=Ladder)
#include <time.h>

#include <cmath>
#include <iostream>
#include <map>

#include "BenchSupport.h"

namespace {

constexpr unsigned kItems = 1000000;
constexpr unsigned kQueryStarts = 1 << 16;
constexpr double kLadderBudgetSeconds = 5.0;  // processor time of one query

struct LayeredFixture {
  std::unique_ptr<Lyr_CorrMgr> mgr;
  Bench::LayeredGraph graph;
  std::vector<unsigned> starts;  // random item indices within a stage
  double buildSeconds = 0;
};

// Built on first use and kept for the life of the process (its teardown would only add time).
LayeredFixture& Layered() {
  static LayeredFixture* fixture = [] {
    auto* f = new LayeredFixture;
    const auto start = std::chrono::steady_clock::now();
    f->mgr = std::make_unique<Lyr_CorrMgr>("", "");
    f->graph = Bench::BuildLayeredGraph(*f->mgr, kItems);
    f->buildSeconds = Bench::SecondsSince(start);
    Bench::Lcg random(2024);
    for (unsigned i = 0; i < kQueryStarts; ++i) {
      f->starts.push_back(random.Below(f->graph.itemsPerStage));
    }
    return f;
  }();
  return *fixture;
}

template <class Query>
void RunLayeredQuery(benchmark::State& state, unsigned startStage, Query query) {
  LayeredFixture& f = Layered();
  const std::vector<Lyr_CorrItem*>& row = f.graph.items[startStage];
  std::size_t next = 0;
  uint64_t resultItems = 0;
  for (auto _ : state) {
    const unsigned j = f.starts[next];
    next = (next + 1) % f.starts.size();
    std::vector<Lyr_CorrItem*> result = query(f, row[j], j);
    resultItems += result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["result_items"] =
      benchmark::Counter(static_cast<double>(resultItems), benchmark::Counter::kAvgIterations);
  state.counters["graph_build_s"] = f.buildSeconds;
}

constexpr unsigned kLastStage = Bench::LayeredGraph::kStages - 1;

void BM_FindSourcesBeneathContainer(benchmark::State& state) {
  RunLayeredQuery(state, kLastStage, [](LayeredFixture& f, Lyr_CorrItem* item, unsigned) {
    return Lyr_CorrAlgo::FindSourcesBeneathContainer(item, f.graph.top);
  });
}
BENCHMARK(BM_FindSourcesBeneathContainer)->Unit(benchmark::kMicrosecond);

void BM_FindSourcesInContainer(benchmark::State& state) {
  RunLayeredQuery(state, kLastStage, [](LayeredFixture& f, Lyr_CorrItem* item, unsigned j) {
    return Lyr_CorrAlgo::FindSourcesInContainer(item, f.graph.BlockOf(0, j));
  });
}
BENCHMARK(BM_FindSourcesInContainer)->Unit(benchmark::kMicrosecond);

void BM_FindDerivedBeneathContainer(benchmark::State& state) {
  RunLayeredQuery(state, 0, [](LayeredFixture& f, Lyr_CorrItem* item, unsigned) {
    return Lyr_CorrAlgo::FindDerivedBeneathContainer(item, f.graph.top);
  });
}
BENCHMARK(BM_FindDerivedBeneathContainer)->Unit(benchmark::kMicrosecond);

void BM_GetImmediateSources(benchmark::State& state) {
  RunLayeredQuery(state, kLastStage, [](LayeredFixture&, Lyr_CorrItem* item, unsigned) {
    return Lyr_CorrAlgo::GetImmediateSources(item);
  });
}
BENCHMARK(BM_GetImmediateSources)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// Diamond ladder.

// Seconds of processor time per query of each depth measured so far. The benchmark library
// may run one depth several times (a first short run sizes the next), so keep every depth.
std::map<int, double> g_ladderSeconds;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void BM_DiamondLadderUpstream(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  auto below = g_ladderSeconds.lower_bound(depth);
  const bool hasPrevious = below != g_ladderSeconds.begin();
  int previousDepth = 0;
  double previousSeconds = 0;
  if (hasPrevious) {
    --below;
    previousDepth = below->first;
    previousSeconds = below->second;
    const double predicted = previousSeconds * std::pow(2.0, depth - previousDepth);
    if (previousSeconds > 1.0 || predicted > kLadderBudgetSeconds) {
      const std::string why = "skipped: depth " + std::to_string(previousDepth) + " took " +
                              std::to_string(previousSeconds) + " s per query; doubling per " +
                              "level predicts " + std::to_string(predicted) + " s at depth " +
                              std::to_string(depth);
      std::cerr << "DiamondLadder: " << why << "\n";
      state.SkipWithError(why.c_str());
      return;
    }
  }
  Lyr_CorrMgr mgr("", "");
  const std::vector<Lyr_CorrItem*> ladder = Bench::BuildDiamondLadder(mgr, depth);
  Lyr_CorrItem* topItem = ladder[2 * depth];
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  std::size_t found = 0;
  double seconds = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    std::vector<Lyr_CorrItem*> sources = Lyr_CorrAlgo::FindSourcesBeneathContainer(topItem, top);
    seconds += CpuSeconds() - start;
    found = sources.size();
    benchmark::DoNotOptimize(sources.data());
  }
  if (found != static_cast<std::size_t>(2 * depth)) {
    state.SkipWithError("wrong number of sources");
    return;
  }
  const double perQuery = seconds / static_cast<double>(state.iterations());
  if (hasPrevious) state.counters["x_prev_depth"] = perQuery / previousSeconds;
  state.counters["result_items"] = static_cast<double>(found);
  state.counters["cpu_s_per_query"] = perQuery;
  g_ladderSeconds[depth] = perQuery;
}
BENCHMARK(BM_DiamondLadderUpstream)->DenseRange(10, 30, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
