// Lineage subgraphs on purpose-built graphs: hop distances and breadth-first order, both
// directions from a middle item, hop limits and node budgets with the truncated flag, cycles,
// converging paths, implicit mappings that may create items but must not; and the items one
// hop downstream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorrGraphTestUtil.h"
#include "Lyr_Corr.h"

namespace {

using Names_t = std::vector<std::string>;
using Imp = Lyr_CorrImplicitRelationship;

// "a -> b": b is derived from a.
//
//   /s/a -> /m/b
//   /s/a2, /m/b -> /m/c
//   /m/c -> /d/e, /d/f
//   /d/e -> /x/g
//   /cy/p -> /cy/q -> /cy/p                      a cycle
//   /v/top -> /v/l, /v/r;  /v/l -> /v/bot;  /v/r -> /v/bot     a diamond
//
// Implicit relationships:
//   /d/ => /im/   SRC_TO_DST, can create items (/d/f and /d/sub/h have no counterpart)
//   /x/ => /y/    BIDIRECTIONAL, no creation (/x/g maps to the existing /y/g)
class LineageTest : public ::testing::Test {
 protected:
  LineageTest() : m_mgr("", "") {
    m_top = m_mgr.GetTopContainer();
    for (const char* path : {"/s/a", "/s/a2", "/m/b", "/m/c", "/d/e", "/d/f", "/d/sub/h", "/x/g",
                             "/y/g", "/cy/p", "/cy/q", "/v/top", "/v/l", "/v/r", "/v/bot"}) {
      MakeItemAt(m_top, path);
    }
    m_top->CreateContainer("im");
    Relate({"/s/a"}, {"/m/b"});
    Relate({"/s/a2", "/m/b"}, {"/m/c"});
    Relate({"/m/c"}, {"/d/e", "/d/f"});
    Relate({"/d/e"}, {"/x/g"});
    Relate({"/cy/p"}, {"/cy/q"});
    Relate({"/cy/q"}, {"/cy/p"});
    Relate({"/v/top"}, {"/v/l", "/v/r"});
    Relate({"/v/l"}, {"/v/bot"});
    Relate({"/v/r"}, {"/v/bot"});
    m_mgr.CreateImplicitRelationship(ContainerAt(m_top, "/d"), ContainerAt(m_top, "/im"), true,
                                     Imp::SRC_TO_DST);
    m_mgr.CreateImplicitRelationship(ContainerAt(m_top, "/x"), ContainerAt(m_top, "/y"), false,
                                     Imp::BIDIRECTIONAL);
  }

  Lyr_CorrItem* At(const std::string& path) {
    Lyr_CorrItem* item = ItemAt(m_top, path);
    EXPECT_NE(item, nullptr) << path;
    return item;
  }
  void Relate(const std::vector<std::string>& sources, const std::vector<std::string>& derived) {
    Lyr_CorrExplicitRelationship* rel =
        m_mgr.CreateExplicitRelationship(At(sources[0]), At(derived[0]));
    for (std::size_t i = 1; i < sources.size(); ++i) rel->AddSrcItem(At(sources[i]));
    for (std::size_t i = 1; i < derived.size(); ++i) rel->AddDstItem(At(derived[i]));
  }

  Lyr_CorrLineage::Graph Lineage(const std::string& start, Lyr_CorrLineage::Direction direction,
                                 std::size_t maxHops = Lyr_CorrLineage::kNoLimit,
                                 std::size_t maxNodes = Lyr_CorrLineage::kNoLimit) {
    Lyr_CorrLineage::Options options;
    options.direction = direction;
    options.maxHops = maxHops;
    options.maxNodes = maxNodes;
    return Lyr_CorrLineage::GetLineage(At(start), options);
  }

  // "HOPS DIRECTION NAME" per node, in order.
  static Names_t NodeLines(const Lyr_CorrLineage::Graph& graph) {
    static const char* const kDirection[] = {"start", "up", "down"};
    Names_t lines;
    for (const auto& node : graph.nodes) {
      lines.push_back(std::to_string(node.hops) + " " + kDirection[node.direction] + " " +
                      node.item->GetAbsoluteName().str());
    }
    return lines;
  }
  // "FROM -> TO" (explicit) or "FROM ~> TO" (implicit) per edge, in order.
  static Names_t EdgeLines(const Lyr_CorrLineage::Graph& graph) {
    Names_t lines;
    for (const auto& edge : graph.edges) {
      bool isExplicit = edge.kind == Lyr_CorrLineage::EXPLICIT;
      EXPECT_EQ(isExplicit,
                dynamic_cast<const Lyr_CorrExplicitRelationship*>(edge.relationship) != nullptr);
      lines.push_back(edge.from->GetAbsoluteName().str() + (isExplicit ? " -> " : " ~> ") +
                      edge.to->GetAbsoluteName().str());
    }
    return lines;
  }

