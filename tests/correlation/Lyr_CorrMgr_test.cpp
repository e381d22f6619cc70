// The manager: states of a database held in memory, what marks a database modified, the
// container ids, the owner lookup, the manager-deleted event, validation and dumps.
#include "Lyr_CorrMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "Lyr_CorrInternal.h"
#include "StreamCapture.h"

namespace {

// ---------------------------------------------------------------------------------------
// In-memory states

struct MemoryStateCase {
  Lyr_CorrMgr::DB_MODE mode;
  bool modified;
  std::string commitText;
};

// With an empty path the manager lives only in memory in either mode: it gets a top container "/"
// with no parent, refuses to commit, and throws DatabaseIsReadonly whose text is the case's
// commitText. Only the read-write case starts out modified, and the failed Commit leaves the flag
// as it was.
TEST(Lyr_CorrMgr, InMemoryStates) {
  const std::vector<MemoryStateCase> cases = {
      // The new root counts as a change that can never be committed.
      {Lyr_CorrMgr::DB_READWRITE, true, "Lyr_CorrException::DatabaseIsReadonly\n"},
      // Read-only throws the form with the path first, even for an empty path.
      {Lyr_CorrMgr::DB_READONLY, false,
       "Lyr_CorrException::DatabaseIsReadonly. Unable to commit to ''. Database is read only.\n"},
  };
  for (const MemoryStateCase& c : cases) {
    // The mode is traced as an int so a failing expectation names the case it came from.
    SCOPED_TRACE(static_cast<int>(c.mode));
    Lyr_CorrMgr mgr("", "", c.mode);
    ASSERT_NE(mgr.GetTopContainer(), nullptr);
    EXPECT_EQ(mgr.GetTopContainer()->GetName(), "/");
    EXPECT_EQ(mgr.GetTopContainer()->GetAbsoluteName(), "/");
    EXPECT_EQ(mgr.GetTopContainer()->GetParent(), nullptr);
    EXPECT_EQ(mgr.IsModified(), c.modified);
    EXPECT_FALSE(mgr.CanCommit());
    // Commit must throw. ADD_FAILURE fires only if it returns normally, and any other exception
    // type escapes the catch and fails the test.
    try {
      mgr.Commit();
      ADD_FAILURE() << "Commit of a database without a path";
    } catch (const Lyr_CorrException::DatabaseIsReadonly& e) {
      EXPECT_EQ(e.getDescription(), c.commitText);
    }
    EXPECT_EQ(mgr.IsModified(), c.modified);
    // Usable in memory whatever the mode.
    Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
    EXPECT_NE(a->CreateItem("x"), nullptr);
    EXPECT_TRUE(mgr.IsModified());
  }
}

// The const overload of GetTopContainer must return the very pointer the non-const one does.
TEST(Lyr_CorrMgr, ConstMembersReachTheSameTree) {
  Lyr_CorrMgr mgr("", "");
  const Lyr_CorrMgr& view = mgr;
  EXPECT_EQ(view.GetTopContainer(), mgr.GetTopContainer());
}

// ---------------------------------------------------------------------------------------
// What marks a database modified. A file-backed database starts unmodified and a Commit
// clears the flag, so each operation is seen on its own.

class ModifiedTest : public ::testing::Test {
 protected:
  // Each test gets its own scratch directory, and the database file sits inside it, so TearDown's
  // recursive removal also takes the file away.
  void SetUp() override {
    m_dir = Fen::File::tmpnam(nullptr);
    m_path = m_dir + "/modified.cpd";
  }
  void TearDown() override { Fen::File::remove_r(m_dir); }

