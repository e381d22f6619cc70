// The single-element-optimised list: modes, order, removal, copying, reserving.
#include "Lyr_SingleOptContainerT.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using List = Lyr_SingleOptContainerT<unsigned int>;

// Collects the elements through range-for, so begin and end are tested along with the contents.
std::vector<unsigned int> Elements(const List& list) {
  std::vector<unsigned int> out;
  for (unsigned int value : list) out.push_back(value);
  return out;
}

// Built only with push_back, so the mode follows the count: 0 elements is EMPTY, 1 is SINGLE, 2 or
// more is VECTOR.
List Make(const std::vector<unsigned int>& values) {
  List list;
  for (unsigned int v : values) list.push_back(v);
  return list;
}

// The first element gives SINGLE and the second switches to VECTOR. Indexing writes through, and
// Contains sees only current values, so 300 is gone after being overwritten.
TEST(SingleOptContainerTest, AppendingMovesFromInlineToVector) {
  List list;
  EXPECT_EQ(list.GetMode(), List::EMPTY);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  list.push_back(128);
  EXPECT_EQ(list.GetMode(), List::SINGLE);
  EXPECT_EQ(Elements(list), (std::vector<unsigned int>{128}));
  list.push_back(129);
  list.push_back(300);
  EXPECT_EQ(list.GetMode(), List::VECTOR);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2], 300u);
  list[2] = 301;
  EXPECT_EQ(Elements(list), (std::vector<unsigned int>{128, 129, 301}));
  EXPECT_TRUE(list.Contains(129));
  EXPECT_FALSE(list.Contains(300));
}

struct RemoveCase {
  std::vector<unsigned int> before;
  unsigned int value;
  bool removed;
  std::vector<unsigned int> after;
  List::Mode mode;
};

// Remove takes only the first equal element, so {4, 5, 4} becomes {5, 4}. The mode drops to match
// the new count, and a list emptied this way accepts push_back again.
TEST(SingleOptContainerTest, RemoveTakesFirstEqualAndCollapses) {
  const std::vector<RemoveCase> cases = {
      {{}, 1, false, {}, List::EMPTY},
      {{1}, 2, false, {1}, List::SINGLE},
      {{1}, 1, true, {}, List::EMPTY},
      {{1, 2}, 3, false, {1, 2}, List::VECTOR},
      {{1, 2}, 2, true, {1}, List::SINGLE},
      {{1, 2}, 1, true, {2}, List::SINGLE},
      {{1, 2, 3}, 2, true, {1, 3}, List::VECTOR},
      {{4, 5, 4}, 4, true, {5, 4}, List::VECTOR},
  };
  for (const RemoveCase& c : cases) {
    List list = Make(c.before);
    EXPECT_EQ(list.Remove(c.value), c.removed) << ::testing::PrintToString(c.before);
    EXPECT_EQ(Elements(list), c.after) << ::testing::PrintToString(c.before);
    EXPECT_EQ(list.GetMode(), c.mode) << ::testing::PrintToString(c.before);
  }
  List emptied = Make({7, 8});
  emptied.Remove(7);
  emptied.Remove(8);
  EXPECT_EQ(emptied.GetMode(), List::EMPTY);
  emptied.push_back(9);
  EXPECT_EQ(Elements(emptied), (std::vector<unsigned int>{9}));
}

// Copies and assignments own separate storage, and self-assignment keeps all 3 elements. A
// moved-from list is EMPTY, and == compares the element sequences.
TEST(SingleOptContainerTest, CopiesAreDeepAndMovesSteal) {
  List original = Make({1, 2, 3});
  List copy(original);
  copy.push_back(4);
  copy[0] = 10;
  EXPECT_EQ(Elements(original), (std::vector<unsigned int>{1, 2, 3}));
  EXPECT_EQ(Elements(copy), (std::vector<unsigned int>{10, 2, 3, 4}));

  List assigned = Make({5});
  assigned = original;
  original.Remove(1);
  EXPECT_EQ(Elements(assigned), (std::vector<unsigned int>{1, 2, 3}));
  assigned = assigned;
  EXPECT_EQ(assigned.size(), 3u);

  List moved(std::move(copy));
  EXPECT_EQ(Elements(moved), (std::vector<unsigned int>{10, 2, 3, 4}));
  EXPECT_EQ(copy.GetMode(), List::EMPTY);  // NOLINT: a moved-from list is empty
  List single = Make({6});
  moved = std::move(single);
  EXPECT_EQ(Elements(moved), (std::vector<unsigned int>{6}));
  EXPECT_EQ(moved, Make({6}));
  EXPECT_NE(moved, Make({6, 6}));
}

// reserve leaves an empty list EMPTY and keeps a single element. Removing 1 from {1, 2} afterwards
// still collapses the list to SINGLE.
TEST(SingleOptContainerTest, ReserveKeepsContentsAndOrder) {
  List fromEmpty;
  fromEmpty.reserve(1);
  EXPECT_EQ(fromEmpty.GetMode(), List::EMPTY);
  fromEmpty.reserve(3);
  EXPECT_TRUE(fromEmpty.empty());
  for (unsigned int v : {7u, 8u, 9u}) fromEmpty.push_back(v);
  EXPECT_EQ(Elements(fromEmpty), (std::vector<unsigned int>{7, 8, 9}));

  List fromSingle = Make({1});
  fromSingle.reserve(4);
  fromSingle.push_back(2);
  EXPECT_EQ(Elements(fromSingle), (std::vector<unsigned int>{1, 2}));
  EXPECT_TRUE(fromSingle.Remove(1));
  EXPECT_EQ(fromSingle.GetMode(), List::SINGLE);
}

// Null is an ordinary element: it is iterated and removable, and after its removal &b moves to
// index 1.
TEST(SingleOptContainerTest, HoldsPointersAndIteratesConst) {
  int a = 0;
  int b = 0;
  Lyr_SingleOptContainerT<const int*> pointers;
  pointers.push_back(&a);
  pointers.push_back(nullptr);
  pointers.push_back(&b);
  const auto& view = pointers;
  std::vector<const int*> seen(view.begin(), view.end());
  EXPECT_EQ(seen, (std::vector<const int*>{&a, nullptr, &b}));
  EXPECT_TRUE(pointers.Remove(nullptr));
  EXPECT_EQ(view[1], &b);
}

}  // namespace
