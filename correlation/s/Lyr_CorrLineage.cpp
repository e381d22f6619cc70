// The lineage subgraph around an item, and the items one hop downstream.
//
// The lineage walk is a breadth-first search over (item, direction) pairs: an item is queued
// at most once per direction, so it is expanded at most twice (an item both upstream and
// downstream of the start, through a cycle, is walked both ways). Nodes are kept once, with
// the hops and direction of their first meeting, which breadth-first order makes the fewest.
#include "Lyr_CorrLineage.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Lyr_CorrContainer.h"
#include "Lyr_CorrExplicitRelationship.h"
#include "Lyr_CorrImplicitRelationship.h"
#include "Lyr_CorrItem.h"
#include "Lyr_CorrManagedImplicitRelationship.h"
#include "Lyr_CorrWalkRules.h"

namespace Lyr_CorrLineage {

namespace {

// The items reached from `item` through `rel` in the walking direction, without creating
// anything. A client's own implicit relationship that may create items cannot be asked
// without that risk, so it is not followed.
template <class Visit>
bool ForEachReached(const Lyr_CorrItem* item, const Lyr_CorrRelationship* rel, bool up,
                    Visit visit) {
  if (auto* explicitRel = dynamic_cast<const Lyr_CorrExplicitRelationship*>(rel)) {
    for (const Lyr_CorrItem* other : up ? explicitRel->GetSrcItems() : explicitRel->GetDstItems()) {
      if (other && !visit(other, EXPLICIT)) return false;
    }
    return true;
  }
  const Lyr_CorrItem* mapped = nullptr;
  if (auto* managed = dynamic_cast<const Lyr_CorrManagedImplicitRelationship*>(rel)) {
    mapped = managed->MapInWalk(item, !up, false, nullptr);
  } else if (auto* implicitRel = dynamic_cast<const Lyr_CorrImplicitRelationship*>(rel)) {
    if (!implicitRel->CanCreateItems()) {
      mapped = up ? implicitRel->GetSrcItem(item) : implicitRel->GetDstItem(item);
    }
  }
  return !mapped || visit(mapped, IMPLICIT);
}

struct EdgeKey {
  const Lyr_CorrItem* from;
  const Lyr_CorrItem* to;
  const Lyr_CorrRelationship* relationship;
  bool operator==(const EdgeKey& other) const {
    return from == other.from && to == other.to && relationship == other.relationship;
  }
};

struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& key) const {
    std::hash<const void*> hash;
    std::size_t h = hash(key.from);
    h = h * 31 + hash(key.to);
    return h * 31 + hash(key.relationship);
  }
};

class LineageWalk {
 public:
  LineageWalk(const Lyr_CorrItem* start, const Options& options) : m_options(options) {
    m_known.emplace(start, Known{0, 0});
    m_graph.nodes.push_back(Node{start, 0, START});
    if (options.maxNodes == 0) {
      // Not even the start item fits.
      m_graph.nodes.clear();
      m_graph.truncated = true;
      return;
    }
    if (options.direction & UP) Queue(start, 0, true);
    if (options.direction & DOWN) Queue(start, 0, false);
  }

  Graph Run() {
    for (std::size_t next = 0; next < m_queue.size() && !m_stopped; ++next) {
      Pending pending = m_queue[next];
      if (pending.hops >= m_options.maxHops) {
        if (!m_graph.truncated && LeavesSomethingOut(pending)) m_graph.truncated = true;
        continue;
      }
      Expand(pending);
    }
    return std::move(m_graph);
  }

 private:
  struct Pending {
    const Lyr_CorrItem* item;
    std::size_t hops;
    bool up;
  };
  struct Known {
    std::size_t node;
    unsigned int queued;  // UP and DOWN bits
  };

  void Queue(const Lyr_CorrItem* item, std::size_t hops, bool up) {
    Known& known = m_known[item];
    unsigned int bit = up ? UP : DOWN;
    if (known.queued & bit) return;
    known.queued |= bit;
    m_queue.push_back(Pending{item, hops, up});
  }

