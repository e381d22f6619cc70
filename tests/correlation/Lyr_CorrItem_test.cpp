// Items in their containers: handle arithmetic and pool placement, the sorted item list,
// creating, finding, renaming and deleting items, pool reuse, traces, validation and dumps.
#include "Lyr_CorrItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Lyr_CorrInternal.h"
#include "StreamCapture.h"

namespace {

// Collects the item names in the order GetItems returns them, which the tests below treat as the
// container's sorted list.
std::vector<std::string> ItemNames(const Lyr_CorrContainer* container) {
  std::vector<std::string> names;
  for (const Lyr_CorrItem* item : container->GetItems()) names.push_back(item->GetName().str());
  return names;
}

// Byte-wise order of unsigned bytes, the shorter text first when one is a prefix.
bool UnsignedLess(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = std::memcmp(a.data(), b.data(), n);  // memcmp compares unsigned bytes
  // When one string is a prefix of the other, the memcmp result is 0 and the length decides. For
  // example, "ab" against "abc" compares 2 equal bytes, then 2 < 3 puts "ab" first.
  return c != 0 ? c < 0 : a.size() < b.size();
}

// For example, Numbered("i", 5) gives "i5".
std::string Numbered(const char* prefix, int i) { return prefix + std::to_string(i); }

// Each test gets a fresh name repository and a read-write manager built with empty strings for its
// two text arguments, so no state carries over between tests.
class ItemTest : public ::testing::Test {
 protected:
  ItemTest() : m_mgr("", "", Lyr_CorrMgr::DB_READWRITE, &m_repo) {}
  Lyr_CorrContainer* Top() { return m_mgr.GetTopContainer(); }
  Lyr_CorrManagedItemMgr* Pools() { return m_mgr.GetDataMgr()->GetManagedItemMgr(); }
  // The static_cast does no check, so this helper is only valid for items that really are
  // Lyr_CorrManagedItem objects owned by this manager.
  unsigned int Handle(Lyr_CorrItem* item) {
    return Pools()->GetHandle(static_cast<Lyr_CorrManagedItem*>(item));
  }
  static unsigned int Id(Lyr_CorrContainer* container) {
    return static_cast<Lyr_CorrManagedContainer*>(container)->GetContainerId();
  }

  // m_repo is declared before m_mgr, so it is constructed first and destroyed last. That order
  // matters because m_mgr is given &m_repo and must not outlive it.
  Lyr_CorrNameRepo_Basic m_repo;
  Lyr_CorrMgr m_mgr;
};

// ---------------------------------------------------------------------------------------
// Handles and pools

TEST_F(ItemTest, HandlesFollowPoolAndSlot) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  std::vector<Lyr_CorrItem*> items;
  // 129 items is one more than the 128 slots a pool holds, so the last item must open a second
  // pool.
  for (int i = 0; i < 129; ++i) items.push_back(a->CreateItem(Numbered("i", i)));
  // The expectations follow handle = (pool + 1) * 128 + slot. For example, pool 0 slot 127 gives
  // 255, and pool 1 slot 0 gives 256. Handle 0 is therefore never a live item, which the null
  // checks below rely on.
  EXPECT_EQ(Handle(items[0]), 128u);  // pool 0, slot 0
  EXPECT_EQ(Handle(items[1]), 129u);
  EXPECT_EQ(Handle(items[127]), 255u);
  EXPECT_EQ(Handle(items[128]), 256u);  // the 129th opens pool 1
  EXPECT_EQ(Pools()->GetNumPools(), 2u);
  for (Lyr_CorrItem* item : items) EXPECT_EQ(Pools()->GetPtr(Handle(item)), item);
  EXPECT_EQ(Pools()->GetPtr(0), nullptr);
  EXPECT_EQ(Pools()->GetHandle(nullptr), 0u);
  // Pins the archive size per item that this data manager reports.
  EXPECT_EQ(Lyr_CorrManagedItem::GetArchiveSize(m_mgr.GetDataMgr()), 28u);
}

