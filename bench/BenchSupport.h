// Shared helpers of the benchmarks: memory probes, an allocation counter, a scratch
// directory and the graphs several benchmarks walk.
//
// Every benchmark is one translation unit, so this header defines the replacement
// operator new/delete that count allocations: include it from exactly one file per binary.
#ifndef LYR_CORR_BENCH_SUPPORT_H
#define LYR_CORR_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "Lyr_Corr.h"

// ---------------------------------------------------------------------------------------
// Allocation counter: every operator new of the process (library included) passes here.
// Per thread and not atomic, so that counting adds no locked instruction to the timed code;
// the library is used from one thread, the one that reads the count.
namespace BenchAlloc {
inline thread_local uint64_t g_count = 0;
inline uint64_t Count() { return g_count; }
}  // namespace BenchAlloc

void* operator new(std::size_t size) {
  ++BenchAlloc::g_count;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++BenchAlloc::g_count;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Every operator new above takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace Bench {

// ---------------------------------------------------------------------------------------
// Memory probes.

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 when absent.
inline uint64_t StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
      return std::strtoull(line.c_str() + n + 1, nullptr, 10) * 1024u;
    }
  }
  return 0;
}
inline uint64_t Rss() { return StatusBytes("VmRSS"); }
inline uint64_t PeakRss() { return StatusBytes("VmHWM"); }

// Restarts VmHWM at the current resident size (Linux 4.0 and later), so the peak of one
// phase can be read alone; false when the kernel refuses.
inline bool ResetPeakRss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// Bytes handed out by malloc and not freed (arena and mmap'd blocks): the exact heap in use.
inline uint64_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Gives freed memory back to the system so that the next RSS reading starts low.
inline void TrimHeap() { malloc_trim(0); }

// A reading of every probe; the difference of two tells what a phase kept.
struct MemSample {
  uint64_t heap = 0;
  uint64_t rss = 0;
  uint64_t allocations = 0;
  static MemSample Now() { return MemSample{HeapInUse(), Rss(), BenchAlloc::Count()}; }
};

inline double Delta(uint64_t after, uint64_t before) {
  return static_cast<double>(after) - static_cast<double>(before);
}

// ---------------------------------------------------------------------------------------
// Scratch directory removed on destruction.
class ScratchDir {
 public:
  ScratchDir() : m_path(Fen::File::tmpnam(nullptr)) {}
  ~ScratchDir() { Fen::File::remove_r(m_path); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const Fen::String& Path() const { return m_path; }

 private:
  Fen::String m_path;
};

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fixed-width names keep creation order and byte order the same.
inline Fen::String NumberedName(const char* prefix, unsigned int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%07u", prefix, number);
  return Fen::String(text);
}

// A small deterministic generator (no dependence on the standard library's distributions).
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : m_state(seed) {}
  uint32_t Next() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(m_state >> 33);
  }
  uint32_t Below(uint32_t bound) { return Next() % bound; }

 private:
  uint64_t m_state;
};

// ---------------------------------------------------------------------------------------
// The layered graph: kStages stages of itemsPerStage items each. Stage s is the container
// "/stage<s>/", its items spread over blocks "b<k>" of kBlockItems items. Item j of stage
// s > 0 is derived from item j of stage s-1 by one relationship; every 8th item's
// relationship has a second source, item j+1 of stage s-1. With mirrorStages each stage
// container is also the destination of an implicit relationship from the stage before
// (bidirectional, no pattern, creating nothing): every item that has explicit relationships
// ignores it, so the answers stay those of the explicit graph, but the walks that run out
// of explicit relationships (upstream of stage 0, downstream of the last stage) climb to
// the stage containers and look at their implicit relationships.
struct LayeredGraph {
  static constexpr unsigned kStages = 5;
  static constexpr unsigned kBlockItems = 1000;

  unsigned itemsPerStage = 0;
  Lyr_CorrContainer* top = nullptr;
  std::vector<Lyr_CorrContainer*> stages;         // one per stage
  std::vector<std::vector<Lyr_CorrItem*>> items;  // [stage][j]
  uint64_t relationships = 0;
  uint64_t implicitRelationships = 0;

  Lyr_CorrContainer* BlockOf(unsigned stage, unsigned j) const {
    return stages[stage]->GetContainers()[j / kBlockItems];
  }
};

inline LayeredGraph BuildLayeredGraph(Lyr_CorrMgr& mgr, unsigned totalItems,
                                      bool mirrorStages = true) {
  LayeredGraph g;
  g.itemsPerStage = totalItems / LayeredGraph::kStages;
  g.top = mgr.GetTopContainer();
  g.items.resize(LayeredGraph::kStages);
  for (unsigned s = 0; s < LayeredGraph::kStages; ++s) {
    Lyr_CorrContainer* stage = g.top->CreateContainer(NumberedName("stage", s));
    g.stages.push_back(stage);
    std::vector<Lyr_CorrItem*>& row = g.items[s];
    row.reserve(g.itemsPerStage);
    Lyr_CorrContainer* block = nullptr;
    for (unsigned j = 0; j < g.itemsPerStage; ++j) {
      if (j % LayeredGraph::kBlockItems == 0) {
        block = stage->CreateContainer(NumberedName("b", j / LayeredGraph::kBlockItems));
      }
      row.push_back(block->CreateItem(NumberedName("i", j)));
    }
  }
  for (unsigned s = 1; mirrorStages && s < LayeredGraph::kStages; ++s) {
    mgr.CreateImplicitRelationship(g.stages[s - 1], g.stages[s], false,
                                   Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
    ++g.implicitRelationships;
  }
  for (unsigned s = 1; s < LayeredGraph::kStages; ++s) {
    for (unsigned j = 0; j < g.itemsPerStage; ++j) {
      Lyr_CorrExplicitRelationship* rel =
          mgr.CreateExplicitRelationship(g.items[s - 1][j], g.items[s][j]);
      if (j % 8 == 0) rel->AddSrcItem(g.items[s - 1][(j + 1) % g.itemsPerStage]);
      ++g.relationships;
    }
  }
  return g;
}

// The diamond ladder: level k holds items a<k> and b<k> in container "/ladder/"; each item of
// level k > 0 has its own relationship whose sources are both items of level k-1. Returns
// the items, two per level.
inline std::vector<Lyr_CorrItem*> BuildDiamondLadder(Lyr_CorrMgr& mgr, unsigned depth) {
  Lyr_CorrContainer* ladder = mgr.GetTopContainer()->CreateContainer("ladder");
  std::vector<Lyr_CorrItem*> items;
  for (unsigned k = 0; k <= depth; ++k) {
    Lyr_CorrItem* a = ladder->CreateItem(NumberedName("a", k));
    Lyr_CorrItem* b = ladder->CreateItem(NumberedName("b", k));
    if (k > 0) {
      Lyr_CorrItem* lowA = items[2 * (k - 1)];
      Lyr_CorrItem* lowB = items[2 * (k - 1) + 1];
      mgr.CreateExplicitRelationship(lowA, a)->AddSrcItem(lowB);
      mgr.CreateExplicitRelationship(lowA, b)->AddSrcItem(lowB);
    }
    items.push_back(a);
    items.push_back(b);
  }
  return items;
}

}  // namespace Bench

#endif  // LYR_CORR_BENCH_SUPPORT_H
