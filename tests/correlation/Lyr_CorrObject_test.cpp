// Properties of containers and items: the order of the checks and the texts that name the
// property, the protected property and its key, the byte order of the property map, and
// the sharing of data records (copy on write).
#include "Lyr_CorrObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Lyr_CorrInternal.h"
#include "StreamCapture.h"

namespace {

// The one property name the registry protects. The match is exact: a name that differs only in the
// case of one letter is unprotected.
constexpr const char* kProtected = "Lyr_CorrMgrTest_Data";
// The accessor accepted for kProtected while kKeyVariable is unset. One character fewer or one
// more is refused, and no thrown description may contain it.
constexpr const char* kKey = "qzvtk";
// The environment variable that Lyr_CorrPropertyRegistry reads on its first accessor check.
// Changes made after that check are ignored.
constexpr const char* kKeyVariable = "LYR_CORR_PROTECTED_PROPERTY_KEY";

// Builds the whole description expected from a throw: the exception name, then the property name
// in single quotes, then a newline. The three builders differ only in the exception name.
std::string Accessor(const char* name) {
  return std::string("Lyr_CorrException::IncorrectPropertyAccessor. Accessing property '") + name +
         "'.\n";
}
// Expected when the property exists but holds the other type (integer versus string).
std::string Type(const char* name) {
  return std::string("Lyr_CorrException::IncorrectPropertyType. Accessing property '") + name +
         "'.\n";
}
// Expected when a read names no existing property. Destroying an absent name succeeds instead of
// throwing this.
std::string Missing(const char* name) {
  return std::string("Lyr_CorrException::PropertyDoesNotExist. Accessing property '") + name +
         "'.\n";
}

// One row of the table. The object is filled, run acts on it, and the thrown description is
// compared whole with error. Then after, when set, checks the object's state.
struct PropertyCase {
  const char* label;
  std::function<void(Lyr_CorrObject&)> run;  // may check results itself
  std::string error;                         // the description thrown, empty for none
  // Left empty for cases with nothing to check afterwards. The loop tests it before calling.
  std::function<void(Lyr_CorrObject&)> after;
};

// Each case starts from an object holding n = 5, s = "text" and the protected property = 7.
const std::vector<PropertyCase>& PropertyCases() {
  // Built on the first call and kept. The loop runs every case against each object returned by
  // Objects, on a new manager each time.
  static const std::vector<PropertyCase> cases = {
      {"get integer", [](Lyr_CorrObject& o) { EXPECT_EQ(o.GetProperty_INT32("n"), 5); }, "", {}},
      {"get string",
       [](Lyr_CorrObject& o) { EXPECT_EQ(o.GetProperty_String("s"), "text"); },
       "",
       {}},
      {"integer read as string",
       [](Lyr_CorrObject& o) { o.GetProperty_String("n"); },
       Type("n"),
       {}},
      {"string read as integer",
       [](Lyr_CorrObject& o) { o.GetProperty_INT32("s"); },
       Type("s"),
       {}},
      {"missing",
       [](Lyr_CorrObject& o) { o.GetProperty_INT32("missing"); },
       Missing("missing"),
       {}},
      {"missing string",
       [](Lyr_CorrObject& o) { o.GetProperty_String("gone"); },
       Missing("gone"),
       {}},
      // The accessor is checked before existence and type.
      {"missing with an accessor",
       [](Lyr_CorrObject& o) { o.GetProperty_INT32("missing", "x"); },
       Accessor("missing"),
       {}},
      {"wrong type with an accessor",
       [](Lyr_CorrObject& o) { o.GetProperty_String("n", "x"); },
       Accessor("n"),
       {}},
      {"unprotected with the key",
       [](Lyr_CorrObject& o) { o.GetProperty_INT32("n", kKey); },
       Accessor("n"),
       {}},
      {"protected without key",
       [](Lyr_CorrObject& o) { o.GetProperty_INT32(kProtected); },
       Accessor(kProtected),
       {}},
      {"protected with a wrong key",
       [](Lyr_CorrObject& o) { o.GetProperty_INT32(kProtected, "qzvt"); },
       Accessor(kProtected),
       {}},
      {"protected with a longer key",
       [](Lyr_CorrObject& o) { o.GetProperty_INT32(kProtected, "qzvtkk"); },
       Accessor(kProtected),
       {}},
      {"protected with the key",
       [](Lyr_CorrObject& o) { EXPECT_EQ(o.GetProperty_INT32(kProtected, kKey), 7); },
       "",
       {}},
      {"protected with the key, wrong type",
       [](Lyr_CorrObject& o) { o.GetProperty_String(kProtected, kKey); },
       Type(kProtected),
       {}},
      {"set with an accessor", [](Lyr_CorrObject& o) { o.SetProperty_INT32("n", 6, "x"); },
       Accessor("n"), [](Lyr_CorrObject& o) { EXPECT_EQ(o.GetProperty_INT32("n"), 5); }},
      {"set new with an accessor", [](Lyr_CorrObject& o) { o.SetProperty_String("t", "v", kKey); },
       Accessor("t"), [](Lyr_CorrObject& o) { EXPECT_FALSE(o.HasProperty("t")); }},
      {"set protected without key", [](Lyr_CorrObject& o) { o.SetProperty_INT32(kProtected, 1); },
       Accessor(kProtected),
       [](Lyr_CorrObject& o) { EXPECT_EQ(o.GetProperty_INT32(kProtected, kKey), 7); }},
      {"set protected with the key",
       [](Lyr_CorrObject& o) { o.SetProperty_String(kProtected, "v", kKey); }, "",
       [](Lyr_CorrObject& o) { EXPECT_EQ(o.GetProperty_String(kProtected, kKey), "v"); }},
      {"integer becomes string", [](Lyr_CorrObject& o) { o.SetProperty_String("n", "five"); }, "",
       [](Lyr_CorrObject& o) {
         // The stored type follows the last write. A string set over the integer replaces it, so
         // reading it as an integer now fails.
         EXPECT_EQ(o.GetProperty_String("n"), "five");
         EXPECT_THROW(o.GetProperty_INT32("n"), Lyr_CorrException::IncorrectPropertyType);
       }},
      {"string becomes integer", [](Lyr_CorrObject& o) { o.SetProperty_INT32("s", -3); }, "",
       [](Lyr_CorrObject& o) {
         EXPECT_EQ(o.GetProperty_INT32("s"), -3);
         EXPECT_THROW(o.GetProperty_String("s"), Lyr_CorrException::IncorrectPropertyType);
       }},
      {"destroy absent with a wrong accessor",
       [](Lyr_CorrObject& o) { o.DestroyProperty("absent", "wrong"); },
       "",
       {}},
      {"destroy absent protected without key",
       [](Lyr_CorrObject& o) {
         // The first call removes the protected property with the key. The second finds nothing
         // and returns without an accessor check, so it throws nothing.
         o.DestroyProperty(kProtected, kKey);
         o.DestroyProperty(kProtected);
       },
       "", [](Lyr_CorrObject& o) { EXPECT_FALSE(o.HasProperty(kProtected)); }},
      {"destroy with an accessor", [](Lyr_CorrObject& o) { o.DestroyProperty("n", "x"); },
       Accessor("n"), [](Lyr_CorrObject& o) { EXPECT_TRUE(o.HasProperty("n")); }},
      {"destroy protected without key", [](Lyr_CorrObject& o) { o.DestroyProperty(kProtected); },
       Accessor(kProtected), [](Lyr_CorrObject& o) { EXPECT_TRUE(o.HasProperty(kProtected)); }},
      {"destroy protected with the key",
       [](Lyr_CorrObject& o) { o.DestroyProperty(kProtected, kKey); }, "",
       [](Lyr_CorrObject& o) { EXPECT_FALSE(o.HasProperty(kProtected)); }},
      {"destroy", [](Lyr_CorrObject& o) { o.DestroyProperty("s"); }, "",
       [](Lyr_CorrObject& o) {
         // After destruction a read reports PropertyDoesNotExist, not a type error.
         EXPECT_FALSE(o.HasProperty("s"));
         EXPECT_THROW(o.GetProperty_String("s"), Lyr_CorrException::PropertyDoesNotExist);
       }},
      {"protected property is visible without key",
       [](Lyr_CorrObject& o) {
         // Existence and listing need no key. The filled map holds n, s and the protected
         // property: three entries.
         EXPECT_TRUE(o.HasProperty(kProtected));
         EXPECT_EQ(o.GetProperties().count(kProtected), 1u);
         EXPECT_EQ(o.GetProperties().size(), 3u);
       },
       "",
       {}},
  };
  return cases;
}

// Runs each case on four kinds of object. Containers and items keep their property data
// differently (see ObjectDataSharing and ItemDataTest).
class PropertyTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no case runs against a key taken
  // from the environment.
  void SetUp() override {
    // A deployment key in the environment would change the expectations.
    ASSERT_EQ(std::getenv(kKeyVariable), nullptr);
  }
  // A container, a child container, an item of the top container and an item of a child.
  std::vector<Lyr_CorrObject*> Objects(Lyr_CorrMgr& mgr) {
    // Creating a and the items changes the tree of the manager passed in. A new manager per case
    // keeps these names free.
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    Lyr_CorrContainer* a = top->CreateContainer("a");
    return {top, a, top->CreateItem("x"), a->CreateItem("y")};
  }
  // Writes the starting state that every case expects. The protected property needs kKey even when
  // it is created, not just when it is changed.
  static void Fill(Lyr_CorrObject& o) {
    o.SetProperty_INT32("n", 5);
    o.SetProperty_String("s", "text");
    o.SetProperty_INT32(kProtected, 7, kKey);
  }
};