TEST_F(ItemTest, ItemsOfDifferentContainersNeverSharePools) {
  // The four containers are the top, a, b, and c, with c nested inside a. Nesting must not change
  // how pools are assigned.
  std::vector<Lyr_CorrContainer*> containers = {Top(), Top()->CreateContainer("a"),
                                                Top()->CreateContainer("b")};
  containers.push_back(containers[1]->CreateContainer("c"));
  // Interleaved creation, 150 items per container: 2 pools each.
  std::map<unsigned int, std::set<const Lyr_CorrContainer*>> parentsByPool;
  // Creation alternates between the containers, so a shared pool would show up at once. Each
  // container needs ceil(150 / 128) = 2 pools, and 4 * 2 = 8.
  for (int i = 0; i < 150; ++i) {
    for (Lyr_CorrContainer* c : containers) {
      Lyr_CorrItem* item = c->CreateItem(Numbered("n", i));
      unsigned int pool = Lyr_CorrManagedItemMgr::GetPoolIndex(Handle(item));
      parentsByPool[pool].insert(item->GetParent());
      // A pool's ID is the id of the container whose items it holds.
      EXPECT_EQ(Pools()->LoadPool(pool)->GetID(), Id(c));
    }
  }
  EXPECT_EQ(Pools()->GetNumPools(), 8u);
  EXPECT_EQ(parentsByPool.size(), 8u);
  // The pool index is streamed on failure so the offending pool can be identified.
  for (const auto& entry : parentsByPool) EXPECT_EQ(entry.second.size(), 1u) << entry.first;
}

TEST_F(ItemTest, EmptiedLastPoolShrinksTheTableAndOtherPoolsBecomeSpares) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrContainer* b = Top()->CreateContainer("b");
  for (int i = 0; i < 129; ++i) a->CreateItem(Numbered("a", i));  // pools 0 and 1
  // Pools belong to one container, so b cannot use a's free slots in pool 1. Its first item opens
  // pool 2, giving handle (2 + 1) * 128 = 384.
  Lyr_CorrItem* onlyOfB = b->CreateItem("b0");                    // pool 2
  EXPECT_EQ(Handle(onlyOfB), 3u * 128);
  // The last pool empties: the table shrinks.
  onlyOfB->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  // Three pools become two: only the emptied pool at the end of the table is dropped.
  EXPECT_EQ(Pools()->GetNumPools(), 2u);
  // Pool 1 holds a's 129th item alone; pool 0 empties while pool 1 lives: it becomes a
  // spare and stays in the table.
  for (int i = 0; i < 128; ++i) {
    // a0 to a127 filled pool 0, so deleting them empties it while pool 1 still holds a128.
    a->FindItem(Numbered("a", i))->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  }
  EXPECT_EQ(Pools()->GetNumPools(), 2u);
  // The spare index still counts in GetNumPools but has no pool in memory.
  EXPECT_FALSE(Pools()->PoolInMemory(0));
  EXPECT_TRUE(Pools()->PoolInMemory(1));
  EXPECT_EQ(ItemNames(a), std::vector<std::string>{"a128"});
  // The next new pool of any container reuses the spare index.
  Lyr_CorrItem* reused = b->CreateItem("b1");
  // The spare index 0 is taken before a new index is appended. Slot 0 gives (0 + 1) * 128 = 128.
  EXPECT_EQ(Handle(reused), 128u);
  EXPECT_EQ(Pools()->LoadPool(0)->GetID(), Id(b));
  EXPECT_EQ(Pools()->GetNumPools(), 2u);
  // Checks that the manager's state is consistent after emptying pools, shrinking the table and
  // reusing a spare.
  EXPECT_TRUE(m_mgr.DbgValidateState());
}

TEST_F(ItemTest, DeletedSlotIsReusedByTheNextItemOfTheContainer) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  // 128 items fill pool 0 exactly, leaving no free slot.
  for (int i = 0; i < 128; ++i) a->CreateItem(Numbered("i", i));
  Lyr_CorrItem* fifth = a->FindItem("i5");
  unsigned int handle = Handle(fifth);
  fifth->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  EXPECT_EQ(Pools()->GetPtr(handle), nullptr);
  Lyr_CorrItem* next = a->CreateItem("new");
  EXPECT_EQ(Handle(next), handle);  // the full pool had one free slot
  EXPECT_EQ(Pools()->GetNumPools(), 1u);
  // "new" took the only free slot, so pool 0 is full again and "newer" opens pool 1 at 256.
  EXPECT_EQ(Handle(a->CreateItem("newer")), 256u);
}

