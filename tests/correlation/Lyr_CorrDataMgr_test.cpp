// The data manager as the one place for changes of several objects: linking and unlinking,
// and the deletion cascades when one of their steps fails.
#include "Lyr_CorrDataMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorrGraphTestUtil.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrManagedContainer.h"
#include "Lyr_CorrManagedItem.h"
#include "Lyr_CorrStream.h"

namespace {

std::vector<std::string> ChildNames(const Lyr_CorrContainer* container) {
  std::vector<std::string> names;
  for (const Lyr_CorrContainer* child : container->GetContainers()) {
    names.push_back(child->GetName().str());
  }
  return names;
}

// A database with /a/ holding the items x and y and the child container b, committed and
// flushed, so that a's item list is read from its stream when next needed.
class DataMgrCascadeTest : public ::testing::Test {
 protected:
  DataMgrCascadeTest() : m_mgr(m_dir.Path("cascade.lcdb"), "") {
    Lyr_CorrContainer* a = m_mgr.GetTopContainer()->CreateContainer("a");
    a->CreateItem("x");
    a->CreateItem("y");
    a->CreateContainer("b");
    m_mgr.Commit();
    m_mgr.FlushAll();
  }
  Lyr_CorrManagedContainer* A() {
    return static_cast<Lyr_CorrManagedContainer*>(m_mgr.GetTopContainer()->FindContainer("a"));
  }
  // Makes a's stored item list name an item that does not exist: loading it then fails.
  void BreakItemList() {
    Lyr_CorrDb* db = m_mgr.GetDataMgr()->GetDatabase();
    Lyr_CorrStream* stream = db->OpenStream(
        A()->GetItemsStreamName(),
        Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE | Lyr_CorrDb::STREAM_COMPRESSED);
    ASSERT_NE(stream, nullptr);
    stream->WriteUINT32(1);
    const char noItem[4] = {'\x70', '\x70', '\x70', '\x00'};
    stream->write(noItem, 4);
    db->CloseStream(stream);
  }

  ScratchDir m_dir;
  Lyr_CorrMgr m_mgr;
};

// A deletion that fails while reading the item list leaves the container whole and still
// listening to its children: a child deleted afterwards leaves its list.
TEST_F(DataMgrCascadeTest, FailedDeletionLeavesTheContainerAcceptingItsChildrensNotices) {
  BreakItemList();
  for (const char* operation : {"DeleteItems", "Delete"}) {
    SCOPED_TRACE(operation);
    try {
      if (std::string(operation) == "Delete") {
        A()->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
      } else {
        A()->DeleteItems(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
      }
      ADD_FAILURE() << "the damaged item list was accepted";
    } catch (const Lyr_CorrException::InvalidDatabaseFormat&) {
    }
    ASSERT_NE(A(), nullptr);
    EXPECT_EQ(ChildNames(A()), (std::vector<std::string>{"b"}));
  }
  A()->FindContainer("b")->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_TRUE(A()->GetContainers().empty());
}

// Linking puts the item and the relationship into each other's lists; unlinking takes both
// out; the owner's slot changes the item's side only, by the end's number.
TEST(DataMgrLinkTest, BothSidesChangeTogetherAndTheSlotChangesTheItemOnly) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrItem* x = top->CreateItem("x");
  Lyr_CorrItem* y = top->CreateItem("y");
  Lyr_CorrItem* z = top->CreateItem("z");
  Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(x, y);
  EXPECT_EQ(x->GetOutgoingRelationships().size(), 1u);
  EXPECT_EQ(y->GetIncomingRelationships().size(), 1u);
  rel->RemoveSrcItem(x);
  EXPECT_TRUE(rel->GetSrcItems().empty());
  EXPECT_TRUE(x->GetOutgoingRelationships().empty());
  EXPECT_EQ(y->GetIncomingRelationships().size(), 1u);

  struct Case {
    unsigned int end;
    std::size_t outgoing, incoming;
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    mgr.GetDataMgr()->AddItemRelationship(rel, z, c.end);
    EXPECT_EQ(z->GetOutgoingRelationships().size(), c.outgoing);
    EXPECT_EQ(z->GetIncomingRelationships().size(), c.incoming);
    EXPECT_TRUE(rel->GetSrcItems().empty());
    EXPECT_EQ(Names(rel->GetDstItems()), (std::vector<std::string>{"/y"}));
    mgr.GetDataMgr()->RemoveItemRelationship(rel, z, c.end);
    EXPECT_TRUE(z->GetOutgoingRelationships().empty());
    EXPECT_TRUE(z->GetIncomingRelationships().empty());
  }
}

}  // namespace
