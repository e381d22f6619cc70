// Lyr_CorrRelItemOverflowMgr: for an explicit relationship, the handles of its items when a
// list holds three or more (side 0 sources, side 1 derived items). Stream
// "rel_item_overflow". Owned by the data manager. One thread at a time.
#ifndef LYR_CORR_REL_ITEM_OVERFLOW_MGR_H
#define LYR_CORR_REL_ITEM_OVERFLOW_MGR_H

#include "Lyr_CorrOverflowStoreT.h"

class Lyr_CorrExplicitRelationship;
class Lyr_CorrManagedExplicitRelationship;

using Lyr_CorrRelItemOverflowMgrI = Lyr_CorrOverflowStoreI<Lyr_CorrExplicitRelationship>;

class Lyr_CorrRelItemOverflowMgr
    : public Lyr_CorrOverflowStoreT<Lyr_CorrExplicitRelationship,
                                    Lyr_CorrManagedExplicitRelationship> {
 public:
  using Lyr_CorrOverflowStoreT<Lyr_CorrExplicitRelationship,
                               Lyr_CorrManagedExplicitRelationship>::Lyr_CorrOverflowStoreT;
};

#endif  // LYR_CORR_REL_ITEM_OVERFLOW_MGR_H
