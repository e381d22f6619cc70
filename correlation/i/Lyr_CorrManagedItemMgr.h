// Lyr_CorrManagedItemMgr: the paging manager of items, and their pool type.
//
// Items of one container share pools (the container id is the pool key), so a container
// can drop its items from memory together with their pools. Streams:
// "Lyr_CorrManagedItemMgr" (pool records) and "Lyr_CorrManagedItemMgr_Data" (pool lists).
// Owned by the data manager. One thread at a time.
#ifndef LYR_CORR_MANAGED_ITEM_MGR_H
#define LYR_CORR_MANAGED_ITEM_MGR_H

#include "Lyr_CorrManagedItem.h"
#include "Lyr_CorrObjMgrT.h"
#include "Lyr_ObjectPoolT.h"

class Lyr_CorrManagedItemPool : public Lyr_ObjectPoolT<Lyr_CorrManagedItem, 128> {
 public:
  using Lyr_ObjectPoolT<Lyr_CorrManagedItem, 128>::Lyr_ObjectPoolT;
  // A loaded pool builds each object when its handle is first resolved.
  static constexpr bool kBuildsOnFirstUse = true;
};

class Lyr_CorrManagedItemMgr
    : public Lyr_CorrObjMgrT<Lyr_CorrManagedItem, unsigned int, Lyr_CorrManagedItemPool> {
 public:
  explicit Lyr_CorrManagedItemMgr(unsigned int objectArchiveSize);
  // A new item in a pool of `poolKey` (its container's id); null when no slot is had.
  Lyr_CorrManagedItem* CreateManagedItem(Lyr_CorrNameHandle name, Lyr_CorrObjectOwner* owner,
                                         Lyr_CorrContainer* parent, unsigned int poolKey);
};

#endif  // LYR_CORR_MANAGED_ITEM_MGR_H
