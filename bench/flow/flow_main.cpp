// flow: the library against its SQLite peer on the "flow" workload, in one run.
//
//   flow S G B I Q SEED [--side lyr|sqlite|both] [--reps N] [--dir DIR]
//
// Each repetition runs the sides one after the other (lyr, sqlite, lyr, sqlite, ...), each in a
// child process of its own, so that peak memory is that side's alone. A child prints one line
// per phase; the parent echoes them, then prints the medians and the ratios library / SQLite.
// Exit status: 0 when every answer of every side matched the expected size, 1 otherwise.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "flow.h"

namespace {

// Prints the command syntax to stderr; every caller then returns 64, the exit status used for bad
// arguments.
void Usage() {
  std::fprintf(stderr,
               "usage: flow S G B I Q SEED [--side lyr|sqlite|both] [--reps N] [--dir DIR]\n"
               "  S stages, G groups per stage, B blocks per group, I items per block,\n"
               "  Q queries per query phase; DIR holds the database files (default $TMPDIR or "
               "/tmp)\n");
}

using Fields = std::map<std::string, std::string>;

// Splits a report line at single spaces into key=value pairs, keeping everything after the first
// '='. Tokens without '=' and the empty tokens from repeated spaces are dropped, and a repeated
// key keeps its last value. For example "side=lyr phase=build seconds=1.5" gives {phase: build,
// seconds: 1.5, side: lyr}. A quoted value that contains spaces is cut at its first space.
Fields ParseLine(const std::string& line) {
  Fields fields;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    const std::string token = line.substr(pos, end - pos);
    const size_t eq = token.find('=');
    if (eq != std::string::npos) fields[token.substr(0, eq)] = token.substr(eq + 1);
    pos = end + 1;
  }
  return fields;
}

// Runs one side in a child process; returns its report lines and its exit status.
struct ChildRun {
  // The child's output split at '\n'. A final newline does not add an empty line.
  std::vector<std::string> lines;
  // Stays -1 when pipe, fork or waitpid fails. Otherwise it is the child's exit code, or 128 plus
  // the signal number if a signal killed it.
  int status = -1;
};

// Forks. The child runs one whole side, builds its full report in memory and only then writes it
// to the pipe. The parent reads until end of file and then reaps the child. Only the name "lyr"
// selects the library; any other side name runs the SQLite peer.
ChildRun RunChild(const std::string& side, const flow::Params& p, const std::string& dir) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    return run;
  }
  // Flushes all stdio buffers before the fork, so text the parent has buffered is not written a
  // second time by the child.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return run;
  }
  if (pid == 0) {
    close(fds[0]);
    const flow::SideResult result = side == "lyr" ? flow::RunLyr(p, dir) : flow::RunSqlite(p, dir);
    std::string text;
    for (const flow::PhaseResult& phase : result.phases)
      text += flow::FormatLine(side, phase) + "\n";
    if (result.mismatches)
      text += "side=" + side +
              " error=wrong_result_sizes count=" + std::to_string(result.mismatches) + "\n";
    if (!result.error.empty()) text += "side=" + side + " error=\"" + result.error + "\"\n";
    // Loops because write may accept only part of the text. It stops at the first error or
    // zero-byte write.
    size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += size_t(n);
    }
    close(fds[1]);
    // Exit code 2 means a side error or wrong answer sizes. _exit skips atexit handlers and stdio
    // flushing in the forked copy.
    _exit(result.error.empty() && result.mismatches == 0 ? 0 : 2);
  }
  // The parent must close its own copy of the write end, or read would never see end of file.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  // 128 plus the signal follows the shell convention, so a child killed by SIGKILL (9) reports
  // 137.
  if (waitpid(pid, &status, 0) == pid)
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    run.lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return run;
}

// Takes the vector by value so sorting leaves the caller's data alone. It returns -1 for no
// values, which the table shows as "-". Examples: {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 +
// 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Figures collected per side over the repetitions.
class Collector {
 public:
  void Add(const std::string& side, const std::string& key, double value) {
    m_values[side][key].push_back(value);
  }
  // Returns -1 when the side or the key was never recorded.
  double MedianOf(const std::string& side, const std::string& key) const {
    auto s = m_values.find(side);
    if (s == m_values.end()) return -1;
    auto k = s->second.find(key);
    return k == s->second.end() ? -1 : Median(k->second);
  }

 private:
  // Side name, then figure key, then one value per repetition in the order they arrived.
  std::map<std::string, std::map<std::string, std::vector<double>>> m_values;
};

