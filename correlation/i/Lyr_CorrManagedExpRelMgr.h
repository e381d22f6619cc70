// Lyr_CorrManagedExpRelMgr: the paging manager of explicit relationships, and their pools.
//
// Explicit relationships belong to no container: all use pool key 0. Streams:
// "Lyr_CorrManagedExpRelMgr" (pool records) and "Lyr_CorrManagedExpRelMgr_Data" (pool
// lists). Owned by the data manager. One thread at a time.
#ifndef LYR_CORR_MANAGED_EXP_REL_MGR_H
#define LYR_CORR_MANAGED_EXP_REL_MGR_H

#include "Lyr_CorrManagedExplicitRelationship.h"
#include "Lyr_CorrObjMgrT.h"
#include "Lyr_ObjectPoolT.h"

class Lyr_CorrManagedExpRelPool : public Lyr_ObjectPoolT<Lyr_CorrManagedExplicitRelationship, 128> {
 public:
  using Lyr_ObjectPoolT<Lyr_CorrManagedExplicitRelationship, 128>::Lyr_ObjectPoolT;
  // A loaded pool builds each object when its handle is first resolved.
  static constexpr bool kBuildsOnFirstUse = true;
};

class Lyr_CorrManagedExpRelMgr
    : public Lyr_CorrObjMgrT<Lyr_CorrManagedExplicitRelationship, unsigned int,
                             Lyr_CorrManagedExpRelPool> {
 public:
  explicit Lyr_CorrManagedExpRelMgr(unsigned int objectArchiveSize);
  // A new, empty relationship; null when no slot is had.
  Lyr_CorrManagedExplicitRelationship* CreateManagedExpRel(Lyr_CorrObjectOwner* owner);
};

#endif  // LYR_CORR_MANAGED_EXP_REL_MGR_H
