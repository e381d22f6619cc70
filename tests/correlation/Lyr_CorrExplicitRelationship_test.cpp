// Explicit relationships: adding and removing items on both sides, the inline/heap forms of
// the handle lists, item deletion in each delete mode, foreign items, and the lists after a
// commit and reopen (pool records and the two overflow stores).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CorrGraphTestUtil.h"
#include "Lyr_CorrInternal.h"

namespace {

using Names_t = std::vector<std::string>;

// Unchecked downcast to reach the handle lists; it relies on every relationship made by this
// manager being of the managed class.
Lyr_CorrManagedExplicitRelationship* Managed(Lyr_CorrExplicitRelationship* rel) {
  return static_cast<Lyr_CorrManagedExplicitRelationship*>(rel);
}
// Same unchecked downcast for items, used to read the raw incoming and outgoing handle lists.
Lyr_CorrManagedItem* Managed(Lyr_CorrItem* item) { return static_cast<Lyr_CorrManagedItem*>(item); }

// A database on disk, committed after the graph is built so that IsModified shows whether a
// later operation changed anything.
class ExplicitRelationshipTest : public ::testing::Test {
 protected:
  // m_dir is declared before m_mgr, so it is constructed first and m_dir.Path is usable here; keep
  // that declaration order, since members are constructed in declaration order whatever the
  // initializer list says.
  ExplicitRelationshipTest() : m_mgr(new Lyr_CorrMgr(m_dir.Path("db.cpd"), "")) {
    Lyr_CorrContainer* top = m_mgr->GetTopContainer();
    m_in = top->CreateContainer("in");
    m_out = top->CreateContainer("out");
  }

  // Find-or-create: a name already in the container returns the existing item, so In("a") twice
  // gives the same item and tests can name items freely.
  Lyr_CorrItem* In(const char* name) { return Item(m_in, name); }
  Lyr_CorrItem* Out(const char* name) { return Item(m_out, name); }
  static Lyr_CorrItem* Item(Lyr_CorrContainer* c, const char* name) {
    Lyr_CorrItem* item = c->FindItem(name);
    return item ? item : c->CreateItem(name);
  }

  // The first item of each side goes to creation and the rest are added in order, so list order
  // follows the vectors; an empty side passes nullptr, and two empty sides throw
  // SrcAndDstIdentical, as the creation test shows.
  Lyr_CorrExplicitRelationship* Relate(std::vector<Lyr_CorrItem*> sources,
                                       std::vector<Lyr_CorrItem*> derived) {
    Lyr_CorrExplicitRelationship* rel = m_mgr->CreateExplicitRelationship(
        sources.empty() ? nullptr : sources[0], derived.empty() ? nullptr : derived[0]);
    for (std::size_t i = 1; i < sources.size(); ++i) rel->AddSrcItem(sources[i]);
    for (std::size_t i = 1; i < derived.size(); ++i) rel->AddDstItem(derived[i]);
    return rel;
  }

  // A clean state after the commit is the precondition for later IsModified checks; the ASSERT
  // only returns from this helper, so the calling test carries on.
  void CommitNow() {
    m_mgr->Commit();
    ASSERT_FALSE(m_mgr->IsModified());
  }

  // The old manager is destroyed before a new one opens the same file, and m_in and m_out pointed
  // into the old one, so they are looked up again in the reopened database.
  void Reopen(Lyr_CorrMgr::DB_MODE mode) {
    m_mgr.reset();
    m_mgr.reset(new Lyr_CorrMgr(m_dir.Path("db.cpd"), "", mode));
    m_in = m_mgr->GetTopContainer()->FindContainer("in");
    m_out = m_mgr->GetTopContainer()->FindContainer("out");
    ASSERT_NE(m_in, nullptr);
    ASSERT_NE(m_out, nullptr);
  }

