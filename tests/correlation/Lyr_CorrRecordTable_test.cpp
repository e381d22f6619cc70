// The shared data tables after reopening: records are decoded when first reached, go when
// their last user leaves memory and come back the same, and a change is never lost with them.
#include <gtest/gtest.h>

#include <string>

#include "CorrGraphTestUtil.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrDataMgr.h"
#include "Lyr_CorrItemDataMgr.h"
#include "Lyr_CorrRelDataMgr.h"

namespace {

// Two containers of 200 items each (two item pools apiece); every 4th item has properties of
// its own, and so has the relationship whose destination it is (one relationship per item of
// /b/, from the item of the same name in /a/).
constexpr int kItems = 200;
constexpr int kStep = 4;

std::string ItemName(int i) { return "n" + std::to_string(i); }

class RecordTable : public ::testing::Test {
 protected:
  void SetUp() override {
    Lyr_CorrMgr mgr(Path(), "");
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    Lyr_CorrContainer* a = top->CreateContainer("a");
    Lyr_CorrContainer* b = top->CreateContainer("b");
    for (int i = 0; i < kItems; ++i) {
      Lyr_CorrItem* src = a->CreateItem(ItemName(i));
      Lyr_CorrItem* dst = b->CreateItem(ItemName(i));
      Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(src, dst);
      if (i % kStep != 0) continue;
      src->SetProperty_INT32("w", i);
      dst->SetProperty_String("k", "v" + std::to_string(i));
      rel->SetProperty_INT32("r", i);
    }
    mgr.Commit();
  }

  Fen::String Path() const { return m_dir.Path("db.cpd"); }
  static Lyr_CorrItem* Item(Lyr_CorrMgr& mgr, const char* container, int i) {
    return mgr.GetTopContainer()->FindContainer(container)->FindItem(ItemName(i));
  }
  static const Lyr_CorrItemDataMgr* Items(Lyr_CorrMgr& mgr) {
    return mgr.GetDataMgr()->GetItemDataMgr();
  }
  // Every item, its relationship and their properties as built (with `changed` in place of
  // the value of item /a/n0 and of the relationship from it, when not negative).
  static void ExpectAsBuilt(Lyr_CorrMgr& mgr, int changed = -1) {
    for (int i = 0; i < kItems; ++i) {
      Lyr_CorrItem* src = Item(mgr, "a", i);
      Lyr_CorrItem* dst = Item(mgr, "b", i);
      ASSERT_NE(src, nullptr);
      ASSERT_NE(dst, nullptr);
      EXPECT_EQ(src->GetParent()->GetName(), "a");
      EXPECT_EQ(dst->GetParent()->GetName(), "b");
      ASSERT_EQ(src->GetOutgoingRelationships().size(), 1u);
      const Lyr_CorrExplicitRelationship* rel = src->GetOutgoingRelationships()[0];
      const bool own = i % kStep == 0;
      EXPECT_EQ(src->HasProperty("w"), own) << i;
      EXPECT_EQ(dst->HasProperty("k"), own) << i;
      EXPECT_EQ(rel->HasProperty("r"), own) << i;
      if (!own) continue;
      const int value = i == 0 && changed >= 0 ? changed : i;
      EXPECT_EQ(src->GetProperty_INT32("w"), value);
      EXPECT_EQ(dst->GetProperty_String("k"), "v" + std::to_string(i));
      EXPECT_EQ(rel->GetProperty_INT32("r"), value);
    }
  }

  ScratchDir m_dir;
};

TEST_F(RecordTable, RecordsAreDecodedWhenReachedAndGoWithTheirUsers) {
  Lyr_CorrMgr mgr(Path(), "", Lyr_CorrMgr::DB_READONLY);
  EXPECT_EQ(Items(mgr)->GetDecodedCount(), 0u);
  EXPECT_EQ(Item(mgr, "a", kStep)->GetProperty_INT32("w"), kStep);
  const std::size_t firstPool = Items(mgr)->GetDecodedCount();
  EXPECT_GT(firstPool, 0u);
  EXPECT_LT(firstPool, Items(mgr)->GetTableSize());
  ExpectAsBuilt(mgr);
  mgr.FlushAll();
  EXPECT_EQ(Items(mgr)->GetDecodedCount(), 0u);
  ExpectAsBuilt(mgr);
}

// A record changed in memory stays in the table when its item or relationship leaves memory:
// its stored bytes no longer describe it.
TEST_F(RecordTable, ChangedRecordsSurviveFlushAllAndCommit) {
  {
    Lyr_CorrMgr mgr(Path(), "");
    Lyr_CorrItem* src = Item(mgr, "a", 0);
    src->SetProperty_INT32("w", 1000);
    src->GetOutgoingRelationships()[0]->SetProperty_INT32("r", 1000);
    mgr.FlushAll();
    ExpectAsBuilt(mgr, 1000);
    mgr.FlushAll();
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(Path(), "", Lyr_CorrMgr::DB_READONLY);
  ExpectAsBuilt(mgr, 1000);
}

// Records written back without being decoded name their container by its index in the new
// file's table, which a new container (sorted in by its address) can shift.
TEST_F(RecordTable, RecordsNotDecodedAreWrittenBackIntact) {
  for (int round = 0; round < 2; ++round) {
    Lyr_CorrMgr mgr(Path(), "");
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    for (int c = 0; c < 20; ++c) top->CreateContainer(("new" + std::to_string(round * 100 + c)).c_str());
    EXPECT_EQ(Items(mgr)->GetDecodedCount(), 0u);
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(Path(), "", Lyr_CorrMgr::DB_READONLY);
  ExpectAsBuilt(mgr);
}

// A private record that its item gives up (the item is deleted) leaves the table, decoded or
// not, and its entry is reused.
TEST_F(RecordTable, DeletedItemsFreeTheirStoredRecords) {
  std::size_t size = 0;
  {
    Lyr_CorrMgr mgr(Path(), "");
    size = Items(mgr)->GetTableSize();
    Item(mgr, "a", 0)->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
    Item(mgr, "b", kStep)->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
    EXPECT_EQ(Items(mgr)->GetFreeCount(), 2u);
    Item(mgr, "a", 1)->SetProperty_INT32("w", 5);
    EXPECT_EQ(Items(mgr)->GetTableSize(), size);
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(Path(), "", Lyr_CorrMgr::DB_READONLY);
  EXPECT_EQ(Item(mgr, "a", 0), nullptr);
  EXPECT_EQ(Item(mgr, "a", 1)->GetProperty_INT32("w"), 5);
  EXPECT_EQ(Item(mgr, "a", kStep)->GetProperty_INT32("w"), kStep);
  EXPECT_EQ(Items(mgr)->GetTableSize(), size);
  EXPECT_EQ(Items(mgr)->GetFreeCount(), 1u);
}

}  // namespace
