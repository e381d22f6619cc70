// The path-following engine of the tracing queries (Lyr_CorrAlgo).
//
// A depth-first, pre-order walk from a start item, upstream or downstream, that collects the
// items an Accept predicate takes (each once, in order of first acceptance) and ends paths at
// items a Stop predicate names. Where an item has no explicit relationship in the walking
// direction, the walk falls back to the implicit relationships of its nearest container that
// has any. What a relationship's walk marks as visited is forgotten when it is done, so a
// cycle ends on its path but a shared sub-graph is walked once per path that reaches it.
// Both walks keep their own stacks (no recursion), and the path-by-path walk keeps one
// visited set that grows and shrinks with the path: memory grows with the depth of the walk,
// never with the number of paths.
// Works on const objects; one thread at a time.
#ifndef LYR_CORR_PATH_FOLLOWER_T_H
#define LYR_CORR_PATH_FOLLOWER_T_H

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Lyr_CorrItem;
class Lyr_CorrContainer;
class Lyr_CorrRelationship;

namespace Lyr_CorrAlgo {

using ItemVector = std::vector<const Lyr_CorrItem*>;
using RelationshipVector = std::vector<const Lyr_CorrRelationship*>;

// Relationship policies: the relationships to follow from an item.
struct IncomingRelationships {
  RelationshipVector operator()(const Lyr_CorrItem* item) const;
};
struct OutgoingRelationships {
  RelationshipVector operator()(const Lyr_CorrItem* item) const;
};

// Item policies: the items reached from an item through one relationship. An implicit
// relationship that can create items creates what is missing only when `mayCreate` holds, and
// then sets `*created`.
struct SourceItems {
  ItemVector operator()(const Lyr_CorrItem* item, const Lyr_CorrRelationship* rel,
                        bool mayCreate = true, bool* created = nullptr) const;
};
struct DerivedItems {
  ItemVector operator()(const Lyr_CorrItem* item, const Lyr_CorrRelationship* rel,
                        bool mayCreate = true, bool* created = nullptr) const;
};

// Accept and stop predicates.
struct IsInContainer {
  const Lyr_CorrContainer* container;
  bool operator()(const Lyr_CorrItem* item) const;
};
struct IsBeneathContainer {
  explicit IsBeneathContainer(const Lyr_CorrContainer* c) : container(c) {}
  const Lyr_CorrContainer* container;
  bool operator()(const Lyr_CorrItem* item) const;

 private:
  mutable const Lyr_CorrContainer* lastParent = nullptr;
  mutable bool lastAnswer = false;
};
struct AlwaysTrue {
  bool operator()(const Lyr_CorrItem*) const { return true; }
};
struct NeverStop {
  bool operator()(const Lyr_CorrItem*) const { return false; }
};
struct IsNotStartItem {
  const Lyr_CorrItem* start;
  bool operator()(const Lyr_CorrItem* item) const { return item != start; }
};

// The number of implicit relationships that can create items in the database of `item`: the
// deepest chain of items that one walk creates.
unsigned int CreatingImplicitRelationships(const Lyr_CorrItem* item);

// The trace records of the walk (category "CORR_ALGO").
namespace PathTrace {
void Start(const Lyr_CorrItem* start);
void Accepted(const Lyr_CorrItem* item);
void Stopping(const Lyr_CorrItem* item);
void Visited(const Lyr_CorrItem* item);
void FoundRelationships(std::size_t count, const Lyr_CorrItem* item);
void FoundItems(std::size_t count, const Lyr_CorrItem* item);
void Finished();
}  // namespace PathTrace

// A set of items for one walk: a short vector searched in place while the walk is small (most
// queries meet a handful of items), a hash set once it grows.
class WalkItemSet {
 public:
  // True when `item` was not in the set yet.
  bool Insert(const Lyr_CorrItem* item) {
    if (m_large.empty()) {
      auto end = m_small + m_count;
      if (std::find(m_small, end, item) != end) return false;
      if (m_count < kSmall) {
        m_small[m_count++] = item;
        return true;
      }
      m_large.insert(m_small, end);
      m_count = 0;
    }
    return m_large.insert(item).second;
  }
  bool Contains(const Lyr_CorrItem* item) const {
    if (m_large.empty()) return std::find(m_small, m_small + m_count, item) != m_small + m_count;
    return m_large.count(item) != 0;
  }
  void Erase(const Lyr_CorrItem* item) {
    if (!m_large.empty()) {
      m_large.erase(item);
      return;
    }
    auto end = m_small + m_count;
    auto at = std::find(m_small, end, item);
    if (at == end) return;
    *at = m_small[--m_count];
  }

