// The linear walk against the path-by-path walk on random graphs: same items, same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Lyr_Corr.h"
#include "Lyr_CorrPathFollowerT.h"

namespace {

using Lyr_CorrAlgo::ItemVector;

struct Graph {
  std::unique_ptr<Lyr_CorrMgr> mgr;
  std::vector<Lyr_CorrContainer*> containers;
  std::vector<Lyr_CorrItem*> items;
};

// Whether one of the containers lies beneath the other.
bool Nested(const Lyr_CorrContainer* a, const Lyr_CorrContainer* b) {
  for (const Lyr_CorrContainer* c = a; c; c = c->GetParent()) {
    if (c == b) return true;
  }
  for (const Lyr_CorrContainer* c = b; c; c = c->GetParent()) {
    if (c == a) return true;
  }
  return false;
}

// A small random graph: a container tree, items, explicit relationships with merges, splits
// and cycles, and implicit relationships of every direction, some with a name rewrite.
Graph MakeGraph(uint32_t seed, bool canCreate, bool selfFeeding = false) {
  std::mt19937 rng(seed);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  Graph g;
  g.mgr.reset(new Lyr_CorrMgr("", ""));
  g.containers.push_back(g.mgr->GetTopContainer());
  for (int i = 0; i < 7; ++i) {
    Lyr_CorrContainer* parent = g.containers[pick(g.containers.size())];
    std::string name = "c" + std::to_string(i);
    g.containers.push_back(parent->CreateContainer(name.c_str()));
  }
  for (int i = 0; i < 16; ++i) {
    // Few names, so that implicit mappings find counterparts.
    std::string name = "n" + std::to_string(pick(5)) + (pick(2) ? "_in" : "");
    Lyr_CorrContainer* c = g.containers[1 + pick(g.containers.size() - 1)];
    if (Lyr_CorrItem* item = c->FindItem(name.c_str())) {
      (void)item;
      continue;
    }
    g.items.push_back(c->CreateItem(name.c_str()));
  }
  int relationships = 4 + static_cast<int>(pick(8));
  for (int r = 0; r < relationships; ++r) {
    Lyr_CorrItem* src = g.items[pick(g.items.size())];
    Lyr_CorrItem* dst = g.items[pick(g.items.size())];
    if (src == dst) continue;
    Lyr_CorrExplicitRelationship* rel = g.mgr->CreateExplicitRelationship(src, dst);
    Lyr_CorrItem* extraSrc = nullptr;
    if (pick(3) == 0) {
      extraSrc = g.items[pick(g.items.size())];
      if (extraSrc != dst) rel->AddSrcItem(extraSrc);
    }
    if (pick(4) == 0) {
      Lyr_CorrItem* extra = g.items[pick(g.items.size())];
      if (extra != src && extra != extraSrc) rel->AddDstItem(extra);
    }
  }
  for (int r = 0; r < 4; ++r) {
    Lyr_CorrContainer* src = g.containers[pick(g.containers.size())];
    Lyr_CorrContainer* dst = g.containers[pick(g.containers.size())];
    auto dir = static_cast<Lyr_CorrImplicitRelationship::DIRECTION>(pick(3));
    bool create = canCreate && pick(2) == 0;
    // A creating mapping into a container beneath its own other side feeds itself.
    if (src == dst || (create && !selfFeeding && Nested(src, dst))) continue;
    if (pick(2)) {
      g.mgr->CreateImplicitRelationship(src, dst, create, dir, "(.*)_in", "$1");
    } else {
      g.mgr->CreateImplicitRelationship(src, dst, create, dir);
    }
  }
  return g;
}

std::vector<std::string> Names(const ItemVector& items) {
  std::vector<std::string> names;
  for (const Lyr_CorrItem* item : items) names.push_back(item->GetAbsoluteName().str());
  return names;
}

// Every container and item of a tree, by absolute name.
void ListTree(const Lyr_CorrContainer* c, std::vector<std::string>& out) {
  out.push_back(c->GetAbsoluteName().str());
  for (const Lyr_CorrItem* item : c->GetItems()) out.push_back(item->GetAbsoluteName().str());
  for (const Lyr_CorrContainer* child : c->GetContainers()) ListTree(child, out);
}

// The four query configurations, with the scope container for the scoped ones.
template <class Walker>
std::vector<std::vector<std::string>> AllQueries(const Lyr_CorrItem* item,
                                                 const Lyr_CorrContainer* scope, Walker walk) {
  using namespace Lyr_CorrAlgo;
  return {
      Names(walk(item, IncomingRelationships(), SourceItems(), IsInContainer{scope}, NeverStop())),
      Names(walk(item, IncomingRelationships(), SourceItems(), IsBeneathContainer{scope},
                 NeverStop())),
      Names(walk(item, OutgoingRelationships(), DerivedItems(), IsBeneathContainer{scope},
                 NeverStop())),
      Names(walk(item, IncomingRelationships(), SourceItems(), AlwaysTrue(), IsNotStartItem{item})),
  };
}

struct Exact {
  template <class... A>
  ItemVector operator()(const Lyr_CorrItem* start, A... a) const {
    return Lyr_CorrAlgo::FollowPaths(start, a...);
  }
};
struct Linear {
  template <class... A>
  ItemVector operator()(const Lyr_CorrItem* start, A... a) const {
    return Lyr_CorrAlgo::FollowPathsLinear(start, a...);
  }
};

TEST(PathFollowerTest, LinearWalkAgreesWithPathByPathWalk) {
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    Graph g = MakeGraph(seed, false);
    std::mt19937 rng(seed * 7919u);
    for (Lyr_CorrItem* item : g.items) {
      const Lyr_CorrContainer* scope = g.containers[rng() % g.containers.size()];
      ASSERT_EQ(AllQueries(item, scope, Exact()), AllQueries(item, scope, Linear()))
          << "seed " << seed << " item " << item->GetAbsoluteName();
    }
  }
}