  Lyr_CorrMgr m_mgr;
  Lyr_CorrContainer* m_top;
};

TEST_F(LineageTest, BothDirectionsFromAMiddleItemBreadthFirst) {
  Lyr_CorrLineage::Graph graph = Lineage("/m/c", Lyr_CorrLineage::BOTH);
  EXPECT_EQ(NodeLines(graph), Names_t({"0 start /m/c", "1 up /s/a2", "1 up /m/b", "1 down /d/e",
                                       "1 down /d/f", "2 up /s/a", "2 down /x/g", "3 down /y/g"}));
  EXPECT_EQ(EdgeLines(graph),
            Names_t({"/s/a2 -> /m/c", "/m/b -> /m/c", "/m/c -> /d/e", "/m/c -> /d/f",
                     "/s/a -> /m/b", "/d/e -> /x/g", "/x/g ~> /y/g"}));
  EXPECT_FALSE(graph.truncated);

  // One direction only: no item of the other side, and no siblings (/s/a2 is not walked down).
  EXPECT_EQ(NodeLines(Lineage("/m/c", Lyr_CorrLineage::UP)),
            Names_t({"0 start /m/c", "1 up /s/a2", "1 up /m/b", "2 up /s/a"}));
  EXPECT_EQ(NodeLines(Lineage("/m/b", Lyr_CorrLineage::DOWN)),
            Names_t({"0 start /m/b", "1 down /m/c", "2 down /d/e", "2 down /d/f", "3 down /x/g",
                     "4 down /y/g"}));
  // Upstream across the BIDIRECTIONAL mapping, back into the explicit graph.
  EXPECT_EQ(NodeLines(Lineage("/y/g", Lyr_CorrLineage::UP, 2)),
            Names_t({"0 start /y/g", "1 up /x/g", "2 up /d/e"}));
}

// The walk may meet /d/f, /d/sub/h and nothing else through the relationship that can create
// items: the counterparts in /im/ are absent, and must stay absent.
TEST_F(LineageTest, ImplicitMappingsThatMayCreateItemsCreateNothing) {
  Lyr_CorrLineage::Graph graph = Lineage("/d/f", Lyr_CorrLineage::BOTH);
  EXPECT_EQ(NodeLines(graph),
            Names_t({"0 start /d/f", "1 up /m/c", "2 up /s/a2", "2 up /m/b", "3 up /s/a"}));
  EXPECT_TRUE(Lineage("/d/sub/h", Lyr_CorrLineage::DOWN).edges.empty());
  Lyr_CorrContainer* im = ContainerAt(m_top, "/im");
  EXPECT_TRUE(im->GetItems().empty());
  EXPECT_TRUE(im->GetContainers().empty());
  // The tracing query over the same relationship does create (its documented behaviour), so
  // the fixture really offers the lineage walk something to create.
  Lyr_CorrAlgo::FindDerivedBeneathContainer(At("/d/sub/h"), m_top);
  EXPECT_EQ(im->GetContainers().size(), 1u);
}

TEST_F(LineageTest, HopLimitAndNodeBudgetSetTruncated) {
  struct Case {
    std::size_t maxHops;
    std::size_t maxNodes;
    std::size_t nodes;
    std::size_t edges;
    bool truncated;
  } cases[] = {
      {0, Lyr_CorrLineage::kNoLimit, 1, 0, true},
      {1, Lyr_CorrLineage::kNoLimit, 5, 4, true},   // /m/b has a source, /d/e a derived item
      {2, Lyr_CorrLineage::kNoLimit, 7, 6, true},   // /x/g maps to /y/g
      {3, Lyr_CorrLineage::kNoLimit, 8, 7, false},  // everything: nothing beyond /y/g, /s/a
      {Lyr_CorrLineage::kNoLimit, 8, 8, 7, false},  // a budget the graph just fits
      {Lyr_CorrLineage::kNoLimit, 7, 7, 6, true},
      {Lyr_CorrLineage::kNoLimit, 3, 3, 2, true},  // the first three of breadth-first order
      {Lyr_CorrLineage::kNoLimit, 1, 1, 0, true},
      {Lyr_CorrLineage::kNoLimit, 0, 0, 0, true},
  };
  Lyr_CorrLineage::Graph whole = Lineage("/m/c", Lyr_CorrLineage::BOTH);
  for (const Case& c : cases) {
    SCOPED_TRACE("maxHops " + std::to_string(c.maxHops) + " maxNodes " +
                 std::to_string(c.maxNodes));
    Lyr_CorrLineage::Graph graph = Lineage("/m/c", Lyr_CorrLineage::BOTH, c.maxHops, c.maxNodes);
    EXPECT_EQ(graph.nodes.size(), c.nodes);
    EXPECT_EQ(graph.edges.size(), c.edges);
    EXPECT_EQ(graph.truncated, c.truncated);
    // A limited graph is the beginning of the whole one.
    Names_t lines = NodeLines(graph), all = NodeLines(whole);
    EXPECT_EQ(lines, Names_t(all.begin(), all.begin() + lines.size()));
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      EXPECT_LE(graph.nodes[i].hops, c.maxHops);
    }
  }
  // An item at the limit whose only relationships lead back into the graph leaves nothing out.
  EXPECT_FALSE(Lineage("/cy/p", Lyr_CorrLineage::BOTH, 1).truncated);
  EXPECT_TRUE(Lineage("/cy/p", Lyr_CorrLineage::DOWN, 1).truncated);  // the edge /cy/q -> /cy/p
}