TEST_F(ItemTest, PoolTraceRecordsOnePoolCreationPerPool) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrDbg::s_Tracer->SetTraceLevel("POOL", 5);
  std::vector<std::string> lines;
  {
    StreamCapture clog(std::clog);
    // a's 129 items need two pools, and the top container's single item needs one. The expected
    // messages show the top as container Id 0 and a as Id 1.
    for (int i = 0; i < 129; ++i) a->CreateItem(Numbered("i", i));
    Top()->CreateItem("t");
    lines = clog.Lines();
  }
  Lyr_CorrDbg::s_Tracer->RemoveTrace("POOL");
  std::vector<std::string> messages;
  for (const std::string& line : lines) {
    // rfind with position 0 is a prefix test: it returns 0 only if the line starts with the tag.
    EXPECT_EQ(line.rfind("LYR_CORR_TRACE:POOL:5:", 0), 0u) << line;
    // Drops everything up to and including "): ", leaving only the message text after the source
    // location.
    messages.push_back(line.substr(line.find("): ") + 3));
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Pool Lyr_CorrManagedItemMgr: Creating a new pool for container Id 1",
                          "Pool Lyr_CorrManagedItemMgr: Creating a new pool for container Id 1",
                          "Pool Lyr_CorrManagedItemMgr: Creating a new pool for container Id 0",
                      }));
}

// ---------------------------------------------------------------------------------------
// The sorted list

TEST_F(ItemTest, ItemsAreListedSortedByUnsignedBytesWhateverTheCreationOrder) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  // The names mix upper and lower case, prefixes of one another, a 0x01 control byte and a 0xE9
  // byte with the high bit set.
  for (const char* name : {"c", "a", "b", "abd", "z", "\xE9t", "ab", "Z", "abc", "a\x01"}) {
    a->CreateItem(name);
  }
  // "Z" (0x5A) comes before every lowercase letter. "a" comes before "a\x01" because it is a
  // prefix. "\xE9t" is last because 0xE9 exceeds every ASCII byte; a signed-char comparison would
  // have put it first.
  EXPECT_EQ(ItemNames(a), (std::vector<std::string>{"Z", "a", "a\x01", "ab", "abc", "abd", "b", "c",
                                                    "z", "\xE9t"}));
}

TEST_F(ItemTest, ShuffledCreationGivesTheSortedList) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    // 7919 shares no factor with 1000, so i * 7919 % 1000 gives distinct values for i below 1000.
    // The 300 names are therefore all different and CreateItem never throws. For example, i = 1
    // gives "n919" and i = 2 gives "n838".
    std::string name = Numbered("n", i * 7919 % 1000);
    // Every third name gets a leading byte from 0x80 to 0xE3. Those bytes have the high bit set,
    // so under unsigned order these names sort after all the plain ones.
    if (i % 3 == 0) name.insert(0, 1, static_cast<char>(0x80 + i % 100));
    names.push_back(name);
  }
  std::vector<std::string> shuffled = names;
  // The fixed seed makes the shuffle, and so any failure, reproducible.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    // Half through CreateItem, half through FindOrCreateItem.
    if (i % 2) {
      a->CreateItem(shuffled[i]);
    } else {
      a->FindOrCreateItem(shuffled[i]);
    }
  }
  // The expected order comes from UnsignedLess alone, independent of the container's own ordering.
  std::sort(names.begin(), names.end(), UnsignedLess);
  EXPECT_EQ(ItemNames(a), names);
  for (const std::string& name : names) {
    ASSERT_NE(a->FindItem(name), nullptr) << name;
    EXPECT_EQ(a->FindItem(name)->GetName(), name);
  }
}

