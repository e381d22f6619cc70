// The tracing queries over a small graph built for the purpose: explicit paths that meet and
// cycle, implicit fallbacks with their direction filters and the container climb, container
// restrictions, and items created by a walk.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CorrGraphTestUtil.h"
#include "Lyr_Corr.h"

namespace {

using Names_t = std::vector<std::string>;
using Imp = Lyr_CorrImplicitRelationship;

// The graph ("a -> b" means b is derived from a; one line per explicit relationship):
//
//   /raw/r1 -> /mid/m1                 /cyc/q -> /cyc/p
//   /raw/sub/r4, /raw/r1 -> /mid/m2    /cyc/s -> /cyc/q
//   /mid/m1, /mid/m2 -> /out/o1        /cyc/p -> /cyc/s
//   /raw/r3 -> /imp/dst/e              /raw/r2 -> /imp/src/f
//   /imp/src/g -> /out/o3
//
// Implicit relationships (source container => destination container, direction):
//   /imp/src => /imp/dst   BIDIRECTIONAL   (both ways)
//   /alt     => /down      BIDIRECTIONAL
//   /down/a  => /down/b    SRC_TO_DST      (downstream only)
//   /up/s    => /up/d      DST_TO_SRC      (upstream only)
// None of them creates items. The top container has no implicit relationship, so a climb
// that finds nothing ends there.
class AlgoTest : public ::testing::Test {
 protected:
  AlgoTest() : m_mgr("", "") {
    m_top = m_mgr.GetTopContainer();
    for (const char* path : {"/raw/r1",  "/raw/r2",    "/raw/r3",    "/raw/sub/r4", "/mid/m1",
                             "/mid/m2",  "/out/o1",    "/out/o2",    "/cyc/p",      "/cyc/q",
                             "/cyc/s",   "/imp/src/e", "/imp/src/f", "/imp/dst/e",  "/imp/dst/f",
                             "/alt/b/k", "/alt/c/j",   "/down/a/k",  "/down/b/k",   "/down/c/j",
                             "/up/s/u",  "/up/d/u",    "/imp/src/g", "/imp/dst/g",  "/out/o3"}) {
      Make(path);
    }
    Relate({"/raw/r1"}, "/mid/m1");
    Relate({"/raw/sub/r4", "/raw/r1"}, "/mid/m2");
    Relate({"/mid/m1", "/mid/m2"}, "/out/o1");
    Relate({"/cyc/q"}, "/cyc/p");
    Relate({"/cyc/s"}, "/cyc/q");
    Relate({"/cyc/p"}, "/cyc/s");
    Relate({"/raw/r3"}, "/imp/dst/e");
    Relate({"/raw/r2"}, "/imp/src/f");
    Relate({"/imp/src/g"}, "/out/o3");
    Link("/imp/src", "/imp/dst", Imp::BIDIRECTIONAL);
    Link("/alt", "/down", Imp::BIDIRECTIONAL);
    Link("/down/a", "/down/b", Imp::SRC_TO_DST);
    Link("/up/s", "/up/d", Imp::DST_TO_SRC);
  }

  Lyr_CorrItem* Make(const std::string& path) { return MakeItemAt(m_top, path); }
  Lyr_CorrItem* At(const std::string& path) {
    Lyr_CorrItem* item = ItemAt(m_top, path);
    EXPECT_NE(item, nullptr) << path;
    return item;
  }
  void Relate(const std::vector<std::string>& sources, const std::string& derived) {
    Lyr_CorrExplicitRelationship* rel =
        m_mgr.CreateExplicitRelationship(At(sources[0]), At(derived));
    for (std::size_t i = 1; i < sources.size(); ++i) rel->AddSrcItem(At(sources[i]));
  }
  void Link(const std::string& src, const std::string& dst, Imp::DIRECTION dir) {
    m_mgr.CreateImplicitRelationship(ContainerAt(m_top, src), ContainerAt(m_top, dst), false, dir);
  }

  void CheckQueryCases();