 private:
  static constexpr std::size_t kSmall = 16;
  const Lyr_CorrItem* m_small[kSmall];
  std::size_t m_count = 0;
  std::unordered_set<const Lyr_CorrItem*> m_large;
};

template <class Relationships, class ItemsOff, class Accept, class Stop>
class PathFollowerT {
 public:
  // What the whole walk shares besides the result.
  struct Walk {
    unsigned int creationLimit;
    std::unordered_map<const Lyr_CorrItem*, unsigned int> createdDepth;
  };

  PathFollowerT(Relationships relationships, ItemsOff itemsOff, Accept accept, Stop stop,
                ItemVector* result, Walk* walk)
      : m_relationships(relationships),
        m_itemsOff(itemsOff),
        m_accept(accept),
        m_stop(stop),
        m_result(result),
        m_walk(walk) {}

  // Walks every path from `item`. The walk keeps its own stack, so its depth is bounded by
  // memory, not by the thread's stack.
  void operator()(const Lyr_CorrItem* item) {
    Enter(item);
    while (!m_stack.empty()) {
      Frame& frame = m_stack.back();
      if (frame.inRelationship) {
        if (frame.nextItem < frame.items.size()) {
          Enter(frame.items[frame.nextItem++]);  // may grow the stack: `frame` is not used again
          continue;
        }
        // The relationship is done: its marks go, as a copy of the follower would have.
        Unmark(frame.marksBefore);
        frame.inRelationship = false;
        ItemVector().swap(frame.items);
        PathTrace::Finished();
        continue;
      }
      if (frame.lastRelationship) {
        m_stack.pop_back();
        continue;
      }
      // Creation is bounded by depth: an item created by a mapping of this walk is one
      // deeper than the item it was mapped from, and nothing is created deeper than the
      // number of implicit relationships that can create items. A chain of stages mirrored
      // one into the next stays within the bound; mappings that feed themselves (a
      // destination beneath its own source, a rewrite that lengthens names round a cycle)
      // end at it.
      const Lyr_CorrRelationship* rel = frame.relationships[frame.nextRelationship++];
      if (frame.nextRelationship == frame.relationships.size()) {
        // Nothing more to read from the list while the walk goes on below this item.
        RelationshipVector().swap(frame.relationships);
        frame.nextRelationship = 0;
        frame.lastRelationship = true;
      }
      bool created = false;
      frame.items = m_itemsOff(frame.item, rel, frame.creationDepth < m_walk->creationLimit,
                               &created);
      if (created) {
        for (const Lyr_CorrItem* next : frame.items) {
          m_walk->createdDepth[next] = frame.creationDepth + 1;
        }
      }
      PathTrace::FoundItems(frame.items.size(), frame.item);
      frame.nextItem = 0;
      frame.marksBefore = m_marks.size();
      frame.inRelationship = true;
    }
  }

 private:
  // An item being walked: its relationships, and the items off the one being followed.
  struct Frame {
    const Lyr_CorrItem* item;
    RelationshipVector relationships;
    std::size_t nextRelationship;
    unsigned int creationDepth;
    bool lastRelationship;  // the last relationship has been taken (or there was none)
    bool inRelationship;
    ItemVector items;
    std::size_t nextItem;
    std::size_t marksBefore;  // m_marks.size() when the relationship was entered
  };

  // Meets one item: accepts it, then stops at it, skips it when it is already on the path,
  // or gives it a frame from which the walk goes on.
  void Enter(const Lyr_CorrItem* item) {
    if (!item) return;
    // Acceptance comes before the stop and visited tests: a stop item is still collected.
    if (m_accept(item) && m_accepted.Insert(item)) {
      PathTrace::Accepted(item);
      m_result->push_back(item);
    }
    if (m_stop(item)) {
      PathTrace::Stopping(item);
      return;
    }
    // Marked while the walk is below it, so a cycle ends here.
    if (!m_visited.Insert(item)) {
      PathTrace::Visited(item);
      return;
    }
    m_marks.push_back(item);
    RelationshipVector rels = m_relationships(item);
    PathTrace::FoundRelationships(rels.size(), item);
    const bool none = rels.empty();
    m_stack.push_back(Frame{item, std::move(rels), 0, CreationDepth(item), none, false, {}, 0, 0});
  }

