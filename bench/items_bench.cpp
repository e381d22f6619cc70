// Creating items: 1M items in 10,000 containers (100 each) of a database held in memory.
//
// Reports items/s and what the items keep in memory, per item: heap bytes in use (exact,
// from malloc's statistics), resident bytes and peak resident bytes over the creation, and
// operator new calls. The item object itself (sizeof) and the name table's share (the same
// names in a bare name repository) are reported beside them: an item should cost its pool
// slot plus its name, with no per-item data record (items without properties share their
// container's record, so the item-data table holds one record per container). A third run
// gives every item a property, for the cost of a record of its own.
//
// Run:  build/bin/items_bench
#include "BenchSupport.h"
#include "Lyr_CorrInternal.h"

namespace {

constexpr unsigned kContainers = 10000;
constexpr unsigned kItemsPerContainer = 100;
constexpr unsigned kItems = kContainers * kItemsPerContainer;

// Arg 0: names created in ascending order; arg 1: each container's names in random order;
// arg 2: ascending, and every item gets an integer property right after its creation, so it
// takes a data record of its own (the contrast to the shared records of args 0 and 1).
void BM_CreateItems(benchmark::State& state) {
  const bool shuffled = state.range(0) == 1;
  const bool withProperty = state.range(0) == 2;
  std::vector<unsigned> order(kItemsPerContainer);
  for (unsigned i = 0; i < kItemsPerContainer; ++i) order[i] = i;
  Bench::Lcg random(42);
  if (shuffled) {
    for (unsigned i = kItemsPerContainer; i > 1; --i)
      std::swap(order[i - 1], order[random.Below(i)]);
  }
  std::vector<Fen::String> names;
  names.reserve(kItemsPerContainer);
  for (unsigned i = 0; i < kItemsPerContainer; ++i) names.push_back(Bench::NumberedName("item", i));

  for (auto _ : state) {
    state.PauseTiming();
    auto mgr = std::make_unique<Lyr_CorrMgr>("", "");
    Lyr_CorrContainer* top = mgr->GetTopContainer();
    std::vector<Lyr_CorrContainer*> containers;
    containers.reserve(kContainers);
    for (unsigned c = 0; c < kContainers; ++c) {
      containers.push_back(top->CreateContainer(Bench::NumberedName("c", c)));
    }
    const Lyr_CorrItemDataMgr* itemData = mgr->GetDataMgr()->GetItemDataMgr();
    const std::size_t recordsBefore = itemData->GetTableSize() - itemData->GetFreeCount();
    Bench::TrimHeap();
    const Bench::MemSample before = Bench::MemSample::Now();
    const bool peakReset = Bench::ResetPeakRss();
    state.ResumeTiming();

    for (Lyr_CorrContainer* container : containers) {
      for (unsigned i : order) {
        Lyr_CorrItem* item = container->CreateItem(names[i]);
        if (withProperty) item->SetProperty_INT32("n", static_cast<int>(i));
        benchmark::DoNotOptimize(item);
      }
    }

    state.PauseTiming();
    const Bench::MemSample after = Bench::MemSample::Now();
    const uint64_t peak = Bench::PeakRss();
    const std::size_t recordsAfter = itemData->GetTableSize() - itemData->GetFreeCount();
    if (containers.back()->GetItems().size() != kItemsPerContainer ||
        containers.back()->GetItems().front()->GetName() != names.front()) {
      state.SkipWithError("items missing or out of order");
    }
    state.counters["heap_B_per_item"] = Bench::Delta(after.heap, before.heap) / kItems;
    state.counters["rss_B_per_item"] = Bench::Delta(after.rss, before.rss) / kItems;
    if (peakReset) state.counters["peak_rss_B_per_item"] = Bench::Delta(peak, before.rss) / kItems;
    state.counters["news_per_item"] = Bench::Delta(after.allocations, before.allocations) / kItems;
    state.counters["item_records_added"] = Bench::Delta(recordsAfter, recordsBefore);
    mgr.reset();
    Bench::TrimHeap();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["sizeof_item"] = sizeof(Lyr_CorrManagedItem);
  // Items of two containers never share a pool: each container holds whole pools of 128.
  const unsigned pools = (kItemsPerContainer + 127) / 128;
  state.counters["pool_B_per_item"] =
      static_cast<double>(pools * 128 * sizeof(Lyr_CorrManagedItem)) / kItemsPerContainer;
  state.counters["containers"] = kContainers;
  state.SetLabel(shuffled       ? "shuffled"
                 : withProperty ? "ascending, one property each"
                                : "ascending");
}
BENCHMARK(BM_CreateItems)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The name table's share of an item: 1M names of the same form in a repository of their own.
void BM_NameTableOnly(benchmark::State& state) {
  std::vector<Fen::String> names;
  names.reserve(kItemsPerContainer);
  for (unsigned i = 0; i < kItemsPerContainer; ++i) names.push_back(Bench::NumberedName("item", i));
  for (auto _ : state) {
    state.PauseTiming();
    auto repo = std::make_unique<Lyr_CorrNameRepo_Basic>();
    std::vector<Lyr_CorrNameHandle> handles;
    handles.reserve(kItems);
    Bench::TrimHeap();
    const Bench::MemSample before = Bench::MemSample::Now();
    state.ResumeTiming();
    for (unsigned n = 0; n < kItems; ++n)
      handles.push_back(repo->CreateHandle(names[n % kItemsPerContainer]));
    state.PauseTiming();
    const Bench::MemSample after = Bench::MemSample::Now();
    // The handle vector is the benchmark's own, not the repository's.
    const double own = static_cast<double>(handles.capacity() * sizeof(Lyr_CorrNameHandle));
    state.counters["heap_B_per_name"] = (Bench::Delta(after.heap, before.heap) - own) / kItems;
    state.counters["news_per_name"] = Bench::Delta(after.allocations, before.allocations) / kItems;
    for (Lyr_CorrNameHandle handle : handles) repo->ReleaseHandle(handle);
    handles.clear();
    repo.reset();
    Bench::TrimHeap();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_NameTableOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