  // A committed tree: /a/ with items x and y, /a/b/ with item z, x with property p.
  std::unique_ptr<Lyr_CorrMgr> OpenCommitted() {
    // A file-backed read-write manager starts unmodified and can commit, unlike the in-memory
    // read-write one above, which is modified from the start.
    auto mgr = std::make_unique<Lyr_CorrMgr>(m_path, "");
    EXPECT_FALSE(mgr->IsModified());
    EXPECT_TRUE(mgr->CanCommit());
    Lyr_CorrContainer* a = mgr->GetTopContainer()->CreateContainer("a");
    a->CreateItem("x")->SetProperty_INT32("p", 1);
    a->CreateItem("y");
    a->CreateContainer("b")->CreateItem("z");
    // This Commit writes the base tree and clears the flag, so the caller's IsModified reflects
    // only its own operation.
    mgr->Commit();
    EXPECT_FALSE(mgr->IsModified());
    return mgr;
  }
  // Every operation reaches /a/ through A, so it acts on the committed tree that OpenCommitted
  // built.
  static Lyr_CorrContainer* A(Lyr_CorrMgr& mgr) {
    return mgr.GetTopContainer()->FindContainer("a");
  }

  Fen::String m_dir;
  Fen::String m_path;
};

// One row of the operation table: label is shown by SCOPED_TRACE, modifies is the IsModified
// expected after run, and run acts on a freshly committed manager.
struct ModifyingOperation {
  const char* label;
  bool modifies;
  std::function<void(Lyr_CorrMgr&)> run;
};

// Real changes must set the flag. Pure reads must not, and neither must calls that find nothing to
// change: FindOrCreateItem of the existing "x", DestroyProperty of an absent name, RenameItem of a
// missing item.
TEST_F(ModifiedTest, EveryChangeMarksTheDatabaseModifiedAndLookupsDoNot) {
  const std::vector<ModifyingOperation> operations = {
      {"CreateContainer", true, [](Lyr_CorrMgr& m) { A(m)->CreateContainer("c"); }},
      {"CreateItem", true, [](Lyr_CorrMgr& m) { A(m)->CreateItem("w"); }},
      {"FindOrCreateItem creating", true, [](Lyr_CorrMgr& m) { A(m)->FindOrCreateItem("w"); }},
      {"RenameItem", true, [](Lyr_CorrMgr& m) { A(m)->RenameItem("x", "v"); }},
      {"MoveUp", true, [](Lyr_CorrMgr& m) { A(m)->FindContainer("b")->MoveUp(); }},
      {"container Delete", true,
       [](Lyr_CorrMgr& m) {
         A(m)->FindContainer("b")->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
       }},
      {"item Delete", true,
       [](Lyr_CorrMgr& m) { A(m)->FindItem("y")->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS); }},
      {"DeleteItems", true,
       [](Lyr_CorrMgr& m) { A(m)->DeleteItems(Lyr_CorrContainer::KEEP_RELATIONSHIPS); }},
      {"SetProperty_INT32 on an item", true,
       [](Lyr_CorrMgr& m) { A(m)->FindItem("y")->SetProperty_INT32("q", 2); }},
      {"SetProperty_String on a container", true,
       [](Lyr_CorrMgr& m) { A(m)->SetProperty_String("q", "text"); }},
      {"DestroyProperty", true, [](Lyr_CorrMgr& m) { A(m)->FindItem("x")->DestroyProperty("p"); }},
      {"FindOrCreateItem finding", false, [](Lyr_CorrMgr& m) { A(m)->FindOrCreateItem("x"); }},
      {"lookups", false,
       [](Lyr_CorrMgr& m) {
         A(m)->FindItem("x");
         A(m)->GetItems();
         A(m)->FindContainer("b");
         A(m)->FindItem("x")->GetProperty_INT32("p");
       }},
      {"DestroyProperty of an absent name", false,
       [](Lyr_CorrMgr& m) { A(m)->FindItem("x")->DestroyProperty("absent"); }},
      {"RenameItem of a missing name", false,
       [](Lyr_CorrMgr& m) { A(m)->RenameItem("missing", "v"); }},
  };
  for (const ModifyingOperation& op : operations) {
    SCOPED_TRACE(op.label);
    std::unique_ptr<Lyr_CorrMgr> mgr = OpenCommitted();
    // The operation runs exactly once, so the flag it leaves comes from that one call.
    op.run(*mgr);
    EXPECT_EQ(mgr->IsModified(), op.modifies);
    // The manager is destroyed before its directory is removed. A fresh directory and path then
    // give the next OpenCommitted an empty file rather than the one this operation altered.
    mgr.reset();
    Fen::File::remove_r(m_dir);
    m_dir = Fen::File::tmpnam(nullptr);
    m_path = m_dir + "/modified.cpd";
  }
}

