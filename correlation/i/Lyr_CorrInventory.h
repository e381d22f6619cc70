// Lyr_CorrInventory: what a database holds as a whole, for tools that survey it: the streams
// of its file, the counts of its objects and pools, and every relationship.
//
// Pools are loaded as the calls reach them, as a query would load them; nothing is created,
// changed or written, so a read-only database stays unchanged. Results point into the
// manager and live as long as it does. One thread at a time, like the manager; no locks.
#ifndef LYR_CORR_INVENTORY_H
#define LYR_CORR_INVENTORY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Lyr_CorrExplicitRelationship;
class Lyr_CorrImplicitRelationship;
class Lyr_CorrMgr;

namespace Lyr_CorrInventory {

struct StreamInfo {
  std::string name;
  uint64_t size = 0;  // bytes, as a commit would write them into the database file
};

// The streams of the manager's database in name order (the order a commit writes them);
// empty for a database held in memory. A stream changed since the last commit counts with
// what has been flushed of it. Throws CannotReadDatabase when a stream cannot be opened.
std::vector<StreamInfo> GetStreams(Lyr_CorrMgr& mgr);

struct Counts {
  std::size_t items = 0;
  std::size_t explicitRelationships = 0;
  std::size_t implicitRelationships = 0;
  std::size_t itemPools = 0;
  std::size_t relationshipPools = 0;
};

// Counts the live objects, loading every pool.
Counts Count(Lyr_CorrMgr& mgr);

// Calls `visit` with every explicit relationship, in handle order.
void ForEachExplicitRelationship(Lyr_CorrMgr& mgr,
                                 const std::function<void(Lyr_CorrExplicitRelationship*)>& visit);

// The implicit relationships, each once; after a reopen their order is that of the stored
// table, not of their creation.
std::vector<Lyr_CorrImplicitRelationship*> GetImplicitRelationships(Lyr_CorrMgr& mgr);

}  // namespace Lyr_CorrInventory

#endif  // LYR_CORR_INVENTORY_H
