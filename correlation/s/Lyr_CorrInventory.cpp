// What a database holds as a whole: its streams, its counts, every relationship.
#include "Lyr_CorrInventory.h"

#include "Lyr_CorrDataMgr.h"
#include "Lyr_CorrDb_Internal.h"
#include "Lyr_CorrManagedExpRelMgr.h"
#include "Lyr_CorrManagedImplicitRelationship.h"
#include "Lyr_CorrManagedItemMgr.h"
#include "Lyr_CorrMgr.h"
#include "Lyr_CorrScopedStream.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStream.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrInventory");

namespace Lyr_CorrInventory {

namespace {

// Every live object of a pool manager, pool by pool.
template <class Manager, class Visit>
void ForEachPooled(Manager& manager, Visit visit) {
  // Pools are walked by index, and a null pool is skipped. Every slot of a pool is tested with
  // IsInUse, so the cost grows with pools times slots, not with live objects.
  for (unsigned int index = 0; index < manager.GetNumPools(); ++index) {
    auto* pool = manager.LoadPool(index);
    if (!pool) continue;
    for (unsigned int slot = 0; slot < Lyr_CorrObjMgrTData::kSlotsPerPool; ++slot) {
      if (pool->IsInUse(slot)) visit(pool->GetPtrByOffset(slot));
    }
  }
}

template <class Manager>
std::size_t CountPooled(Manager& manager) {
  std::size_t count = 0;
  // Only the in-use test matters, so the lambda ignores the object it is handed.
  ForEachPooled(manager, [&count](const void*) { ++count; });
  return count;
}

}  // namespace

std::vector<StreamInfo> GetStreams(Lyr_CorrMgr& mgr) {
  std::vector<StreamInfo> streams;
  auto* db = dynamic_cast<Lyr_CorrDb_Internal*>(mgr.GetDataMgr()->GetDatabase());
  // A database of any other type gives an empty list rather than an error.
  if (!db) return streams;
  for (const Fen::StringBase<char>& name : db->GetStreamNames()) {
    // Read as plain bytes: the size is the one the file records, also for a stream that is
    // kept compressed.
    Lyr_CorrScopedStream stream(db, db->OpenStream(name, Lyr_CorrDb::STREAM_READ));
    // A stream that is listed but will not open is treated as an unreadable database, reported
    // under the database's name.
    if (!stream) LYR_THROW(CannotReadDatabase, db->GetName().c_str());
    // After the seek to the end, the position is the stream's length in bytes.
    stream->SeekEnd();
    streams.push_back(StreamInfo{name.str(), stream->GetPos()});
  }
  return streams;
}

Counts Count(Lyr_CorrMgr& mgr) {
  Lyr_CorrDataMgr* data = mgr.GetDataMgr();
  Counts counts;
  counts.items = CountPooled(*data->GetManagedItemMgr());
  counts.explicitRelationships = CountPooled(*data->GetManagedExpRelMgr());
  // Implicit relationships are counted from their collection rather than from pools. The two pool
  // counts include pools that the walk above skips as null.
  counts.implicitRelationships = data->GetImplicitRelationships().size();
  counts.itemPools = data->GetManagedItemMgr()->GetNumPools();
  counts.relationshipPools = data->GetManagedExpRelMgr()->GetNumPools();
  return counts;
}

void ForEachExplicitRelationship(Lyr_CorrMgr& mgr,
                                 const std::function<void(Lyr_CorrExplicitRelationship*)>& visit) {
  // The lambda passes each managed relationship on as its public interface type.
  ForEachPooled(*mgr.GetDataMgr()->GetManagedExpRelMgr(),
                [&visit](Lyr_CorrManagedExplicitRelationship* rel) { visit(rel); });
}

std::vector<Lyr_CorrImplicitRelationship*> GetImplicitRelationships(Lyr_CorrMgr& mgr) {
  // Copies the pointers into a new vector, so the caller gets a sequence separate from the data
  // manager's collection.
  const auto& managed = mgr.GetDataMgr()->GetImplicitRelationships();
  return std::vector<Lyr_CorrImplicitRelationship*>(managed.begin(), managed.end());
}

}  // namespace Lyr_CorrInventory