  // Drops the marks made since the mark count was `count`.
  void Unmark(std::size_t count) {
    while (m_marks.size() > count) {
      m_visited.Erase(m_marks.back());
      m_marks.pop_back();
    }
  }

  unsigned int CreationDepth(const Lyr_CorrItem* item) const {
    auto it = m_walk->createdDepth.find(item);
    return it == m_walk->createdDepth.end() ? 0 : it->second;
  }

  Relationships m_relationships;
  ItemsOff m_itemsOff;
  Accept m_accept;
  Stop m_stop;
  ItemVector* m_result;
  Walk* m_walk;
  WalkItemSet m_accepted;  // the items of *m_result
  // Visited on this path: the items on the path from the start item and, at each level, the
  // items already walked through the same relationship. Each mark is also on m_marks, in
  // the order made, so that leaving a relationship drops exactly the marks made below it.
  WalkItemSet m_visited;
  ItemVector m_marks;
  std::vector<Frame> m_stack;
};

// The accepted items of a walk from `start`, without `start` itself.
template <class Relationships, class ItemsOff, class Accept, class Stop>
ItemVector FollowPaths(const Lyr_CorrItem* start, Relationships relationships, ItemsOff itemsOff,
                       Accept accept, Stop stop) {
  PathTrace::Start(start);
  ItemVector result;
  using Follower = PathFollowerT<Relationships, ItemsOff, Accept, Stop>;
  typename Follower::Walk walk{CreatingImplicitRelationships(start), {}};
  Follower follower(relationships, itemsOff, accept, stop, &result, &walk);
  follower(start);
  result.erase(std::remove(result.begin(), result.end(), start), result.end());
  return result;
}

// The same answers as FollowPaths (same items, same order of first acceptance, start item
// removed) in time linear in the part of the graph reached: every item's relationships are
// followed at most once per walk, and the walk keeps its own stack instead of recursing.
// Exact only while the graph does not change during the walk, that is while no implicit
// relationship that can create items is met (this walk lists all neighbours of an item at
// once, and a mapping that finds nothing may find an item that a later mapping created); the
// queries use FollowPaths otherwise. Writes no trace records.
// When `abandoned` is given, the walk gives up and returns nothing as soon as *abandoned is
// set (by the relationship policy): the queries' policy sets it on meeting a relationship that
// could change the graph, before anything is mapped through it.
template <class Relationships, class ItemsOff, class Accept, class Stop>
ItemVector FollowPathsLinear(const Lyr_CorrItem* start, Relationships relationships,
                             ItemsOff itemsOff, Accept accept, Stop stop,
                             const bool* abandoned = nullptr) {
  ItemVector result;
  WalkItemSet accepted;
  WalkItemSet expanded;
  // Items still to meet, the next one on top. An item's neighbours are pushed in reverse so
  // that they are met in order; meeting an item at its turn (not when it is pushed) keeps the
  // depth-first pre-order of the path-by-path walk.
  ItemVector pending(1, start);
  ItemVector reached;
  while (!pending.empty()) {
    const Lyr_CorrItem* item = pending.back();
    pending.pop_back();
    if (!item) continue;
    if (accept(item) && accepted.Insert(item)) result.push_back(item);
    if (stop(item) || !expanded.Insert(item)) continue;
    reached.clear();
    RelationshipVector rels = relationships(item);
    if (abandoned && *abandoned) return {};
    for (const Lyr_CorrRelationship* rel : rels) {
      ItemVector items = itemsOff(item, rel);
      reached.insert(reached.end(), items.begin(), items.end());
    }
    pending.insert(pending.end(), reached.rbegin(), reached.rend());
  }
  result.erase(std::remove(result.begin(), result.end(), start), result.end());
  return result;
}

}  // namespace Lyr_CorrAlgo

#endif  // LYR_CORR_PATH_FOLLOWER_T_H
