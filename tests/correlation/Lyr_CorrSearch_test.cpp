// Searching beneath a container by pattern: a table of patterns over a small tree (literal
// prefixes, "**", classes, escapes, names with blanks and brackets, containers), property
// filters, limits, and that a pattern with a literal leading part does not read the item lists
// of containers it cannot match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorrGraphTestUtil.h"
#include "Lyr_Corr.h"

namespace {

using Names_t = std::vector<std::string>;

const char* const kItems[] = {
    "/n_1",
    "/place/top/n_1",
    "/route/top/n_1",
    "/route/top/n_10",
    "/route/top/n_12",
    "/route/top/n_2",
    "/route/top/data[3]",
    "/route/top/data3",
    "/route/top/my net 1",
    "/route/top/n_1x/n_1q",
    "/route/top/sub/n_11",
    "/route/top2/n_1",
    "/route/top/b-x",
};

// Builds the tree from kItems and sets the properties the filter tests look for. "width" is an int
// on n_10 and n_2 but a string on sub/n_11, so the filters can tell the int and string value
// matches apart. The container sub gets "stage" so container filters have something to find. Both
// the in-memory fixture and the file test call this, so they search the same tree.
void Populate(Lyr_CorrContainer* top) {
  for (const char* path : kItems) MakeItemAt(top, path);
  ItemAt(top, "/route/top/n_10")->SetProperty_INT32("width", 4);
  ItemAt(top, "/route/top/n_2")->SetProperty_INT32("width", 8);
  ItemAt(top, "/route/top/sub/n_11")->SetProperty_String("width", "4");
  ItemAt(top, "/route/top/n_12")->SetProperty_String("kind", "buf");
  ContainerAt(top, "/route/top/sub")->SetProperty_INT32("stage", 3);
}

// Keeps the order the search returned, so each comparison checks the sort order as well as the
// set. It serves item and container results alike.
template <class Objects>
Names_t AbsoluteNames(const Objects& objects) {
  Names_t names;
  for (const auto* object : objects) names.push_back(object->GetAbsoluteName().str());
  return names;
}

class SearchTest : public ::testing::Test {
 protected:
  // Each test gets a fresh, fully populated manager from the constructor, so no case depends on
  // another.
  SearchTest() : m_mgr("", "") { Populate(m_mgr.GetTopContainer()); }
  Lyr_CorrMgr m_mgr;
};

struct SearchCase {
  const char* beneath;
  const char* pattern;
  Names_t expected;
};

TEST_F(SearchTest, ItemsMatchingAPatternInNameOrder) {
  const SearchCase cases[] = {
      {"/", "/route/top/n_1*", {"/route/top/n_1", "/route/top/n_10", "/route/top/n_12"}},
      // Relative to the container searched.
      {"/route/top/", "n_1*", {"/route/top/n_1", "/route/top/n_10", "/route/top/n_12"}},
      {"/route/", "*/n_1", {"/route/top/n_1", "/route/top2/n_1"}},
      {"/",
       "/route/**/n_1*",
       {"/route/top/n_1", "/route/top/n_10", "/route/top/n_12", "/route/top/n_1x/n_1q",
        "/route/top/sub/n_11", "/route/top2/n_1"}},
      {"/", "**/n_1", {"/n_1", "/place/top/n_1", "/route/top/n_1", "/route/top2/n_1"}},
      {"/", "/*/top/n_1", {"/place/top/n_1", "/route/top/n_1"}},
      {"/", "/route/top/n_?", {"/route/top/n_1", "/route/top/n_2"}},
      {"/", "/route/top/n_[!1]", {"/route/top/n_2"}},
      {"/", "/route/top/data\\[3\\]", {"/route/top/data[3]"}},
      {"/", "/route/top/data[3]", {"/route/top/data3"}},
      {"/", "/route/top/my net*", {"/route/top/my net 1"}},
      {"/", "/route/top/b*", {"/route/top/b-x"}},
      // Outside the container searched, or nothing there.
      {"/route/", "/place/**", {}},
      {"/", "/route/top/zz*", {}},
      {"/", "/nowhere/**", {}},
  };
  // Each case runs through both the non-const and const overloads of FindItems, and both must give
  // the same names. For example, "n_?" takes one character, so n_10 is out; "[!1]" then also drops
  // n_1. Unescaped "data[3]" is a class matching "data3"; escaped, it matches the literal
  // brackets.
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " beneath " + c.beneath);
    Lyr_CorrContainer* beneath = Lyr_CorrLookup::FindContainer(m_mgr, c.beneath);
    ASSERT_NE(beneath, nullptr);
    Lyr_CorrSearch::Query query;
    query.pattern = c.pattern;
    EXPECT_EQ(AbsoluteNames(Lyr_CorrSearch::FindItems(beneath, query)), c.expected);
    const Lyr_CorrContainer* constBeneath = beneath;
    EXPECT_EQ(AbsoluteNames(Lyr_CorrSearch::FindItems(constBeneath, query)), c.expected);
  }
}

