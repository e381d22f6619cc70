// Containers in memory: names, creating, finding, listing, moving and deleting child
// containers, their errors, the container-deleted event, the BUILD trace records, the
// self-validation and the dumps.
#include "Lyr_CorrContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CorrGraphTestUtil.h"
#include "Lyr_CorrInternal.h"
#include "StreamCapture.h"

namespace {

// Names are collected in list order, so comparing against a vector checks the order of the
// children as well as which children there are.
std::vector<std::string> Names(const std::vector<Lyr_CorrContainer*>& containers) {
  std::vector<std::string> names;
  for (const Lyr_CorrContainer* c : containers) names.push_back(c->GetName().str());
  return names;
}

// Live names of a repository: the slots above 0 that are not free.
std::size_t LiveNames(const Lyr_CorrNameRepo_Basic& repo) {
  // Slot 0 is never counted, and free slots are subtracted. For example, a table of size 10 with 3
  // free slots holds 10 - 1 - 3 = 6 live names.
  return repo.GetTableSize() - 1 - repo.GetFreeSlotCount();
}

// A manager in memory with a repository of its own, so that name slots can be counted.
class ContainerTest : public ::testing::Test {
 protected:
  // The empty path gives a manager with no database file. Passing the repository makes every name
  // the tree takes land in m_repo, where the tests can count it.
  ContainerTest() : m_mgr("", "", Lyr_CorrMgr::DB_READWRITE, &m_repo) {}
  Lyr_CorrContainer* Top() { return m_mgr.GetTopContainer(); }

  // m_repo is declared before m_mgr, so it is built first and destroyed last. The manager
  // therefore never points at a repository that no longer exists.
  Lyr_CorrNameRepo_Basic m_repo;
  Lyr_CorrMgr m_mgr;
};

// Container names end with '/' and item names do not; the top container is just "/".
TEST_F(ContainerTest, AbsoluteNames) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  EXPECT_EQ(Top()->GetName(), "/");
  EXPECT_EQ(Top()->GetAbsoluteName(), "/");
  EXPECT_EQ(a->GetName(), "a");
  EXPECT_EQ(a->GetAbsoluteName(), "/a/");
  EXPECT_EQ(b->GetAbsoluteName(), "/a/b/");
  EXPECT_EQ(a->CreateItem("x")->GetAbsoluteName(), "/a/x");
  EXPECT_EQ(Top()->CreateItem("x")->GetAbsoluteName(), "/x");
  EXPECT_EQ(b->GetParent(), a);
  EXPECT_EQ(static_cast<const Lyr_CorrContainer*>(a)->GetParent(), Top());
}

TEST_F(ContainerTest, ChildrenKeepCreationOrderAndAreFoundByExactName) {
  // "B" comes before "a" in the expected list, so children are listed in creation order, not
  // sorted.
  for (const char* name : {"m", "b", "z", "B", "a"}) Top()->CreateContainer(name);
  EXPECT_EQ(Names(Top()->GetContainers()), (std::vector<std::string>{"m", "b", "z", "B", "a"}));
  Lyr_CorrContainer* b = Top()->FindContainer("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetName(), "b");
  EXPECT_EQ(Top()->FindContainer("B")->GetName(), "B");
  EXPECT_EQ(Top()->FindContainer("c"), nullptr);
  EXPECT_EQ(Top()->FindContainer(""), nullptr);
  // Only direct children are found.
  b->CreateContainer("deep");
  EXPECT_EQ(Top()->FindContainer("deep"), nullptr);
  const Lyr_CorrContainer* constTop = Top();
  EXPECT_EQ(constTop->FindContainer("z"), Top()->FindContainer("z"));
  // The const and non-const overloads hand back the very same list object, not copies.
  EXPECT_EQ(&constTop->GetContainers(), &Top()->GetContainers());
  // A container and an item may share a name.
  EXPECT_NE(Top()->CreateItem("m"), nullptr);
  EXPECT_NE(Top()->FindContainer("m"), nullptr);
}

TEST_F(ContainerTest, DuplicateChildIsRefusedAndChangesNothing) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  a->CreateContainer("b");
  // Live names are counted after the setup, so that only the names taken by the two refused calls
  // are measured.
  std::size_t live = LiveNames(m_repo);
  try {
    a->CreateContainer("b");
    FAIL() << "duplicate created";
  } catch (const Lyr_CorrException::DuplicateObjectFound& e) {
    // The message names the parent by its own name ('a', not '/a/') and ends with a newline.
    EXPECT_EQ(e.getDescription(),
              "Lyr_CorrException::DuplicateObjectFound. Container 'a' already contains an item "
              "or container named 'b'.\n");
  }
  try {
    Top()->CreateContainer("a");
    FAIL() << "duplicate created";
  } catch (const Lyr_CorrException::DuplicateObjectFound& e) {
    EXPECT_EQ(e.getDescription(),
              "Lyr_CorrException::DuplicateObjectFound. Container '/' already contains an item "
              "or container named 'a'.\n");
  }
  // After both refusals each list still holds only what was created before them.
  EXPECT_EQ(Names(a->GetContainers()), std::vector<std::string>{"b"});
  EXPECT_EQ(Names(Top()->GetContainers()), std::vector<std::string>{"a"});
  // The temporary names of the failed calls were given back.
  EXPECT_EQ(LiveNames(m_repo), live);
}