// Turns one child's report lines into figures, using the key names PrintTable looks up. A field
// missing from a line is still added, as -1. A non-numeric value makes std::stod throw.
void Record(Collector& c, const std::string& side, const std::vector<std::string>& lines) {
  double reopen = -1, first = -1;
  for (const std::string& line : lines) {
    Fields f = ParseLine(line);
    const std::string phase = f["phase"];
    // Lines without a phase, such as error lines, add nothing.
    if (phase.empty()) continue;
    auto num = [&](const char* key) { return f.count(key) ? std::stod(f[key]) : -1.0; };
    if (phase == "build") {
      c.Add(side, "build_seconds", num("seconds"));
      c.Add(side, "build_cpu_seconds", num("cpu_seconds"));
      c.Add(side, "insert_seconds", num("insert_seconds"));
      c.Add(side, "commit_seconds", num("commit_seconds"));
      c.Add(side, "insert_cpu_seconds", num("insert_cpu_seconds"));
      c.Add(side, "commit_cpu_seconds", num("commit_cpu_seconds"));
      c.Add(side, "file_bytes", num("file_bytes"));
      c.Add(side, "build_rss_kb", num("rss_kb"));
    } else if (phase == "reopen") {
      // The seconds are kept so they can be summed with the first query after the loop.
      reopen = num("seconds");
      c.Add(side, "reopen_ms", reopen * 1e3);
      c.Add(side, "reopen_cpu_ms", num("cpu_seconds") * 1e3);
    } else if (phase == "first-query") {
      first = num("seconds");
      c.Add(side, "first_query_ms", first * 1e3);
    } else if (phase == "query-up" || phase == "query-down" || phase == "immediate") {
      // The key is built from the phase name, for example "query-up_us".
      c.Add(side, phase + "_us", num("us_per_query"));
      if (phase == "immediate") c.Add(side, "query_rss_kb", num("rss_kb"));
    } else if (phase == "flush-all") {
      c.Add(side, "flush_rss_kb", num("rss_kb"));
    }
  }
  // The sum is formed only when this child reported both phases. For example, a reopen of 0.004 s
  // and a first query of 0.012 s give 16 ms.
  if (reopen >= 0 && first >= 0) c.Add(side, "reopen_first_ms", (reopen + first) * 1e3);
}

// Prints a Markdown table of medians. A ratio appears only when both sides ran and the SQLite
// median is positive.
void PrintTable(const Collector& c, bool both) {
  struct Row {
    const char* key;
    const char* label;
    const char* target;
  };
  // Each key must match one added in Record, or its row shows "-" for both sides. The target
  // column is printed as text and is never checked against the numbers.
  const Row rows[] = {
      {"build_seconds", "build incl. commit, s", "ratio <= 0.1"},
      {"build_cpu_seconds", "  CPU time of the build, s", ""},
      {"insert_seconds", "  inserts, s", ""},
      {"commit_seconds", "  commit, s", ""},
      {"insert_cpu_seconds", "  CPU time of the inserts, s", ""},
      {"commit_cpu_seconds", "  CPU time of the commit, s", ""},
      {"file_bytes", "file bytes", "ratio <= 0.6"},
      {"build_rss_kb", "peak RSS of build, KiB", "lyr <= 131072"},
      {"reopen_ms", "reopen, ms", ""},
      {"reopen_cpu_ms", "  CPU time of reopen, ms", ""},
      {"first_query_ms", "first query, ms", ""},
      {"reopen_first_ms", "reopen + first query, ms", "ratio <= 10"},
      {"query-up_us", "query-up, us/query", "ratio <= 0.05"},
      {"query-down_us", "query-down, us/query", "ratio <= 0.05"},
      {"immediate_us", "immediate, us/query", "ratio <= 0.05"},
      {"query_rss_kb", "peak RSS of queries, KiB", ""},
      {"flush_rss_kb", "RSS after FlushAll, KiB", "lyr <= 49152"},
  };
  std::printf("\n| figure (medians) | lyr | sqlite | lyr / sqlite | target |\n");
  std::printf("|---|---:|---:|---:|---|\n");
  for (const Row& row : rows) {
    const double lyr = c.MedianOf("lyr", row.key), sql = c.MedianOf("sqlite", row.key);
    // Negative medians mean absent. Values of 1000 or more are printed without decimals: 131072
    // gives "131072", while 0.5 gives "0.500".
    auto cell = [](double v) {
      char buffer[64];
      if (v < 0) return std::string("-");
      std::snprintf(buffer, sizeof buffer, v >= 1000 ? "%.0f" : "%.3f", v);
      return std::string(buffer);
    };
    std::string ratio = "-";
    if (both && lyr >= 0 && sql > 0) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.3f", lyr / sql);
      ratio = buffer;
    }
    std::printf("| %s | %s | %s | %s | %s |\n", row.label, cell(lyr).c_str(), cell(sql).c_str(),
                ratio.c_str(), row.target);
  }
}

