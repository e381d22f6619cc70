// The "flow" workload shared by both sides of the flow benchmark: parameters, names, the
// xorshift64 picks of the query phases, the expected result sizes, and the report lines.
//
// The graph: S stages of G groups of B blocks of I items; the item k of block (s, g, b) is
// derived from items k and, when k % 8 == 0, (k + 1) % I of block (s - 1, g, b). Every item
// with k % 16 == 0 carries an integer "width" and a string "kind". Each side builds it in the
// same order, in one transaction, keeping the handles of the current and previous stage.
#ifndef LYR_FLOW_FLOW_H
#define LYR_FLOW_FLOW_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace flow {

struct Params {
  int stages = 0;   // S
  int groups = 0;   // G
  int blocks = 0;   // B
  int items = 0;    // I, items per block
  int queries = 0;  // Q, per query phase
  uint64_t seed = 0;

  int64_t ItemsPerStage() const { return int64_t(groups) * blocks * items; }
  int64_t TotalItems() const { return ItemsPerStage() * stages; }
  // Index of item (g, b, k) within its stage, the order of creation.
  int64_t Index(int g, int b, int k) const { return (int64_t(g) * blocks + b) * items + k; }
};

// Checks the ranges of the workload; returns an empty string when they hold.
std::string Validate(const Params& p);

// Names as created: "stage3", "g007", "b042", "net_00017".
std::string StageName(int s);
std::string GroupName(int g);
std::string BlockName(int b);
std::string ItemName(int k);

// Source indices (within the block of the previous stage) of item k; one or two.
int SourceCount(const Params& p, int k);
int SecondSource(const Params& p, int k);  // (k + 1) % I, valid when SourceCount == 2

struct Pick {
  int group;
  int block;
  int item;
};

// The picks of the three query phases, drawn in the workload's order from one generator.
struct Picks {
  std::vector<Pick> up;         // stage S-1
  std::vector<Pick> down;       // stage 0
  std::vector<Pick> immediate;  // stage S-1
};
Picks DrawPicks(const Params& p);

// Expected result sizes, computed on the item indices of one block (each edge stays in its
// block), so they hold for every parameter set, wrap-around and I = 1 included.
int64_t ExpectedUp(const Params& p, int k);
int64_t ExpectedDown(const Params& p, int k);
int64_t ExpectedImmediate(const Params& p, int k);

// One report line: side=... phase=... seconds=... and the optional fields.
struct PhaseResult {
  std::string phase;
  double seconds = 0;
  double usPerQuery = -1;
  int64_t returned = -1;
  int64_t rssKb = -1;
  int64_t fileBytes = -1;
  double cpuSeconds = -1;
  std::string extra;  // further key=value pairs, already formatted
};
std::string FormatLine(const std::string& side, const PhaseResult& r);

// Wall-clock time, and the CPU time of this process (user + system) since construction. On a
// shared machine the CPU time shows how much of the wall time was waiting for a processor.
class Stopwatch {
 public:
  Stopwatch() : m_start(std::chrono::steady_clock::now()), m_cpuStart(ProcessCpuSeconds()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  }
  double CpuSeconds() const { return ProcessCpuSeconds() - m_cpuStart; }
  static double ProcessCpuSeconds();

 private:
  std::chrono::steady_clock::time_point m_start;
  double m_cpuStart;
};

// Memory figures of this process from /proc/self/status ("VmHWM", "VmRSS"), in KiB.
int64_t ReadStatusKb(const char* field);
// Gives freed heap back to the system and restarts the peak (VmHWM) at the current size.
void ResetPeakRss();
int64_t FileBytes(const std::string& path);

// Result of one side: the lines and whether every answer matched.
struct SideResult {
  std::vector<PhaseResult> phases;
  int64_t mismatches = 0;
  std::string error;  // set when the side could not run
};

SideResult RunLyr(const Params& p, const std::string& dir);
SideResult RunSqlite(const Params& p, const std::string& dir);

}  // namespace flow

#endif  // LYR_FLOW_FLOW_H
