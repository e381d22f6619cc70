// The linear walk against the path-by-path walk on random graphs: same items, same order; the
// path-by-path walk against its first, recursive form: same answers, same trace records; long
// chains on a small stack; and which walk the queries take.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "CorrGraphTestUtil.h"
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

// The path-by-path walk as it was first written: one recursion per item and a copy of the
// visited set for every relationship. The iterative walk must give its answers and write its
// trace records, record for record.
template <class Relationships, class ItemsOff, class Accept, class Stop>
class RecursiveFollower {
 public:
  RecursiveFollower(Relationships r, ItemsOff i, Accept a, Stop s, ItemVector* result,
                    std::unordered_map<const Lyr_CorrItem*, unsigned>* createdDepth,
                    unsigned limit)
      : m_rels(r), m_itemsOff(i), m_accept(a), m_stop(s), m_result(result),
        m_createdDepth(createdDepth), m_limit(limit) {}

  void operator()(const Lyr_CorrItem* item) {
    using namespace Lyr_CorrAlgo;
    if (!item) return;
    if (m_accept(item) && std::find(m_result->begin(), m_result->end(), item) == m_result->end()) {
      PathTrace::Accepted(item);
      m_result->push_back(item);
    }
    if (m_stop(item)) {
      PathTrace::Stopping(item);
      return;
    }
    auto at = std::lower_bound(m_visited.begin(), m_visited.end(), item);
    if (at != m_visited.end() && *at == item) {
      PathTrace::Visited(item);
      return;
    }
    m_visited.insert(at, item);
    RelationshipVector rels = m_rels(item);
    PathTrace::FoundRelationships(rels.size(), item);
    auto found = m_createdDepth->find(item);
    unsigned depth = found == m_createdDepth->end() ? 0 : found->second;
    for (const Lyr_CorrRelationship* rel : rels) {
      bool created = false;
      ItemVector items = m_itemsOff(item, rel, depth < m_limit, &created);
      if (created) {
        for (const Lyr_CorrItem* next : items) (*m_createdDepth)[next] = depth + 1;
      }
      PathTrace::FoundItems(items.size(), item);
      RecursiveFollower copy(*this);
      for (const Lyr_CorrItem* next : items) copy(next);
      PathTrace::Finished();
    }
  }

 private:
  Relationships m_rels;
  ItemsOff m_itemsOff;
  Accept m_accept;
  Stop m_stop;
  ItemVector* m_result;
  std::unordered_map<const Lyr_CorrItem*, unsigned>* m_createdDepth;
  unsigned m_limit;
  ItemVector m_visited;
};

struct Recursive {
  template <class R, class I, class A, class S>
  ItemVector operator()(const Lyr_CorrItem* start, R r, I i, A a, S s) const {
    Lyr_CorrAlgo::PathTrace::Start(start);
    ItemVector result;
    std::unordered_map<const Lyr_CorrItem*, unsigned> createdDepth;
    RecursiveFollower<R, I, A, S> follower(r, i, a, s, &result, &createdDepth,
                                           Lyr_CorrAlgo::CreatingImplicitRelationships(start));
    follower(start);
    result.erase(std::remove(result.begin(), result.end(), start), result.end());
    return result;
  }
};

// The four queries of one item with every trace record of the walk, and the tree afterwards.
template <class Walker>
std::vector<std::string> TracedQueries(Graph& g, std::size_t index, Walker walk) {
  TraceCapture trace("CORR_ALGO", 10);
  const Lyr_CorrContainer* scope = g.containers[index % g.containers.size()];
  std::vector<std::string> out;
  for (const auto& names : AllQueries(g.items[index], scope, walk)) {
    out.insert(out.end(), names.begin(), names.end());
    out.push_back("--");
  }
  out.push_back(trace.Text());
  ListTree(g.mgr->GetTopContainer(), out);
  return out;
}

TEST(PathFollowerTest, IterativeWalkWritesTheRecursiveWalksAnswersAndRecords) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    for (bool canCreate : {false, true}) {
      Graph a = MakeGraph(seed, canCreate, true);
      Graph b = MakeGraph(seed, canCreate, true);
      for (std::size_t i = 0; i < a.items.size() && i < 4; ++i) {
        ASSERT_EQ(TracedQueries(a, i, Exact()), TracedQueries(b, i, Recursive()))
            << "seed " << seed << " item " << a.items[i]->GetAbsoluteName()
            << (canCreate ? " (creating)" : "");
      }
    }
  }
}

