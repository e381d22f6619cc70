// Commits of a whole graph that fail part-way: for every open, write, flush and rename that a
// commit makes, that operation fails once. The previous database file must stay byte for byte,
// open to the previous graph, have no temporary file beside it, and the manager must keep its
// changes and commit them later.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "DbFileBytes.h"
#include "Fen_File.h"
#include "GraphWalk.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrDb_Internal.h"

namespace {

namespace fs = std::filesystem;
using namespace DbFileBytes;
namespace Faults = Fen::FaultInjection;

constexpr unsigned kItems = 6;

// Changes of every kind after the first commit: new objects, a deletion, changed properties.
void ChangeGraph(Lyr_CorrMgr& mgr) {
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrContainer* later = top->CreateContainer("later");
  Lyr_CorrItem* a = later->CreateItem("a");
  Lyr_CorrItem* b = top->FindContainer("dst")->FindItem("out0");
  ASSERT_NE(b, nullptr);
  mgr.CreateExplicitRelationship(b, a)->SetProperty_String("why", "changed");
  top->FindContainer("dst")->FindItem("out1")->Delete(Lyr_CorrItem::DELETE_ORPHANED_RELATIONSHIPS);
  top->SetProperty_String("stamp", "changed");
  mgr.CreateImplicitRelationship(later, top->FindContainer("empty"), false,
                                 Lyr_CorrImplicitRelationship::DST_TO_SRC);
}

class CommitFaults : public ::testing::TestWithParam<std::tuple<Faults::Kind, bool>> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lyr_commit_faults_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    fs::create_directory(m_root / "db");
    fs::create_directory(m_root / "tmp");
    m_path = m_root / "db" / "graph.cpd";
    const char* oldTmp = ::getenv("TMPDIR");
    m_hadTmp = oldTmp != nullptr;
    if (oldTmp) m_oldTmp = oldTmp;
    ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    if (std::get<1>(GetParam())) {
      ::setenv("DRV_LYR_USE_COMPRESSION", "1", 1);
    } else {
      ::unsetenv("DRV_LYR_USE_COMPRESSION");
    }
    Lyr_CorrDb_Internal::ResetCompressionForTesting();
  }
  void TearDown() override {
    Faults::Reset();
    ::unsetenv("DRV_LYR_USE_COMPRESSION");
    Lyr_CorrDb_Internal::ResetCompressionForTesting();
    if (m_hadTmp) {
      ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(m_root);
  }
  std::string Describe() {
    Lyr_CorrMgr reader(m_path.string(), "", Lyr_CorrMgr::DB_READONLY);
    EXPECT_TRUE(reader.DbgValidateState());
    return GraphWalk::DescribeGraph(reader);
  }

  fs::path m_root, m_path;
  std::string m_oldTmp;
  bool m_hadTmp = false;
};

// The calls of one kind that the commit of ChangeGraph makes, counted on a twin database
// built the same way.
unsigned CountCalls(const fs::path& path, Faults::Kind kind) {
  Lyr_CorrMgr twin(path.string(), "");
  GraphWalk::BuildSampleGraph(twin, kItems, 1);
  twin.Commit();
  ChangeGraph(twin);
  Faults::Arm(kind, 0);
  twin.Commit();
  const unsigned calls = Faults::Calls(kind);
  Faults::Reset();
  return calls;
}

// Every call when there are few; otherwise the first and last kEdge calls (the first streams,
// the database file itself) and a fixed stride between them. LYR_CORR_ALL_FAULT_POINTS set in
// the environment takes every call.
std::vector<unsigned> FailingCalls(unsigned calls) {
  constexpr unsigned kEdge = 150, kStride = 37;
  std::vector<unsigned> points;
  const bool all = ::getenv("LYR_CORR_ALL_FAULT_POINTS") != nullptr;
  for (unsigned n = 1; n <= calls; ++n) {
    if (all || n <= kEdge || n + kEdge > calls || n % kStride == 0) points.push_back(n);
  }
  return points;
}

TEST_P(CommitFaults, EveryFailingStepKeepsTheOldDatabase) {
  const Faults::Kind kind = std::get<0>(GetParam());
  const unsigned calls = CountCalls(m_root / "twin.cpd", kind);
  ASSERT_GT(calls, 0u) << "the commit passes no fault point of this kind";

  Lyr_CorrMgr mgr(m_path.string(), "");
  GraphWalk::BuildSampleGraph(mgr, kItems, 1);
  mgr.Commit();
  const std::string oldBytes = ReadFile(m_path);
  const std::string oldGraph = Describe();
  ChangeGraph(mgr);
  const std::string newGraph = GraphWalk::DescribeGraph(mgr);
  ASSERT_NE(oldGraph, newGraph);

  const std::vector<unsigned> points = FailingCalls(calls);
  std::size_t tested = points.size();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const unsigned n = points[i];
    SCOPED_TRACE("failing call " + std::to_string(n) + " of " + std::to_string(calls));
    Faults::Arm(kind, n);
    bool committed = false;
    try {
      mgr.Commit();
      committed = true;
    } catch (const Lyr_CorrException::Base&) {
    } catch (const Fen::Exception&) {
    }
    const unsigned reached = Faults::Calls(kind);
    Faults::Disarm();
    if (committed) {
      // Failed attempts may leave less to do (streams already written), so a later attempt
      // can end before the armed call; a commit that passed the failing call is a fault.
      ASSERT_LT(reached, n) << "the failure was reported as success";
      tested = i;
      break;
    }
    ASSERT_EQ(ReadFile(m_path), oldBytes);
    ASSERT_EQ(Listing(m_root / "db"), std::vector<std::string>{"graph.cpd"});
    ASSERT_TRUE(mgr.IsModified()) << "a failed commit keeps the changes pending";
    // The bytes say it all; reading the whole graph back is done now and then.
    if (i % 16 == 0 || i + 1 == points.size()) {
      ASSERT_EQ(Describe(), oldGraph);
      ASSERT_EQ(GraphWalk::DescribeGraph(mgr), newGraph);
    }
  }
  std::cout << "[ commit faults ] " << tested << " of " << calls << " calls failed\n";
  if (tested == points.size()) mgr.Commit();
  EXPECT_FALSE(mgr.IsModified());
  EXPECT_EQ(Describe(), newGraph);
  EXPECT_EQ(Listing(m_root / "db"), std::vector<std::string>{"graph.cpd"});

  // Still usable: one more change commits and reopens.
  mgr.GetTopContainer()->FindContainer("later")->CreateItem("b");
  mgr.Commit();
  EXPECT_EQ(Describe(), GraphWalk::DescribeGraph(mgr));
}

