// Lyr_CorrItemRelOverflowMgr: for an item, the handles of its explicit relationships when a
// list holds two or more (side 0 incoming, side 1 outgoing). Stream "item_rel_overflow".
// Owned by the data manager. One thread at a time.
#ifndef LYR_CORR_ITEM_REL_OVERFLOW_MGR_H
#define LYR_CORR_ITEM_REL_OVERFLOW_MGR_H

#include "Lyr_CorrOverflowStoreT.h"

class Lyr_CorrItem;
class Lyr_CorrManagedItem;

using Lyr_CorrItemRelOverflowMgrI = Lyr_CorrOverflowStoreI<Lyr_CorrItem>;

class Lyr_CorrItemRelOverflowMgr
    : public Lyr_CorrOverflowStoreT<Lyr_CorrItem, Lyr_CorrManagedItem> {
 public:
  using Lyr_CorrOverflowStoreT<Lyr_CorrItem, Lyr_CorrManagedItem>::Lyr_CorrOverflowStoreT;
};

#endif  // LYR_CORR_ITEM_REL_OVERFLOW_MGR_H