TEST_F(ContainerTest, LookupsTakeNoNames) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  a->CreateItem("x");
  std::size_t live = LiveNames(m_repo);
  Top()->FindContainer("a");
  Top()->FindContainer("nothing");
  a->FindItem("x");
  a->FindItem("nothing");
  // FindOrCreateItem on a name that already exists behaves like a lookup and takes no repository
  // slot.
  a->FindOrCreateItem("x");
  EXPECT_EQ(LiveNames(m_repo), live);
}

TEST_F(ContainerTest, MoveUpMovesAGrandchildToTheEndOfItsGrandparent) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Top()->CreateContainer("c");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  a->CreateContainer("d");
  Lyr_CorrItem* x = b->CreateItem("x");
  // The handle is read before the move so that it can be compared with the one after it.
  auto* itemMgr = m_mgr.GetDataMgr()->GetManagedItemMgr();
  unsigned int handle = itemMgr->GetHandle(static_cast<Lyr_CorrManagedItem*>(x));
  // b leaves a and is appended after the existing children of the top: a, c, then b.
  b->MoveUp();
  EXPECT_EQ(b->GetParent(), Top());
  EXPECT_EQ(Names(Top()->GetContainers()), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(Names(a->GetContainers()), std::vector<std::string>{"d"});
  EXPECT_EQ(b->GetAbsoluteName(), "/b/");
  // The items stay where they are; only their absolute names change.
  EXPECT_EQ(x->GetAbsoluteName(), "/b/x");
  EXPECT_EQ(x->GetParent(), b);
  // An unchanged handle shows the item was kept, not recreated under the new parent.
  EXPECT_EQ(itemMgr->GetHandle(static_cast<Lyr_CorrManagedItem*>(x)), handle);
  EXPECT_EQ(b->FindItem("x"), x);
}

// After a move the old parent no longer owns the container: deleting it leaves the moved
// container and its items alone.
TEST_F(ContainerTest, DeletingTheOldParentSparesAMovedContainer) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  Lyr_CorrItem* x = b->CreateItem("x");
  x->SetProperty_INT32("p", 1);
  b->MoveUp();
  // Deleting a must not reach b, which a owned before the move.
  a->Delete(Lyr_CorrContainer::DELETE_ORPHANED_RELATIONSHIPS);
  EXPECT_EQ(Names(Top()->GetContainers()), std::vector<std::string>{"b"});
  EXPECT_EQ(b->FindItem("x"), x);
  EXPECT_EQ(x->GetProperty_INT32("p"), 1);
  EXPECT_EQ(x->GetAbsoluteName(), "/b/x");
  EXPECT_TRUE(m_mgr.DbgValidateState());
  b->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_TRUE(Top()->GetContainers().empty());
  // With the last item gone, the item manager keeps no pools.
  EXPECT_EQ(m_mgr.GetDataMgr()->GetManagedItemMgr()->GetNumPools(), 0u);
}