// A failure while a new database is created (its first commit) leaves no temporary file and
// no file that could be taken for a damaged database: what remains opens as a new database.
TEST_P(CommitFaults, NewDatabaseFailingToCommitLeavesNoPartialFile) {
  const Faults::Kind kind = std::get<0>(GetParam());
  Faults::Arm(kind, 0);
  { Lyr_CorrMgr twin((m_root / "twin.cpd").string(), ""); }
  const unsigned calls = Faults::Calls(kind);
  Faults::Reset();
  for (unsigned n : FailingCalls(calls)) {
    SCOPED_TRACE("failing call " + std::to_string(n) + " of " + std::to_string(calls));
    Faults::Arm(kind, n);
    bool opened = false;
    try {
      Lyr_CorrMgr mgr(m_path.string(), "");
      opened = true;
    } catch (const Lyr_CorrException::Base&) {
    } catch (const Fen::Exception&) {
    }
    Faults::Disarm();
    // Some of the calls open streams that a new database does not have yet; failing those
    // changes nothing, so success is fine as long as the file holds the new database.
    ASSERT_EQ(Listing(m_root / "tmp"), std::vector<std::string>{}) << "temporary streams left";
    if (opened) {
      ASSERT_TRUE(fs::exists(m_path));
    }
    const std::vector<std::string> left = Listing(m_root / "db");
    ASSERT_TRUE(left.empty() || left == std::vector<std::string>{"graph.cpd"});
    {
      Lyr_CorrMgr mgr(m_path.string(), "");
      EXPECT_TRUE(mgr.GetTopContainer()->GetContainers().empty());
      EXPECT_TRUE(mgr.DbgValidateState());
    }
    fs::remove(m_path);
  }
}

// Opening an existing database while one open, write (of an extracted stream) or flush fails:
// the manager either reports the failure or holds the whole stored graph, never a part of it
// (a stream that exists but cannot be opened is not an absent stream).
TEST_P(CommitFaults, OpeningWithAFailingCallGivesTheWholeGraphOrAnError) {
  const Faults::Kind kind = std::get<0>(GetParam());
  std::string stored;
  {
    Lyr_CorrMgr mgr(m_path.string(), "");
    GraphWalk::BuildSampleGraph(mgr, kItems, 1);
    mgr.Commit();
    stored = GraphWalk::DescribeGraph(mgr);
  }
  Faults::Arm(kind, 0);
  EXPECT_EQ(Describe(), stored);
  const unsigned calls = Faults::Calls(kind);
  Faults::Reset();
  const std::string bytes = ReadFile(m_path);
  unsigned reported = 0;
  for (unsigned n : FailingCalls(calls)) {
    SCOPED_TRACE("failing call " + std::to_string(n) + " of " + std::to_string(calls));
    Faults::Arm(kind, n);
    try {
      Lyr_CorrMgr mgr(m_path.string(), "", Lyr_CorrMgr::DB_READONLY);
      // Item lists and pools are read on demand, so the walk itself may meet the failure.
      const std::string seen = GraphWalk::DescribeGraph(mgr);
      EXPECT_EQ(seen, stored);
    } catch (const Lyr_CorrException::Base&) {
      ++reported;
    } catch (const Fen::Exception&) {
      ++reported;
    }
    Faults::Disarm();
    ASSERT_EQ(Listing(m_root / "tmp"), std::vector<std::string>{}) << "temporary streams left";
    ASSERT_EQ(ReadFile(m_path), bytes);
  }
  std::cout << "[ open faults ] " << calls << " calls, " << reported << " reported\n";
}

std::string KindName(const ::testing::TestParamInfo<std::tuple<Faults::Kind, bool>>& info) {
  static const char* const names[] = {"Open", "Write", "Flush", "Rename"};
  return std::string(names[std::get<0>(info.param)]) +
         (std::get<1>(info.param) ? "Compressed" : "Plain");
}

INSTANTIATE_TEST_SUITE_P(AllKinds, CommitFaults,
                         ::testing::Combine(::testing::Values(Faults::OPEN, Faults::WRITE,
                                                              Faults::FLUSH, Faults::RENAME),
                                            ::testing::Bool()),
                         KindName);

}  // namespace
