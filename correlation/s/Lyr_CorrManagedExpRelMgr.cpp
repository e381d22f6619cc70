// The explicit-relationship pool manager: every relationship goes to pool key 0.
#include "Lyr_CorrManagedExpRelMgr.h"

#include <new>

Lyr_CorrManagedExpRelMgr::Lyr_CorrManagedExpRelMgr(unsigned int objectArchiveSize)
    : Lyr_CorrObjMgrT("Lyr_CorrManagedExpRelMgr", "Lyr_CorrManagedExpRelMgr_Data",
                      objectArchiveSize) {}

Lyr_CorrManagedExplicitRelationship* Lyr_CorrManagedExpRelMgr::CreateManagedExpRel(
    Lyr_CorrObjectOwner* owner) {
  // Every explicit relationship is placed under pool key 0; a null pool or a null slot makes the
  // call return nullptr without constructing anything.
  Lyr_CorrManagedExpRelPool* pool = GetNextPoolWithFreeSlot(0);
  if (!pool) return nullptr;
  Lyr_CorrManagedExplicitRelationship* slot = pool->Allocate();
  if (!slot) return nullptr;
  // If the constructor throws, the slot goes back to its pool before the exception is rethrown, so
  // a failed creation leaves no slot allocated.
  try {
    return new (slot) Lyr_CorrManagedExplicitRelationship(owner);
  } catch (...) {
    pool->Unallocate(slot);
    throw;
  }
}
