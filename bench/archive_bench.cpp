// Commit and reopen the layered 1M-item graph of queries_bench (five stages of 200,000
// items, 800,000 explicit relationships, 4 implicit ones between the stages), in phases, each
// reported in seconds (wall and processor):
//
//   build     create the graph in a new database file
//   commit    Commit, then destroy the manager        (file_MiB: the database file's size;
//                                                      mem_closed: what outlives the manager)
//   open      a new manager on the file               (mem_open: containers and names only)
//   query     kQueries FindSourcesBeneathContainer from random last-stage items (loads
//             the item lists and pools they touch); then GetItems of every block and one
//             GetIncomingRelationships per item, so every item and relationship is in memory
//   warm_query the same queries with everything in memory (the lookups by name included)
//   flush     FlushAll                                (mem_flushed: should fall back to about
//                                                      mem_open: the pools leave memory)
//   requery   the same queries again after the flush  (pools reload on demand)
//
// Memory figures are heap bytes in use (malloc statistics, exact) in MiB; peak_rss_MiB is
// the process's peak resident size over the whole run.
//
// Run:  build/bin/archive_bench     (TMPDIR chooses where the database file goes)
#include "BenchSupport.h"
#include "Lyr_CorrInternal.h"

namespace {

constexpr unsigned kItems = 1000000;
constexpr unsigned kQueries = 20000;
constexpr double kMiB = 1024.0 * 1024.0;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Times one phase in wall and processor seconds, as two counters "<name>_s", "<name>_cpu_s".
class Phase {
 public:
  Phase(benchmark::State& state, const char* name)
      : m_state(state),
        m_name(name),
        m_wall(std::chrono::steady_clock::now()),
        m_cpu(CpuSeconds()) {}
  ~Phase() {
    m_state.counters[m_name + "_s"] = Bench::SecondsSince(m_wall);
    m_state.counters[m_name + "_cpu_s"] = CpuSeconds() - m_cpu;
  }

 private:
  benchmark::State& m_state;
  std::string m_name;
  std::chrono::steady_clock::time_point m_wall;
  double m_cpu;
};

double HeapMiB() {
  Bench::TrimHeap();
  return static_cast<double>(Bench::HeapInUse()) / kMiB;
}

// The last stage's item j, reached by name through the tree of the reopened database.
Lyr_CorrItem* LastStageItem(Lyr_CorrContainer* top, unsigned j) {
  Lyr_CorrContainer* stage =
      top->FindContainer(Bench::NumberedName("stage", Bench::LayeredGraph::kStages - 1));
  if (!stage) return nullptr;
  Lyr_CorrContainer* block =
      stage->FindContainer(Bench::NumberedName("b", j / Bench::LayeredGraph::kBlockItems));
  return block ? block->FindItem(Bench::NumberedName("i", j)) : nullptr;
}

// Runs the upstream queries; returns the number of items found, 0 when a start is missing.
uint64_t RunQueries(Lyr_CorrContainer* top, const std::vector<unsigned>& starts) {
  uint64_t found = 0;
  for (unsigned j : starts) {
    Lyr_CorrItem* item = LastStageItem(top, j);
    if (!item) return 0;
    found += Lyr_CorrAlgo::FindSourcesBeneathContainer(item, top).size();
  }
  return found;
}

// Brings every item list, item and relationship of the graph into memory.
uint64_t TouchEverything(Lyr_CorrContainer* top) {
  uint64_t relationships = 0;
  for (Lyr_CorrContainer* stage : top->GetContainers()) {
    for (Lyr_CorrContainer* block : stage->GetContainers()) {
      for (Lyr_CorrItem* item : block->GetItems()) {
        relationships += item->GetIncomingRelationships().size();
      }
    }
  }
  return relationships;
}

void BM_CommitReopenQueryFlush(benchmark::State& state) {
  Bench::Lcg random(99);
  std::vector<unsigned> starts;
  for (unsigned i = 0; i < kQueries; ++i)
    starts.push_back(random.Below(kItems / Bench::LayeredGraph::kStages));

  for (auto _ : state) {
    Bench::ScratchDir dir;
    const Fen::String path = dir.Path() + "/layered.cpd";
    const double heapEmpty = HeapMiB();
    uint64_t relationships = 0;
    uint64_t implicitBuilt = 0;
    {
      std::unique_ptr<Lyr_CorrMgr> mgr;
      {
        Phase phase(state, "build");
        mgr = std::make_unique<Lyr_CorrMgr>(path, dir.Path());
        const Bench::LayeredGraph graph = Bench::BuildLayeredGraph(*mgr, kItems);
        relationships = graph.relationships;
        implicitBuilt = graph.implicitRelationships;
      }
      state.counters["mem_built_MiB"] = HeapMiB() - heapEmpty;
      {
        Phase phase(state, "commit");
        mgr->Commit();
        mgr.reset();
      }
    }
    state.counters["file_MiB"] = static_cast<double>(Fen::File::getsize_noopen(path)) / kMiB;
    state.counters["mem_closed_MiB"] = HeapMiB() - heapEmpty;

    std::unique_ptr<Lyr_CorrMgr> mgr;
    {
      Phase phase(state, "open");
      mgr = std::make_unique<Lyr_CorrMgr>(path, dir.Path());
    }
    state.counters["mem_open_MiB"] = HeapMiB() - heapEmpty;
    Lyr_CorrContainer* top = mgr->GetTopContainer();
    const std::size_t implicitReopened = mgr->GetDataMgr()->GetImplicitRelationships().size();
    uint64_t found = 0;
    {
      Phase phase(state, "query");
      found = RunQueries(top, starts);
    }
    // On processor time, as the benchmark library's rates: the machine may be shared.
    state.counters["query_per_s"] = static_cast<double>(kQueries) / state.counters["query_cpu_s"];
    state.counters["mem_queried_MiB"] = HeapMiB() - heapEmpty;
    uint64_t touched = 0;
    {
      Phase phase(state, "load_all");
      touched = TouchEverything(top);
    }
    state.counters["mem_loaded_MiB"] = HeapMiB() - heapEmpty;
    uint64_t foundWarm = 0;
    {
      Phase phase(state, "warm_query");
      foundWarm = RunQueries(top, starts);
    }
    {
      Phase phase(state, "flush");
      mgr->FlushAll();
    }
    state.counters["mem_flushed_MiB"] = HeapMiB() - heapEmpty;
    uint64_t foundAgain = 0;
    {
      Phase phase(state, "requery");
      foundAgain = RunQueries(top, starts);
    }
    mgr.reset();
    if (found == 0 || found != foundAgain || found != foundWarm || touched != relationships ||
        implicitReopened != implicitBuilt) {
      state.SkipWithError("the reopened graph answers differently");
    }
    state.counters["result_items_per_query"] = static_cast<double>(found) / kQueries;
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(Bench::PeakRss()) / kMiB;
}
BENCHMARK(BM_CommitReopenQueryFlush)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