// Without the modified mark a Commit after creating would write nothing and lose the work.
TEST_F(ModifiedTest, CreationsAndRenamesSurviveCommitAndReopen) {
  {
    // A container, an item and a rename are committed together. The read-only reopen below shows
    // each one reached the file.
    std::unique_ptr<Lyr_CorrMgr> mgr = OpenCommitted();
    A(*mgr)->CreateContainer("c");
    A(*mgr)->CreateItem("w");
    A(*mgr)->RenameItem("y", "u");
    mgr->Commit();
    EXPECT_FALSE(mgr->IsModified());
  }
  Lyr_CorrMgr reopened(m_path, "", Lyr_CorrMgr::DB_READONLY);
  Lyr_CorrContainer* a = A(reopened);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->FindContainer("c"), nullptr);
  EXPECT_NE(a->FindItem("w"), nullptr);
  EXPECT_NE(a->FindItem("u"), nullptr);
  // After the rename the old name "y" must be gone, and "u" must take its place.
  EXPECT_EQ(a->FindItem("y"), nullptr);
  // Properties set before the first commit must survive the second commit unchanged.
  EXPECT_EQ(a->FindItem("x")->GetProperty_INT32("p"), 1);
}

// ---------------------------------------------------------------------------------------
// Container ids and the owner lookup

TEST(Lyr_CorrMgr, ContainerIdsCountUpFromTheTopContainer) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrDataMgr* data = mgr.GetDataMgr();
  // The cast assumes every container of a manager is a Lyr_CorrManagedContainer, which exposes the
  // id.
  auto* top = static_cast<Lyr_CorrManagedContainer*>(mgr.GetTopContainer());
  EXPECT_EQ(top->GetContainerId(), 0u);
  // GetLastContainerId returns the id that will be handed out next. With only the top container
  // (id 0), that is 1.
  EXPECT_EQ(data->GetLastContainerId(), 1u);
  auto* a = static_cast<Lyr_CorrManagedContainer*>(top->CreateContainer("a"));
  EXPECT_EQ(a->GetContainerId(), 1u);
  // The items stream name is built from the container id, so container 1 gives
  // "Container_Items_1".
  EXPECT_EQ(a->GetItemsStreamName(), "Container_Items_1");
  EXPECT_EQ(data->GetLastContainerId(), 2u);
  EXPECT_EQ(data->GetLastContainerId(), 2u);  // does not consume
  // GetNextContainerId hands out the current value and advances it: 2, then 3, leaving 4 as the
  // next id.
  EXPECT_EQ(data->GetNextContainerId(), 2u);
  EXPECT_EQ(data->GetNextContainerId(), 3u);
  EXPECT_EQ(data->GetLastContainerId(), 4u);
  auto* b = static_cast<Lyr_CorrManagedContainer*>(a->CreateContainer("b"));
  // Ids 2 and 3 were taken by the direct calls above, so the next container created, b, gets 4.
  EXPECT_EQ(b->GetContainerId(), 4u);
  // A deleted container's id is not handed out again.
  b->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  // Recreating "b" after deleting it gives 5, not the freed 4.
  EXPECT_EQ(static_cast<Lyr_CorrManagedContainer*>(a->CreateContainer("b"))->GetContainerId(), 5u);
}