// Names that come in ascending order go to the end of the list without a search; a repeat
// of the last name, or a name before it, must still take the searching path.
TEST_F(ItemTest, AscendingCreationStillFindsTheLastName) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  std::vector<std::string> names;
  // All the names have the same length and rise both numerically and byte-wise, so each new one
  // belongs at the end of the list.
  for (int i = 10000; i < 10200; ++i) names.push_back(Numbered("net_", i));
  for (const std::string& name : names) a->CreateItem(name);
  Lyr_CorrItem* last = a->FindItem(names.back());
  ASSERT_NE(last, nullptr);
  EXPECT_THROW(a->CreateItem(names.back()), Lyr_CorrException::DuplicateObjectFound);
  EXPECT_EQ(a->FindOrCreateItem(names.back()), last);
  EXPECT_EQ(a->FindOrCreateItem(names.front()), a->FindItem(names.front()));
  // "net_" is a prefix of every other name, so it must be inserted at the front rather than
  // appended.
  a->CreateItem("net_");  // before every other name
  names.insert(names.begin(), "net_");
  EXPECT_EQ(ItemNames(a), names);
}

// ---------------------------------------------------------------------------------------
// Creating and finding

TEST_F(ItemTest, DuplicateItemIsRefused) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrItem* x = a->CreateItem("x");
  std::size_t table = m_repo.GetTableSize() - m_repo.GetFreeSlotCount();
  try {
    a->CreateItem("x");
    FAIL() << "duplicate created";
  } catch (const Lyr_CorrException::DuplicateObjectFound& e) {
    EXPECT_EQ(e.getDescription(),
              "Lyr_CorrException::DuplicateObjectFound. Container 'a' already contains an item "
              "or container named 'x'.\n");
  }
  EXPECT_EQ(a->GetItems(), std::vector<Lyr_CorrItem*>{x});
  EXPECT_EQ(m_repo.GetTableSize() - m_repo.GetFreeSlotCount(), table);
  // Pool 0 is a's only pool because the top container has no items, and only x lives in it.
  EXPECT_EQ(Pools()->LoadPool(0)->GetLiveCount(), 1u);
}

TEST_F(ItemTest, FindItemAndFindOrCreateItem) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrItem* x = a->CreateItem("x");
  EXPECT_EQ(a->FindItem("x"), x);
  // Exercises the const overload of FindItem.
  EXPECT_EQ(static_cast<const Lyr_CorrContainer*>(a)->FindItem("x"), x);
  // Lookup is exact: it is case-sensitive and does not match on a prefix.
  EXPECT_EQ(a->FindItem("X"), nullptr);
  EXPECT_EQ(a->FindItem("xx"), nullptr);
  EXPECT_EQ(Top()->FindItem("x"), nullptr);  // not recursive
  EXPECT_EQ(a->FindOrCreateItem("x"), x);
  Lyr_CorrItem* w = a->FindOrCreateItem("w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetName(), "w");
  EXPECT_EQ(w->GetParent(), a);
  // w was created after x but sorts before it.
  EXPECT_EQ(ItemNames(a), (std::vector<std::string>{"w", "x"}));
}

// An item built from a caller's handle stays sound after the caller lets the handle go.
TEST_F(ItemTest, FindOrCreateItemWithAHandleKeepsItsOwnName) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrNameHandle handle = m_repo.CreateHandle("v");
  Lyr_CorrItem* v = a->FindOrCreateItem(handle);
  ASSERT_NE(v, nullptr);
  // Calling again with the same handle finds the existing item instead of creating another.
  EXPECT_EQ(a->FindOrCreateItem(handle), v);
  m_repo.ReleaseHandle(handle);
  EXPECT_EQ(v->GetName(), "v");
  EXPECT_EQ(a->FindItem("v"), v);
  Lyr_CorrContainer* b = Top()->CreateContainer("b");
  Lyr_CorrItem* copy = b->FindOrCreateItem(static_cast<Lyr_CorrManagedItem*>(v)->GetNameHandle());
  v->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  EXPECT_EQ(copy->GetName(), "v");
  EXPECT_EQ(b->FindItem("v"), copy);
}