  ScratchDir m_dir;
  std::unique_ptr<Lyr_CorrMgr> m_mgr;
  Lyr_CorrContainer* m_in;
  Lyr_CorrContainer* m_out;
};

// ---------------------------------------------------------------------------------------
// Adding

TEST_F(ExplicitRelationshipTest, SecondAddOfTheSameItemIsANoOpWithOneNotification) {
  Lyr_CorrItem* a = In("a");
  Lyr_CorrItem* z = Out("z");
  Lyr_CorrExplicitRelationship* rel = m_mgr->CreateExplicitRelationship(nullptr, z);
  CommitNow();
  {
    // Counts trace lines while the capture is alive; adding the same item twice must emit the
    // notification once.
    TraceCapture trace("BUILD", 10);
    rel->AddSrcItem(a);
    rel->AddSrcItem(a);
    EXPECT_EQ(trace.Count("Adding item '/in/a' to explicit relationship."), 1);
  }
  EXPECT_EQ(SrcNames(rel), Names_t({"/in/a"}));
  // Each notification appends to the item's list, so a second one would show here.
  EXPECT_EQ(Managed(a)->GetOutgoingHandles().size(), 1u);

  // After a further commit, re-adding an item already on either side must not mark the database
  // modified or grow the item's handle list.
  CommitNow();
  rel->AddSrcItem(a);
  rel->AddDstItem(z);
  EXPECT_FALSE(m_mgr->IsModified());
  EXPECT_EQ(Managed(z)->GetIncomingHandles().size(), 1u);
  EXPECT_EQ(DstNames(rel), Names_t({"/out/z"}));
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

// a and b are sources and z is derived; moving any of them to the other side throws, and the
// handle counts afterwards show that no half-made link was left on either item.
TEST_F(ExplicitRelationshipTest, ItemOnTheOtherSideThrowsAndChangesNothing) {
  Lyr_CorrItem* a = In("a");
  Lyr_CorrItem* b = In("b");
  Lyr_CorrItem* z = Out("z");
  Lyr_CorrExplicitRelationship* rel = Relate({a, b}, {z});
  CommitNow();

  EXPECT_THROW(rel->AddDstItem(a), Lyr_CorrException::SrcAndDstIdentical);
  EXPECT_THROW(rel->AddDstItem(b), Lyr_CorrException::SrcAndDstIdentical);
  EXPECT_THROW(rel->AddSrcItem(z), Lyr_CorrException::SrcAndDstIdentical);

  EXPECT_FALSE(m_mgr->IsModified());
  EXPECT_EQ(SrcNames(rel), Names_t({"/in/a", "/in/b"}));
  EXPECT_EQ(DstNames(rel), Names_t({"/out/z"}));
  EXPECT_EQ(Managed(a)->GetIncomingHandles().size(), 0u);
  EXPECT_EQ(Managed(a)->GetOutgoingHandles().size(), 1u);
  EXPECT_EQ(Managed(z)->GetOutgoingHandles().size(), 0u);
  EXPECT_EQ(Managed(z)->GetIncomingHandles().size(), 1u);
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

// Two null ends count as identical, as do two equal items; after both throws, a must show no
// relationship left behind.
TEST_F(ExplicitRelationshipTest, CreationRejectsIdenticalEndsAndAcceptsOneSidedRelationships) {
  Lyr_CorrItem* a = In("a");
  EXPECT_THROW(m_mgr->CreateExplicitRelationship(a, a), Lyr_CorrException::SrcAndDstIdentical);
  EXPECT_THROW(m_mgr->CreateExplicitRelationship(nullptr, nullptr),
               Lyr_CorrException::SrcAndDstIdentical);
  EXPECT_TRUE(a->GetOutgoingRelationships().empty());

  Lyr_CorrExplicitRelationship* onlySource = m_mgr->CreateExplicitRelationship(a, nullptr);
  Lyr_CorrExplicitRelationship* onlyDerived = m_mgr->CreateExplicitRelationship(nullptr, a);
  EXPECT_EQ(SrcNames(onlySource), Names_t({"/in/a"}));
  EXPECT_TRUE(onlySource->GetDstItems().empty());
  EXPECT_TRUE(onlyDerived->GetSrcItems().empty());
  EXPECT_EQ(DstNames(onlyDerived), Names_t({"/in/a"}));
  // Adding null throws, whereas removing null is a silent no-op in the removal test below.
  EXPECT_THROW(onlySource->AddSrcItem(nullptr), Lyr_CorrException::InvalidSrcItem);
  EXPECT_THROW(onlySource->AddDstItem(nullptr), Lyr_CorrException::InvalidDstItem);
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

// An item of another database has no handle here (0); storing it would leave a relationship
// that names no item, and the notification would write into the other database's item.
TEST_F(ExplicitRelationshipTest, ItemsOfAnotherDatabaseAreRejected) {
  // Empty path: a second, file-less manager whose items have no handle in m_mgr.
  Lyr_CorrMgr other("", "");
  Lyr_CorrItem* foreign = other.GetTopContainer()->CreateItem("foreign");
  Lyr_CorrItem* a = In("a");
  Lyr_CorrItem* z = Out("z");
  Lyr_CorrExplicitRelationship* rel = m_mgr->CreateExplicitRelationship(a, z);
  CommitNow();

  try {
    rel->AddSrcItem(foreign);
    FAIL() << "no exception";
  } catch (const Lyr_CorrException::InvalidSrcItem& e) {
    EXPECT_EQ(e.getDescription(),
              "Lyr_CorrException::InvalidSrcItem. The correlation item '/foreign' is not a valid "
              "relationship source for the attempted operation.");
  }
  try {
    rel->AddDstItem(foreign);
    FAIL() << "no exception";
  } catch (const Lyr_CorrException::InvalidDstItem& e) {
    EXPECT_EQ(e.getDescription(),
              "Lyr_CorrException::InvalidDstItem. The correlation item '/foreign' is not a valid "
              "relationship destination for the attempted operation.");
  }
  EXPECT_FALSE(m_mgr->IsModified());
  // Creation with a foreign item at either end is refused with the error for that side.
  EXPECT_THROW(m_mgr->CreateExplicitRelationship(foreign, z), Lyr_CorrException::InvalidSrcItem);
  EXPECT_THROW(m_mgr->CreateExplicitRelationship(a, foreign), Lyr_CorrException::InvalidDstItem);

  EXPECT_TRUE(foreign->GetOutgoingRelationships().empty());
  EXPECT_TRUE(foreign->GetIncomingRelationships().empty());
  EXPECT_EQ(SrcNames(rel), Names_t({"/in/a"}));
  EXPECT_EQ(DstNames(rel), Names_t({"/out/z"}));
  // The rejected creations left no relationship behind on the local item.
  EXPECT_EQ(a->GetOutgoingRelationships().size(), 1u);
  EXPECT_EQ(z->GetIncomingRelationships().size(), 1u);
  EXPECT_TRUE(m_mgr->DbgValidateState());
  EXPECT_TRUE(other.DbgValidateState());
}

// ---------------------------------------------------------------------------------------
// Removing

TEST_F(ExplicitRelationshipTest, RemovingTheSecondOfTwoHandlesReturnsToInlineStorage) {
  // first has two sources and a sits in two relationships, so both lists start in VECTOR form.
  // Trace: removing b leaves first with {a}, giving SINGLE; removing a from second leaves a with
  // {first}, giving SINGLE; removing a from first empties both, giving EMPTY.
  Lyr_CorrItem* a = In("a");
  Lyr_CorrItem* b = In("b");
  Lyr_CorrItem* z = Out("z");
  Lyr_CorrExplicitRelationship* first = Relate({a, b}, {z});
  Lyr_CorrExplicitRelationship* second = Relate({a}, {Out("y")});
  using Mode = Lyr_SingleOptContainerT<uint32_t>::Mode;
  ASSERT_EQ(Managed(first)->GetSrcHandles().GetMode(), Mode::VECTOR);
  ASSERT_EQ(Managed(a)->GetOutgoingHandles().GetMode(), Mode::VECTOR);

  first->RemoveSrcItem(b);
  EXPECT_EQ(Managed(first)->GetSrcHandles().GetMode(), Mode::SINGLE);
  EXPECT_EQ(SrcNames(first), Names_t({"/in/a"}));
  EXPECT_TRUE(b->GetOutgoingRelationships().empty());

  second->RemoveSrcItem(a);
  EXPECT_EQ(Managed(a)->GetOutgoingHandles().GetMode(), Mode::SINGLE);
  ASSERT_EQ(a->GetOutgoingRelationships().size(), 1u);
  EXPECT_EQ(a->GetOutgoingRelationships()[0], first);

  first->RemoveSrcItem(a);
  EXPECT_EQ(Managed(first)->GetSrcHandles().GetMode(), Mode::EMPTY);
  EXPECT_EQ(Managed(a)->GetOutgoingHandles().GetMode(), Mode::EMPTY);
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

// Removing an item that is absent, null, or on the other side must leave the lists and the
// modified flag untouched.
TEST_F(ExplicitRelationshipTest, RemovingAnAbsentOrNullItemChangesNothing) {
  Lyr_CorrItem* a = In("a");
  Lyr_CorrItem* stranger = In("stranger");
  Lyr_CorrItem* z = Out("z");
  Lyr_CorrExplicitRelationship* rel = Relate({a}, {z});
  CommitNow();
  rel->RemoveSrcItem(stranger);
  rel->RemoveSrcItem(nullptr);
  rel->RemoveSrcItem(z);  // on the other side
  rel->RemoveDstItem(a);
  rel->RemoveDstItem(nullptr);
  EXPECT_FALSE(m_mgr->IsModified());
  EXPECT_EQ(SrcNames(rel), Names_t({"/in/a"}));
  EXPECT_EQ(DstNames(rel), Names_t({"/out/z"}));
  EXPECT_EQ(z->GetIncomingRelationships().size(), 1u);
}

// The deleted relationship is dropped from a's and b's outgoing lists and from z's incoming list,
// leaving only keep on a and z.
TEST_F(ExplicitRelationshipTest, DeleteDetachesTheRelationshipFromEveryItem) {
  Lyr_CorrItem* a = In("a");
  Lyr_CorrItem* b = In("b");
  Lyr_CorrItem* z = Out("z");
  Lyr_CorrExplicitRelationship* keep = Relate({a}, {z});
  Relate({a, b}, {z})->Delete();
  ASSERT_EQ(a->GetOutgoingRelationships().size(), 1u);
  EXPECT_EQ(a->GetOutgoingRelationships()[0], keep);
  EXPECT_TRUE(b->GetOutgoingRelationships().empty());
  ASSERT_EQ(z->GetIncomingRelationships().size(), 1u);
  EXPECT_EQ(z->GetIncomingRelationships()[0], keep);
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

// ---------------------------------------------------------------------------------------
// Item deletion
//
// Around item x:
//   soleSrc:   x      -> d1       (x is the only source)
//   sharedSrc: x, s2  -> d2       (another source remains)
//   soleDst:   s3     -> x        (x is the only derived item)
//   sharedDst: s4     -> x, d4    (another derived item remains)

struct DeleteModeCase {
  // Expected outcome of the mode: whether the relationship with x as its only source is deleted,
  // and whether the one with x as its only derived item is deleted.
  Lyr_CorrItem::DELETE_MODE mode;
  bool soleSrcDeleted;
  bool soleDstDeleted;
};

// Printed by its fields: the default printer would dump the struct's padding bytes.
void PrintTo(const DeleteModeCase& c, std::ostream* os) {
  *os << "mode " << static_cast<int>(c.mode) << (c.soleSrcDeleted ? ", sole source deleted" : "")
      << (c.soleDstDeleted ? ", sole derived deleted" : "");
}

// Each parameter runs in a fresh fixture, and so against its own new database file.
class ItemDeleteModeTest : public ExplicitRelationshipTest,
                           public ::testing::WithParamInterface<DeleteModeCase> {};

TEST_P(ItemDeleteModeTest, DeletesExactlyTheOrphanedRelationshipsTheModeSelects) {
  const DeleteModeCase& c = GetParam();
  Lyr_CorrItem* x = In("x");
  Relate({x}, {Out("d1")});
  Relate({x, In("s2")}, {Out("d2")});
  Relate({In("s3")}, {x});
  Relate({In("s4")}, {x, Out("d4")});
  CommitNow();

  x->Delete(c.mode);

  EXPECT_TRUE(m_mgr->IsModified());
  EXPECT_EQ(m_in->FindItem("x"), nullptr);
  // soleSrc: gone, or left without a source.
  auto d1In = Out("d1")->GetIncomingRelationships();
  if (c.soleSrcDeleted) {
    EXPECT_TRUE(d1In.empty());
  } else {
    ASSERT_EQ(d1In.size(), 1u);
    EXPECT_TRUE(d1In[0]->GetSrcItems().empty());
  }
  // soleDst: gone, or left without a derived item.
  auto s3Out = In("s3")->GetOutgoingRelationships();
  if (c.soleDstDeleted) {
    EXPECT_TRUE(s3Out.empty());
  } else {
    ASSERT_EQ(s3Out.size(), 1u);
    EXPECT_TRUE(s3Out[0]->GetDstItems().empty());
  }
  // The shared relationships survive every mode with x removed.
  auto d2In = Out("d2")->GetIncomingRelationships();
  ASSERT_EQ(d2In.size(), 1u);
  EXPECT_EQ(SrcNames(d2In[0]), Names_t({"/in/s2"}));
  auto s4Out = In("s4")->GetOutgoingRelationships();
  ASSERT_EQ(s4Out.size(), 1u);
  EXPECT_EQ(DstNames(s4Out[0]), Names_t({"/out/d4"}));
  EXPECT_TRUE(m_mgr->DbgValidateState());

  // The same holds in the committed database.
  CommitNow();
  // Read-only reopen; from here on FindItem is used instead of In and Out, so no item is created
  // in the reopened database.
  Reopen(Lyr_CorrMgr::DB_READONLY);
  EXPECT_EQ(m_in->FindItem("x"), nullptr);
  EXPECT_EQ(m_out->FindItem("d1")->GetIncomingRelationships().size(), c.soleSrcDeleted ? 0u : 1u);
  EXPECT_EQ(m_in->FindItem("s3")->GetOutgoingRelationships().size(), c.soleDstDeleted ? 0u : 1u);
  EXPECT_EQ(SrcNames(m_out->FindItem("d2")->GetIncomingRelationships()[0]), Names_t({"/in/s2"}));
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

// KEEP_RELATIONSHIPS deletes neither sole-ended relationship, DELETE_ORPHANED_RELATIONSHIPS
// deletes both, DELETE_ORPHANED_OUTGOING only the one x sourced alone, and
// DELETE_ORPHANED_INCOMING only the one x alone derived.
INSTANTIATE_TEST_SUITE_P(
    Modes, ItemDeleteModeTest,
    ::testing::Values(DeleteModeCase{Lyr_CorrItem::KEEP_RELATIONSHIPS, false, false},
                      DeleteModeCase{Lyr_CorrItem::DELETE_ORPHANED_RELATIONSHIPS, true, true},
                      DeleteModeCase{Lyr_CorrItem::DELETE_ORPHANED_OUTGOING, true, false},
                      DeleteModeCase{Lyr_CorrItem::DELETE_ORPHANED_INCOMING, false, true}));

// ---------------------------------------------------------------------------------------
// Commit and reopen

// Relationship lists of 1 to 5 handles per side (more than 2 go to the relationship-to-item
// overflow store) and item lists of 1 to 3 handles (more than 1 go to the item-to-relationship
// overflow store).
TEST_F(ExplicitRelationshipTest, ListsSurviveCommitAndReopenInOrder) {
  // Items are reused across shapes, so a is a source of all five relationships and p is derived in
  // three. Property n is sources times 10 plus derived; for example, {c, a, b} to {r} gives 31.
  const std::vector<std::pair<Names_t, Names_t>> shapes = {
      {{"a"}, {"p"}},
      {{"b", "a"}, {"q", "p"}},
      {{"c", "a", "b"}, {"r"}},
      {{"a"}, {"s", "q", "r", "p"}},
      {{"e", "d", "c", "b", "a"}, {"t", "s", "r"}},
  };
  for (const auto& [sources, derived] : shapes) {
    std::vector<Lyr_CorrItem*> src, dst;
    for (const std::string& n : sources) src.push_back(In(n.c_str()));
    for (const std::string& n : derived) dst.push_back(Out(n.c_str()));
    Relate(src, dst)->SetProperty_INT32("n",
                                        static_cast<int>(sources.size() * 10 + derived.size()));
  }
  // What each item's lists look like, by the "n" property of the relationships.
  auto describe = [this]() {
    std::map<std::string, std::string> result;
    for (Lyr_CorrContainer* c : {m_in, m_out}) {
      for (Lyr_CorrItem* item : c->GetItems()) {
        std::string text;
        for (auto* rel : item->GetOutgoingRelationships()) {
          text += "out " + std::to_string(rel->GetProperty_INT32("n")) + ":";
          for (const std::string& n : SrcNames(rel)) text += " " + n;
          text += " ->";
          for (const std::string& n : DstNames(rel)) text += " " + n;
          text += ";";
        }
        for (auto* rel : item->GetIncomingRelationships()) {
          text += "in " + std::to_string(rel->GetProperty_INT32("n")) + ";";
        }
        result[item->GetAbsoluteName().str()] = text;
      }
    }
    return result;
  };
  const std::map<std::string, std::string> before = describe();
  // a's outgoing list follows creation order (11, 22, 31, 14, 53), and each relationship keeps its
  // sources in the order given, not sorted.
  ASSERT_EQ(before.at("/in/a"),
            "out 11: /in/a -> /out/p;out 22: /in/b /in/a -> /out/q /out/p;"
            "out 31: /in/c /in/a /in/b -> /out/r;out 14: /in/a -> /out/s /out/q /out/r /out/p;"
            "out 53: /in/e /in/d /in/c /in/b /in/a -> /out/t /out/s /out/r;");
  CommitNow();

  // The overflow stores hold exactly the long lists.
  Lyr_CorrDataMgr* data = m_mgr->GetDataMgr();
  // Every item in out has at least one incoming relationship. Relationship list 0 is compared with
  // the source count and list 1 with the derived count; only sides with more than 2 handles have
  // an overflow entry, for example 5 sources for n 53 and 0 for n 11.
  for (Lyr_CorrItem* item : m_out->GetItems()) {
    auto* rel = item->GetIncomingRelationships()[0];
    std::size_t sources = rel->GetSrcItems().size();
    std::size_t derived = rel->GetDstItems().size();
    EXPECT_EQ(data->GetRelItemOverflowMgr()->GetList(rel, 0).size(), sources > 2 ? sources : 0);
    EXPECT_EQ(data->GetRelItemOverflowMgr()->GetList(rel, 1).size(), derived > 2 ? derived : 0);
  }
  // For items, list 1 is matched against outgoing and list 0 against incoming: a has 5 outgoing
  // and p has 3 incoming, while e, in a single relationship, stays inline.
  EXPECT_EQ(data->GetItemRelOverflowMgr()->GetList(In("a"), 1).size(), 5u);
  EXPECT_EQ(data->GetItemRelOverflowMgr()->GetList(Out("p"), 0).size(), 3u);
  EXPECT_TRUE(data->GetItemRelOverflowMgr()->GetList(In("e"), 1).empty());

  // Both modes must load identical lists, and loading alone must not mark the database modified.
  for (Lyr_CorrMgr::DB_MODE mode : {Lyr_CorrMgr::DB_READWRITE, Lyr_CorrMgr::DB_READONLY}) {
    Reopen(mode);
    EXPECT_EQ(describe(), before) << "mode " << mode;
    EXPECT_TRUE(m_mgr->DbgValidateState());
    EXPECT_FALSE(m_mgr->IsModified());
  }
}

// Lists changed after a commit (long ones shortened, short ones grown) are written again.
TEST_F(ExplicitRelationshipTest, ListsChangedAfterACommitAreCommittedAgain) {
  Lyr_CorrItem* a = In("a");
  Lyr_CorrItem* b = In("b");
  Lyr_CorrItem* c = In("c");
  Lyr_CorrItem* z = Out("z");
  Lyr_CorrExplicitRelationship* shrinking = Relate({a, b, c}, {z});
  Lyr_CorrExplicitRelationship* growing = Relate({a}, {Out("y")});
  shrinking->SetProperty_String("role", "shrinking");
  growing->SetProperty_String("role", "growing");
  CommitNow();

  // shrinking goes from three sources ({a, b, c}) to {c}, while growing goes from one source to
  // three ({a, c, b}) and from one derived item to two.
  shrinking->RemoveSrcItem(b);
  shrinking->RemoveSrcItem(a);
  growing->AddSrcItem(c);
  growing->AddSrcItem(b);
  growing->AddDstItem(Out("x"));
  CommitNow();
  m_mgr->FlushAll();
  Reopen(Lyr_CorrMgr::DB_READWRITE);

  auto roleOf = [](const Lyr_CorrExplicitRelationship* rel) {
    return rel->GetProperty_String("role").str();
  };
  auto zIn = m_out->FindItem("z")->GetIncomingRelationships();
  ASSERT_EQ(zIn.size(), 1u);
  EXPECT_EQ(roleOf(zIn[0]), "shrinking");
  EXPECT_EQ(SrcNames(zIn[0]), Names_t({"/in/c"}));
  auto yIn = m_out->FindItem("y")->GetIncomingRelationships();
  ASSERT_EQ(yIn.size(), 1u);
  EXPECT_EQ(roleOf(yIn[0]), "growing");
  EXPECT_EQ(SrcNames(yIn[0]), Names_t({"/in/a", "/in/c", "/in/b"}));
  EXPECT_EQ(DstNames(yIn[0]), Names_t({"/out/y", "/out/x"}));
  // c joined shrinking at creation, before it was added to growing, so shrinking comes first; a is
  // left only in growing.
  auto cOut = m_in->FindItem("c")->GetOutgoingRelationships();
  ASSERT_EQ(cOut.size(), 2u);
  EXPECT_EQ(roleOf(cOut[0]), "shrinking");
  EXPECT_EQ(roleOf(cOut[1]), "growing");
  EXPECT_EQ(m_in->FindItem("a")->GetOutgoingRelationships().size(), 1u);
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

}  // namespace