// Runs `work` on a thread with a 256 KiB stack; exits the process with 0 when it returned
// true. For death tests: a walk that recursed once per item would overflow that stack.
void RunOnSmallStackAndExit(std::function<bool()> work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  static bool ok = false;
  static std::function<bool()>* job = nullptr;
  job = &work;
  pthread_t thread;
  if (pthread_create(&thread, &attributes, [](void*) -> void* {
        ok = (*job)();
        return nullptr;
      }, nullptr) != 0) {
    std::exit(2);
  }
  pthread_join(thread, nullptr);
  std::exit(ok ? 0 : 1);
}

// A chain of items, each derived from the one before, with an implicit relationship that can
// create items feeding the first one: the queries take the path-by-path walk, which must not
// need a stack frame per item.
bool LongChainOnSmallStack(bool traced) {
  const int length = 5000;
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrContainer* chain = top->CreateContainer("chain");
  Lyr_CorrContainer* origin = top->CreateContainer("origin");
  mgr.CreateImplicitRelationship(origin, chain, true, Lyr_CorrImplicitRelationship::DST_TO_SRC);
  std::vector<Lyr_CorrItem*> items;
  for (int i = 0; i < length; ++i) {
    items.push_back(chain->CreateItem("i" + std::to_string(100000 + i)));
    if (i > 0) mgr.CreateExplicitRelationship(items[i - 1], items[i]);
  }
  std::unique_ptr<TraceCapture> trace;
  if (traced) trace.reset(new TraceCapture("CORR_ALGO", 9));
  std::vector<Lyr_CorrItem*> sources = Lyr_CorrAlgo::FindSourcesBeneathContainer(items.back(), top);
  // Every item of the chain, nearest first, then the origin's item made for the first one.
  if (sources.size() != static_cast<std::size_t>(length)) return false;
  for (int i = 0; i + 1 < length; ++i) {
    if (sources[i] != items[length - 2 - i]) return false;
  }
  if (sources.back()->GetAbsoluteName() != "/origin/i100000") return false;
  std::vector<Lyr_CorrItem*> derived = Lyr_CorrAlgo::FindDerivedBeneathContainer(items[0], top);
  return derived.size() == static_cast<std::size_t>(length - 1) && derived.back() == items.back();
}

TEST(PathFollowerDeathTest, LongChainsWalkOnASmallStack) {
  EXPECT_EXIT(RunOnSmallStackAndExit([] { return LongChainOnSmallStack(false); }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RunOnSmallStackAndExit([] { return LongChainOnSmallStack(true); }),
              ::testing::ExitedWithCode(0), "");
}

// A relationship that can create items, but none the walk can reach: the query answers as if
// it were not there, in time linear in the ladder (the path-by-path walk would need 2^40
// steps).
TEST(PathFollowerTest, UnreachableCreatingRelationshipKeepsTheLinearWalk) {
  const int depth = 40;
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrContainer* c = top->CreateContainer("ladder");
  Lyr_CorrContainer* from = top->CreateContainer("from");
  from->CreateItem("x");
  mgr.CreateImplicitRelationship(from, top->CreateContainer("to"), true,
                                 Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
  std::vector<Lyr_CorrItem*> below = {c->CreateItem("l0_a"), c->CreateItem("l0_b")};
  for (int level = 1; level <= depth; ++level) {
    std::string n = "l" + std::to_string(level);
    std::vector<Lyr_CorrItem*> here = {c->CreateItem(n + "_a"), c->CreateItem(n + "_b")};
    for (Lyr_CorrItem* item : here) {
      mgr.CreateExplicitRelationship(below[0], item)->AddSrcItem(below[1]);
    }
    below = here;
  }
  EXPECT_EQ(Lyr_CorrAlgo::FindSourcesInContainer(below[0], c).size(), 2u * depth);
  EXPECT_EQ(Lyr_CorrAlgo::FindDerivedBeneathContainer(c->FindItem("l0_a"), top).size(),
            2u * depth);
  EXPECT_TRUE(top->FindContainer("to")->GetItems().empty());
}

}  // namespace
