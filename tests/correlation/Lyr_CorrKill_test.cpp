// A process killed (SIGKILL) at a random moment while it changes and commits a large graph:
// afterwards the database file opens to the graph before the commit or the one after it,
// never to anything else. The moments come from fixed seeds, so a failure can be replayed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "GraphWalk.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrDb_Internal.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kRounds = 10;
constexpr unsigned kNewItems = 20000;

// The change the killed process makes before its commit: many new items, relationships and
// properties.
void LargeChange(Lyr_CorrMgr& mgr) {
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrContainer* bulk = top->CreateContainer("bulk");
  Lyr_CorrItem* previous = nullptr;
  for (unsigned i = 0; i < kNewItems; ++i) {
    Lyr_CorrItem* item = bulk->CreateItem("item" + std::to_string(i));
    item->SetProperty_INT32("i", static_cast<int>(i));
    if (previous) mgr.CreateExplicitRelationship(previous, item);
    previous = item;
  }
  top->SetProperty_String("stamp", "after");
}

class Kill : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lyr_kill_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    fs::create_directory(m_root / "tmp");
    const char* oldTmp = ::getenv("TMPDIR");
    m_hadTmp = oldTmp != nullptr;
    if (oldTmp) m_oldTmp = oldTmp;
    ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    ::unsetenv("DRV_LYR_USE_COMPRESSION");
    Lyr_CorrDb_Internal::ResetCompressionForTesting();
  }
  void TearDown() override {
    if (m_hadTmp) {
      ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(m_root);
  }
  static std::string Describe(const fs::path& path) {
    Lyr_CorrMgr reader(path.string(), "", Lyr_CorrMgr::DB_READONLY);
    EXPECT_TRUE(reader.DbgValidateState());
    return GraphWalk::DescribeGraph(reader);
  }

  fs::path m_root;
  std::string m_oldTmp;
  bool m_hadTmp = false;
};

TEST_F(Kill, KilledCommitLeavesTheOldOrTheNewGraph) {
  const fs::path before = m_root / "before.cpd";
  {
    Lyr_CorrMgr mgr(before.string(), "");
    GraphWalk::BuildSampleGraph(mgr, 8, 1);
    mgr.Commit();
  }
  const std::string oldGraph = Describe(before);

  // The same change run to the end, in this process: the graph after, and how long it takes.
  const fs::path after = m_root / "after.cpd";
  fs::copy_file(before, after);
  std::chrono::steady_clock::time_point start;
  {
    Lyr_CorrMgr mgr(after.string(), "");
    LargeChange(mgr);
    start = std::chrono::steady_clock::now();
    mgr.Commit();
  }
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
  const std::string newGraph = Describe(after);
  ASSERT_NE(oldGraph, newGraph);

  const fs::path dir = m_root / "db";
  fs::create_directory(dir);
  const fs::path path = dir / "graph.cpd";
  unsigned sawOld = 0, sawNew = 0;
  for (unsigned round = 0; round < kRounds; ++round) {
    fs::copy_file(before, path, fs::copy_options::overwrite_existing);
    std::mt19937 random(1000u + round);
    // Most kills fall inside the commit; a few after its end.
    const auto delay = std::uniform_int_distribution<long>(0, duration * 6 / 5)(random);
    std::cout.flush();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Lyr_CorrMgr mgr(path.string(), "");
        LargeChange(mgr);
        // The clock of the kill starts when the commit does.
        if (::write(ready[1], "c", 1) != 1) ::_exit(3);
        mgr.Commit();
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char started = 0;
    const bool committing = ::read(ready[0], &started, 1) == 1;
    ::close(ready[0]);
    if (committing) std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the child failed by itself";

    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) +
                 " us of " + std::to_string(duration));
    const std::string seen = Describe(path);
    if (seen == oldGraph) {
      ++sawOld;
    } else {
      ASSERT_EQ(seen, newGraph) << "neither the old nor the new graph";
      ++sawNew;
    }
    // A killed process cannot remove its files; the next round starts clean.
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path() != path) fs::remove(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(m_root / "tmp")) fs::remove_all(entry.path());
  }
  std::cout << "[ kill ] " << kRounds << " rounds: " << sawOld << " old graph, " << sawNew
            << " new graph (commit takes " << duration << " us)\n";
}

}  // namespace
