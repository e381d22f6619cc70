/*
 * Defines the workload rules both sides share: parameter limits, container and item names, which
 * previous-stage items each item is derived from, and the seeded draw of query starts. The
 * expected answer sizes are computed by walking item indices stage by stage, independently of any
 * store. The file also formats report lines and reads CPU time, RSS (Linux /proc) and file size.
 */
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "flow.h"

namespace flow {

std::string Validate(const Params& p) {
  if (p.stages < 1 || p.groups < 1 || p.blocks < 1 || p.items < 1) return "S, G, B, I must be >= 1";
  if (p.queries < 0) return "Q must be >= 0";
  if (p.groups > 1000 || p.blocks > 1000) return "G and B must be <= 1000";
  if (p.items > 100000) return "I must be <= 100000";
  return "";
}

namespace {

std::string Format(const char* format, int value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Marsaglia's xorshift64 with shifts 13, 7, 17.
class XorShift64 {
 public:
  // A zero state would stay zero forever under xorshift, so a zero seed is replaced by a fixed
  // nonzero one.
  explicit XorShift64(uint64_t seed) : m_x(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint64_t Draw() {
    m_x ^= m_x << 13;
    m_x ^= m_x >> 7;
    m_x ^= m_x << 17;
    return m_x;
  }

 private:
  uint64_t m_x;
};

// Maps each draw onto one item of a stage. For example, with B = 4 and I = 10, idx 57 gives group
// 57 / 40 = 1, block (57 / 10) % 4 = 1 and item 7.
std::vector<Pick> DrawPhase(const Params& p, XorShift64& rng) {
  const uint64_t perStage = uint64_t(p.ItemsPerStage());
  const uint64_t perGroup = uint64_t(p.blocks) * p.items;
  std::vector<Pick> picks;
  picks.reserve(p.queries);
  for (int q = 0; q < p.queries; ++q) {
    const uint64_t idx = rng.Draw() % perStage;
    picks.push_back(Pick{int(idx / perGroup), int((idx / p.items) % p.blocks), int(idx % p.items)});
  }
  return picks;
}

// Items of the next stage derived from item j: item j itself, and item j-1 (mod I) when that
// one takes its second source from j.
std::set<int> DerivedOf(const Params& p, const std::set<int>& from) {
  std::set<int> next;
  for (int j : from) {
    next.insert(j);
    const int m = (j - 1 + p.items) % p.items;
    if (SourceCount(p, m) == 2 && SecondSource(p, m) == j) next.insert(m);
  }
  return next;
}

// Takes one step upstream: each index plus its second source when it has two.
std::set<int> SourcesOf(const Params& p, const std::set<int>& from) {
  std::set<int> next;
  for (int j : from) {
    next.insert(j);
    if (SourceCount(p, j) == 2) next.insert(SecondSource(p, j));
  }
  return next;
}

}  // namespace

std::string StageName(int s) { return Format("stage%d", s); }
std::string GroupName(int g) { return Format("g%03d", g); }
std::string BlockName(int b) { return Format("b%03d", b); }
std::string ItemName(int k) { return Format("net_%05d", k); }

// Every eighth index has two sources. With I = 1 the second source would be the item itself, so it
// has one.
int SourceCount(const Params& p, int k) { return (k % 8 == 0 && p.items > 1) ? 2 : 1; }
int SecondSource(const Params& p, int k) { return (k + 1) % p.items; }

Picks DrawPicks(const Params& p) {
  XorShift64 rng(p.seed);
  Picks picks;
  picks.up = DrawPhase(p, rng);
  picks.down = DrawPhase(p, rng);
  picks.immediate = DrawPhase(p, rng);
  return picks;
}

// Only stage-0 sources are in scope, so only the set after S - 1 steps counts. With I = 16 and k =
// 8 the set is {8, 9} at each step, giving 2.
int64_t ExpectedUp(const Params& p, int k) {
  if (p.stages < 2) return 0;  // the start item lies in stage 0 itself and is never returned
  std::set<int> reached{k};
  for (int s = p.stages - 1; s >= 1; --s) reached = SourcesOf(p, reached);
  return int64_t(reached.size());
}

// The scope is the whole tree, so every later stage adds its reached set. With I = 16, S = 3 and k
// = 9 the set is {8, 9} in stages 1 and 2, giving 4.
int64_t ExpectedDown(const Params& p, int k) {
  std::set<int> reached{k};
  int64_t total = 0;
  for (int s = 1; s < p.stages; ++s) {
    reached = DerivedOf(p, reached);
    total += int64_t(reached.size());
  }
  return total;
}

int64_t ExpectedImmediate(const Params& p, int k) { return p.stages < 2 ? 0 : SourceCount(p, k); }

// Negative fields mean "not measured" and are omitted. The keys written here are the ones Record
// reads back.
std::string FormatLine(const std::string& side, const PhaseResult& r) {
  char buffer[256];
  std::string line = "side=" + side + " phase=" + r.phase;
  std::snprintf(buffer, sizeof buffer, " seconds=%.6f", r.seconds);
  line += buffer;
  if (r.usPerQuery >= 0) {
    std::snprintf(buffer, sizeof buffer, " us_per_query=%.3f", r.usPerQuery);
    line += buffer;
  }
  if (r.returned >= 0) line += " returned=" + std::to_string(r.returned);
  if (r.rssKb >= 0) line += " rss_kb=" + std::to_string(r.rssKb);
  if (r.fileBytes >= 0) line += " file_bytes=" + std::to_string(r.fileBytes);
  if (r.cpuSeconds >= 0) {
    std::snprintf(buffer, sizeof buffer, " cpu_seconds=%.6f", r.cpuSeconds);
    line += buffer;
  }
  if (!r.extra.empty()) line += " " + r.extra;
  return line;
}

double Stopwatch::ProcessCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// std::stoll skips the spaces after the colon and stops at " kB". A field that is not found gives
// -1.
int64_t ReadStatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::stoll(line.substr(length + 1));
  }
  return -1;
}

// Writing "5" to clear_refs resets the process's VmHWM peak to its current RSS.
void ResetPeakRss() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

int64_t FileBytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace flow