TEST_F(PropertyTest, ChecksInOrderWithTextsNamingTheProperty) {
  for (const PropertyCase& c : PropertyCases()) {
    SCOPED_TRACE(c.label);
    // A fresh manager per case, so no case sees what an earlier case changed.
    Lyr_CorrMgr mgr("", "");
    for (Lyr_CorrObject* object : Objects(mgr)) {
      SCOPED_TRACE(object->GetName().str());
      Fill(*object);
      std::string thrown;
      // Only Lyr_CorrException::Base is caught. Any other exception escapes, and gtest reports it
      // as a failure.
      try {
        c.run(*object);
      } catch (const Lyr_CorrException::Base& e) {
        thrown = e.getDescription();
        // A refusal must never echo the key, even when the wrong key or the right key was passed.
        EXPECT_EQ(thrown.find(kKey), std::string::npos);
      }
      // When an error is expected and nothing is thrown, thrown stays empty and the test fails
      // here. It also fails when a case expecting no error throws one.
      EXPECT_EQ(thrown, c.error);
      // Runs even when run threw, so it can check that a refused write or destroy left the object
      // unchanged.
      if (c.after) c.after(*object);
    }
  }
}

TEST_F(PropertyTest, ThePropertyMapIsOrderedByUnsignedBytes) {
  Lyr_CorrMgr mgr("", "");
  for (Lyr_CorrObject* object : Objects(mgr)) {
    // Inserted out of order; the empty name is an accepted key.
    for (const char* name : {"b", "\xE9", "a", "z", "a\x7F", "B", "ab", ""}) {
      object->SetProperty_INT32(name, 1);
    }
    std::vector<std::string> names;
    for (const auto& entry : object->GetProperties()) names.push_back(entry.first.str());
    // Ordered as unsigned bytes. "" comes first, and 'B' (0x42) precedes 'a' (0x61). "ab" precedes
    // "a\x7F" because 0x62 < 0x7F. 0xE9 follows 'z' (0x7A), whereas a signed char would make it
    // negative and put it first.
    EXPECT_EQ(names, (std::vector<std::string>{"", "B", "a", "ab", "a\x7F", "b", "z", "\xE9"}));
  }
}