// The empty name is one shared object of the repository; items that carry it must not take
// it away when they leave memory.
TEST(ItemEmptyName, AnItemWithTheEmptyNameLeavesTheSharedNameInPlace) {
  // The repository is declared outside the managers' scope, so it outlives both of them.
  Lyr_CorrNameRepo_Basic repo;
  // Takes the handle for the empty name before any manager exists, so the shared object can be
  // compared after the managers are gone.
  Lyr_CorrNameHandle empty = repo.CreateHandle("");
  {
    Lyr_CorrMgr mgr("", "", Lyr_CorrMgr::DB_READWRITE, &repo);
    Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
    a->CreateItem("b");
    // The empty name is a prefix of every name, so it sorts first.
    Lyr_CorrItem* nameless = a->CreateItem("");
    EXPECT_EQ(ItemNames(a), (std::vector<std::string>{"", "b"}));
    EXPECT_EQ(a->FindItem(""), nameless);
    // The absolute name is the container path followed by a slash and nothing after it.
    EXPECT_EQ(nameless->GetAbsoluteName(), "/a/");
    EXPECT_THROW(a->CreateItem(""), Lyr_CorrException::DuplicateObjectFound);
    a->CreateContainer("c")->CreateItem("");
  }  // the items are destroyed with their pools
  // The same handle comes back, which shows the shared empty name survived the destruction of
  // every item that carried it.
  EXPECT_EQ(repo.CreateHandle(""), empty);
  EXPECT_EQ(repo.GetString(empty), "");
  Lyr_CorrMgr again("", "", Lyr_CorrMgr::DB_READWRITE, &repo);
  Lyr_CorrItem* item = again.GetTopContainer()->CreateItem("");
  EXPECT_EQ(item->GetName(), "");
  // Deleting the item directly, rather than through pool destruction, must also leave the empty
  // name readable.
  item->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
  EXPECT_EQ(repo.GetString(repo.CreateHandle("")), "");
}

// ---------------------------------------------------------------------------------------
// Renaming

class RenameTest : public ItemTest {
 protected:
  void SetUp() override {
    m_a = Top()->CreateContainer("a");
    for (const char* name : {"b", "d", "f", "h"}) m_a->CreateItem(name);
    // Keeps the item pointers in their original order, so the tests can check object identity and
    // not just names.
    m_before = m_a->GetItems();
  }
  Lyr_CorrContainer* m_a = nullptr;
  std::vector<Lyr_CorrItem*> m_before;
};

TEST_F(RenameTest, RenamedItemMovesToItsSortedPlace) {
  Lyr_CorrItem* b = m_a->FindItem("b");
  unsigned int handle = Handle(b);
  {
    // A successful rename prints nothing; with BUILD tracing on it leaves one trace record.
    StreamCapture err(std::cerr);
    Lyr_CorrDbg::s_Tracer->SetTraceLevel("BUILD", 10);
    std::vector<std::string> lines;
    {
      StreamCapture clog(std::clog);
      // RenameItem returns the renamed item itself.
      EXPECT_EQ(m_a->RenameItem("b", "g"), b);
      lines = WithoutLineNumbers(clog.Lines());
    }
    Lyr_CorrDbg::s_Tracer->RemoveTrace("BUILD");
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(lines, std::vector<std::string>{"LYR_CORR_TRACE:BUILD:10:../s/"
                                              "Lyr_CorrManagedContainer(#): Renamed item "
                                              "'/a/b' to 'g'."});
  }
  // "g" moves the item from first place to between "f" and "h".
  EXPECT_EQ(ItemNames(m_a), (std::vector<std::string>{"d", "f", "g", "h"}));
  EXPECT_EQ(b->GetName(), "g");
  EXPECT_EQ(Handle(b), handle);
  EXPECT_EQ(m_a->FindItem("b"), nullptr);
  EXPECT_EQ(m_a->FindItem("g"), b);
  Lyr_CorrItem* h = m_a->FindItem("h");
  // "a" moves the last item to the front.
  EXPECT_EQ(m_a->RenameItem("h", "a"), h);
  EXPECT_EQ(m_a->FindItem("a"), h);
  EXPECT_EQ(ItemNames(m_a), (std::vector<std::string>{"a", "d", "f", "g"}));
}