TEST_F(ContainerTest, MoveUpRefusals) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  Lyr_CorrContainer* clash = b->CreateContainer("b");  // its grandparent already has a "b"
  const std::string text = "Lyr_CorrException::InvalidRequest\n";
  // Each container is refused for its own reason: the top has no parent, a has no grandparent, and
  // clash would collide with the "b" already in a.
  for (Lyr_CorrContainer* c : {Top(), a, clash}) {
    SCOPED_TRACE(c->GetAbsoluteName().str());
    try {
      c->MoveUp();
      ADD_FAILURE() << "moved";
    } catch (const Lyr_CorrException::InvalidRequest& e) {
      EXPECT_EQ(e.getDescription(), text);
    }
  }
  // A refused move leaves the tree exactly as it was.
  EXPECT_EQ(Names(Top()->GetContainers()), std::vector<std::string>{"a"});
  EXPECT_EQ(Names(a->GetContainers()), std::vector<std::string>{"b"});
  EXPECT_EQ(clash->GetParent(), b);
  EXPECT_EQ(clash->GetAbsoluteName(), "/a/b/b/");
}

TEST_F(ContainerTest, DeleteRemovesTheSubtreeAndKeepsTheSiblingsInOrder) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Top()->CreateContainer("b");
  Top()->CreateContainer("c");
  a->CreateContainer("a1")->CreateItem("deep");
  a->CreateItem("x");
  auto* itemMgr = m_mgr.GetDataMgr()->GetManagedItemMgr();
  // The pool count is taken first, so the later zero shows the pools left with the deleted items.
  ASSERT_EQ(itemMgr->GetNumPools(), 2u);
  std::size_t live = LiveNames(m_repo);
  a->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_EQ(Names(Top()->GetContainers()), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(Top()->FindContainer("a"), nullptr);
  // Names of a, a1, x and deep are given back; their items and pools are gone.
  EXPECT_EQ(LiveNames(m_repo), live - 4);
  EXPECT_EQ(itemMgr->GetNumPools(), 0u);
  EXPECT_TRUE(m_mgr.DbgValidateState());
  // The name is free again.
  EXPECT_NE(Top()->CreateContainer("a"), nullptr);
}

TEST_F(ContainerTest, TopContainerCannotBeDeleted) {
  Top()->CreateContainer("a");
  Top()->CreateItem("x");
  try {
    // The top container is refused even with the strongest deletion option, and its children
    // survive.
    Top()->Delete(Lyr_CorrContainer::DELETE_ORPHANED_RELATIONSHIPS);
    FAIL() << "top deleted";
  } catch (const Lyr_CorrException::CannotDeleteTopContainer& e) {
    EXPECT_EQ(e.getDescription(),
              "Lyr_CorrException::CannotDeleteTopContainer. The top level container may not be "
              "deleted.\n");
  }
  EXPECT_EQ(Names(Top()->GetContainers()), std::vector<std::string>{"a"});
  EXPECT_EQ(Top()->GetItems().size(), 1u);
}

