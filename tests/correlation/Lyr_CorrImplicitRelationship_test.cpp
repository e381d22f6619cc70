// Implicit relationships: name transforms, container paths repeated beneath the other side,
// creation of missing containers and items, the direction table, creation errors, and the
// relationships that go with a deleted container.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CorrGraphTestUtil.h"
#include "Lyr_CorrInternal.h"

namespace {

using Direction = Lyr_CorrImplicitRelationship::DIRECTION;
using Names_t = std::vector<std::string>;

// An in-memory database with a source container /src and a destination container /dst.
class ImplicitRelationshipTest : public ::testing::Test {
 protected:
  // Both sides sit directly under the top container, so every relationship Link builds maps
  // /src/<path> onto /dst/<path>. Each test gets a fresh manager, so no items or relationships
  // carry over from one test to the next.
  ImplicitRelationshipTest() : m_mgr("", "") {
    m_top = m_mgr.GetTopContainer();
    m_src = m_top->CreateContainer("src");
    m_dst = m_top->CreateContainer("dst");
  }

  // BIDIRECTIONAL is the default so that both GetDstItem and GetSrcItem are allowed. With pattern
  // and format left null no name transform is set: the names pass through unchanged and both
  // expressions read back as null.
  Lyr_CorrImplicitRelationship* Link(bool canCreate,
                                     Direction dir = Lyr_CorrImplicitRelationship::BIDIRECTIONAL,
                                     const char* pattern = nullptr, const char* format = nullptr) {
    return m_mgr.CreateImplicitRelationship(m_src, m_dst, canCreate, dir, pattern, format);
  }

  // Creates the containers of `path` beneath `base` and the item at its end.
  static Lyr_CorrItem* Make(Lyr_CorrContainer* base, const std::string& path) {
    // Each segment before a slash names a container, reused when present, so Make(m_src, "p/q/x")
    // and Make(m_src, "p/y") share /src/p. The text after the last slash, or the whole path when
    // there is none, names the item. Example "p/q/x": start 0 takes "p", start 2 takes "q", and
    // the item "x" is made from start 4.
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos;
         start = slash + 1) {
      std::string name = path.substr(start, slash - start);
      Lyr_CorrContainer* next = base->FindContainer(name);
      base = next ? next : base->CreateContainer(name);
    }
    return base->CreateItem(path.substr(start));
  }

  // Null prints as "<null>", so a refused mapping fails readably in EXPECT_EQ against a path.
  static std::string NameOf(const Lyr_CorrItem* item) {
    return item ? item->GetAbsoluteName().str() : "<null>";
  }

  Lyr_CorrMgr m_mgr;
  Lyr_CorrContainer* m_top;
  Lyr_CorrContainer* m_src;
  Lyr_CorrContainer* m_dst;
};

// ---------------------------------------------------------------------------------------
// Name transform

struct TransformCase {
  const char* name;
  const char* mapped;
};

// Creation is allowed, so each GetDstItem below creates the image when it is missing instead of
// returning null.
TEST_F(ImplicitRelationshipTest, PatternAndFormatRewriteTheItemNameOnly) {
  Lyr_CorrImplicitRelationship* rel =
      Link(true, Lyr_CorrImplicitRelationship::SRC_TO_DST, "(.*)_in", "$1_out");
  EXPECT_STREQ(rel->GetSrcExpression(), "(.*)_in");
  EXPECT_STREQ(rel->GetDstExpression(), "$1_out");
  const TransformCase cases[] = {
      {"a_in", "/dst/a_out"},
      {"plain", "/dst/plain"},               // no match: carried over unchanged
      {"x_in_in", "/dst/x_in_out"},          // greedy group
      {"_in", "/dst/_out"},                  // empty group
      {"dir_in/b_in", "/dst/dir_in/b_out"},  // container names are never rewritten
      {"in_file", "/dst/in_file"},
  };
  // Each case makes a new source item, creating any containers in its path beneath /src.
  for (const TransformCase& c : cases) {
    const Lyr_CorrItem* item = Make(m_src, c.name);
    EXPECT_EQ(NameOf(rel->GetDstItem(item)), c.mapped) << c.name;
  }
  // Six cases but five items: the image of dir_in/b_in lands in /dst/dir_in, not directly in /dst.
  EXPECT_EQ(m_dst->GetItems().size(), 5u);
}