// ---------------------------------------------------------------------------------------
// The registry and its key

class RegistryTest : public ::testing::Test {
 protected:
  // Leaves the variable unset for later tests, which PropertyTest::SetUp requires.
  void TearDown() override { unsetenv(kKeyVariable); }
};

TEST_F(RegistryTest, DefaultKeyAndUnprotectedNames) {
  // The registry must fall back to kKey, so no value may be inherited from the environment.
  unsetenv(kKeyVariable);
  Lyr_CorrPropertyRegistry registry;
  EXPECT_TRUE(registry.IsProperAccessor(kProtected, kKey));
  // For the protected name, both a null and an empty accessor are refused.
  EXPECT_FALSE(registry.IsProperAccessor(kProtected, nullptr));
  EXPECT_FALSE(registry.IsProperAccessor(kProtected, ""));
  EXPECT_TRUE(registry.IsProperAccessor("Lyr_CorrMgrTest_data", nullptr));  // exact names only
  // An unprotected name accepts only a null accessor: an empty string and even the key are
  // refused. This matches the "unprotected with the key" case.
  EXPECT_TRUE(registry.IsProperAccessor("other", nullptr));
  EXPECT_FALSE(registry.IsProperAccessor("other", ""));
  EXPECT_FALSE(registry.IsProperAccessor("other", kKey));
  EXPECT_TRUE(registry.DbgValidateState());
}

