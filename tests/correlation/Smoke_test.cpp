/*
 * Builds a small correlation database and commits it: containers a and b, items x, y and z, two
 * explicit relationships with x added as a second source of y to z, an INT32 property on x, and an
 * implicit relationship from a to b. It then reopens the file read-only and expects the same
 * source count for z, the property, the outgoing relationship count of a, and a valid state.
 */
#include <gtest/gtest.h>

#include "Fen_File.h"
#include "Lyr_Corr.h"

TEST(Smoke, BuildCommitReopenQuery) {
  Fen::String dir = Fen::File::tmpnam(nullptr);
  Fen::String path = dir + "/db.cpd";
  {
    Lyr_CorrMgr mgr(path, "");
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    Lyr_CorrContainer* a = top->CreateContainer("a");
    Lyr_CorrContainer* b = top->CreateContainer("b");
    Lyr_CorrItem* x = a->CreateItem("x");
    Lyr_CorrItem* y = b->CreateItem("y");
    Lyr_CorrItem* z = b->CreateItem("z");
    mgr.CreateExplicitRelationship(x, y);
    // This relationship then has sources y and x, so the test expects two sources for z.
    auto* r = mgr.CreateExplicitRelationship(y, z);
    r->AddSrcItem(x);
    x->SetProperty_INT32("w", 5);
    mgr.CreateImplicitRelationship(a, b, true, Lyr_CorrImplicitRelationship::SRC_TO_DST, "(.*)_in",
                                   "$1_out");
    auto src = Lyr_CorrAlgo::FindSourcesBeneathContainer(z, top);
    ASSERT_EQ(src.size(), 2u);
    EXPECT_TRUE(mgr.DbgValidateState());
    mgr.Commit();
  }
  {
    Lyr_CorrMgr mgr(path, "", Lyr_CorrMgr::DB_READONLY);
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    Lyr_CorrContainer* b = top->FindContainer("b");
    ASSERT_NE(b, nullptr);
    Lyr_CorrItem* z = b->FindItem("z");
    ASSERT_NE(z, nullptr);
    auto src = Lyr_CorrAlgo::FindSourcesBeneathContainer(z, top);
    ASSERT_EQ(src.size(), 2u);
    EXPECT_EQ(top->FindContainer("a")->FindItem("x")->GetProperty_INT32("w"), 5);
    EXPECT_EQ(top->FindContainer("a")->GetOutgoingRelationships().size(), 1u);
    EXPECT_TRUE(mgr.DbgValidateState());
  }
  // Removes the whole directory tree made for this test.
  Fen::File::remove_r(dir);
}
