// Shared data records across commits, reopening and FlushAll: a property written on an item
// or a relationship whose neighbours are not in memory lands on that object alone and stays
// there, and the records shared by objects without properties stay shared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "CorrGraphTestUtil.h"
#include "Lyr_CorrDataMgr.h"
#include "Lyr_CorrInternal.h"
#include "Lyr_CorrItemDataMgr.h"
#include "Lyr_CorrManagedExplicitRelationship.h"
#include "Lyr_CorrManagedItem.h"
#include "Lyr_CorrRelDataMgr.h"

namespace {

// 129 items in /c/ take two item pools; 129 relationships take two relationship pools.
constexpr int kCount = 129;
constexpr int kLast = kCount - 1;

std::string ItemName(int i) {
  char name[8];
  std::snprintf(name, sizeof name, "i%03d", i);
  return name;
}

enum class History {
  kSingleCommit,         // build, commit
  kSecondCommit,         // build, commit; reopen, unrelated change, commit
  kFlushBeforeCommit,    // build, FlushAll, commit
};
enum class Target { kItem, kRelationship };

const char* HistoryName(History h) {
  switch (h) {
    case History::kSingleCommit:
      return "SingleCommit";
    case History::kSecondCommit:
      return "SecondCommit";
    case History::kFlushBeforeCommit:
      return "FlushBeforeCommit";
  }
  return "?";
}

// /a/x is the only source of the last relationship, whose derived item is the last item of
// /c/; every other item of /c/ is the only source of one relationship of its own.
void Build(const Fen::String& path, History history) {
  {
    Lyr_CorrMgr mgr(path, "");
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    Lyr_CorrItem* x = top->CreateContainer("a")->CreateItem("x");
    Lyr_CorrContainer* c = top->CreateContainer("c");
    for (int i = 0; i < kCount; ++i) c->CreateItem(ItemName(i));
    for (int i = 0; i < kLast; ++i) mgr.CreateExplicitRelationship(c->FindItem(ItemName(i)), nullptr);
    mgr.CreateExplicitRelationship(x, c->FindItem(ItemName(kLast)));
    if (history == History::kFlushBeforeCommit) mgr.FlushAll();
    mgr.Commit();
  }
  if (history == History::kSecondCommit) {
    Lyr_CorrMgr mgr(path, "");
    mgr.GetTopContainer()->CreateContainer("unrelated");
    mgr.Commit();
  }
}

// The last relationship and the last item, reached through /a/x alone, so that only the
// pools on that path load.
Lyr_CorrExplicitRelationship* ReachRelationship(Lyr_CorrMgr& mgr) {
  Lyr_CorrItem* x = mgr.GetTopContainer()->FindContainer("a")->FindItem("x");
  return x->GetOutgoingRelationships()[0];
}
Lyr_CorrItem* ReachItem(Lyr_CorrMgr& mgr) { return ReachRelationship(mgr)->GetDstItems()[0]; }
Lyr_CorrObject* ReachTarget(Lyr_CorrMgr& mgr, Target target) {
  if (target == Target::kRelationship) return ReachRelationship(mgr);
  return ReachItem(mgr);
}

// Every sibling of the target: the other items of /c/, or the relationships of those items.
void ExpectSiblingsWithoutProperty(Lyr_CorrMgr& mgr, Target target) {
  Lyr_CorrContainer* c = mgr.GetTopContainer()->FindContainer("c");
  ASSERT_GE(c->GetItems().size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kLast; ++i) {
    Lyr_CorrItem* item = c->FindItem(ItemName(i));
    ASSERT_NE(item, nullptr);
    const Lyr_CorrObject* sibling = item;
    if (target == Target::kRelationship) {
      ASSERT_EQ(item->GetOutgoingRelationships().size(), 1u);
      sibling = item->GetOutgoingRelationships()[0];
    }
    EXPECT_FALSE(sibling->HasProperty("p")) << "sibling " << i;
    EXPECT_TRUE(sibling->GetProperties().empty()) << "sibling " << i;
  }
}

std::size_t TableSize(Lyr_CorrMgr& mgr, Target target) {
  Lyr_CorrDataMgr* data = mgr.GetDataMgr();
  return target == Target::kItem ? data->GetItemDataMgr()->GetTableSize()
                                 : data->GetRelDataMgr()->GetTableSize();
}

class SharedRecordScenario
    : public ::testing::TestWithParam<std::tuple<History, Target, bool>> {
 protected:
  History GetHistory() const { return std::get<0>(GetParam()); }
  Target GetTarget() const { return std::get<1>(GetParam()); }
  // Whether the siblings are looked at (and so loaded) before the property is committed.
  bool LookFirst() const { return std::get<2>(GetParam()); }

  ScratchDir m_dir;
};

TEST_P(SharedRecordScenario, PropertyStaysOnTheObjectItWasSetOn) {
  const Fen::String path = m_dir.Path("db.cpd");
  Build(path, GetHistory());
  // One record for the items of /c/, one of /a/ (items); the shared default (relationships).
  const std::size_t recordsBefore = GetTarget() == Target::kItem ? 2u : 1u;
  {
    Lyr_CorrMgr mgr(path, "");
    ASSERT_EQ(TableSize(mgr, GetTarget()), recordsBefore);
    Lyr_CorrObject* target = ReachTarget(mgr, GetTarget());
    target->SetProperty_INT32("p", 42);
    EXPECT_EQ(target->GetProperty_INT32("p"), 42);
    if (LookFirst()) ExpectSiblingsWithoutProperty(mgr, GetTarget());
    // The one new private record; the shared ones stay as they were.
    EXPECT_EQ(TableSize(mgr, GetTarget()), recordsBefore + 1);
    mgr.Commit();
  }
  {
    Lyr_CorrMgr mgr(path, "");
    Lyr_CorrObject* target = ReachTarget(mgr, GetTarget());
    ASSERT_TRUE(target->HasProperty("p"));
    EXPECT_EQ(target->GetProperty_INT32("p"), 42);
    ExpectSiblingsWithoutProperty(mgr, GetTarget());
    EXPECT_EQ(TableSize(mgr, GetTarget()), recordsBefore + 1);
    EXPECT_EQ(ReachTarget(mgr, GetTarget())->GetProperty_INT32("p"), 42);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllHistories, SharedRecordScenario,
    ::testing::Combine(::testing::Values(History::kSingleCommit, History::kSecondCommit,
                                         History::kFlushBeforeCommit),
                       ::testing::Values(Target::kItem, Target::kRelationship),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<SharedRecordScenario::ParamType>& info) {
      return std::string(HistoryName(std::get<0>(info.param))) +
             (std::get<1>(info.param) == Target::kItem ? "_Item" : "_Relationship") +
             (std::get<2>(info.param) ? "_SiblingsLoaded" : "_SiblingsOnDisk");
    });

// A container's default record that no item in memory uses is still its default after
// reopening: new items share it and the table does not grow.
TEST(SharedRecordDefaults, ContainerDefaultSurvivesWhileItsItemsAreOnDisk) {
  ScratchDir dir;
  const Fen::String path = dir.Path("db.cpd");
  Build(path, History::kSecondCommit);
  Lyr_CorrMgr mgr(path, "");
  Lyr_CorrItemDataMgr* table = mgr.GetDataMgr()->GetItemDataMgr();
  ASSERT_EQ(table->GetTableSize(), 2u);
  EXPECT_EQ(table->GetContainerDefaultCount(), 2u);
  Lyr_CorrContainer* c = mgr.GetTopContainer()->FindContainer("c");
  Lyr_CorrItem* fresh = c->CreateItem("new");
  EXPECT_EQ(fresh->GetObjectData(), c->FindItem(ItemName(0))->GetObjectData());
  EXPECT_EQ(fresh->GetObjectData(), c->FindItem(ItemName(kLast))->GetObjectData());
  EXPECT_EQ(table->GetTableSize(), 2u);
  // Writing on the new item still gives it a record of its own.
  fresh->SetProperty_INT32("p", 1);
  EXPECT_EQ(table->GetTableSize(), 3u);
  EXPECT_FALSE(c->FindItem(ItemName(0))->HasProperty("p"));
}

uint32_t ReadWord(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// Rewrites the state byte of entries of "shared_item_data": change(state, property count)
// gives the new state.
template <class Change>
void RewriteItemRecordStates(const std::string& path, Change change) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(bytes.compare(4, 16, "DRAVIK CPD V1.0\n"), 0);
  std::size_t at = 20;
  uint32_t streams = ReadWord(bytes, at);
  at += 4;
  std::size_t contents = 0;  // offset of the stream within the contents
  std::size_t offset = std::string::npos;
  for (uint32_t i = 0; i < streams; ++i) {
    uint32_t length = ReadWord(bytes, at);
    std::string name = bytes.substr(at + 4, length);
    at += 4 + length;
    if (name == "shared_item_data") offset = contents;
    contents += ReadWord(bytes, at);
    at += 4;
  }
  ASSERT_NE(offset, std::string::npos);
  std::size_t entry = at + offset + 12;
  uint32_t entries = ReadWord(bytes, entry - 4);
  for (uint32_t i = 0; i < entries; ++i) {
    std::size_t state = entry++;
    if (bytes[state] == 0) continue;
    uint32_t properties = ReadWord(bytes, entry);
    entry += 4;
    for (uint32_t k = 0; k < properties; ++k) {
      entry += 4 + ReadWord(bytes, entry);  // name
      uint32_t type = ReadWord(bytes, entry);
      entry += 4;
      entry += type == 0 ? 4 : 4 + ReadWord(bytes, entry);
    }
    entry += 4;  // container
    bytes[state] = static_cast<char>(change(static_cast<unsigned char>(bytes[state]), properties));
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The form earlier versions gave a container default that none of its items used in memory
// at commit time.
void StoreDefaultsAsPrivate(const std::string& path) {
  RewriteItemRecordStates(path, [](unsigned char state, uint32_t properties) {
    return state == 1 && properties == 0 ? 2 : state;
  });
}

// A database written by an earlier version, whose container defaults were stored as private
// records, still gives a written property to its item alone.
TEST(SharedRecordDefaults, DefaultsStoredAsPrivateByEarlierVersionsStayShared) {
  ScratchDir dir;
  const std::string path = dir.Path("db.cpd").str();
  Build(path, History::kSingleCommit);
  StoreDefaultsAsPrivate(path);
  {
    Lyr_CorrMgr mgr(path, "");
    ReachItem(mgr)->SetProperty_INT32("p", 42);
    ExpectSiblingsWithoutProperty(mgr, Target::kItem);
    // The stored record is the default of /c/ again: new items share it, the table holds the
    // two defaults and the new private record.
    Lyr_CorrContainer* c = mgr.GetTopContainer()->FindContainer("c");
    EXPECT_EQ(c->CreateItem("new")->GetObjectData(), c->FindItem(ItemName(0))->GetObjectData());
    EXPECT_EQ(mgr.GetDataMgr()->GetItemDataMgr()->GetTableSize(), 3u);
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(path, "");
  EXPECT_EQ(ReachItem(mgr)->GetProperty_INT32("p"), 42);
  ExpectSiblingsWithoutProperty(mgr, Target::kItem);
  EXPECT_EQ(mgr.GetDataMgr()->GetItemDataMgr()->GetTableSize(), 3u);
}

// A private record stored as shared, as a writer that went by the objects in memory could
// do when the item was not loaded, stays with its item: it does not become the container's default, and the item
// keeps its properties when it writes.
TEST(SharedRecordDefaults, PrivateRecordStoredAsSharedDoesNotBecomeADefault) {
  ScratchDir dir;
  const std::string path = dir.Path("db.cpd").str();
  Build(path, History::kSingleCommit);
  {
    Lyr_CorrMgr mgr(path, "");
    mgr.GetTopContainer()->FindContainer("a")->FindItem("x")->SetProperty_INT32("q", 7);
    mgr.Commit();
  }
  RewriteItemRecordStates(path, [](unsigned char state, uint32_t properties) {
    return state == 2 && properties != 0 ? 1 : state;
  });
  {
    Lyr_CorrMgr mgr(path, "");
    Lyr_CorrContainer* a = mgr.GetTopContainer()->FindContainer("a");
    EXPECT_FALSE(a->CreateItem("new")->HasProperty("q"));
    Lyr_CorrItem* x = a->FindItem("x");
    x->SetProperty_INT32("r", 8);
    EXPECT_EQ(x->GetProperty_INT32("q"), 7);
    EXPECT_EQ(x->GetProperty_INT32("r"), 8);
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(path, "");
  Lyr_CorrContainer* a = mgr.GetTopContainer()->FindContainer("a");
  EXPECT_FALSE(a->FindItem("new")->HasProperty("q"));
  EXPECT_EQ(a->FindItem("x")->GetProperty_INT32("q"), 7);
  EXPECT_EQ(a->FindItem("x")->GetProperty_INT32("r"), 8);
  EXPECT_FALSE(a->CreateItem("newer")->HasProperty("q"));
}

// An item whose properties were all destroyed keeps an empty record, which reopening takes as
// shared; deleting the container gives that record back with the container's default, and the
// items of the container that remain on disk elsewhere keep theirs.
TEST(SharedRecordDefaults, DeletingAContainerGivesBackEveryRecordSharedByItsItems) {
  ScratchDir dir;
  const Fen::String path = dir.Path("db.cpd");
  Build(path, History::kSingleCommit);
  {
    Lyr_CorrMgr mgr(path, "");
    Lyr_CorrItem* item = ReachItem(mgr);
    item->SetProperty_INT32("p", 1);
    item->DestroyProperty("p");
    mgr.GetTopContainer()->FindContainer("a")->FindItem("x")->SetProperty_INT32("q", 2);
    mgr.Commit();
  }
  {
    Lyr_CorrMgr mgr(path, "");
    Lyr_CorrItemDataMgr* table = mgr.GetDataMgr()->GetItemDataMgr();
    ASSERT_EQ(table->GetTableSize(), 4u);
    mgr.GetTopContainer()->FindContainer("c")->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
    EXPECT_EQ(table->GetFreeCount(), 2u);
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(path, "");
  EXPECT_EQ(mgr.GetTopContainer()->FindContainer("c"), nullptr);
  Lyr_CorrItem* x = mgr.GetTopContainer()->FindContainer("a")->FindItem("x");
  EXPECT_EQ(x->GetProperty_INT32("q"), 2);
  EXPECT_EQ(mgr.GetDataMgr()->GetItemDataMgr()->GetFreeCount(), 2u);
}

// An object whose private record is reached again after reopening gives it back when it is
// deleted.
TEST(SharedRecordDefaults, DeletingAfterReopenFreesPrivateRecords) {
  ScratchDir dir;
  const Fen::String path = dir.Path("db.cpd");
  Build(path, History::kSecondCommit);
  {
    Lyr_CorrMgr mgr(path, "");
    ReachTarget(mgr, Target::kItem)->SetProperty_INT32("p", 1);
    ReachTarget(mgr, Target::kRelationship)->SetProperty_INT32("p", 2);
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(path, "");
  Lyr_CorrItemDataMgr* items = mgr.GetDataMgr()->GetItemDataMgr();
  Lyr_CorrRelDataMgr* rels = mgr.GetDataMgr()->GetRelDataMgr();
  ASSERT_EQ(items->GetFreeCount(), 0u);
  ASSERT_EQ(rels->GetFreeCount(), 0u);
  ReachRelationship(mgr)->Delete();
  EXPECT_EQ(rels->GetFreeCount(), 1u);
  Lyr_CorrItem* x = mgr.GetTopContainer()->FindContainer("a")->FindItem("x");
  mgr.GetTopContainer()->FindContainer("c")->FindItem(ItemName(kLast))->Delete(
      Lyr_CorrItem::KEEP_RELATIONSHIPS);
  EXPECT_EQ(items->GetFreeCount(), 1u);
  EXPECT_TRUE(x->GetProperties().empty());
}

}  // namespace