TEST_F(RegistryTest, TheEnvironmentSetsTheKeyOnceAtFirstUse) {
  // Set before the registry exists, so its first check reads this value in place of the default
  // key.
  setenv(kKeyVariable, "deployment-key", 1);
  Lyr_CorrPropertyRegistry registry;
  EXPECT_TRUE(registry.IsProperAccessor(kProtected, "deployment-key"));
  EXPECT_FALSE(registry.IsProperAccessor(kProtected, kKey));
  // Changing the variable after the first check has no effect; the key read then is kept.
  setenv(kKeyVariable, "later", 1);
  EXPECT_TRUE(registry.IsProperAccessor(kProtected, "deployment-key"));
  EXPECT_FALSE(registry.IsProperAccessor(kProtected, "later"));
}

TEST_F(RegistryTest, DumpShowsNoKey) {
  setenv(kKeyVariable, "deployment-key", 1);
  Lyr_CorrPropertyRegistry registry;
  // This check makes the registry read the key from the environment. The dump that follows still
  // lists nothing, so the key is not written out.
  registry.IsProperAccessor(kProtected, nullptr);
  std::ostringstream out;
  registry.DbgDump(out, 0);
  EXPECT_EQ(out.str(), "Lyr_CorrPropertyRegistry\n{\n}\n");
}

// ---------------------------------------------------------------------------------------
// Shared data records