TEST(Lyr_CorrMgr, GetCorrMgrForObjectFindsTheOwningManager) {
  Lyr_CorrMgr first("", "");
  Lyr_CorrMgr second("", "");
  Lyr_CorrContainer* a = first.GetTopContainer()->CreateContainer("a");
  Lyr_CorrItem* x = a->CreateItem("x");
  Lyr_CorrItem* y = second.GetTopContainer()->CreateItem("y");
  // A null object yields a null manager. The cast picks the Lyr_CorrObject overload for the
  // literal null.
  EXPECT_EQ(Lyr_CorrMgr::GetCorrMgrForObject(static_cast<Lyr_CorrObject*>(nullptr)), nullptr);
  EXPECT_EQ(Lyr_CorrMgr::GetCorrMgrForObject(first.GetTopContainer()), &first);
  EXPECT_EQ(Lyr_CorrMgr::GetCorrMgrForObject(a), &first);
  EXPECT_EQ(Lyr_CorrMgr::GetCorrMgrForObject(x), &first);
  // Items and containers map to their own manager, even with two managers alive at once.
  EXPECT_EQ(Lyr_CorrMgr::GetCorrMgrForObject(y), &second);
  EXPECT_EQ(Lyr_CorrMgr::GetCorrMgrForObject(second.GetTopContainer()), &second);
  const Lyr_CorrObject* constItem = x;
  // The const overload must agree with the non-const one.
  EXPECT_EQ(Lyr_CorrMgr::GetCorrMgrForObject(constItem), &first);
  // An object of a class the library does not manage has no manager.
  struct Foreign : Lyr_CorrObject {
    const Lyr_CorrObjectData* GetObjectData() const override { return nullptr; }
    Lyr_CorrObjectData* GetWritableObjectData() override { return nullptr; }
    Fen::StringBase<char> GetName() const override { return "foreign"; }
  } foreign;
  EXPECT_EQ(Lyr_CorrMgr::GetCorrMgrForObject(&foreign), nullptr);
}

// ---------------------------------------------------------------------------------------
// The manager-deleted event

class RecordingMgrListener : public Lyr_CorrEvent::Listener1<Lyr_CorrMgr*> {
 public:
  // The listener holds a reference to the caller's log, so the log must outlive it. removeSelf
  // makes Notify unregister the listener during the emission.
  RecordingMgrListener(std::vector<std::string>& log, const char* tag, bool removeSelf = false)
      : m_log(log), m_tag(tag), m_removeSelf(removeSelf) {}
  void Notify(Lyr_CorrMgr* mgr) override {
    // The manager's objects still exist while listeners run.
    bool treeAlive = mgr->GetTopContainer() && mgr->GetTopContainer()->FindContainer("a");
    m_log.push_back(m_tag + (treeAlive ? "+tree" : "-tree"));
    // Removing itself inside Notify must not stop the listeners after it from being called in the
    // same emission.
    if (m_removeSelf) Lyr_CorrEvent::GetCorrMgrDeletedEmitter().RemoveListener(this);
  }

 private:
  std::vector<std::string>& m_log;
  std::string m_tag;
  bool m_removeSelf;
};

// The listeners are stack objects held by the process-wide emitter. Each is removed before the
// test ends ("leaving" by itself), so no pointer to a destroyed local stays registered.
TEST(Lyr_CorrMgr, DestructionNotifiesListenersInOrderBeforeAnythingIsDestroyed) {
  auto& emitter = Lyr_CorrEvent::GetCorrMgrDeletedEmitter();
  std::vector<std::string> log;
  RecordingMgrListener first(log, "first");
  RecordingMgrListener leaving(log, "leaving", true);
  RecordingMgrListener last(log, "last");
  emitter.AddListener(&first);
  emitter.AddListener(&leaving);
  emitter.AddListener(&last);
  // A second AddListener of the same object is ignored: the log holds "first" only once per
  // destruction.
  emitter.AddListener(&first);  // registered once only
  {
    Lyr_CorrMgr mgr("", "");
    mgr.GetTopContainer()->CreateContainer("a");
  }
  // All three run in registration order, and each still sees /a/ in place.
  EXPECT_EQ(log, (std::vector<std::string>{"first+tree", "leaving+tree", "last+tree"}));
  // The listener that removed itself is gone; the others stay registered.
  log.clear();
  {
    Lyr_CorrMgr mgr("", "");
    mgr.GetTopContainer()->CreateContainer("a");
  }
  // The second manager's destruction reaches only "first" and "last", because "leaving" removed
  // itself during the first emission.
  EXPECT_EQ(log, (std::vector<std::string>{"first+tree", "last+tree"}));
  emitter.RemoveListener(&first);
  emitter.RemoveListener(&last);
  emitter.RemoveListener(&last);  // removing an absent listener is harmless
  log.clear();
  { Lyr_CorrMgr mgr("", ""); }
  // With every listener removed, destroying a manager logs nothing.
  EXPECT_TRUE(log.empty());
}

