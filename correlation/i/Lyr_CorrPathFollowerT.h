// The path-following engine of the tracing queries (Lyr_CorrAlgo).
//
// A depth-first, pre-order walk from a start item, upstream or downstream, that collects the
// items an Accept predicate takes (each once, in order of first acceptance) and ends paths at
// items a Stop predicate names. Where an item has no explicit relationship in the walking
// direction, the walk falls back to the implicit relationships of its nearest container that
// has any. Each relationship is walked with its own copy of the visited set, so a cycle ends
// on its path but a shared sub-graph is walked once per path that reaches it.
// Works on const objects; one thread at a time.
#ifndef LYR_CORR_PATH_FOLLOWER_T_H
#define LYR_CORR_PATH_FOLLOWER_T_H

#include <algorithm>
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

// Item policies: the items reached from an item through one relationship.
struct SourceItems {
  ItemVector operator()(const Lyr_CorrItem* item, const Lyr_CorrRelationship* rel) const;
};
struct DerivedItems {
  ItemVector operator()(const Lyr_CorrItem* item, const Lyr_CorrRelationship* rel) const;
};

// Accept and stop predicates.
struct IsInContainer {
  const Lyr_CorrContainer* container;
  bool operator()(const Lyr_CorrItem* item) const;
};
struct IsBeneathContainer {
  const Lyr_CorrContainer* container;
  bool operator()(const Lyr_CorrItem* item) const;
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

template <class Relationships, class ItemsOff, class Accept, class Stop>
class PathFollowerT {
 public:
  PathFollowerT(Relationships relationships, ItemsOff itemsOff, Accept accept, Stop stop,
                ItemVector* result)
      : m_relationships(relationships),
        m_itemsOff(itemsOff),
        m_accept(accept),
        m_stop(stop),
        m_result(result) {}

  void operator()(const Lyr_CorrItem* item) {
    if (!item) return;  // a handle whose item cannot be had
    // V1. Acceptance comes before the stop and visited tests.
    if (m_accept(item) && std::find(m_result->begin(), m_result->end(), item) == m_result->end()) {
      PathTrace::Accepted(item);
      m_result->push_back(item);
    }
    // V2.
    if (m_stop(item)) {
      PathTrace::Stopping(item);
      return;
    }
    // V3, V4.
    auto at = std::lower_bound(m_visited.begin(), m_visited.end(), item);
    if (at != m_visited.end() && *at == item) {
      PathTrace::Visited(item);
      return;
    }
    m_visited.insert(at, item);
    // V5.
    RelationshipVector rels = m_relationships(item);
    PathTrace::FoundRelationships(rels.size(), item);
    // V6. One copy of this follower per relationship: marks made below it are dropped.
    for (const Lyr_CorrRelationship* rel : rels) {
      ItemVector items = m_itemsOff(item, rel);
      PathTrace::FoundItems(items.size(), item);
      PathFollowerT copy(*this);
      for (const Lyr_CorrItem* next : items) copy(next);
      PathTrace::Finished();
    }
  }

 private:
  Relationships m_relationships;
  ItemsOff m_itemsOff;
  Accept m_accept;
  Stop m_stop;
  ItemVector* m_result;
  ItemVector m_visited;  // sorted by address
};

// The accepted items of a walk from `start`, without `start` itself.
template <class Relationships, class ItemsOff, class Accept, class Stop>
ItemVector FollowPaths(const Lyr_CorrItem* start, Relationships relationships, ItemsOff itemsOff,
                       Accept accept, Stop stop) {
  PathTrace::Start(start);
  ItemVector result;
  PathFollowerT<Relationships, ItemsOff, Accept, Stop> follower(relationships, itemsOff, accept,
                                                                stop, &result);
  follower(start);
  result.erase(std::remove(result.begin(), result.end(), start), result.end());
  return result;
}

}  // namespace Lyr_CorrAlgo

#endif  // LYR_CORR_PATH_FOLLOWER_T_H