// Accepts a base-10 integer only if the whole string is consumed and the value lies in [min, max].
// "12x", "" and out-of-range values such as 1e30 (errno is ERANGE) are rejected, while leading
// whitespace is allowed by strtoll.
bool ParseInt(const char* text, long long min, long long max, long long& out) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string sideOption = "both", dir;
  long long reps = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option takes the next argument as its value only if one exists. A trailing "--reps" falls
    // through to the next branch and ends in Usage.
    if ((arg == "--side" || arg == "--reps" || arg == "--dir") && i + 1 < argc) {
      const char* value = argv[++i];
      if (arg == "--side") sideOption = value;
      if (arg == "--dir") dir = value;
      if (arg == "--reps" && !ParseInt(value, 1, 1000, reps)) {
        Usage();
        return 64;
      }
    } else if (arg.size() > 1 && arg[0] == '-' &&
               !std::isdigit(static_cast<unsigned char>(arg[1]))) {
      Usage();
      return 64;
    } else {
      positional.push_back(arg);
    }
  }
  // The six positionals are, in order, S G B I Q SEED.
  if (positional.size() != 6 ||
      (sideOption != "lyr" && sideOption != "sqlite" && sideOption != "both")) {
    Usage();
    return 64;
  }
  long long values[5];
  for (int i = 0; i < 5; ++i) {
    // The ±1e9 bound keeps the later int conversions in range; the narrower limits are left to
    // Validate.
    if (!ParseInt(positional[size_t(i)].c_str(), -1000000000LL, 1000000000LL, values[i])) {
      Usage();
      return 64;
    }
  }
  char* end = nullptr;
  errno = 0;
  // The seed is parsed apart as unsigned 64-bit. A leading '-' is rejected explicitly because
  // strtoull would wrap "-1" to the largest value.
  const unsigned long long seed = std::strtoull(positional[5].c_str(), &end, 10);
  if (errno || *end || positional[5].empty() || positional[5][0] == '-') {
    Usage();
    return 64;
  }
  flow::Params p;
  p.stages = int(values[0]);
  p.groups = int(values[1]);
  p.blocks = int(values[2]);
  p.items = int(values[3]);
  p.queries = int(values[4]);
  p.seed = seed;
  const std::string invalid = flow::Validate(p);
  if (!invalid.empty()) {
    std::fprintf(stderr, "flow: %s\n", invalid.c_str());
    return 64;
  }

  std::string base = dir;
  if (base.empty()) base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::string pattern = base + "/flow-XXXXXX";
  // mkdtemp overwrites the trailing XXXXXX in place, so pattern becomes the created directory's
  // name.
  if (!mkdtemp(&pattern[0])) {
    std::perror("flow: mkdtemp");
    return 1;
  }
  const std::string work = pattern;

  std::printf("flow S=%d G=%d B=%d I=%d Q=%d SEED=%llu items=%lld reps=%lld dir=%s\n", p.stages,
              p.groups, p.blocks, p.items, p.queries, seed, (long long)p.TotalItems(), reps,
              work.c_str());
  // The order is fixed: lyr first, then sqlite, in every repetition.
  std::vector<std::string> sides;
  if (sideOption != "sqlite") sides.push_back("lyr");
  if (sideOption != "lyr") sides.push_back("sqlite");

  Collector collector;
  bool failed = false;
  for (long long rep = 1; rep <= reps; ++rep) {
    for (const std::string& side : sides) {
      ChildRun run = RunChild(side, p, work);
      // Each echoed line gets its repetition number appended, so lines from different runs stay
      // apart.
      for (const std::string& line : run.lines) std::printf("%s rep=%lld\n", line.c_str(), rep);
      std::fflush(stdout);
      // Any nonzero status fails the run, including code 2 for wrong sizes and -1 when the child
      // could not be started.
      if (run.status != 0) {
        std::printf("side=%s error=child_status status=%d rep=%lld\n", side.c_str(), run.status,
                    rep);
        failed = true;
      }
      // Figures from a failed child are still recorded and count toward the medians.
      Record(collector, side, run.lines);
    }
  }
  PrintTable(collector, sides.size() == 2);
  // rmdir succeeds only when the directory is empty; its result is not checked.
  rmdir(work.c_str());
  if (failed) std::printf("\nFAILED: a side gave wrong results or did not finish\n");
  return failed ? 1 : 0;
}
