// Lyr_CorrLineage: the lineage subgraph around an item, and the items one hop downstream.
//
// A lineage walk goes breadth-first from a start item upstream (to the items it was derived
// from), downstream (to the items derived from it) or both, by the rules of the tracing
// queries (Lyr_CorrWalkRules: explicit relationships first; the implicit relationships of the
// nearest container that has any where an item has no explicit relationship in the walking
// direction). Upstream items are walked further upstream only and downstream items further
// downstream only, so "both" gives the ancestors and the descendants, not their siblings.
//
// A lineage walk only reads: an implicit relationship that may create items maps an item
// only onto a counterpart that exists, and nothing is created, even in memory. Its cost is
// linear in the subgraph returned (each item is expanded at most once per direction; item
// lists and pools are loaded as the walk reaches them).
//
// Results hold pointers to objects of the item's manager; they stay valid while the objects
// stay in memory (until their pools are flushed or the manager closes). One thread at a
// time; no locks.
#ifndef LYR_CORR_LINEAGE_H
#define LYR_CORR_LINEAGE_H

#include <cstddef>
#include <vector>

class Lyr_CorrItem;
class Lyr_CorrRelationship;

namespace Lyr_CorrLineage {

// Which way a walk goes; for a node, which way it was first reached (START for the start item).
enum Direction : unsigned int { START = 0, UP = 1, DOWN = 2, BOTH = 3 };

// Explicit relationship or implicit mapping.
enum EdgeKind : unsigned int { EXPLICIT = 0, IMPLICIT = 1 };

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

struct Options {
  Direction direction = BOTH;       // UP, DOWN or BOTH
  std::size_t maxHops = kNoLimit;   // items at most this many hops from the start
  std::size_t maxNodes = kNoLimit;  // at most this many nodes, the start item included
};

struct Node {
  const Lyr_CorrItem* item;
  std::size_t hops;     // the fewest hops from the start item
  Direction direction;  // START, UP or DOWN
};

// Always from the source item to the derived item, in both walking directions.
struct Edge {
  const Lyr_CorrItem* from;
  const Lyr_CorrItem* to;
  const Lyr_CorrRelationship* relationship;  // the explicit or implicit relationship
  EdgeKind kind;
};

struct Graph {
  // Breadth-first order: the start item first, then by hops; for BOTH, at each item the
  // upstream neighbours before the downstream ones. Each item once.
  std::vector<Node> nodes;
  // Each edge once, in the order met; both ends are nodes.
  std::vector<Edge> edges;
  // Set when the hop limit or the node budget left out an item or an edge. At the budget the
  // walk stops: the nodes are the first maxNodes of the breadth-first order.
  bool truncated = false;
};

// The lineage subgraph of `start`; an empty graph for a null start. Exceptions of the item
// lists and pools loaded on the way (a damaged database) propagate.
Graph GetLineage(const Lyr_CorrItem* start, const Options& options = Options());

// The items one relationship downstream of `item`, the mirror of
// Lyr_CorrAlgo::GetImmediateSources: the derived items of its outgoing explicit relationships,
// or, when it has none, what the implicit relationships of its nearest container that has any
// map it to. Each item once, in order of first appearance, without `item` itself; empty for
// null. Like the queries of Lyr_CorrAlgo, an implicit relationship that can create items
// creates a missing counterpart.
std::vector<Lyr_CorrItem*> GetImmediateDerived(Lyr_CorrItem* item);
std::vector<const Lyr_CorrItem*> GetImmediateDerived(const Lyr_CorrItem* item);

}  // namespace Lyr_CorrLineage

#endif  // LYR_CORR_LINEAGE_H