// The reverse mapping applies the same pattern and format, not an inverse.
TEST_F(ImplicitRelationshipTest, SourceMappingAppliesTheSameTransform) {
  Lyr_CorrImplicitRelationship* rel =
      Link(true, Lyr_CorrImplicitRelationship::DST_TO_SRC, "(.*)_in", "$1_out");
  // b_in matches "(.*)_in" and becomes b_out.
  EXPECT_EQ(NameOf(rel->GetSrcItem(Make(m_dst, "b_in"))), "/src/b_out");
  // b_out does not match, so it is kept as b_out.
  EXPECT_EQ(NameOf(rel->GetSrcItem(Make(m_dst, "b_out"))), "/src/b_out");
  // Both mappings reached the same /src/b_out, so only one source item was created.
  EXPECT_EQ(m_src->GetItems().size(), 1u);
}

TEST_F(ImplicitRelationshipTest, WithoutTransformTheNameIsKeptAndTheExpressionsAreNull) {
  Lyr_CorrImplicitRelationship* rel = Link(true);
  EXPECT_EQ(rel->GetSrcExpression(), nullptr);
  EXPECT_EQ(rel->GetDstExpression(), nullptr);
  EXPECT_EQ(NameOf(rel->GetDstItem(Make(m_src, "a_in"))), "/dst/a_in");
}

// ---------------------------------------------------------------------------------------
// Container paths