TEST_F(SearchTest, ContainersMatchingAPattern) {
  const SearchCase cases[] = {
      {"/", "/route/*/", {"/route/top/", "/route/top2/"}},
      // "/**/" stands for "/" as well.
      {"/",
       "/route/**/",
       {"/route/", "/route/top/", "/route/top/n_1x/", "/route/top/sub/", "/route/top2/"}},
      {"/", "**/top/", {"/place/top/", "/route/top/"}},
      {"/route/", "**", {"/route/top/", "/route/top/n_1x/", "/route/top/sub/", "/route/top2/"}},
      {"/", "/route/", {"/route/"}},
      {"/route/", "/route/", {}},  // the container searched is not beneath itself
  };
  // FindLookup's result is passed straight in; every beneath path in this table exists, so no null
  // check is made here.
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " beneath " + c.beneath);
    Lyr_CorrSearch::Query query;
    query.pattern = c.pattern;
    EXPECT_EQ(AbsoluteNames(Lyr_CorrSearch::FindContainers(
                  Lyr_CorrLookup::FindContainer(m_mgr, c.beneath), query)),
              c.expected);
  }
}

TEST_F(SearchTest, PropertyFiltersAndLimits) {
  Lyr_CorrContainer* top = m_mgr.GetTopContainer();
  auto find = [&](const Lyr_CorrSearch::Query& query) {
    return AbsoluteNames(Lyr_CorrSearch::FindItems(top, query));
  };
  // The query is changed step by step and its fields carry over, so the order of these steps
  // matters. "width" alone only asks that the property exists. Adding matchInt with 4 keeps n_10.
  // Adding matchString with "4" accepts either type. Dropping matchInt leaves the string one.
  Lyr_CorrSearch::Query query;
  query.pattern = "/route/**";
  query.property = "width";
  EXPECT_EQ(find(query), Names_t({"/route/top/n_10", "/route/top/n_2", "/route/top/sub/n_11"}));
  query.matchInt = true;
  query.intValue = 4;
  EXPECT_EQ(find(query), Names_t({"/route/top/n_10"}));
  query.matchString = true;
  query.stringValue = "4";  // an int 4 or a string "4"
  EXPECT_EQ(find(query), Names_t({"/route/top/n_10", "/route/top/sub/n_11"}));
  query.matchInt = false;
  EXPECT_EQ(find(query), Names_t({"/route/top/sub/n_11"}));
  query.property = "kind";
  query.stringValue = "buf";
  EXPECT_EQ(find(query), Names_t({"/route/top/n_12"}));
  query.property = "absent";
  EXPECT_EQ(find(query), Names_t());

  // Container search honours the same property filter; only sub has "stage".
  Lyr_CorrSearch::Query containers;
  containers.pattern = "**";
  containers.property = "stage";
  EXPECT_EQ(AbsoluteNames(Lyr_CorrSearch::FindContainers(top, containers)),
            Names_t({"/route/top/sub/"}));

  // A limit keeps the first names of the sorted order.
  Lyr_CorrSearch::Query limited;
  limited.pattern = "/route/**/n_1*";
  limited.limit = 4;
  EXPECT_EQ(find(limited), Names_t({"/route/top/n_1", "/route/top/n_10", "/route/top/n_12",
                                    "/route/top/n_1x/n_1q"}));
  // A limit of zero yields nothing, and a null container yields an empty list rather than a throw.
  limited.limit = 0;
  EXPECT_EQ(find(limited), Names_t());
  EXPECT_TRUE(Lyr_CorrSearch::FindItems(static_cast<Lyr_CorrContainer*>(nullptr), limited).empty());
}

// Item lists are read from the database only where a matching name can lie.
TEST(SearchFileTest, LiteralPrefixReadsOnlyTheContainersItNames) {
  // Commits the tree, then reopens it read-only so item lists are loaded on demand. This lets the
  // captured "POOL" trace show which containers were read.
  ScratchDir dir;
  Fen::String path = dir.Path("search.lcdb");
  {
    Lyr_CorrMgr mgr(path, "");
    Populate(mgr.GetTopContainer());
    mgr.Commit();
  }
  Lyr_CorrMgr mgr(path, "", Lyr_CorrMgr::DB_READONLY);
  Lyr_CorrSearch::Query query;
  query.pattern = "/route/top/n_1*";
  std::vector<Lyr_CorrItem*> found;
  {
    TraceCapture trace("POOL", 10);
    found = Lyr_CorrSearch::FindItems(mgr.GetTopContainer(), query);
    // The trailing space in the message keeps this count from also matching /route/top2/ or
    // /route/top/sub/.
    EXPECT_EQ(trace.Count("Performing delayed loading of items for container /route/top/ "), 1);
    EXPECT_EQ(trace.Count("/route/top2/"), 0) << trace.Text();
    EXPECT_EQ(trace.Count("/place/"), 0) << trace.Text();
    EXPECT_EQ(trace.Count("/route/top/sub/"), 0) << trace.Text();
  }
  EXPECT_EQ(AbsoluteNames(found),
            Names_t({"/route/top/n_1", "/route/top/n_10", "/route/top/n_12"}));
  // A pattern that spans containers reads them all.
  query.pattern = "**/n_1";
  TraceCapture trace("POOL", 10);
  EXPECT_EQ(Lyr_CorrSearch::FindItems(mgr.GetTopContainer(), query).size(), 4u);
  EXPECT_EQ(trace.Count("Performing delayed loading of items for container /place/top/ "), 1);
}

}  // namespace