  Lyr_CorrMgr m_mgr;
  Lyr_CorrContainer* m_top;
};

enum Query { SOURCES_IN, SOURCES_BENEATH, DERIVED_BENEATH, IMMEDIATE_SOURCES };

struct QueryCase {
  Query query;
  const char* item;
  const char* container;  // ignored by IMMEDIATE_SOURCES
  Names_t expected;
};

const char* QueryName(Query q) {
  switch (q) {
    case SOURCES_IN:
      return "FindSourcesInContainer";
    case SOURCES_BENEATH:
      return "FindSourcesBeneathContainer";
    case DERIVED_BENEATH:
      return "FindDerivedBeneathContainer";
    default:
      return "GetImmediateSources";
  }
}

const std::vector<QueryCase>& QueryCases() {
  static const std::vector<QueryCase> cases = {
      // Two paths to /raw/r1: returned once, where the walk (depth first, list order) first
      // accepted it.
      {SOURCES_BENEATH, "/out/o1", "/", {"/mid/m1", "/raw/r1", "/mid/m2", "/raw/sub/r4"}},
      {SOURCES_BENEATH, "/out/o1", "/raw/", {"/raw/r1", "/raw/sub/r4"}},
      {SOURCES_IN, "/out/o1", "/raw/", {"/raw/r1"}},
      {SOURCES_IN, "/out/o1", "/mid/", {"/mid/m1", "/mid/m2"}},
      {SOURCES_IN, "/out/o1", "/raw/sub/", {"/raw/sub/r4"}},
      {SOURCES_IN, "/out/o1", "/out/", {}},
      // Immediate sources in the relationship's order, though /mid/m1 has sources of its own.
      {IMMEDIATE_SOURCES, "/out/o1", "", {"/mid/m1", "/mid/m2"}},
      {IMMEDIATE_SOURCES, "/mid/m2", "", {"/raw/sub/r4", "/raw/r1"}},
      {DERIVED_BENEATH, "/raw/r1", "/", {"/mid/m1", "/out/o1", "/mid/m2"}},
      {DERIVED_BENEATH, "/raw/r1", "/out/", {"/out/o1"}},
      {DERIVED_BENEATH, "/raw/sub/r4", "/mid/", {"/mid/m2"}},
      // No relationships anywhere up the chain.
      {SOURCES_BENEATH, "/out/o2", "/", {}},
      {DERIVED_BENEATH, "/out/o2", "/", {}},
      {IMMEDIATE_SOURCES, "/raw/r1", "", {}},
      // Cycles end, and the start item is never returned.
      {SOURCES_BENEATH, "/cyc/p", "/", {"/cyc/q", "/cyc/s"}},
      {SOURCES_IN, "/cyc/p", "/cyc/", {"/cyc/q", "/cyc/s"}},
      {DERIVED_BENEATH, "/cyc/p", "/", {"/cyc/s", "/cyc/q"}},
      {IMMEDIATE_SOURCES, "/cyc/p", "", {"/cyc/q"}},
      // An item with an incoming explicit relationship ignores its container's implicit ones.
      {IMMEDIATE_SOURCES, "/imp/dst/e", "", {"/raw/r3"}},
      {SOURCES_BENEATH, "/imp/dst/e", "/", {"/raw/r3"}},
      // Without one it maps across, and the walk goes on from the mapped item.
      {IMMEDIATE_SOURCES, "/imp/dst/f", "", {"/imp/src/f"}},
      {SOURCES_BENEATH, "/imp/dst/f", "/", {"/imp/src/f", "/raw/r2"}},
      {SOURCES_BENEATH, "/imp/dst/f", "/raw/", {"/raw/r2"}},
      // BIDIRECTIONAL is followed downstream too, from an explicit path into the mapping...
      {DERIVED_BENEATH, "/raw/r2", "/", {"/imp/src/f", "/imp/dst/f"}},
      {DERIVED_BENEATH, "/imp/src/e", "/", {"/imp/dst/e"}},
      {DERIVED_BENEATH, "/alt/b/k", "/", {"/down/b/k"}},
      // ...but an outgoing explicit relationship still takes precedence over it.
      {DERIVED_BENEATH, "/imp/src/g", "/", {"/out/o3"}},
      {IMMEDIATE_SOURCES, "/imp/dst/g", "", {"/imp/src/g"}},
      // SRC_TO_DST downstream only; DST_TO_SRC upstream only.
      {DERIVED_BENEATH, "/down/a/k", "/", {"/down/b/k"}},
      {DERIVED_BENEATH, "/up/s/u", "/", {}},
      {IMMEDIATE_SOURCES, "/up/d/u", "", {"/up/s/u"}},
      // The climb stops at /down/b, whose only incoming implicit relationship the upstream
      // filter drops, although /down above it has a usable one (/alt/b/k would be found).
      {IMMEDIATE_SOURCES, "/down/b/k", "", {}},
      {SOURCES_BENEATH, "/down/b/k", "/", {}},
      // /down/c has none, so the climb reaches /down.
      {IMMEDIATE_SOURCES, "/down/c/j", "", {"/alt/c/j"}},
      {SOURCES_IN, "/down/c/j", "/alt/c/", {"/alt/c/j"}},
  };
  return cases;
}

// Both walks give the same answers: the linear one by default, the path-by-path one while its
// trace records are on.
TEST_F(AlgoTest, QueriesReturnTheAcceptedItemsInFirstAcceptanceOrder) {
  ASSERT_TRUE(m_mgr.DbgValidateState());
  for (bool pathByPath : {false, true}) {
    std::unique_ptr<TraceCapture> trace;
    if (pathByPath) trace = std::make_unique<TraceCapture>("CORR_ALGO", 9);
    SCOPED_TRACE(pathByPath ? "path-by-path walk" : "linear walk");
    CheckQueryCases();
  }
  // No walk created anything or changed the graph.
  EXPECT_EQ(m_top->FindContainer("alt")->FindContainer("b")->GetItems().size(), 1u);
  EXPECT_TRUE(m_mgr.DbgValidateState());
}

void AlgoTest::CheckQueryCases() {
  for (const QueryCase& c : QueryCases()) {
    Lyr_CorrItem* item = At(c.item);
    Lyr_CorrContainer* container =
        c.query == IMMEDIATE_SOURCES ? nullptr : ContainerAt(m_top, c.container);
    ASSERT_TRUE(c.query == IMMEDIATE_SOURCES || container) << c.container;
    const Lyr_CorrItem* constItem = item;
    const Lyr_CorrContainer* constContainer = container;
    std::vector<Lyr_CorrItem*> found;
    std::vector<const Lyr_CorrItem*> constFound;
    switch (c.query) {
      case SOURCES_IN:
        found = Lyr_CorrAlgo::FindSourcesInContainer(item, container);
        constFound = Lyr_CorrAlgo::FindSourcesInContainer(constItem, constContainer);
        break;
      case SOURCES_BENEATH:
        found = Lyr_CorrAlgo::FindSourcesBeneathContainer(item, container);
        constFound = Lyr_CorrAlgo::FindSourcesBeneathContainer(constItem, constContainer);
        break;
      case DERIVED_BENEATH:
        found = Lyr_CorrAlgo::FindDerivedBeneathContainer(item, container);
        constFound = Lyr_CorrAlgo::FindDerivedBeneathContainer(constItem, constContainer);
        break;
      case IMMEDIATE_SOURCES:
        found = Lyr_CorrAlgo::GetImmediateSources(item);
        constFound = Lyr_CorrAlgo::GetImmediateSources(constItem);
        break;
    }
    EXPECT_EQ(Names(found), c.expected)
        << QueryName(c.query) << "(" << c.item << ", " << c.container << ")";
    EXPECT_EQ(Names(constFound), c.expected)
        << "const " << QueryName(c.query) << "(" << c.item << ", " << c.container << ")";
  }
}

TEST_F(AlgoTest, NullArgumentsGiveEmptyResultsWithoutTracing) {
  Lyr_CorrItem* item = At("/out/o1");
  TraceCapture trace("CORR_ALGO", 10);
  EXPECT_TRUE(Lyr_CorrAlgo::FindSourcesInContainer(item, nullptr).empty());
  EXPECT_TRUE(Lyr_CorrAlgo::FindSourcesInContainer(nullptr, m_top).empty());
  EXPECT_TRUE(Lyr_CorrAlgo::FindSourcesBeneathContainer(item, nullptr).empty());
  EXPECT_TRUE(Lyr_CorrAlgo::FindDerivedBeneathContainer(nullptr, m_top).empty());
  EXPECT_TRUE(Lyr_CorrAlgo::GetImmediateSources(static_cast<Lyr_CorrItem*>(nullptr)).empty());
  EXPECT_TRUE(Lyr_CorrAlgo::GetImmediateSources(static_cast<const Lyr_CorrItem*>(nullptr)).empty());
  EXPECT_EQ(trace.Text(), "");
}

TEST_F(AlgoTest, WalkTracesItsStartAndAcceptedItems) {
  TraceCapture trace("CORR_ALGO", 9);
  Lyr_CorrAlgo::GetImmediateSources(At("/out/o1"));
  EXPECT_EQ(trace.Count("Following paths from item"), 0);  // level 10
  EXPECT_EQ(trace.Count("Item '/mid/m1' is an accepted destination."), 1);
  EXPECT_EQ(trace.Count("Item '/mid/m1' is a stopping point."), 1);
}

// A downstream walk through an implicit relationship that can create items creates the
// missing containers and item, returns the new item and leaves it in the database.
TEST(AlgoCreationTest, WalkCreatesMissingItemsWhereTheRelationshipAllows) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrContainer* from = top->CreateContainer("from");
  Lyr_CorrContainer* to = top->CreateContainer("to");
  Lyr_CorrItem* x = from->CreateContainer("deep")->CreateItem("x_in");
  Lyr_CorrItem* y = top->CreateItem("y");
  mgr.CreateExplicitRelationship(y, x);
  mgr.CreateImplicitRelationship(from, to, true, Lyr_CorrImplicitRelationship::SRC_TO_DST,
                                 "(.*)_in", "$1_out");