// ---------------------------------------------------------------------------------------
// Validation and dumps

TEST(Lyr_CorrMgr, ValidStateOfAFreshAndAPopulatedManager) {
  Lyr_CorrMgr mgr("", "");
  EXPECT_TRUE(mgr.DbgValidateState());
  Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
  // 130 items exceed the 128 objects one pool can hold (see the dump test below), so validation
  // must also cover a container whose items span more than one pool.
  for (int i = 0; i < 130; ++i) a->CreateItem(Fen::String("i") + std::to_string(i).c_str());
  a->CreateContainer("b")->CreateItem("z");
  // Validation reports problems on std::cerr. Capturing it shows a valid tree produces no report
  // at all.
  StreamCapture reports(std::cerr);
  EXPECT_TRUE(mgr.DbgValidateState());
  EXPECT_EQ(reports.Text(), "");
}

TEST(Lyr_CorrMgr, DumpFollowsTheIndentationConvention) {
  Lyr_CorrMgr mgr("", "");
  mgr.GetTopContainer()->CreateItem("x");
  std::ostringstream out;
  // Level 1 indents the outermost lines by one pad of three spaces, and each nested section goes
  // one pad deeper.
  mgr.DbgDump(out, 1);
  const std::string pad = "   ";
  EXPECT_EQ(out.str(),
            pad + "Lyr_CorrMgr\n" +                                         //
                pad + "{\n" +                                               //
                pad + pad + "Lyr_CorrDataMgr\n" +                           //
                pad + pad + "{\n" +                                         //
                pad + pad + pad + "Lyr_CorrManagedItemMgr\n" +              //
                pad + pad + pad + "{\n" +                                   //
                pad + pad + pad + pad + "Contains 1 object pools\n" +       //
                pad + pad + pad + pad + "1 pools are currently loaded\n" +  //
                pad + pad + pad + pad + "Pool 0:\n" +                       //
                pad + pad + pad + pad + "Lyr_CorrManagedItemPool\n" +       //
                pad + pad + pad + pad + "{\n" +                             //
                pad + pad + pad + pad + pad + "ID: 0\n" +                   //
                pad + pad + pad + pad + pad +
                "Pool contains 1 objects out of a possible 128.  (0.781250 % full)\n" +  //
                pad + pad + pad + pad + pad + "Pool has 1 unused ranges.\n" +            //
                pad + pad + pad + pad + "}\n" +                                          //
                pad + pad + pad + "}\n" +                                                //
                pad + pad + pad + "Lyr_CorrManagedExpRelMgr\n" +                         //
                pad + pad + pad + "{\n" +                                                //
                pad + pad + pad + pad + "Contains 0 object pools\n" +                    //
                pad + pad + pad + pad + "0 pools are currently loaded\n" +               //
                pad + pad + pad + "}\n" +                                                //
                pad + pad + "}\n" +                                                      //
                pad + "}\n");
}

// DbgDump with no arguments must write to std::cerr exactly what DbgDump(out, 0) writes to out.
TEST(Lyr_CorrMgr, DumpWithoutArgumentsGoesToStandardError) {
  Lyr_CorrMgr mgr("", "");
  std::ostringstream expected;
  mgr.DbgDump(expected, 0);
  StreamCapture err(std::cerr);
  mgr.DbgDump();
  EXPECT_EQ(err.Text(), expected.str());
}

}  // namespace