TEST(ObjectDataSharing, ContainersWithoutPropertiesShareOneRecord) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrContainer* a = top->CreateContainer("a");
  Lyr_CorrContainer* b = top->CreateContainer("b");
  // Containers without properties, the top container included, share one record.
  EXPECT_EQ(a->GetObjectData(), b->GetObjectData());
  EXPECT_EQ(a->GetObjectData(), top->GetObjectData());
  // The first write gives a its own record. b and top keep sharing the old one, which stays empty.
  a->SetProperty_INT32("p", 1);
  EXPECT_NE(a->GetObjectData(), b->GetObjectData());
  EXPECT_EQ(b->GetObjectData(), top->GetObjectData());
  EXPECT_FALSE(b->HasProperty("p"));
  EXPECT_TRUE(b->GetProperties().empty());
  EXPECT_FALSE(top->HasProperty("p"));
  // A second write keeps the private record; destroying everything keeps it too.
  const Lyr_CorrObjectData* own = a->GetObjectData();
  a->SetProperty_INT32("q", 2);
  a->DestroyProperty("p");
  a->DestroyProperty("q");
  // Once an object has its own record, it keeps that record even when its property map is empty
  // again.
  EXPECT_EQ(a->GetObjectData(), own);
  EXPECT_TRUE(a->GetProperties().empty());
  // A failed write still leaves the object with a record of its own.
  EXPECT_THROW(b->SetProperty_INT32(kProtected, 1), Lyr_CorrException::IncorrectPropertyAccessor);
  EXPECT_NE(b->GetObjectData(), top->GetObjectData());
  EXPECT_TRUE(b->GetProperties().empty());
  // Containers of another manager share that manager's record.
  Lyr_CorrMgr other("", "");
  // Each manager has its own shared record for containers.
  EXPECT_NE(other.GetTopContainer()->GetObjectData(), top->GetObjectData());
}

class ItemDataTest : public ::testing::Test {
 protected:
  // Ten items named i0 to i9 in container a, none with properties, so all start on a's default
  // record.
  ItemDataTest() : m_mgr("", "") {
    m_a = m_mgr.GetTopContainer()->CreateContainer("a");
    for (int i = 0; i < 10; ++i) m_items.push_back(m_a->CreateItem("i" + std::to_string(i)));
  }
  // The manager's table of item records. Tests read its entry indices, size and free entries.
  Lyr_CorrItemDataMgr* Table() { return m_mgr.GetDataMgr()->GetItemDataMgr(); }
  // The static_cast treats every item here as a Lyr_CorrManagedItem in order to reach its shared
  // record.
  static const boost::shared_ptr<Lyr_CorrItemData>& Data(Lyr_CorrItem* item) {
    return static_cast<Lyr_CorrManagedItem*>(item)->GetItemData();
  }

  Lyr_CorrMgr m_mgr;
  Lyr_CorrContainer* m_a = nullptr;
  std::vector<Lyr_CorrItem*> m_items;
};

TEST_F(ItemDataTest, TenItemsShareOneRecordUntilOneGetsAProperty) {
  for (Lyr_CorrItem* item : m_items) EXPECT_EQ(item->GetObjectData(), m_items[0]->GetObjectData());
  // Only one entry exists, a's default, shared by all ten items, and nothing is freed yet.
  EXPECT_EQ(Table()->GetTableSize(), 1u);
  EXPECT_EQ(Table()->GetContainerDefaultCount(), 1u);
  EXPECT_EQ(Table()->GetFreeCount(), 0u);
  const Lyr_CorrObjectData* shared = m_items[0]->GetObjectData();

  m_items[3]->SetProperty_String("p", "v");
  EXPECT_NE(m_items[3]->GetObjectData(), shared);
  EXPECT_EQ(Table()->GetTableSize(), 2u);
  // Entry 0 holds the default, so the first private record appends entry 1.
  EXPECT_EQ(Table()->GetIndex(Data(m_items[3])), 1u);
  // Splitting the record leaves the item's parent unchanged.
  EXPECT_EQ(m_items[3]->GetParent(), m_a);
  for (int i = 0; i < 10; ++i) {
    if (i == 3) continue;
    EXPECT_EQ(m_items[i]->GetObjectData(), shared);
    EXPECT_FALSE(m_items[i]->HasProperty("p"));
    EXPECT_EQ(m_items[i]->GetParent(), m_a);
  }
  // More writes on the same item keep its record.
  m_items[3]->SetProperty_INT32("q", 1);
  m_items[3]->DestroyProperty("p");
  // Further writes and a destroy reuse entry 1, so nothing is added.
  EXPECT_EQ(Table()->GetTableSize(), 2u);
  // A new item of the container still starts with the shared record.
  EXPECT_EQ(m_a->CreateItem("new")->GetObjectData(), shared);
}