TEST_F(ContainerTest, DeleteContainersAndDeleteItemsEmptyOneListEach) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  for (const char* name : {"c1", "c2", "c3"}) a->CreateContainer(name)->CreateItem("i");
  for (const char* name : {"x", "y"}) a->CreateItem(name);
  // DeleteContainers empties only the container list; the two items remain until DeleteItems.
  a->DeleteContainers(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_TRUE(a->GetContainers().empty());
  EXPECT_EQ(a->GetItems().size(), 2u);
  a->DeleteItems(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_TRUE(a->GetItems().empty());
  EXPECT_EQ(a->FindItem("x"), nullptr);
  // The container keeps working afterwards.
  EXPECT_NE(a->CreateItem("x"), nullptr);
  EXPECT_NE(a->CreateContainer("c1"), nullptr);
  EXPECT_TRUE(m_mgr.DbgValidateState());
}

// ---------------------------------------------------------------------------------------
// The container-deleted event

class RecordingContainerListener : public Lyr_CorrEvent::Listener1<Lyr_CorrContainer*> {
 public:
  // With removeSelfAfterFirst set, the listener unregisters itself inside its first Notify.
  explicit RecordingContainerListener(bool removeSelfAfterFirst = false)
      : m_removeSelf(removeSelfAfterFirst) {}
  void Notify(Lyr_CorrContainer* container) override {
    // The absolute name is taken during Notify, so it shows where the container sat in the tree
    // when the event fired.
    m_names.push_back(container->GetAbsoluteName().str());
    if (m_removeSelf) Lyr_CorrEvent::GetCorrContainerDeletedEmitter().RemoveListener(this);
  }
  std::vector<std::string> m_names;

 private:
  bool m_removeSelf;
};

class ContainerEventTest : public ContainerTest {
 protected:
  // Both listeners are fixture members, so they are taken off the emitter before the fixture is
  // destroyed. Otherwise it could call a destroyed object in a later test.
  void TearDown() override {
    for (auto* l : {&m_listener, &m_once}) {
      Lyr_CorrEvent::GetCorrContainerDeletedEmitter().RemoveListener(l);
    }
  }
  RecordingContainerListener m_listener;
  RecordingContainerListener m_once{true};
};

// Children are reported before their parent and in depth-first order: c, b, d, then a. The sibling
// e is not reported.
TEST_F(ContainerEventTest, DeleteNotifiesEachContainerOnceChildrenFirst) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  a->CreateContainer("b")->CreateContainer("c");
  a->CreateContainer("d");
  Top()->CreateContainer("e");
  auto& emitter = Lyr_CorrEvent::GetCorrContainerDeletedEmitter();
  // m_once is registered first, so it removes itself while the emitter is still iterating. This
  // exercises the skip that the assertions below rule out.
  emitter.AddListener(&m_once);
  emitter.AddListener(&m_listener);
  a->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_EQ(m_listener.m_names, (std::vector<std::string>{"/a/b/c/", "/a/b/", "/a/d/", "/a/"}));
  // A listener that removed itself in its first Notify saw one event, and the listener
  // after it was not skipped.
  EXPECT_EQ(m_once.m_names, std::vector<std::string>{"/a/b/c/"});
  // Only m_listener is still registered once the deletion is done.
  EXPECT_EQ(emitter.GetListeners().size(), 1u);
}

TEST_F(ContainerEventTest, ClosingTheManagerNotifiesEveryContainer) {
  auto& emitter = Lyr_CorrEvent::GetCorrContainerDeletedEmitter();
  {
    // This second manager is closed at the closing brace, which is what fires the events.
    Lyr_CorrMgr mgr("", "");
    mgr.GetTopContainer()->CreateContainer("a")->CreateContainer("b");
    mgr.GetTopContainer()->CreateContainer("c");
    // The listener is added after the tree is built, so only the close can produce events.
    emitter.AddListener(&m_listener);
  }
  std::vector<std::string> names = m_listener.m_names;
  std::sort(names.begin(), names.end());
  // The names are sorted because the test fixes which containers are reported, including "/", but
  // not their order.
  EXPECT_EQ(names, (std::vector<std::string>{"/", "/a/", "/a/b/", "/c/"}));
}

// ---------------------------------------------------------------------------------------
// BUILD trace records

class ContainerTraceTest : public ContainerTest {
 protected:
  // The trace level is removed again after each test, so BUILD tracing set here does not carry
  // into other tests.
  void TearDown() override { Lyr_CorrDbg::s_Tracer->RemoveTrace("BUILD"); }
};

TEST_F(ContainerTraceTest, BuildLevel10RecordsCreationAndDeletion) {
  Lyr_CorrDbg::s_Tracer->SetTraceLevel("BUILD", 10);
  StreamCapture clog(std::clog);
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  b->CreateItem("x");
  a->CreateItem("y");
  a->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  // The expected prefixes carry '#' where WithoutLineNumbers has masked the source line number.
  const std::string container = "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrManagedContainer(#): ";
  const std::string data = "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrDataMgr(#): ";
  // Creation is traced top-down by the container. Deletion is traced by the data manager: items
  // first (y, then x), then containers children-first (b, then a).
  EXPECT_EQ(WithoutLineNumbers(clog.Lines()), (std::vector<std::string>{
                                                  container + "Created container: /a/",
                                                  container + "Created container: /a/b/",
                                                  container + "Created item: /a/b/x",
                                                  container + "Created item: /a/y",
                                                  data + "Deleting item '/a/y'",
                                                  data + "Deleting item '/a/b/x'",
                                                  data + "Deleting container '/a/b/'",
                                                  data + "Deleting container '/a/'",
                                              }));
}