TEST_F(ImplicitRelationshipTest, ItemTwoContainersBelowMapsToTheSamePathAndIsCreatedWhenAllowed) {
  Lyr_CorrItem* deep = Make(m_src, "p/q/x");
  // Without creation the image /dst/p/q/x must already exist. It does not, so the result is null,
  // and no container p is made on the way.
  Lyr_CorrImplicitRelationship* cannot = Link(false);
  EXPECT_EQ(cannot->GetDstItem(deep), nullptr);
  EXPECT_TRUE(m_dst->GetContainers().empty());

  // Same two containers, but allowed to create: it builds /dst/p, /dst/p/q and the item x.
  Lyr_CorrImplicitRelationship* can = m_mgr.CreateImplicitRelationship(
      m_src, m_dst, true, Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
  Lyr_CorrItem* created = can->GetDstItem(deep);
  EXPECT_EQ(NameOf(created), "/dst/p/q/x");
  ASSERT_NE(ContainerAt(m_top, "/dst/p/q"), nullptr);
  EXPECT_EQ(created->GetParent(), ContainerAt(m_top, "/dst/p/q"));
  // Now that the path exists, the relationship that cannot create finds it; mapping again
  // creates nothing new.
  EXPECT_EQ(cannot->GetDstItem(deep), created);
  EXPECT_EQ(can->GetDstItem(deep), created);
  EXPECT_EQ(ContainerAt(m_top, "/dst/p/q")->GetItems().size(), 1u);
  // And back again.
  EXPECT_EQ(can->GetSrcItem(created), deep);
  // The manager's own consistency check also passes after containers were created by a mapping.
  EXPECT_TRUE(m_mgr.DbgValidateState());
}

// /dst/p exists, holding item other, but /dst/p/q does not, so the lookup stops at the missing
// container without making it.
TEST_F(ImplicitRelationshipTest, PartialPathWithoutCreationGivesNullAndCreatesNothing) {
  Lyr_CorrItem* deep = Make(m_src, "p/q/x");
  Make(m_dst, "p/other");
  Lyr_CorrImplicitRelationship* rel = Link(false);
  EXPECT_EQ(rel->GetDstItem(deep), nullptr);
  EXPECT_EQ(ContainerAt(m_top, "/dst/p")->GetContainers().size(), 0u);
  // Here the container /dst/p exists and only the item is missing; the result is still null, and
  // /dst/p keeps just its one item.
  EXPECT_EQ(rel->GetDstItem(Make(m_src, "p/missing")), nullptr);
  EXPECT_EQ(ContainerAt(m_top, "/dst/p")->GetItems().size(), 1u);
}

// The exception names the offending item by its quoted absolute path. A /src item handed to
// GetSrcItem counts as outside the destination side.
TEST_F(ImplicitRelationshipTest, ItemOutsideItsSideIsRejectedWithItsName) {
  Lyr_CorrImplicitRelationship* rel = Link(true);
  Lyr_CorrItem* outside = Make(m_top, "elsewhere/x");
  try {
    rel->GetDstItem(outside);
    FAIL() << "no exception";
  } catch (const Lyr_CorrException::InvalidSrcItem& e) {
    EXPECT_NE(e.getDescription().find("'/elsewhere/x'"), std::string::npos) << e.what();
  }
  try {
    rel->GetSrcItem(Make(m_src, "x"));  // a source item given for the destination side
    FAIL() << "no exception";
  } catch (const Lyr_CorrException::InvalidDstItem& e) {
    EXPECT_NE(e.getDescription().find("'/src/x'"), std::string::npos) << e.what();
  }
  // Null is refused with the same exception types as an item from the wrong side.
  EXPECT_THROW(rel->GetDstItem(nullptr), Lyr_CorrException::InvalidSrcItem);
  EXPECT_THROW(rel->GetSrcItem(nullptr), Lyr_CorrException::InvalidDstItem);
  // The refusals created nothing: /dst has no containers, and /src holds only the x made at the
  // second call.
  EXPECT_TRUE(m_dst->GetContainers().empty());
  EXPECT_TRUE(m_src->GetItems().size() == 1u);
}

// With the destination nested beneath the source (or the reverse), an item beneath the
// inner container is beneath both; its image is looked up but never created, since every
// created image would again lie beneath both.
TEST_F(ImplicitRelationshipTest, NestedContainersCreateNoImageOfAnItemAlreadyOnTheOtherSide) {
  // /src/inner is both the destination and part of the source, so items under it belong to both
  // sides.
  Lyr_CorrContainer* inner = m_src->CreateContainer("inner");
  Lyr_CorrImplicitRelationship* down = m_mgr.CreateImplicitRelationship(
      m_src, inner, true, Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
  Lyr_CorrItem* outer = m_src->CreateItem("x");
  Lyr_CorrItem* image = down->GetDstItem(outer);
  EXPECT_EQ(NameOf(image), "/src/inner/x");  // created as usual
  EXPECT_EQ(down->GetSrcItem(image), outer);
  EXPECT_EQ(down->GetDstItem(image), nullptr);  // would be /src/inner/inner/x
  // The refused image did not even create the intermediate container /src/inner/inner.
  EXPECT_EQ(inner->FindContainer("inner"), nullptr);
  // Once the image exists, made directly here, the lookup finds it.
  Make(inner, "inner/x");
  EXPECT_EQ(NameOf(down->GetDstItem(image)), "/src/inner/inner/x");  // found when present

  Lyr_CorrImplicitRelationship* up = m_mgr.CreateImplicitRelationship(
      inner, m_src, true, Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
  Lyr_CorrItem* y = inner->CreateItem("y");
  EXPECT_EQ(NameOf(up->GetDstItem(y)), "/src/y");
  // The source image would be /src/inner/inner/y, which again lies beneath both, so it is refused
  // rather than created.
  EXPECT_EQ(up->GetSrcItem(y), nullptr);  // y is beneath both /src and /src/inner
  EXPECT_EQ(inner->FindItem("y"), y);
  // /src/inner/inner still holds only the x made by Make; the up relationship added nothing there.
  EXPECT_EQ(ContainerAt(m_top, "/src/inner/inner")->GetItems().size(), 1u);
}

// ---------------------------------------------------------------------------------------
// Directions

struct DirectionCase {
  // A plain integer, so that a value outside the named directions can be passed through the cast.
  uint32_t direction;
  const char* text;
  bool toDst;
  bool toSrc;
};

// Printed by its fields: the default printer would dump the struct's padding bytes.
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << "direction " << c.direction; }

class ImplicitDirectionTest : public ImplicitRelationshipTest,
                              public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(ImplicitDirectionTest, EachDirectionAllowsAndRefusesItsMappings) {
  const DirectionCase& c = GetParam();
  // The direction set at creation must read back unchanged, including the out-of-range value.
  Lyr_CorrImplicitRelationship* rel = Link(true, static_cast<Direction>(c.direction));
  EXPECT_EQ(static_cast<uint32_t>(rel->GetDirection()), c.direction);
  const Lyr_CorrItem* srcItem = Make(m_src, "p/s");
  const Lyr_CorrItem* dstItem = Make(m_dst, "q/d");
  // The const overloads are checked alongside the non-const ones, so both paths must refuse the
  // same directions.
  const Lyr_CorrImplicitRelationship* constRel = rel;
  if (c.toDst) {
    EXPECT_EQ(NameOf(rel->GetDstItem(srcItem)), "/dst/p/s");
  } else {
    EXPECT_THROW(rel->GetDstItem(srcItem), Lyr_CorrException::InvalidDirection);
    EXPECT_THROW(constRel->GetDstItem(srcItem), Lyr_CorrException::InvalidDirection);
    // A refused mapping must not create the container its image would need.
    EXPECT_EQ(m_dst->FindContainer("p"), nullptr);  // nothing created
  }
  if (c.toSrc) {
    EXPECT_EQ(NameOf(constRel->GetSrcItem(dstItem)), "/src/q/d");
  } else {
    EXPECT_THROW(rel->GetSrcItem(dstItem), Lyr_CorrException::InvalidDirection);
    EXPECT_THROW(constRel->GetSrcItem(dstItem), Lyr_CorrException::InvalidDirection);
    EXPECT_EQ(m_src->FindContainer("q"), nullptr);
  }
  // The dump prints the direction as text, checked against the case's expected text.
  std::ostringstream dump;
  rel->DbgDump(dump, 0);
  EXPECT_NE(dump.str().find(std::string("Travseral direction: ") + c.text + "\n"),
            std::string::npos)
      << dump.str();
}

// Direction 7 is none of the three named values. The test expects it to allow both mappings and to
// print as ERROR! in the dump.
INSTANTIATE_TEST_SUITE_P(Directions, ImplicitDirectionTest,
                         ::testing::Values(DirectionCase{0, "SRC -> DST", true, false},
                                           DirectionCase{1, "SRC <- DST", false, true},
                                           DirectionCase{2, "SRC <-> DST", true, true},
                                           DirectionCase{7, "ERROR!", true, true}));

// ---------------------------------------------------------------------------------------
// Creation errors

TEST_F(ImplicitRelationshipTest, RejectedCreationsThrowTheExactTextAndCreateNothing) {
  // Each thrower is a lambda, so the call runs inside the try. The description must match exactly,
  // and IsModified must read the same as before, showing that a refused creation leaves no change.
  auto expectThrow = [this](auto thrower, const std::string& text) {
    bool modifiedBefore = m_mgr.IsModified();
    try {
      thrower();
      ADD_FAILURE() << "no exception for " << text;
    } catch (const Lyr_CorrException::Base& e) {
      EXPECT_EQ(e.getDescription(), text);
    }
    EXPECT_EQ(m_mgr.IsModified(), modifiedBefore);
  };
  const Direction dir = Lyr_CorrImplicitRelationship::SRC_TO_DST;
  // A null source container is reported as an item named 'NULL'.
  expectThrow([&] { m_mgr.CreateImplicitRelationship(nullptr, m_dst, true, dir); },
              "Lyr_CorrException::InvalidSrcItem. The correlation item 'NULL' is not a valid "
              "relationship source for the attempted operation.");
  expectThrow([&] { m_mgr.CreateImplicitRelationship(m_src, nullptr, true, dir); },
              "Lyr_CorrException::InvalidDstItem. The correlation item 'NULL' is not a valid "
              "relationship destination for the attempted operation.");
  // The same container on both sides is refused.
  expectThrow([&] { m_mgr.CreateImplicitRelationship(m_src, m_src, true, dir); },
              "Lyr_CorrException::SrcAndDstIdentical. Both the source and correlation items "
              "provided are the same item.\n");
  // An unparsable pattern is refused, with the pattern quoted in the text.
  expectThrow([&] { m_mgr.CreateImplicitRelationship(m_src, m_dst, true, dir, "(", "$1"); },
              "Lyr_CorrException::BadExpression.  '(' is not a valid regular expresssion.\n");
  // A pattern with no format is still checked and refused while the pattern is malformed.
  expectThrow([&] { m_mgr.CreateImplicitRelationship(m_src, m_dst, true, dir, "a[", nullptr); },
              "Lyr_CorrException::BadExpression.  'a[' is not a valid regular expresssion.\n");
  // A format without a pattern is refused with the short text only.
  expectThrow([&] { m_mgr.CreateImplicitRelationship(m_src, m_dst, true, dir, nullptr, "$1"); },
              "Lyr_CorrException::BadExpression\n");

  // After all six refusals, no relationship reached either container's lists or the data manager's
  // list.
  EXPECT_TRUE(m_src->GetOutgoingRelationships().empty());
  EXPECT_TRUE(m_dst->GetIncomingRelationships().empty());
  EXPECT_TRUE(m_src->GetIncomingRelationships().empty());
  EXPECT_TRUE(m_mgr.GetDataMgr()->GetImplicitRelationships().empty());
}

// ---------------------------------------------------------------------------------------
// Deletion

TEST_F(ImplicitRelationshipTest, DeletingAContainerDeletesItsImplicitRelationships) {
  // Three relationships are built: /src to /dst, /dst to other, and other to /src/nested. Deleting
  // /src also removes nested, so the first and third must go and only dst to other remains.
  Lyr_CorrContainer* other = m_top->CreateContainer("other");
  Lyr_CorrContainer* nested = m_src->CreateContainer("nested");
  Link(false);
  Lyr_CorrImplicitRelationship* dstToOther = m_mgr.CreateImplicitRelationship(
      m_dst, other, false, Lyr_CorrImplicitRelationship::SRC_TO_DST);
  m_mgr.CreateImplicitRelationship(other, nested, false, Lyr_CorrImplicitRelationship::SRC_TO_DST);
  ASSERT_EQ(m_mgr.GetDataMgr()->GetImplicitRelationships().size(), 3u);

  // /src goes with /src/nested: the relationships of both containers go.
  m_src->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  EXPECT_TRUE(m_dst->GetIncomingRelationships().empty());
  EXPECT_TRUE(other->GetOutgoingRelationships().empty());
  const auto& left = m_mgr.GetDataMgr()->GetImplicitRelationships();
  ASSERT_EQ(left.size(), 1u);
  // The one survivor is the very object created for /dst to other.
  EXPECT_EQ(static_cast<Lyr_CorrImplicitRelationship*>(left[0]), dstToOther);
  ASSERT_EQ(m_dst->GetOutgoingRelationships().size(), 1u);
  ASSERT_EQ(other->GetIncomingRelationships().size(), 1u);
  EXPECT_TRUE(m_mgr.DbgValidateState());

  // Deleting a relationship by itself clears it from both containers and from the data manager.
  dstToOther->Delete();
  EXPECT_TRUE(m_dst->GetOutgoingRelationships().empty());
  EXPECT_TRUE(other->GetIncomingRelationships().empty());
  EXPECT_TRUE(m_mgr.GetDataMgr()->GetImplicitRelationships().empty());
}

TEST_F(ImplicitRelationshipTest, DeletedContainerLeavesNoRelationshipInTheCommittedDatabase) {
  // The file lives on disk so that the deletion must survive a commit and a reopen.
  ScratchDir dir;
  {
    Lyr_CorrMgr mgr(dir.Path("db.cpd"), "");
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    Lyr_CorrContainer* a = top->CreateContainer("a");
    Lyr_CorrContainer* b = top->CreateContainer("b");
    Lyr_CorrContainer* c = top->CreateContainer("c");
    mgr.CreateImplicitRelationship(a, b, false, Lyr_CorrImplicitRelationship::SRC_TO_DST, "(.*)_a",
                                   "$1_b");
    mgr.CreateImplicitRelationship(c, b, true, Lyr_CorrImplicitRelationship::DST_TO_SRC);
    // The first commit puts the a-to-b relationship into the file, so the second commit must
    // actively drop it.
    mgr.Commit();
    a->Delete(Lyr_CorrContainer::DELETE_ORPHANED_RELATIONSHIPS);
    mgr.Commit();
  }
  // Reopened read-only, only c to b is left, and its canCreate flag and direction kept their
  // stored values.
  Lyr_CorrMgr mgr(dir.Path("db.cpd"), "", Lyr_CorrMgr::DB_READONLY);
  Lyr_CorrContainer* b = mgr.GetTopContainer()->FindContainer("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mgr.GetTopContainer()->FindContainer("a"), nullptr);
  ASSERT_EQ(b->GetIncomingRelationships().size(), 1u);
  const Lyr_CorrImplicitRelationship* left = b->GetIncomingRelationships()[0];
  EXPECT_EQ(left->GetSrcContainer()->GetAbsoluteName(), "/c/");
  EXPECT_TRUE(left->CanCreateItems());
  EXPECT_EQ(left->GetDirection(), Lyr_CorrImplicitRelationship::DST_TO_SRC);
  EXPECT_EQ(mgr.GetDataMgr()->GetImplicitRelationships().size(), 1u);
  EXPECT_TRUE(mgr.DbgValidateState());
}

}  // namespace