  EXPECT_EQ(Names(Lyr_CorrAlgo::FindDerivedBeneathContainer(y, top)),
            Names_t({"/from/deep/x_in", "/to/deep/x_out"}));
  Lyr_CorrItem* created = ItemAt(top, "/to/deep/x_out");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(Names(Lyr_CorrAlgo::FindDerivedBeneathContainer(y, to)), Names_t({"/to/deep/x_out"}));
  EXPECT_EQ(to->FindContainer("deep")->GetItems().size(), 1u);
  EXPECT_TRUE(mgr.DbgValidateState());
}

// A BIDIRECTIONAL relationship that can create items does so downstream as well.
TEST(AlgoCreationTest, BidirectionalRelationshipCreatesDownstream) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrContainer* from = top->CreateContainer("from");
  Lyr_CorrContainer* to = top->CreateContainer("to");
  Lyr_CorrItem* y = top->CreateItem("y");
  mgr.CreateExplicitRelationship(y, from->CreateItem("x"));
  mgr.CreateImplicitRelationship(from, to, true, Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
  EXPECT_EQ(Names(Lyr_CorrAlgo::FindDerivedBeneathContainer(y, top)),
            Names_t({"/from/x", "/to/x"}));
  EXPECT_NE(to->FindItem("x"), nullptr);
  EXPECT_TRUE(mgr.DbgValidateState());
}

