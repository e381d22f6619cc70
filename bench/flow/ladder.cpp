// ladder: tracing cost on converging paths. A ladder of depth N has levels 0..N with two items
// each; both items of level i are derived from both items of level i-1, so 2^N paths lead from
// the bottom to the top while only 2N items lie upstream. A walk that marks what it has seen
// answers in time linear in N; one that re-walks shared parts needs time exponential in N.
//
//   ladder [--timeout SECONDS] [DEPTH ...]      (default: 20 25 30, 60 s per depth)
//
// Each depth runs in a child process killed after the timeout; one line per query:
//   ladder depth=N query=up|down|immediate seconds=<x> returned=<n> status=ok|wrong|timeout
// Exit status 1 when an answer has the wrong size (a timeout is reported, not failed).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Lyr_Corr.h"
#include "flow.h"

namespace {

struct Ladder {
  std::vector<Lyr_CorrItem*> a, b;
};

Ladder Build(Lyr_CorrMgr& mgr, int depth) {
  Lyr_CorrContainer* rungs = mgr.GetTopContainer()->CreateContainer("ladder");
  Ladder ladder;
  for (int level = 0; level <= depth; ++level) {
    ladder.a.push_back(rungs->CreateItem("a" + std::to_string(level)));
    ladder.b.push_back(rungs->CreateItem("b" + std::to_string(level)));
    if (level == 0) continue;
    for (Lyr_CorrItem* derived : {ladder.a[level], ladder.b[level]}) {
      auto* rel = mgr.CreateExplicitRelationship(ladder.a[level - 1], derived);
      rel->AddSrcItem(ladder.b[level - 1]);
    }
  }
  return ladder;
}

bool Report(int depth, const char* query, double seconds, size_t returned, size_t expected) {
  const bool ok = returned == expected;
  std::printf("ladder depth=%d query=%s seconds=%.6f returned=%zu status=%s\n", depth, query,
              seconds, returned, ok ? "ok" : "wrong");
  std::fflush(stdout);
  return ok;
}

// The child's work for one depth; returns its exit status.
int RunDepth(int depth) {
  Lyr_CorrMgr mgr("", "");
  const Ladder ladder = Build(mgr, depth);
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  const size_t upstream = size_t(2) * size_t(depth);
  bool ok = true;
  {
    flow::Stopwatch clock;
    const size_t n = Lyr_CorrAlgo::GetImmediateSources(ladder.a[depth]).size();
    ok &= Report(depth, "immediate", clock.Seconds(), n, depth > 0 ? 2 : 0);
  }
  {
    flow::Stopwatch clock;
    const size_t n = Lyr_CorrAlgo::FindSourcesBeneathContainer(ladder.a[depth], top).size();
    ok &= Report(depth, "up", clock.Seconds(), n, upstream);
  }
  {
    flow::Stopwatch clock;
    const size_t n = Lyr_CorrAlgo::FindDerivedBeneathContainer(ladder.a[0], top).size();
    ok &= Report(depth, "down", clock.Seconds(), n, upstream);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned timeout = 60;
  std::vector<int> depths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--timeout" && i + 1 < argc) {
      timeout = unsigned(std::strtoul(argv[++i], nullptr, 10));
    } else {
      const int depth = std::atoi(argv[i]);
      if (depth < 0 || depth > 100000 || arg.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "usage: ladder [--timeout SECONDS] [DEPTH ...]\n");
        return 64;
      }
      depths.push_back(depth);
    }
  }
  if (depths.empty()) depths = {20, 25, 30};
  bool failed = false;
  for (int depth : depths) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("ladder: fork");
      return 1;
    }
    if (pid == 0) {
      alarm(timeout);
      std::_Exit(RunDepth(depth));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
      std::printf("ladder depth=%d status=timeout seconds>%u\n", depth, timeout);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("ladder depth=%d status=failed\n", depth);
      failed = true;
    }
  }
  return failed ? 1 : 0;
}
