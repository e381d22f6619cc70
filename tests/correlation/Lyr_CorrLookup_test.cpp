// Objects by absolute name: present, absent and malformed names, containers and items of the
// same name, item names holding "/", and that a lookup creates nothing.
#include <gtest/gtest.h>

#include <string>

#include "CorrGraphTestUtil.h"
#include "Lyr_Corr.h"

namespace {

class LookupTest : public ::testing::Test {
 protected:
  LookupTest() : m_mgr("", "") {
    Lyr_CorrContainer* top = m_mgr.GetTopContainer();
    MakeItemAt(top, "/a/b/x");
    MakeItemAt(top, "/a/b/y z");
    MakeItemAt(top, "/a/b");  // an item b beside the container b
    MakeItemAt(top, "/t");
    ContainerAt(top, "/a/b")->CreateItem("p/q");  // an item whose own name holds "/"
  }

  Lyr_CorrMgr m_mgr;
};

TEST_F(LookupTest, NamesResolveToTheirObjectOrNull) {
  struct Case {
    const char* path;
    const char* item;       // absolute name of the item found, or null
    const char* container;  // absolute name of the container found, or null
  } cases[] = {
      {"/", nullptr, "/"},
      {"/a/", nullptr, "/a/"},
      {"/a/b/", nullptr, "/a/b/"},
      {"/a/b", "/a/b", nullptr},
      {"/a/b/x", "/a/b/x", nullptr},
      {"/a/b/y z", "/a/b/y z", nullptr},
      {"/a/b/p/q", "/a/b/p/q", nullptr},
      {"/t", "/t", nullptr},
      // Absent.
      {"/a/b/w", nullptr, nullptr},
      {"/a/c/", nullptr, nullptr},
      {"/a/c/x", nullptr, nullptr},
      {"/a/b/x/", nullptr, nullptr},
      // Malformed.
      {"", nullptr, nullptr},
      {"a/b/x", nullptr, nullptr},
      {"a/", nullptr, nullptr},
      {"//", nullptr, nullptr},
      {"/a//", nullptr, nullptr},
      {"/a//b/x", nullptr, nullptr},
      {"x", nullptr, nullptr},
  };
  const Lyr_CorrMgr& constMgr = m_mgr;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("path '") + c.path + "'");
    Lyr_CorrItem* item = Lyr_CorrLookup::FindItem(m_mgr, c.path);
    const Lyr_CorrItem* constItem = Lyr_CorrLookup::FindItem(constMgr, c.path);
    EXPECT_EQ(item, constItem);
    EXPECT_EQ(item ? item->GetAbsoluteName().str() : "", c.item ? c.item : "");
    Lyr_CorrContainer* container = Lyr_CorrLookup::FindContainer(m_mgr, c.path);
    EXPECT_EQ(container, Lyr_CorrLookup::FindContainer(constMgr, c.path));
    EXPECT_EQ(container ? container->GetAbsoluteName().str() : "", c.container ? c.container : "");
  }
  // Nothing was created on the way.
  Lyr_CorrContainer* top = m_mgr.GetTopContainer();
  EXPECT_EQ(top->GetContainers().size(), 1u);
  EXPECT_EQ(ContainerAt(top, "/a")->GetContainers().size(), 1u);
  EXPECT_EQ(ContainerAt(top, "/a/b")->GetItems().size(), 3u);
}

// A name found after its pool has left memory is the same item, read back.
TEST(LookupFileTest, FindsItemsOfAReopenedDatabase) {
  ScratchDir dir;
  Fen::String path = dir.Path("lookup.lcdb");
  {
    Lyr_CorrMgr mgr(path, "");
    MakeItemAt(mgr.GetTopContainer(), "/s/t/net_7")->SetProperty_INT32("w", 7);
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(path, "", Lyr_CorrMgr::DB_READONLY);
  const Lyr_CorrItem* item = Lyr_CorrLookup::FindItem(mgr, "/s/t/net_7");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetProperty_INT32("w"), 7);
  EXPECT_EQ(Lyr_CorrLookup::FindItem(mgr, "/s/t/net_8"), nullptr);
}

}  // namespace
