// The item pool manager: places a new item in a pool of its container.
#include "Lyr_CorrManagedItemMgr.h"

#include <new>

// Hands the base manager its two names and the size each object takes in the archive.
Lyr_CorrManagedItemMgr::Lyr_CorrManagedItemMgr(unsigned int objectArchiveSize)
    : Lyr_CorrObjMgrT("Lyr_CorrManagedItemMgr", "Lyr_CorrManagedItemMgr_Data", objectArchiveSize) {}

// Returns nullptr when no pool for `poolKey` has a free slot or the chosen pool allocates nothing;
// otherwise the item is built in place in the slot.
Lyr_CorrManagedItem* Lyr_CorrManagedItemMgr::CreateManagedItem(Lyr_CorrNameHandle name,
                                                               Lyr_CorrObjectOwner* owner,
                                                               Lyr_CorrContainer* parent,
                                                               unsigned int poolKey) {
  Lyr_CorrManagedItemPool* pool = GetNextPoolWithFreeSlot(poolKey);
  if (!pool) return nullptr;
  Lyr_CorrManagedItem* slot = pool->Allocate();
  if (!slot) return nullptr;
  try {
    return new (slot) Lyr_CorrManagedItem(name, owner, parent);
  } catch (...) {
    pool->Unallocate(slot);
    throw;
  }
}
