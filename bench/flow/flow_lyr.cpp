// The library side of the flow benchmark: build through the public API, commit, reopen,
// resolve the start items by name and run the tracing queries.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "Lyr_Corr.h"
#include "flow.h"

namespace flow {

namespace {

// Writes "key=value" with six decimals into a 64-byte buffer, so a key too long for it is cut
// short rather than overflowing, and the result is returned as a std::string.
std::string Extra(const char* key, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s=%.6f", key, value);
  return buffer;
}

// Creates the stage, group, block and item tree in the order flow.h gives, and links each block to
// the same block one stage back. Handles of the stage being built are kept in `current` at
// Params::Index, and those of the stage before in `previous`. The item names are built once and
// reused in every block.
void Build(const Params& p, Lyr_CorrMgr& mgr) {
  const Fen::String width("width"), kind("kind"), net("net");
  const int64_t perStage = p.ItemsPerStage();
  // `previous` starts empty and is only read when s > 0, after the swap at the end of stage 0 has
  // filled it.
  std::vector<Lyr_CorrItem*> previous, current(size_t(perStage), nullptr);
  std::vector<Fen::String> itemNames;
  itemNames.reserve(size_t(p.items));
  for (int k = 0; k < p.items; ++k) itemNames.emplace_back(ItemName(k));

  Lyr_CorrContainer* top = mgr.GetTopContainer();
  for (int s = 0; s < p.stages; ++s) {
    Lyr_CorrContainer* stage = top->CreateContainer(StageName(s));
    for (int g = 0; g < p.groups; ++g) {
      Lyr_CorrContainer* group = stage->CreateContainer(GroupName(g));
      for (int b = 0; b < p.blocks; ++b) {
        Lyr_CorrContainer* block = group->CreateContainer(BlockName(b));
        // A block's items are contiguous in `current` because Index(g, b, k) = (g*B + b)*I + k.
        // For example, with B=4 and I=10, block (1, 2) starts at index 60.
        Lyr_CorrItem** items = &current[size_t(p.Index(g, b, 0))];
        for (int k = 0; k < p.items; ++k) {
          Lyr_CorrItem* item = block->CreateItem(itemNames[size_t(k)]);
          items[k] = item;
          if (k % 16 == 0) {
            item->SetProperty_INT32(width, k);
            item->SetProperty_String(kind, net);
          }
        }
        // Stage 0 has no sources, so only its items and properties are created.
        if (s == 0) continue;
        // `previous` uses the same layout, so sources[k] is item k of the same block in stage s-1,
        // and every edge stays inside its block.
        Lyr_CorrItem* const* sources = &previous[size_t(p.Index(g, b, 0))];
        for (int k = 0; k < p.items; ++k) {
          Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(sources[k], items[k]);
          // The second source's index inside the block comes from SecondSource, for example 9 for
          // k=8 when I=10.
          if (SourceCount(p, k) == 2) rel->AddSrcItem(sources[SecondSource(p, k)]);
        }
      }
    }
    // After the swap this stage's handles become the sources of the next stage. `current` is
    // refilled to its full size because the pointer arithmetic above indexes into it directly.
    previous.swap(current);
    current.assign(size_t(perStage), nullptr);
  }
}

// Walks the names down from the top container. A missing level at any depth throws, and RunLyr
// catches the exception and records it as the side's error.
Lyr_CorrItem* Resolve(Lyr_CorrContainer* top, int s, const Pick& pick) {
  Lyr_CorrContainer* stage = top->FindContainer(StageName(s));
  Lyr_CorrContainer* group = stage ? stage->FindContainer(GroupName(pick.group)) : nullptr;
  Lyr_CorrContainer* block = group ? group->FindContainer(BlockName(pick.block)) : nullptr;
  Lyr_CorrItem* item = block ? block->FindItem(ItemName(pick.item)) : nullptr;
  if (!item) throw std::runtime_error("cannot resolve a start item");
  return item;
}

enum class Query { kUp, kDown, kImmediate };

// For kImmediate the code breaks out of the switch, so the return after it covers that case and
// leaves every path with a return.
std::vector<Lyr_CorrItem*> RunQuery(Query query, Lyr_CorrItem* item, Lyr_CorrContainer* scope) {
  switch (query) {
    case Query::kUp:
      return Lyr_CorrAlgo::FindSourcesBeneathContainer(item, scope);
    case Query::kDown:
      return Lyr_CorrAlgo::FindDerivedBeneathContainer(item, scope);
    case Query::kImmediate:
      break;
  }
  return Lyr_CorrAlgo::GetImmediateSources(item);
}

int64_t Expected(Query query, const Params& p, int k) {
  switch (query) {
    case Query::kUp:
      return ExpectedUp(p, k);
    case Query::kDown:
      return ExpectedDown(p, k);
    case Query::kImmediate:
      break;
  }
  return ExpectedImmediate(p, k);
}

// One query phase: resolve (timed apart), the timed pass, then the same queries once more.
PhaseResult QueryPhase(const char* name, Query query, const Params& p, Lyr_CorrMgr& mgr,
                       const std::vector<Pick>& picks, int64_t& mismatches) {
  Stopwatch resolveClock;
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  // The up and immediate queries start from the last stage, and the down queries start from stage
  // 0.
  const int stage = query == Query::kDown ? 0 : p.stages - 1;
  // Up queries are bounded by the stage0 container, while the others use the whole tree.
  Lyr_CorrContainer* scope = query == Query::kUp ? top->FindContainer(StageName(0)) : top;
  std::vector<Lyr_CorrItem*> starts;
  starts.reserve(picks.size());
  for (const Pick& pick : picks) starts.push_back(Resolve(top, stage, pick));
  const double resolveSeconds = resolveClock.Seconds();

  // The results are allocated before the clock starts, so the timed loop only runs the queries and
  // moves their results.
  std::vector<std::vector<Lyr_CorrItem*>> results(picks.size());
  Stopwatch clock;
  for (size_t q = 0; q < starts.size(); ++q) results[q] = RunQuery(query, starts[q], scope);
  const double seconds = clock.Seconds();
  const double cpuSeconds = clock.CpuSeconds();

  // The second pass runs the same queries after the first pass has loaded whatever they touch. It
  // overwrites `results`, so the checks below read the repeat's sizes.
  Stopwatch repeatClock;
  for (size_t q = 0; q < starts.size(); ++q) results[q] = RunQuery(query, starts[q], scope);
  const double repeatSeconds = repeatClock.Seconds();

  PhaseResult r;
  r.phase = name;
  r.seconds = seconds;
  r.cpuSeconds = cpuSeconds;
  r.returned = 0;
  // Each query whose result size differs from the count computed from the pick's item index adds
  // one mismatch.
  for (size_t q = 0; q < picks.size(); ++q) {
    r.returned += int64_t(results[q].size());
    if (int64_t(results[q].size()) != Expected(query, p, picks[q].item)) ++mismatches;
  }
  // With no picks the per-query figure is 0, which avoids a division by zero.
  r.usPerQuery = picks.empty() ? 0 : seconds * 1e6 / double(picks.size());
  // The peak is read as VmHWM, which RunLyr restarted before the reopen, so it covers the reopen
  // and everything after it.
  r.rssKb = ReadStatusKb("VmHWM");
  r.extra = Extra("resolve_seconds", resolveSeconds) + " " +
            Extra("repeat_seconds", repeatSeconds) + " " +
            Extra("qps", seconds > 0 ? double(picks.size()) / seconds : 0);
  return r;
}

// Lineage phases: the subgraph both ways around 1,000 items of the middle stage, within a hop
// limit (kNoLimit for none). A timed pass, then the same walks again (repeat_seconds).
PhaseResult LineagePhase(const char* name, std::size_t maxHops, const Params& p, Lyr_CorrMgr& mgr,
                         const std::vector<Pick>& picks, int64_t& mismatches) {
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  // The walks start from the middle stage; for example, S=5 gives stage 2.
  const int stage = p.stages / 2;
  std::vector<Lyr_CorrItem*> starts;
  starts.reserve(picks.size());
  for (const Pick& pick : picks) starts.push_back(Resolve(top, stage, pick));
  Lyr_CorrLineage::Options options;
  options.direction = Lyr_CorrLineage::BOTH;
  options.maxHops = maxHops;

  std::vector<size_t> nodes(starts.size());
  Stopwatch clock;
  for (size_t q = 0; q < starts.size(); ++q) {
    nodes[q] = Lyr_CorrLineage::GetLineage(starts[q], options).nodes.size();
  }
  const double seconds = clock.Seconds();
  const double cpuSeconds = clock.CpuSeconds();
  Stopwatch repeatClock;
  // The repeat pass discards its results and only its time is kept.
  for (Lyr_CorrItem* start : starts) Lyr_CorrLineage::GetLineage(start, options);
  const double repeatSeconds = repeatClock.Seconds();
  const double repeatCpuSeconds = repeatClock.CpuSeconds();

  PhaseResult r;
  r.phase = name;
  r.seconds = seconds;
  r.cpuSeconds = cpuSeconds;
  r.returned = 0;
  for (size_t q = 0; q < starts.size(); ++q) {
    r.returned += int64_t(nodes[q]);
    // Unlimited, the lineage holds exactly the items the two unbounded queries find.
    if (maxHops == Lyr_CorrLineage::kNoLimit && q < 50) {
      size_t expected = 1 + Lyr_CorrAlgo::FindSourcesBeneathContainer(starts[q], top).size() +
                        Lyr_CorrAlgo::FindDerivedBeneathContainer(starts[q], top).size();
      if (nodes[q] != expected) ++mismatches;
    }
  }
  r.usPerQuery = starts.empty() ? 0 : seconds * 1e6 / double(starts.size());
  r.rssKb = ReadStatusKb("VmHWM");
  r.extra =
      Extra("repeat_seconds", repeatSeconds) + " " + Extra("repeat_cpu_seconds", repeatCpuSeconds);
  return r;
}

// Search phases. "prefix": 1,000 patterns with a literal leading part, each naming one block
// and the first characters of an item name (/stageS/gGGG/bBBB/net_0001*); "globstar": a few
// searches for one item name in every block ("**/net_00017"), which visit every container.
PhaseResult SearchPhase(const char* name, bool globstar, const Params& p, Lyr_CorrMgr& mgr,
                        const std::vector<Pick>& picks, int64_t& mismatches) {
  std::vector<std::string> patterns;
  std::vector<int64_t> expected;
  // Globstar runs at most three patterns, since each one visits every container.
  const size_t count = globstar ? std::min<size_t>(picks.size(), 3) : picks.size();
  for (size_t q = 0; q < count; ++q) {
    const Pick& pick = picks[q];
    const std::string item = ItemName(pick.item);
    if (globstar) {
      patterns.push_back("**/" + item);
      // Every block holds one item of this name, so the expected count is S*G*B, for example
      // 5*4*10 = 200.
      expected.push_back(int64_t(p.stages) * p.groups * p.blocks);
      continue;
    }
    // Dropping the last character turns "net_00017" into "net_0001", which matches any item from
    // net_00010 to net_00019 that exists.
    const std::string prefix = item.substr(0, item.size() - 1);
    // The stage cycles with q, so the patterns spread over every stage.
    const int stage = int(q % size_t(p.stages));
    patterns.push_back("/" + StageName(stage) + "/" + GroupName(pick.group) + "/" +
                       BlockName(pick.block) + "/" + prefix + "*");
    int64_t inBlock = 0;
    // The expected count comes from the names actually present in a block. With I=15 and prefix
    // "net_0001", items 10 to 14 match, giving 5.
    for (int k = 0; k < p.items; ++k) inBlock += ItemName(k).compare(0, prefix.size(), prefix) == 0;
    expected.push_back(inBlock);
  }
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  // Each call builds a fresh query with only the pattern set and returns how many items match it.
  auto run = [&](size_t q) {
    Lyr_CorrSearch::Query query;
    query.pattern = patterns[q];
    return Lyr_CorrSearch::FindItems(top, query).size();
  };
  std::vector<size_t> found(patterns.size());
  Stopwatch clock;
  for (size_t q = 0; q < patterns.size(); ++q) found[q] = run(q);
  const double seconds = clock.Seconds();
  const double cpuSeconds = clock.CpuSeconds();
  Stopwatch repeatClock;
  for (size_t q = 0; q < patterns.size(); ++q) run(q);
  const double repeatSeconds = repeatClock.Seconds();
  const double repeatCpuSeconds = repeatClock.CpuSeconds();

  PhaseResult r;
  r.phase = name;
  r.seconds = seconds;
  r.cpuSeconds = cpuSeconds;
  r.returned = 0;
  for (size_t q = 0; q < patterns.size(); ++q) {
    r.returned += int64_t(found[q]);
    if (int64_t(found[q]) != expected[q]) ++mismatches;
  }
  r.usPerQuery = patterns.empty() ? 0 : seconds * 1e6 / double(patterns.size());
  r.rssKb = ReadStatusKb("VmHWM");
  // This factor turns a pass's total seconds into microseconds per pattern.
  const double perQuery = patterns.empty() ? 0 : 1e6 / double(patterns.size());
  r.extra = Extra("repeat_us_per_query", repeatSeconds * perQuery) + " " +
            Extra("repeat_cpu_us_per_query", repeatCpuSeconds * perQuery);
  return r;
}

}  // namespace

// Builds and commits inside an inner scope, so the writing manager is destroyed before a read-only
// manager reopens the file. Any std::exception ends the side with its message, and the phases
// finished up to that point are kept.
SideResult RunLyr(const Params& p, const std::string& dir) {
  SideResult side;
  const std::string path = dir + "/flow.cpd";
  const Fen::String dbPath(path), tempDir(dir);
  try {
    {
      // Removing a leftover file means the build starts from a new database.
      std::remove(path.c_str());
      // `total` spans setup, insert, commit and the close.
      Stopwatch total;
      Stopwatch setupClock;
      auto mgr = std::make_unique<Lyr_CorrMgr>(dbPath, tempDir);
      const double setup = setupClock.Seconds();
      Stopwatch insertClock;
      Build(p, *mgr);
      const double insert = insertClock.Seconds();
      const double insertCpu = insertClock.CpuSeconds();
      Stopwatch commitClock;
      mgr->Commit();
      const double commit = commitClock.Seconds();
      const double commitCpu = commitClock.CpuSeconds();
      Stopwatch closeClock;
      // The reset is timed as the close, since the manager's destruction happens here.
      mgr.reset();
      const double close = closeClock.Seconds();
      PhaseResult r;
      r.phase = "build";
      r.seconds = total.Seconds();
      r.cpuSeconds = total.CpuSeconds();
      r.rssKb = ReadStatusKb("VmHWM");
      r.fileBytes = FileBytes(path);
      r.extra = Extra("setup_seconds", setup) + " " + Extra("insert_seconds", insert) + " " +
                Extra("commit_seconds", commit) + " " + Extra("close_seconds", close) + " " +
                Extra("insert_cpu_seconds", insertCpu) + " " +
                Extra("commit_cpu_seconds", commitCpu);
      side.phases.push_back(r);
    }

    // Restarting the peak keeps the build's memory out of the peaks reported by the later phases.
    ResetPeakRss();
    // The picks are drawn before the reopen clock starts, so drawing them is not counted in the
    // reopen time.
    const Picks picks = DrawPicks(p);
    Stopwatch reopenClock;
    Lyr_CorrMgr mgr(dbPath, tempDir, Lyr_CorrMgr::DB_READONLY);
    PhaseResult reopen;
    reopen.phase = "reopen";
    reopen.seconds = reopenClock.Seconds();
    reopen.cpuSeconds = reopenClock.CpuSeconds();
    reopen.rssKb = ReadStatusKb("VmHWM");
    side.phases.push_back(reopen);

    // The first query after opening is timed on its own, because it includes loading what it
    // touches. It is guarded because it uses picks.up[0].
    if (!picks.up.empty()) {
      // The first query after opening: resolve one start item and its scope, trace it.
      Stopwatch firstClock;
      Lyr_CorrContainer* top = mgr.GetTopContainer();
      Lyr_CorrItem* start = Resolve(top, p.stages - 1, picks.up[0]);
      auto result = Lyr_CorrAlgo::FindSourcesBeneathContainer(start, top->FindContainer("stage0"));
      PhaseResult first;
      first.phase = "first-query";
      first.seconds = firstClock.Seconds();
      first.returned = int64_t(result.size());
      if (first.returned != ExpectedUp(p, picks.up[0].item)) ++side.mismatches;
      side.phases.push_back(first);
    }

    side.phases.push_back(QueryPhase("query-up", Query::kUp, p, mgr, picks.up, side.mismatches));
    side.phases.push_back(
        QueryPhase("query-down", Query::kDown, p, mgr, picks.down, side.mismatches));
    side.phases.push_back(
        QueryPhase("immediate", Query::kImmediate, p, mgr, picks.immediate, side.mismatches));
    // Beyond the peer's workload: lineage subgraphs and searches by pattern.
    side.phases.push_back(LineagePhase("lineage-1", 1, p, mgr, picks.immediate, side.mismatches));
    side.phases.push_back(LineagePhase("lineage-3", 3, p, mgr, picks.immediate, side.mismatches));
    side.phases.push_back(LineagePhase("lineage-all", Lyr_CorrLineage::kNoLimit, p, mgr,
                                       picks.immediate, side.mismatches));
    side.phases.push_back(SearchPhase("search-prefix", false, p, mgr, picks.down, side.mismatches));
    side.phases.push_back(
        SearchPhase("search-globstar", true, p, mgr, picks.down, side.mismatches));

    Stopwatch flushClock;
    // After the flush, malloc_trim returns freed heap to the system. The current VmRSS is read
    // rather than the peak, because the peak would still show the earlier high.
    mgr.FlushAll();
    PhaseResult flush;
    flush.phase = "flush-all";
    flush.seconds = flushClock.Seconds();
    flush.cpuSeconds = flushClock.CpuSeconds();
    malloc_trim(0);
    flush.rssKb = ReadStatusKb("VmRSS");
    side.phases.push_back(flush);
  } catch (const std::exception& e) {
    side.error = e.what();
  }
  // The database file is removed on both the success and the error path.
  std::remove(path.c_str());
  return side;
}

}  // namespace flow