TEST_F(ContainerTraceTest, NothingIsPrintedBelowTheLevelOrWithoutTheCategory) {
  // The first round runs with no BUILD category; the second runs at level 9, one below the records
  // at level 10.
  Lyr_CorrDbg::s_Tracer->RemoveTrace("BUILD");
  StreamCapture clog(std::clog);
  Top()->CreateContainer("a")->CreateItem("x");
  Top()->FindContainer("a")->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  Lyr_CorrDbg::s_Tracer->SetTraceLevel("BUILD", 9);
  Top()->CreateContainer("b")->CreateItem("x");
  Top()->FindContainer("b")->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_EQ(clog.Text(), "");
}

// ---------------------------------------------------------------------------------------
// Self-validation. Duplicated names cannot be made through the interface, so the tests
// splice an entry into a list and take it out again before the tree is destroyed.

TEST_F(ContainerTest, DuplicateChildNameMakesValidationFail) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrContainer* c = Top()->CreateContainer("c");
  Lyr_CorrContainer* otherA = c->CreateContainer("a");
  // otherA is also named "a", so splicing it in gives the top two children with the same name. It
  // is popped off again before the tree is destroyed, so it is never owned twice.
  Top()->GetContainers().push_back(otherA);
  StreamCapture reports(std::cerr);
  EXPECT_FALSE(Top()->DbgValidateState());
  EXPECT_FALSE(m_mgr.DbgValidateState());
  Top()->GetContainers().pop_back();
  const std::vector<std::string> lines = reports.Lines();
  // Two lines are expected: one from the top container's own check and one from the manager's
  // check of the same tree.
  ASSERT_EQ(lines.size(), 2u) << reports.Text();
  for (const std::string& line : lines) {
    // Each report starts with "LyrEngine", names the container source file and ends with the
    // duplicate-name message.
    EXPECT_EQ(line.rfind("LyrEngine", 0), 0u) << line;
    EXPECT_NE(line.find("../s/Lyr_CorrManagedContainer"), std::string::npos) << line;
    const std::string message = "Container '/' has containers with duplicate name (a).";
    EXPECT_EQ(line.substr(line.size() - message.size()), message);
  }
  // With the spliced entry removed, both checks pass again.
  EXPECT_TRUE(a->DbgValidateState());
  EXPECT_TRUE(m_mgr.DbgValidateState());
}

TEST_F(ContainerTest, InvalidChildMakesItsParentInvalid) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  Lyr_CorrContainer* otherB = b->CreateContainer("b");
  a->GetContainers().push_back(otherB);
  StreamCapture reports(std::cerr);
  // The result is saved before pop_back, which has to happen while the duplicate is still in the
  // list.
  bool valid = Top()->DbgValidateState();
  a->GetContainers().pop_back();
  EXPECT_FALSE(valid);
  const std::string text = reports.Text();
  std::size_t duplicate = text.find("Container 'a' has containers with duplicate name (b).\n");
  std::size_t invalid = text.find("Container 'a' is invalid\n");
  EXPECT_NE(duplicate, std::string::npos) << text;
  EXPECT_NE(invalid, std::string::npos) << text;
  // The child's own reason is printed before the line that marks it invalid.
  EXPECT_LT(duplicate, invalid);
}

TEST_F(ContainerTest, DuplicateItemNameMakesValidationFail) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  Lyr_CorrItem* x = a->CreateItem("x");
  a->CreateItem("y");
  // x now appears twice in a's item list.
  a->GetItems().push_back(x);
  StreamCapture reports(std::cerr);
  bool valid = a->DbgValidateState();
  a->GetItems().pop_back();
  EXPECT_FALSE(valid);
  EXPECT_NE(reports.Text().find("Container 'a' has items with duplicate name (x).\n"),
            std::string::npos)
      << reports.Text();
}

// ---------------------------------------------------------------------------------------
// Dumps