// A destination nested beneath its source: each image of an item lies beneath the source
// again. The walk must end instead of creating ever deeper images.
TEST(AlgoCreationTest, NestedImplicitRelationshipThatCreatesItemsEnds) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrContainer* a = top->CreateContainer("a");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  Lyr_CorrItem* x = a->CreateItem("x");
  mgr.CreateImplicitRelationship(a, b, true, Lyr_CorrImplicitRelationship::SRC_TO_DST);
  EXPECT_EQ(Names(Lyr_CorrAlgo::FindDerivedBeneathContainer(x, top)), Names_t({"/a/b/x"}));
  EXPECT_TRUE(b->GetContainers().empty());

  // The source nested beneath the destination, walked upstream.
  Lyr_CorrMgr reverse("", "");
  Lyr_CorrContainer* outer = reverse.GetTopContainer()->CreateContainer("a");
  Lyr_CorrContainer* inner = outer->CreateContainer("b");
  reverse.CreateImplicitRelationship(inner, outer, true,
                                     Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
  Lyr_CorrItem* y = outer->CreateItem("y");
  EXPECT_EQ(Names(Lyr_CorrAlgo::FindSourcesBeneathContainer(y, reverse.GetTopContainer())),
            Names_t({"/a/b/y"}));
  EXPECT_TRUE(inner->GetContainers().empty());
  EXPECT_TRUE(reverse.DbgValidateState());
  EXPECT_TRUE(mgr.DbgValidateState());
}

}  // namespace