  void Expand(const Pending& pending) {
    for (const Lyr_CorrRelationship* rel :
         Lyr_CorrWalkRules::RelationshipsToFollow(pending.item, pending.up)) {
      bool goOn = ForEachReached(pending.item, rel, pending.up,
                                 [&](const Lyr_CorrItem* other, EdgeKind kind) {
                                   return Reach(pending, other, rel, kind);
                                 });
      if (!goOn) return;
    }
  }

  // Adds `other` and its edge; false when the node budget stops the walk.
  bool Reach(const Pending& from, const Lyr_CorrItem* other, const Lyr_CorrRelationship* rel,
             EdgeKind kind) {
    if (m_known.find(other) == m_known.end()) {
      if (m_graph.nodes.size() >= m_options.maxNodes) {
        m_graph.truncated = true;
        m_stopped = true;
        return false;
      }
      m_known.emplace(other, Known{m_graph.nodes.size(), 0});
      m_graph.nodes.push_back(Node{other, from.hops + 1, from.up ? UP : DOWN});
    }
    EdgeKey key = from.up ? EdgeKey{other, from.item, rel} : EdgeKey{from.item, other, rel};
    if (m_edges.insert(key).second) {
      m_graph.edges.push_back(Edge{key.from, key.to, rel, kind});
    }
    Queue(other, from.hops + 1, from.up);
    return true;
  }

  // Whether expanding an item at the hop limit would add an item or an edge. Stops at the
  // first one, so the cost stays within what the graph already holds.
  bool LeavesSomethingOut(const Pending& pending) {
    for (const Lyr_CorrRelationship* rel :
         Lyr_CorrWalkRules::RelationshipsToFollow(pending.item, pending.up)) {
      bool allKnown =
          ForEachReached(pending.item, rel, pending.up, [&](const Lyr_CorrItem* other, EdgeKind) {
            EdgeKey key =
                pending.up ? EdgeKey{other, pending.item, rel} : EdgeKey{pending.item, other, rel};
            return m_known.count(other) != 0 && m_edges.count(key) != 0;
          });
      if (!allKnown) return true;
    }
    return false;
  }

  Options m_options;
  Graph m_graph;
  std::unordered_map<const Lyr_CorrItem*, Known> m_known;
  std::unordered_set<EdgeKey, EdgeKeyHash> m_edges;
  std::vector<Pending> m_queue;
  bool m_stopped = false;
};

template <class T>
std::vector<T*> Unconst(const std::vector<const Lyr_CorrItem*>& items) {
  std::vector<T*> result;
  result.reserve(items.size());
  for (const Lyr_CorrItem* item : items) result.push_back(const_cast<T*>(item));
  return result;
}

}  // namespace

Graph GetLineage(const Lyr_CorrItem* start, const Options& options) {
  if (!start) return Graph();
  return LineageWalk(start, options).Run();
}

std::vector<const Lyr_CorrItem*> GetImmediateDerived(const Lyr_CorrItem* item) {
  std::vector<const Lyr_CorrItem*> result;
  if (!item) return result;
  std::unordered_set<const Lyr_CorrItem*> seen{item};
  auto add = [&](const Lyr_CorrItem* other) {
    if (other && seen.insert(other).second) result.push_back(other);
  };
  for (const Lyr_CorrRelationship* rel : Lyr_CorrWalkRules::RelationshipsToFollow(item, false)) {
    if (auto* explicitRel = dynamic_cast<const Lyr_CorrExplicitRelationship*>(rel)) {
      for (const Lyr_CorrItem* other : explicitRel->GetDstItems()) add(other);
    } else if (auto* managed = dynamic_cast<const Lyr_CorrManagedImplicitRelationship*>(rel)) {
      add(managed->MapInWalk(item, true, true, nullptr));
    } else if (auto* implicitRel = dynamic_cast<const Lyr_CorrImplicitRelationship*>(rel)) {
      add(implicitRel->GetDstItem(item));
    }
  }
  return result;
}

std::vector<Lyr_CorrItem*> GetImmediateDerived(Lyr_CorrItem* item) {
  return Unconst<Lyr_CorrItem>(GetImmediateDerived(static_cast<const Lyr_CorrItem*>(item)));
}

}  // namespace Lyr_CorrLineage
