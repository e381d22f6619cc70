// Creating explicit relationships: 1M relationships among 1M items (1,000 containers of
// 1,000 items) of a database held in memory. Relationship i has item i as its derived item.
//
//   arg 0 "ring":   its source is item i+1, so every item is the source of exactly one
//                   relationship and derived by exactly one; every list holds one handle.
//   arg 1 "ring+2": as the ring, and every 8th relationship gets a second source (the item
//                   half way round), whose outgoing list then holds two handles.
//   arg 2 "random": one random source, every 8th a second random one; items are sources
//                   of 0, 1 or several relationships (list lengths as real graphs have them).
//
// Reports relationships/s and per relationship: heap bytes in use, resident bytes, operator
// new calls (on both the relationship and its items), and sizeof the relationship object.
// With one source and one derived item a relationship should allocate nothing beyond its
// pool slot (news_per_rel near 1/128: one pool per 128 relationships).
//
// Run:  build/bin/relationships_bench
#include "BenchSupport.h"
#include "Lyr_CorrInternal.h"

namespace {

constexpr unsigned kContainers = 1000;
constexpr unsigned kItemsPerContainer = 1000;
constexpr unsigned kItems = kContainers * kItemsPerContainer;
constexpr unsigned kRelationships = kItems;

std::vector<Lyr_CorrItem*> CreateItems(Lyr_CorrMgr& mgr) {
  std::vector<Lyr_CorrItem*> items;
  items.reserve(kItems);
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  for (unsigned c = 0; c < kContainers; ++c) {
    Lyr_CorrContainer* container = top->CreateContainer(Bench::NumberedName("c", c));
    for (unsigned i = 0; i < kItemsPerContainer; ++i) {
      items.push_back(container->CreateItem(Bench::NumberedName("i", i)));
    }
  }
  return items;
}

// The sources of relationship i: (first, second), second == kItems when there is none.
struct Sources {
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
};

Sources ChooseSources(int shape) {
  Sources s;
  s.first.resize(kRelationships);
  s.second.assign(kRelationships, kItems);
  Bench::Lcg random(7);
  for (unsigned i = 0; i < kRelationships; ++i) {
    if (shape == 2) {
      do s.first[i] = random.Below(kItems);
      while (s.first[i] == i);
      if (i % 8 == 0) {
        do s.second[i] = random.Below(kItems);
        while (s.second[i] == i || s.second[i] == s.first[i]);
      }
    } else {
      s.first[i] = (i + 1) % kItems;
      if (shape == 1 && i % 8 == 0) s.second[i] = (i + kItems / 2 + 1) % kItems;
    }
  }
  return s;
}

void BM_CreateRelationships(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const Sources sources = ChooseSources(shape);
  uint64_t twoSourced = 0;
  for (uint32_t second : sources.second) twoSourced += second != kItems;

  for (auto _ : state) {
    state.PauseTiming();
    auto mgr = std::make_unique<Lyr_CorrMgr>("", "");
    std::vector<Lyr_CorrItem*> items = CreateItems(*mgr);
    const Lyr_CorrRelDataMgr* relData = mgr->GetDataMgr()->GetRelDataMgr();
    const std::size_t recordsBefore = relData->GetTableSize() - relData->GetFreeCount();
    Bench::TrimHeap();
    const Bench::MemSample before = Bench::MemSample::Now();
    state.ResumeTiming();

    for (unsigned i = 0; i < kRelationships; ++i) {
      Lyr_CorrExplicitRelationship* rel =
          mgr->CreateExplicitRelationship(items[sources.first[i]], items[i]);
      if (sources.second[i] != kItems) rel->AddSrcItem(items[sources.second[i]]);
    }

    state.PauseTiming();
    const Bench::MemSample after = Bench::MemSample::Now();
    const std::size_t recordsAfter = relData->GetTableSize() - relData->GetFreeCount();
    if (items[0]->GetIncomingRelationships().size() != 1) state.SkipWithError("lists wrong");
    state.counters["heap_B_per_rel"] = Bench::Delta(after.heap, before.heap) / kRelationships;
    state.counters["rss_B_per_rel"] = Bench::Delta(after.rss, before.rss) / kRelationships;
    state.counters["news_per_rel"] =
        Bench::Delta(after.allocations, before.allocations) / kRelationships;
    state.counters["rel_records_added"] = Bench::Delta(recordsAfter, recordsBefore);
    mgr.reset();
    items.clear();
    items.shrink_to_fit();
    Bench::TrimHeap();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRelationships);
  state.counters["two_source_rels"] = static_cast<double>(twoSourced);
  state.counters["sizeof_rel"] = sizeof(Lyr_CorrManagedExplicitRelationship);
  state.SetLabel(shape == 0 ? "ring" : shape == 1 ? "ring+2" : "random");
}
BENCHMARK(BM_CreateRelationships)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