TEST_F(ItemDataTest, ItemsOfAnotherContainerHaveTheirOwnDefault) {
  // After b and its item exist, the table holds two defaults, one per container.
  Lyr_CorrContainer* b = m_mgr.GetTopContainer()->CreateContainer("b");
  Lyr_CorrItem* x = b->CreateItem("x");
  EXPECT_NE(x->GetObjectData(), m_items[0]->GetObjectData());
  EXPECT_EQ(x->GetParent(), b);
  EXPECT_EQ(Table()->GetTableSize(), 2u);
  EXPECT_EQ(Table()->GetContainerDefaultCount(), 2u);
  // Deleting the container drops its default record and frees its entry.
  b->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_EQ(Table()->GetContainerDefaultCount(), 1u);
  EXPECT_EQ(Table()->GetFreeCount(), 1u);
  EXPECT_FALSE(Table()->GetItemData(1));
}

TEST_F(ItemDataTest, DeletedPrivateRecordFreesItsEntryForTheNextRecord) {
  m_items[2]->SetProperty_INT32("p", 1);
  m_items[5]->SetProperty_INT32("p", 2);
  // Private records are numbered in order of first write: item 2 gets entry 1, item 5 gets entry
  // 2.
  ASSERT_EQ(Table()->GetIndex(Data(m_items[2])), 1u);
  ASSERT_EQ(Table()->GetIndex(Data(m_items[5])), 2u);
  m_items[2]->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  EXPECT_EQ(Table()->GetFreeCount(), 1u);
  // Entries are not compacted, so the size stays 3 with entry 1 free.
  EXPECT_EQ(Table()->GetTableSize(), 3u);
  EXPECT_FALSE(Table()->GetItemData(1));
  // An item that shared the default gives nothing back.
  m_items[0]->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  EXPECT_EQ(Table()->GetFreeCount(), 1u);
  // The default is still used by the other items, so entry 0 stays occupied.
  EXPECT_TRUE(Table()->GetItemData(0));
  // The next new record takes the freed entry.
  m_items[7]->SetProperty_INT32("p", 3);
  EXPECT_EQ(Table()->GetIndex(Data(m_items[7])), 1u);
  EXPECT_EQ(Table()->GetFreeCount(), 0u);
  EXPECT_EQ(Table()->GetTableSize(), 3u);
  EXPECT_EQ(m_items[5]->GetProperty_INT32("p"), 2);
  EXPECT_EQ(m_items[7]->GetProperty_INT32("p"), 3);
  // Index 3 lies past the end of a three-entry table and throws. A freed index inside the table
  // returns an empty pointer instead.
  EXPECT_THROW(Table()->GetItemData(3), Lyr_CorrException::InvalidRequest);
}

TEST_F(ItemDataTest, NewRecordsTakeTheLowestFreedEntriesFirst) {
  // Items 1 to 4 receive private records in entries 1 to 4.
  for (int i = 1; i <= 4; ++i) m_items[i]->SetProperty_INT32("p", i);
  ASSERT_EQ(Table()->GetIndex(Data(m_items[4])), 4u);
  // Freed in the order 3, 1: the next records fill 1, then 3, then grow the table.
  m_items[3]->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  m_items[1]->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  EXPECT_EQ(Table()->GetFreeCount(), 2u);
  m_items[6]->SetProperty_INT32("p", 6);
  m_items[7]->SetProperty_INT32("p", 7);
  m_items[8]->SetProperty_INT32("p", 8);
  // Freed entries are reused lowest first, not in the order they were freed. Once none is left,
  // item 8 grows the table to entry 5.
  EXPECT_EQ(Table()->GetIndex(Data(m_items[6])), 1u);
  EXPECT_EQ(Table()->GetIndex(Data(m_items[7])), 3u);
  EXPECT_EQ(Table()->GetIndex(Data(m_items[8])), 5u);
  EXPECT_EQ(Table()->GetFreeCount(), 0u);
  EXPECT_EQ(m_items[2]->GetProperty_INT32("p"), 2);
  EXPECT_EQ(m_items[4]->GetProperty_INT32("p"), 4);
}