TEST_F(ContainerTest, DumpOfASmallTreeLineByLine) {
  Lyr_CorrContainer* a = Top()->CreateContainer("a");
  a->CreateItem("y");
  a->CreateItem("x");
  a->CreateContainer("b");
  a->CreateContainer("c");
  std::ostringstream out;
  // In the dump, items and containers are listed by name (x before y, although y was created
  // first). Each nesting level adds three spaces, and the header block repeats inside the braces.
  a->DbgDump(out, 0);
  EXPECT_EQ(out.str(),
            "Lyr_CorrManagedContainer: 'a'\n"
            "{\n"
            "   Lyr_CorrManagedContainer: 'a'\n"
            "   {\n"
            "   }\n"
            "   Contains 2 items\n"
            "      x\n"
            "      y\n"
            "   Contains 2 containers\n"
            "      b\n"
            "      c\n"
            "}\n");
  out.str("");
  // Level 2 starts every line with six spaces.
  Top()->DbgDump(out, 2);
  EXPECT_EQ(out.str(),
            "      Lyr_CorrManagedContainer: '/'\n"
            "      {\n"
            "         Lyr_CorrManagedContainer: '/'\n"
            "         {\n"
            "         }\n"
            "         Contains 0 items\n"
            "         Contains 1 containers\n"
            "            a\n"
            "      }\n");
  StreamCapture err(std::cerr);
  // Called with no arguments, the dump goes to std::cerr with no indentation.
  a->DbgDump();
  EXPECT_EQ(err.Text().rfind("Lyr_CorrManagedContainer: 'a'\n{\n", 0), 0u);
}

// Single deletions from a long item list are gathered and applied when the list is next
// read: lookups, creation and renaming between the deletions, the listed order and the list
// stored by a commit are those of deleting one at a time.
TEST(ContainerItemListTest, ManySingleDeletionsKeepOrderLookupsAndTheStoredList) {
  ScratchDir dir;
  const std::string path = dir.Path("items.cpd").c_str();
  std::set<std::string> expected;
  // Names are padded to five digits, so their text order matches their numeric order and the
  // std::set gives the expected listing.
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "n%05d", i);
    return std::string(text);
  };
  auto listed = [](const Lyr_CorrContainer* c) {
    std::vector<std::string> names;
    for (const Lyr_CorrItem* item : c->GetItems()) names.push_back(item->GetName().str());
    return names;
  };
  {
    Lyr_CorrMgr mgr(path, "");
    Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("c");
    std::vector<Lyr_CorrItem*> items;
    for (int i = 0; i < 6000; ++i) {
      items.push_back(c->CreateItem(name(i)));
      expected.insert(name(i));
    }
    std::vector<int> doomed;
    // Every third item, 2000 in all, is deleted in a shuffled order. The fixed seed makes runs
    // repeatable.
    for (int i = 0; i < 6000; i += 3) doomed.push_back(i);
    std::shuffle(doomed.begin(), doomed.end(), std::mt19937(5));
    // Runs of deletions with reads between them; the last run descends through a block.
    for (std::size_t k = 0; k < doomed.size(); ++k) {
      items[doomed[k]]->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
      expected.erase(name(doomed[k]));
      // Every 500th deletion is followed by two probes: the deleted name must be gone, and its
      // neighbour i+1, never a multiple of 3, must still be found.
      if (k % 500 == 499) {
        EXPECT_EQ(c->FindItem(name(doomed[k])), nullptr);
        EXPECT_EQ(c->FindItem(name(doomed[k] + 1)), items[doomed[k] + 1]);
      }
    }
    // This walks down from 5999 to 5000 and skips the multiples of 3, which are already gone.
    for (int i = 5999; i >= 5000; --i) {
      if (i % 3 == 0) continue;
      items[i]->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
      expected.erase(name(i));
    }
    // n00003 was deleted earlier, so its name can be created again.
    c->CreateItem(name(3));
    expected.insert(name(3));
    // This deletes i = 1, 4, …, 598, that is 200 items, after the re-creation above.
    for (int i = 1; i < 600; i += 3) {
      items[i]->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
      expected.erase(name(i));
    }
    // n00002 becomes "zz", which sorts after every "n" name and so must be listed last.
    ASSERT_NE(c->RenameItem(name(2), "zz"), nullptr);
    expected.erase(name(2));
    expected.insert("zz");
    EXPECT_EQ(listed(c), std::vector<std::string>(expected.begin(), expected.end()));
    EXPECT_TRUE(mgr.DbgValidateState());
    // The reopened read-only manager must list exactly the same names, so the stored list matches
    // the one in memory.
    mgr.Commit();
  }
  Lyr_CorrMgr reopened(path, "", Lyr_CorrMgr::DB_READONLY);
  const Lyr_CorrContainer* c = reopened.GetTopContainer()->FindContainer("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(listed(c), std::vector<std::string>(expected.begin(), expected.end()));
  EXPECT_TRUE(reopened.DbgValidateState());
}

}  // namespace
