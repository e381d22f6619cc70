// Lyr_CorrStorageData: the translation context of one archive pass.
//
// Shared by every storage that the archive opens. The container and implicit-relationship
// tables turn references into indices (entry 0 is null); the swizzlers turn items and
// explicit relationships into handles; the revision words record each class's record format.
// The views give the interface of a managed object for the storage's interface-typed readers:
// the archive, which knows the managed classes, sets them, so that the storage and this context
// need only the classes' names. Owned by the archive. One thread at a time.
#ifndef LYR_CORR_STORAGE_DATA_H
#define LYR_CORR_STORAGE_DATA_H

#include <vector>

#include "Lyr_CorrPtrSwizzlerT.h"

class Lyr_CorrContainer;
class Lyr_CorrExplicitRelationship;
class Lyr_CorrImplicitRelationship;
class Lyr_CorrItem;
class Lyr_CorrManagedContainer;
class Lyr_CorrManagedImplicitRelationship;
class Lyr_CorrManagedItem;
class Lyr_CorrManagedExplicitRelationship;

class Lyr_CorrStorageData {
 public:
  // Indices of the revision words, in their stored order.
  enum Revision : unsigned {
    CONTAINER_REVISION = 0,
    ITEM_REVISION = 1,
    EXPLICIT_REL_REVISION = 2,
    IMPLICIT_REL_REVISION = 3,
    OBJECT_DATA_REVISION = 4,
    REVISION_COUNT = 5,
  };

  std::vector<Lyr_CorrManagedContainer*> m_containers;
  std::vector<Lyr_CorrManagedImplicitRelationship*> m_implicitRelationships;
  Lyr_CorrPtrSwizzlerT<Lyr_CorrManagedItem, unsigned int>* m_itemSwizzler = nullptr;
  Lyr_CorrPtrSwizzlerT<Lyr_CorrManagedExplicitRelationship, unsigned int>* m_expRelSwizzler =
      nullptr;
  unsigned int m_revisions[REVISION_COUNT] = {0, 0, 0, 0, 0};

  // Each returns its argument as the interface the managed class implements. An unset view
  // makes the reading of a non-null reference of its kind throw InvalidRequest.
  struct Views {
    Lyr_CorrContainer* (*container)(Lyr_CorrManagedContainer*) = nullptr;
    Lyr_CorrImplicitRelationship* (*implicitRelationship)(Lyr_CorrManagedImplicitRelationship*) =
        nullptr;
    Lyr_CorrItem* (*item)(Lyr_CorrManagedItem*) = nullptr;
    Lyr_CorrExplicitRelationship* (*explicitRelationship)(Lyr_CorrManagedExplicitRelationship*) =
        nullptr;
  };
  Views m_views;

  unsigned int GetRevision(Revision which) const { return m_revisions[which]; }
  void SetRevision(Revision which, unsigned int value) { m_revisions[which] = value; }
};

#endif  // LYR_CORR_STORAGE_DATA_H