TEST_F(ItemDataTest, RelationshipRecordsTakeTheLowestFreedEntriesFirst) {
  // Relationship records live in a separate table with the same entry rules.
  Lyr_CorrRelDataMgr* table = m_mgr.GetDataMgr()->GetRelDataMgr();
  auto index = [table](Lyr_CorrExplicitRelationship* rel) {
    return table->GetIndex(static_cast<Lyr_CorrManagedExplicitRelationship*>(rel)->GetRelData());
  };
  std::vector<Lyr_CorrExplicitRelationship*> rels;
  for (int i = 0; i < 4; ++i) {
    // Relationships i to i+5 for i from 0 to 3, each with a private record, take entries 1 to 4.
    rels.push_back(m_mgr.CreateExplicitRelationship(m_items[i], m_items[i + 5]));
    rels.back()->SetProperty_INT32("p", i);
  }
  ASSERT_EQ(index(rels[3]), 4u);  // entry 0 is the shared default
  // Deleting in the order 2, then 0 frees entries 3 and 1.
  rels[2]->Delete();
  rels[0]->Delete();
  EXPECT_EQ(table->GetFreeCount(), 2u);
  Lyr_CorrExplicitRelationship* a = m_mgr.CreateExplicitRelationship(m_items[4], m_items[9]);
  a->SetProperty_INT32("p", 10);
  Lyr_CorrExplicitRelationship* b = m_mgr.CreateExplicitRelationship(m_items[9], m_items[4]);
  b->SetProperty_INT32("p", 11);
  // As with items, the lowest free entry goes first: a gets 1, b gets 3.
  EXPECT_EQ(index(a), 1u);
  EXPECT_EQ(index(b), 3u);
  EXPECT_EQ(table->GetFreeCount(), 0u);
  EXPECT_EQ(rels[1]->GetProperty_INT32("p"), 1);
  EXPECT_EQ(rels[3]->GetProperty_INT32("p"), 3);
}

TEST_F(ItemDataTest, DeletingAContainerGivesBackItsDefaultAndItsItemsRecords) {
  m_items[1]->SetProperty_INT32("p", 1);
  m_items[8]->SetProperty_INT32("p", 2);
  Lyr_CorrContainer* b = m_mgr.GetTopContainer()->CreateContainer("b");
  Lyr_CorrItem* x = b->CreateItem("x");
  x->SetProperty_INT32("p", 3);
  ASSERT_EQ(Table()->GetTableSize(), 5u);  // a's default, two of a's items, b's default, x
  // A record that leaves the table has no index any more, even right after it was asked for.
  const boost::shared_ptr<Lyr_CorrItemData> aDefault = Data(m_items[0]);
  ASSERT_EQ(Table()->GetIndex(aDefault), 0u);
  // Frees a's default at 0 and the records of items 1 and 8 at 1 and 2, giving three free entries.
  // b's default at 3 and x's record at 4 remain.
  m_a->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_THROW(Table()->GetIndex(aDefault), Lyr_CorrException::InvalidRequest);
  EXPECT_EQ(Table()->GetFreeCount(), 3u);
  EXPECT_EQ(Table()->GetContainerDefaultCount(), 1u);
  EXPECT_EQ(x->GetProperty_INT32("p"), 3);
  EXPECT_EQ(x->GetParent(), b);
  // New records fill the freed entries, lowest first.
  b->CreateItem("y")->SetProperty_INT32("p", 4);
  // The lowest free entry is 0, so y's new record takes it, leaving 1 and 2 free.
  EXPECT_EQ(Table()->GetIndex(Data(b->FindItem("y"))), 0u);
  EXPECT_EQ(Table()->GetFreeCount(), 2u);
}

}  // namespace