TEST_F(LineageTest, CyclesAndConvergingPathsGiveEachItemAndEdgeOnce) {
  Lyr_CorrLineage::Graph cycle = Lineage("/cy/p", Lyr_CorrLineage::BOTH);
  EXPECT_EQ(NodeLines(cycle), Names_t({"0 start /cy/p", "1 up /cy/q"}));
  EXPECT_EQ(EdgeLines(cycle), Names_t({"/cy/q -> /cy/p", "/cy/p -> /cy/q"}));
  EXPECT_FALSE(cycle.truncated);

  Lyr_CorrLineage::Graph diamond = Lineage("/v/top", Lyr_CorrLineage::DOWN);
  EXPECT_EQ(NodeLines(diamond),
            Names_t({"0 start /v/top", "1 down /v/l", "1 down /v/r", "2 down /v/bot"}));
  EXPECT_EQ(EdgeLines(diamond),
            Names_t({"/v/top -> /v/l", "/v/top -> /v/r", "/v/l -> /v/bot", "/v/r -> /v/bot"}));
  EXPECT_EQ(NodeLines(Lineage("/v/bot", Lyr_CorrLineage::UP)),
            Names_t({"0 start /v/bot", "1 up /v/l", "1 up /v/r", "2 up /v/top"}));
}

TEST_F(LineageTest, NullStartGivesAnEmptyGraph) {
  Lyr_CorrLineage::Graph graph = Lyr_CorrLineage::GetLineage(nullptr);
  EXPECT_TRUE(graph.nodes.empty());
  EXPECT_TRUE(graph.edges.empty());
  EXPECT_FALSE(graph.truncated);
}

TEST_F(LineageTest, ImmediateDerivedIsOneHopDownstream) {
  struct Case {
    const char* item;
    Names_t expected;
  } cases[] = {
      {"/m/c", {"/d/e", "/d/f"}},    // one explicit relationship, two derived items
      {"/v/top", {"/v/l", "/v/r"}},  // not /v/bot, which is two hops away
      {"/s/a", {"/m/b"}},
      {"/x/g", {"/y/g"}},  // no explicit relationship: the BIDIRECTIONAL mapping
      {"/y/g", {}},
      {"/cy/p", {"/cy/q"}},
  };
  for (const Case& c : cases) {
    Lyr_CorrItem* item = At(c.item);
    EXPECT_EQ(Names(Lyr_CorrLineage::GetImmediateDerived(item)), c.expected) << c.item;
    const Lyr_CorrItem* constItem = item;
    EXPECT_EQ(Names(Lyr_CorrLineage::GetImmediateDerived(constItem)), c.expected) << c.item;
  }
  // Two relationships to the same item give it once.
  Relate({"/s/a"}, {"/m/b"});
  EXPECT_EQ(Names(Lyr_CorrLineage::GetImmediateDerived(At("/s/a"))), Names_t({"/m/b"}));
  EXPECT_TRUE(Lyr_CorrLineage::GetImmediateDerived(static_cast<Lyr_CorrItem*>(nullptr)).empty());
}

}  // namespace
