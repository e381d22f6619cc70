// Deep container trees: every walk over the tree (absolute names, validation, commit,
// flushing, reopening, deletion, destruction) works on a tree far deeper than a small stack
// could hold as recursion, and keeps the order in which a recursive walk visits and reports.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "FenTestDir.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrSearch.h"
#include "SmallStack.h"
#include "StreamCapture.h"

namespace {

// Deep enough to overflow a 128 KiB stack with one frame per level, small enough to build,
// commit and reopen in well under a second.
constexpr int kDepth = 8000;

// Reports a failed step on stderr (seen in the death test's output) and returns `ok`.
bool Step(bool ok, const char* what) {
  if (!ok) std::cerr << "failed: " << what << "\n";
  return ok;
}

// Follows the first child `levels` times and returns nullptr if a container has no child first.
// For example, Descend(top, 9) gives the container nine levels down.
Lyr_CorrContainer* Descend(Lyr_CorrContainer* c, int levels) {
  for (int i = 0; i < levels && c; ++i) {
    c = c->GetContainers().empty() ? nullptr : c->GetContainers().front();
  }
  return c;
}

// Counts levels along the first-child chain until it reaches a container with no children. c must
// not be null.
int Depth(const Lyr_CorrContainer* c) {
  int depth = 0;
  while (!c->GetContainers().empty()) {
    c = c->GetContainers().front();
    ++depth;
  }
  return depth;
}

class DeepTreeTest : public FenTestDir {};

TEST_F(DeepTreeTest, CreateNameValidateCommitReopenDeleteAndCloseOnASmallStack) {
  const std::string db = Path("deep.db");
  // The body runs in a death-test child process, and the test passes only if that child exits with
  // code 0.
  EXPECT_EXIT(ExitWithResultOf([&] {
                bool ok = true;
                {
                  Lyr_CorrMgr mgr(db, "", Lyr_CorrMgr::DB_READWRITE);
                  Lyr_CorrContainer* c = mgr.GetTopContainer();
                  for (int i = 0; i < kDepth; ++i) c = c->CreateContainer("d");
                  Lyr_CorrItem* x = c->CreateItem("x");
                  // Each level adds "d/" after the leading "/", so 8000 levels give 1 + 16000 =
                  // 16001 characters. The item name adds its "x" for 16002.
                  ok &= Step(c->GetAbsoluteName().GetLength() == 1u + 2u * kDepth, "name");
                  ok &= Step(x->GetAbsoluteName().GetLength() == 2u + 2u * kDepth, "item name");
                  ok &= Step(mgr.DbgValidateState(), "validate");
                  // Committed and flushed before this manager goes away, so the second manager
                  // reads the tree back from the file.
                  mgr.Commit();
                  mgr.FlushAll();
                }
                {
                  Lyr_CorrMgr mgr(db, "", Lyr_CorrMgr::DB_READWRITE);
                  ok &= Step(Depth(mgr.GetTopContainer()) == kDepth, "depth after reopening");
                  Lyr_CorrContainer* bottom = Descend(mgr.GetTopContainer(), kDepth);
                  ok &= Step(bottom && bottom->FindItem("x"), "item after reopening");
                  ok &= Step(mgr.DbgValidateState(), "validate after reopening");
                  // The container nine levels down has one child. Deleting that child removes
                  // every level below it, so after commit a read-only reopen must find depth 9.
                  Lyr_CorrContainer* parent = Descend(mgr.GetTopContainer(), 9);
                  parent->GetContainers().front()->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
                  ok &= Step(parent->GetContainers().empty(), "deleted");
                  ok &= Step(mgr.DbgValidateState(), "validate after deleting");
                  mgr.Commit();
                }
                Lyr_CorrMgr mgr(db, "", Lyr_CorrMgr::DB_READONLY);
                return Step(Depth(mgr.GetTopContainer()) == 9, "depth after deleting") && ok;
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST(DeepTree, DeletingTheContentsOfADeepContainerOnASmallStack) {
  EXPECT_EXIT(ExitWithResultOf([] {
                Lyr_CorrMgr mgr("", "");
                Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
                Lyr_CorrContainer* c = a;
                for (int i = 0; i < kDepth; ++i) c = c->CreateContainer("d");
                // Only a's contents are deleted, which here is a chain of 8000 levels; a itself
                // stays.
                a->DeleteContainers(Lyr_CorrContainer::DELETE_ORPHANED_RELATIONSHIPS);
                return a->GetContainers().empty() && mgr.DbgValidateState();
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST(DeepTree, SearchingADeepTreeOnASmallStack) {
  EXPECT_EXIT(ExitWithResultOf([] {
                Lyr_CorrMgr mgr("", "");
                Lyr_CorrContainer* c = mgr.GetTopContainer();
                for (int i = 0; i < kDepth; ++i) c = c->CreateContainer("d");
                Lyr_CorrItem* x = c->CreateItem("x");
                Lyr_CorrSearch::Query query;
                // Must find exactly the one item at the bottom of the 8000-level chain.
                query.pattern = "**/x";
                const auto items = Lyr_CorrSearch::FindItems(mgr.GetTopContainer(), query);
                return Step(items.size() == 1 && items[0] == x, "items");
              }),
              ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------
// The order of the walks, unchanged by doing them without recursion

class RecordingListener : public Lyr_CorrEvent::Listener1<Lyr_CorrContainer*> {
 public:
  void Notify(Lyr_CorrContainer* container) override {
    // Records the absolute name as it is at the moment of notification.
    names.push_back(container->GetAbsoluteName().str());
  }
  std::vector<std::string> names;
};

TEST(DeepTreeOrder, ClosingAnnouncesEachContainerBeforeItsChildren) {
  RecordingListener listener;
  {
    Lyr_CorrMgr mgr("", "");
    Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
    a->CreateContainer("b")->CreateContainer("c");
    a->CreateContainer("d");
    mgr.GetTopContainer()->CreateContainer("e");
    // Added only after building, so only the deletions made when mgr closes are recorded. The
    // expected order is each parent before its children, with siblings in creation order.
    Lyr_CorrEvent::GetCorrContainerDeletedEmitter().AddListener(&listener);
  }
  Lyr_CorrEvent::GetCorrContainerDeletedEmitter().RemoveListener(&listener);
  EXPECT_EQ(listener.names,
            (std::vector<std::string>{"/", "/a/", "/a/b/", "/a/b/c/", "/a/d/", "/e/"}));
}

TEST(DeepTreeOrder, AFailureDeepDownIsReportedByEveryContainerAbove) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  a->CreateContainer("later");
  Lyr_CorrContainer* c = b->CreateContainer("c");
  Lyr_CorrContainer* x = c->CreateContainer("x");
  // Adding x a second time gives c two children named x, which validation must reject.
  c->GetContainers().push_back(x);
  StreamCapture reports(std::cerr);
  bool valid = mgr.GetTopContainer()->DbgValidateState();
  // Takes out the extra entry before mgr is destroyed, so closing sees the normal tree again.
  c->GetContainers().pop_back();
  EXPECT_FALSE(valid);
  std::vector<std::string> messages;
  // Cuts each line at "Container '" so the comparison ignores whatever prefix the report carries.
  for (const std::string& line : reports.Lines()) messages.push_back(line.substr(line.find("Container '")));
  // The report starts at c and climbs through b and then a; the sibling "later" is not mentioned.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Container 'c' has containers with duplicate name (x).",
                          "Container 'c' is invalid", "Container 'b' is invalid",
                          "Container 'a' is invalid"}));
}

}  // namespace