// Implicit relationships that create items change the graph during the walk, so the queries
// keep the path-by-path walk for them: a query on one graph and the path-by-path walk on an
// identical twin give the same answers and leave the same created items behind. Self-feeding
// mappings are not excluded here: every query must end.
TEST(PathFollowerTest, QueriesOnGraphsThatCreateItemsMatchThePathByPathWalk) {
  using namespace Lyr_CorrAlgo;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Graph a = MakeGraph(seed, true, true);
    Graph b = MakeGraph(seed, true, true);
    // Self-feeding mappings may multiply the graph with every query; a few queries a graph.
    for (std::size_t i = 0; i < a.items.size() && i < 3; ++i) {
      const Lyr_CorrContainer* scopeA = a.containers[i % a.containers.size()];
      const Lyr_CorrContainer* scopeB = b.containers[i % b.containers.size()];
      const Lyr_CorrItem* itemA = a.items[i];
      const Lyr_CorrItem* itemB = b.items[i];
      std::vector<std::vector<std::string>> viaQueries = {
          Names(FindSourcesInContainer(itemA, scopeA)),
          Names(FindSourcesBeneathContainer(itemA, scopeA)),
          Names(FindDerivedBeneathContainer(itemA, scopeA)),
          Names(GetImmediateSources(itemA)),
      };
      ASSERT_EQ(viaQueries, AllQueries(itemB, scopeB, Exact()))
          << "seed " << seed << " item " << itemA->GetAbsoluteName();
    }
    std::vector<std::string> treeA, treeB;
    ListTree(a.mgr->GetTopContainer(), treeA);
    ListTree(b.mgr->GetTopContainer(), treeB);
    ASSERT_EQ(treeA, treeB) << "seed " << seed;
  }
}

struct SelfFeedingCase {
  const char* what;
  std::vector<std::string> derived;  // FindDerivedBeneathContainer(/a/x, /)
  std::vector<std::string> tree;     // the whole tree afterwards
};

// A mapping whose output it maps again would create without end; each creating relationship
// creates at most once along one path.
TEST(PathFollowerTest, SelfFeedingMappingsCreateOncePerPath) {
  // Destination beneath the source: /a/x -> /a/b/x -> /a/b/b/x -> ...
  {
    Lyr_CorrMgr mgr("", "");
    Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
    Lyr_CorrContainer* b = a->CreateContainer("b");
    Lyr_CorrItem* x = a->CreateItem("x");
    mgr.CreateImplicitRelationship(a, b, true, Lyr_CorrImplicitRelationship::SRC_TO_DST);
    EXPECT_EQ(Names(Lyr_CorrAlgo::FindDerivedBeneathContainer(static_cast<const Lyr_CorrItem*>(x),
                                                              mgr.GetTopContainer())),
              (std::vector<std::string>{"/a/b/x"}));
    std::vector<std::string> tree;
    ListTree(mgr.GetTopContainer(), tree);
    EXPECT_EQ(tree, (std::vector<std::string>{"/", "/a/", "/a/x", "/a/b/", "/a/b/x"}));
  }
  // A rewrite that lengthens names round a cycle of two containers.
  {
    Lyr_CorrMgr mgr("", "");
    Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
    Lyr_CorrContainer* b = mgr.GetTopContainer()->CreateContainer("b");
    Lyr_CorrItem* x = a->CreateItem("x");
    mgr.CreateImplicitRelationship(a, b, true, Lyr_CorrImplicitRelationship::SRC_TO_DST, "^(.*)$",
                                   "$1_");
    mgr.CreateImplicitRelationship(b, a, true, Lyr_CorrImplicitRelationship::SRC_TO_DST);
    EXPECT_EQ(Names(Lyr_CorrAlgo::FindDerivedBeneathContainer(static_cast<const Lyr_CorrItem*>(x),
                                                              mgr.GetTopContainer())),
              (std::vector<std::string>{"/b/x_", "/a/x_"}));
    std::vector<std::string> tree;
    ListTree(mgr.GetTopContainer(), tree);
    EXPECT_EQ(tree, (std::vector<std::string>{"/", "/a/", "/a/x", "/a/x_", "/b/", "/b/x_"}));
  }
}

// Converging paths: each level holds two items, each derived from both items of the level
// below. The path-by-path walk would take 2^depth steps; the query answers every item below.
TEST(PathFollowerTest, DiamondLadderAnswersEveryLevel) {
  const int depth = 40;
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("ladder");
  std::vector<Lyr_CorrItem*> below = {c->CreateItem("l0_a"), c->CreateItem("l0_b")};
  for (int level = 1; level <= depth; ++level) {
    std::string n = "l" + std::to_string(level);
    std::vector<Lyr_CorrItem*> here = {c->CreateItem((n + "_a").c_str()),
                                       c->CreateItem((n + "_b").c_str())};
    for (Lyr_CorrItem* item : here) {
      Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(below[0], item);
      rel->AddSrcItem(below[1]);
    }
    below = here;
  }
  // Depth first: down the "a" side to the bottom, then back up the "b" side.
  std::vector<std::string> expected;
  for (int level = depth - 1; level >= 0; --level) {
    expected.push_back("/ladder/l" + std::to_string(level) + "_a");
  }
  for (int level = 0; level < depth; ++level) {
    expected.push_back("/ladder/l" + std::to_string(level) + "_b");
  }
  EXPECT_EQ(
      Names(Lyr_CorrAlgo::FindSourcesInContainer(static_cast<const Lyr_CorrItem*>(below[0]), c)),
      expected);
}

}  // namespace