TEST_F(RenameTest, RenameToAnExistingNameChangesNothing) {
  StreamCapture err(std::cerr);
  try {
    m_a->RenameItem("b", "f");
    FAIL() << "renamed onto an existing item";
  } catch (const Lyr_CorrException::DuplicateObjectFound& e) {
    EXPECT_EQ(e.getDescription(),
              "Lyr_CorrException::DuplicateObjectFound. Container 'a' already contains an item "
              "or container named 'f'.\n");
  }
  // Even though the rename throws, two lines are written to std::cerr first, and this pins their
  // exact text.
  EXPECT_EQ(err.Text(), "eek, RenameItem, already has item newname f\nRenameItem Dup Obj\n");
  // The failed rename must leave the pointer order as well as the names untouched.
  EXPECT_EQ(m_a->GetItems(), m_before);
  EXPECT_EQ(ItemNames(m_a), (std::vector<std::string>{"b", "d", "f", "h"}));
}

TEST_F(RenameTest, RenameToItsOwnNameAndOfAMissingName) {
  StreamCapture err(std::cerr);
  EXPECT_EQ(m_a->RenameItem("d", "d"), m_before[1]);
  EXPECT_EQ(m_a->GetItems(), m_before);
  // An unknown old name gives nullptr, with no exception and nothing written to std::cerr.
  EXPECT_EQ(m_a->RenameItem("missing", "z"), nullptr);
  // Only the check that finds the new name taken (by the item itself) reports anything.
  EXPECT_EQ(err.Text(), "eek, RenameItem, already has item newname d\n");
  EXPECT_EQ(m_a->GetItems(), m_before);
  EXPECT_EQ(m_a->FindItem("z"), nullptr);
}

// ---------------------------------------------------------------------------------------
// Deleting

TEST_F(ItemTest, DeleteRemovesTheItemAndGivesItsNameBack) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  for (const char* name : {"x", "y", "z"}) a->CreateItem(name);
  // The same formula is applied before and after the delete, so only the difference of one is
  // asserted.
  std::size_t live = m_repo.GetTableSize() - 1 - m_repo.GetFreeSlotCount();
  a->FindItem("y")->Delete(Lyr_CorrItem::DELETE_ORPHANED_RELATIONSHIPS);
  EXPECT_EQ(ItemNames(a), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(a->FindItem("y"), nullptr);
  EXPECT_EQ(m_repo.GetTableSize() - 1 - m_repo.GetFreeSlotCount(), live - 1);
  // The freed name can be reused at once, and the new item takes its sorted place between x and z.
  EXPECT_NE(a->CreateItem("y"), nullptr);
  EXPECT_EQ(ItemNames(a), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(ItemTest, DeleteTraceNamesTheItemInFull) {
  Lyr_CorrContainer* b = Top()->CreateContainer("a")->CreateContainer("b");
  // The item sits two levels deep, so the trace must give the whole path, /a/b/x.
  Lyr_CorrItem* x = b->CreateItem("x");
  Lyr_CorrDbg::s_Tracer->SetTraceLevel("BUILD", 10);
  std::vector<std::string> lines;
  {
    StreamCapture clog(std::clog);
    x->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
    lines = WithoutLineNumbers(clog.Lines());
  }
  Lyr_CorrDbg::s_Tracer->RemoveTrace("BUILD");
  EXPECT_EQ(lines, std::vector<std::string>{
                       "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrDataMgr(#): Deleting item '/a/b/x'"});
}

// ---------------------------------------------------------------------------------------
// Validation and dumps

TEST_F(ItemTest, DumpAndValidation) {
  Lyr_CorrItem* x = Top()->CreateContainer("a")->CreateItem("x");
  std::ostringstream out;
  // At level 1 the dump indents by three spaces, and the nested block is indented by three more.
  x->DbgDump(out, 1);
  EXPECT_EQ(out.str(),
            "   Lyr_CorrManagedItem: 'x'\n"
            "   {\n"
            "      Lyr_CorrManagedItem: 'x'\n"
            "      {\n"
            "      }\n"
            "   }\n");
  // Captures std::cerr so that any message from validation would make the test fail.
  StreamCapture err(std::cerr);
  EXPECT_TRUE(x->DbgValidateState());
  EXPECT_EQ(err.Text(), "");
}

}  // namespace
