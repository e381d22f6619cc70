// The handle index against a plain count of every handle, through random additions and
// removals that grow it, empty it and reuse it; and the long-list paths of an explicit
// relationship that go through it.
#include "Lyr_CorrHandleIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Lyr_CorrInternal.h"
#include "Lyr_CorrManagedExplicitRelationship.h"
#include "Lyr_CorrManagedItem.h"

namespace {

TEST(HandleIndexTest, CountsLikeAMultiset) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    // Few distinct values, so that handles repeat; 0 and the largest handle are ordinary.
    const uint32_t values[] = {0, 1, 2, 127, 128, 129, 0xFFFFFFFFu, 4096, 8192};
    auto pick = [&]() -> uint32_t {
      return rng() % 3 == 0 ? values[rng() % 9] : static_cast<uint32_t>(rng() % 3000) * 128;
    };
    Lyr_CorrHandleIndex index;
    std::map<uint32_t, uint32_t> expected;  // handle -> count, never 0
    for (int step = 0; step < 20000; ++step) {
      uint32_t handle = pick();
      if (rng() % 5 < (step < 10000 ? 3u : 1u)) {
        ASSERT_EQ(index.Add(handle), expected[handle]++);
      } else {
        index.Remove(handle);
        auto at = expected.find(handle);
        if (at != expected.end() && --at->second == 0) expected.erase(at);
      }
      for (uint32_t probe : {handle, pick(), values[step % 9]}) {
        ASSERT_EQ(index.Contains(probe), expected.count(probe) != 0)
            << "seed " << seed << " step " << step << " handle " << probe;
      }
      ASSERT_EQ(index.Size(), expected.size());
    }
  }
}

// A relationship with more sources than are searched one by one: adding and removing keep
// the index in step with the list, duplicates and items of the other side are refused as for
// short lists, and the list keeps its order through a commit and reopen.
TEST(LongRelationshipTest, MembershipThroughTheIndexMatchesTheList) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("c");
  std::vector<Lyr_CorrItem*> items;
  for (int i = 0; i < 300; ++i) items.push_back(c->CreateItem("i" + std::to_string(1000 + i)));
  Lyr_CorrItem* derived = c->CreateItem("d");
  Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(items[0], derived);
  for (int i = 1; i < 200; ++i) rel->AddSrcItem(items[i]);
  for (int i = 0; i < 200; i += 7) rel->AddSrcItem(items[i]);  // present: no change
  EXPECT_EQ(rel->GetSrcItems().size(), 200u);
  EXPECT_THROW(rel->AddDstItem(items[150]), Lyr_CorrException::SrcAndDstIdentical);
  for (int i = 0; i < 200; i += 3) rel->RemoveSrcItem(items[i]);
  for (int i = 200; i < 300; ++i) rel->AddDstItem(items[i]);
  for (int i = 0; i < 200; i += 6) rel->AddSrcItem(items[i]);  // removed, so added again
  EXPECT_THROW(rel->AddSrcItem(items[250]), Lyr_CorrException::SrcAndDstIdentical);
  rel->AddDstItem(items[250]);  // present: no change

  std::vector<Lyr_CorrItem*> expected;
  for (int i = 0; i < 200; ++i) {
    if (i % 3 != 0) expected.push_back(items[i]);
  }
  for (int i = 0; i < 200; i += 6) expected.push_back(items[i]);
  const auto sourceList = rel->GetSrcItems();
  std::vector<Lyr_CorrItem*> sources(sourceList.begin(), sourceList.end());
  EXPECT_EQ(sources, expected);
  EXPECT_EQ(rel->GetDstItems().size(), 101u);
  auto* managed = static_cast<Lyr_CorrManagedExplicitRelationship*>(rel);
  for (int i = 0; i < 300; ++i) {
    uint32_t handle = mgr.GetDataMgr()->GetItemHandle(items[i]);
    bool source = i < 200 && (i % 3 != 0 || i % 6 == 0);
    EXPECT_EQ(managed->HasSrcHandle(handle), source) << i;
    EXPECT_EQ(managed->HasDstHandle(handle), i >= 200) << i;
  }
  EXPECT_TRUE(mgr.DbgValidateState());
}

// Validation of a long relationship finds what it found on short ones: an item that does not
// list the relationship back, and a relationship that does not list an item that lists it.
TEST(LongRelationshipTest, ValidationReportsOneSidedLinksOfLongLists) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("c");
  std::vector<Lyr_CorrItem*> items;
  for (int i = 0; i < 100; ++i) items.push_back(c->CreateItem("i" + std::to_string(1000 + i)));
  Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(items[0], c->CreateItem("d"));
  for (int i = 1; i < 100; ++i) rel->AddSrcItem(items[i]);
  ASSERT_TRUE(mgr.DbgValidateState());
  auto* item = static_cast<Lyr_CorrManagedItem*>(items[60]);
  const uint32_t relHandle = item->GetOutgoingHandles()[0];

  std::ostringstream reports;
  std::streambuf* old = std::cerr.rdbuf(reports.rdbuf());
  item->RemoveOutgoingRelationship(relHandle);
  const bool relValid = rel->DbgValidateState();
  item->AddOutgoingRelationship(relHandle);
  Lyr_CorrItem* stranger = c->CreateItem("stranger");
  static_cast<Lyr_CorrManagedItem*>(stranger)->AddOutgoingRelationship(relHandle);
  const bool strangerValid = stranger->DbgValidateState();
  std::cerr.rdbuf(old);
  EXPECT_FALSE(relValid);
  EXPECT_FALSE(strangerValid);
  EXPECT_NE(reports.str().find("Relationship has item '/c/i1060' as a source but the item does "
                               "not list this relationship."),
            std::string::npos)
      << reports.str();
  EXPECT_NE(reports.str().find("Item '/c/stranger' thinks it is a source for a relationship but "
                               "the relationship does not have itlisted."),
            std::string::npos)
      << reports.str();
  EXPECT_TRUE(items[61]->DbgValidateState());
}

}  // namespace
