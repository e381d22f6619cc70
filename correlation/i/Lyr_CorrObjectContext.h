// Lyr_CorrObjectContext: what a managed object needs of its database, and nothing more.
//
// Containers, items and relationships reach their database only through this interface:
// resolving handles (which may load a pool), the name repository and the shared-record
// managers, the overflow stores, the database and the modified flag. Every change that
// touches more than one object (linking an item to a relationship, the deletion cascades of
// items, relationships and containers) is handed over whole to the context, which the data
// manager implements; an object changes only its own fields, through its own operations.
//
// An object finds the context through the owner of its shared data record (Of). The context
// lives as long as its data manager. One thread at a time; no locks.
#ifndef LYR_CORR_OBJECT_CONTEXT_H
#define LYR_CORR_OBJECT_CONTEXT_H

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "Lyr_CorrContainer.h"
#include "Lyr_CorrExplicitRelationship.h"
#include "Lyr_CorrItem.h"
#include "Lyr_CorrItemRelOverflowMgr.h"
#include "Lyr_CorrNameRepository.h"
#include "Lyr_CorrRelItemOverflowMgr.h"
#include "Lyr_CorrRelationshipEnd.h"

class Lyr_CorrDb;
class Lyr_CorrItemDataMgr;
class Lyr_CorrManagedContainer;
class Lyr_CorrManagedExplicitRelationship;
class Lyr_CorrManagedImplicitRelationship;
class Lyr_CorrManagedItem;
class Lyr_CorrObjectData;
class Lyr_CorrObjectOwner;
class Lyr_CorrRelDataMgr;

class Lyr_CorrObjectContext {
 public:
  // The context of the database that `owner` belongs to. Throws InvalidRequest for an owner
  // that is no open database (null, or not a data manager).
  static Lyr_CorrObjectContext& Of(const Lyr_CorrObjectOwner* owner);

  // --- Names, shared records, stores -------------------------------------------------------
  virtual Lyr_CorrNameRepository* NameRepo() = 0;
  virtual Lyr_CorrItemDataMgr* ItemRecords() = 0;
  virtual Lyr_CorrRelDataMgr* RelRecords() = 0;
  virtual Lyr_CorrItemRelOverflowMgrI* ItemRelOverflow() = 0;
  virtual Lyr_CorrRelItemOverflowMgrI* RelItemOverflow() = 0;
  // Null while the database lives in memory only.
  virtual Lyr_CorrDb* Database() = 0;
  // The record shared by the containers without properties of their own; created on first
  // use, dropped when the data manager closes.
  virtual const boost::shared_ptr<Lyr_CorrObjectData>& DefaultContainerRecord() = 0;
  // Returns the next container id and advances the counter.
  virtual unsigned int TakeContainerId() = 0;
  virtual void MarkModified() = 0;

  // --- Handles (the paging loop: resolving a handle may load the pool that holds it) -------
  // Null for 0 or a handle that names nothing.
  virtual Lyr_CorrItem* ResolveItem(uint32_t handle) = 0;
  virtual Lyr_CorrExplicitRelationship* ResolveExplicitRelationship(uint32_t handle) = 0;
  // Whether the explicit relationship `relHandle` holds `itemHandle` at `end`; constant time on
  // long lists. False when the handle names no relationship.
  virtual bool HoldsItem(uint32_t relHandle, Lyr_CorrRelationshipEnd end,
                         uint32_t itemHandle) = 0;
  // 0 for null and for an item that lies in no in-memory pool of this database.
  virtual uint32_t ItemHandle(const Lyr_CorrItem* item) = 0;
  // A new item in a pool of its container; null when no slot is had.
  virtual Lyr_CorrManagedItem* NewItem(Lyr_CorrNameHandle name,
                                       Lyr_CorrManagedContainer* parent) = 0;
  // Writes and drops the item pools of one container.
  virtual void FlushItemPools(unsigned int containerId) = 0;

  // --- Changes of several objects ----------------------------------------------------------
  // Puts `item` (whose handle is `itemHandle`) at `end` of `rel` and `rel` into the item's
  // matching list. REQUIRES: the relationship checked the item (not null, handle not 0, not
  // already at either end).
  virtual void LinkItem(Lyr_CorrManagedExplicitRelationship* rel, Lyr_CorrRelationshipEnd end,
                        Lyr_CorrItem* item, uint32_t itemHandle) = 0;
  // Takes the item out of `end` of `rel` and `rel` out of the item's list; nothing when the
  // relationship does not hold `itemHandle` at that end.
  virtual void UnlinkItem(Lyr_CorrManagedExplicitRelationship* rel, Lyr_CorrRelationshipEnd end,
                          Lyr_CorrItem* item, uint32_t itemHandle) = 0;
  // The client's Delete of each kind of object, with everything that goes with it. The object
  // no longer exists afterwards.
  virtual void RemoveItem(Lyr_CorrManagedItem* item, Lyr_CorrItem::DELETE_MODE mode) = 0;
  virtual void RemoveExplicitRelationship(Lyr_CorrManagedExplicitRelationship* rel) = 0;
  virtual void RemoveImplicitRelationship(Lyr_CorrManagedImplicitRelationship* rel) = 0;
  // REQUIRES: `container` is not the top container.
  virtual void RemoveContainer(Lyr_CorrManagedContainer* container,
                               Lyr_CorrContainer::DELETE_MODE mode) = 0;
  // Deletes every child container (resp. every item) of `container`.
  virtual void RemoveChildContainers(Lyr_CorrManagedContainer* container,
                                     Lyr_CorrContainer::DELETE_MODE mode) = 0;
  virtual void RemoveItems(Lyr_CorrManagedContainer* container,
                           Lyr_CorrContainer::DELETE_MODE mode) = 0;

 protected:
  Lyr_CorrObjectContext() = default;
  ~Lyr_CorrObjectContext() = default;
  Lyr_CorrObjectContext(const Lyr_CorrObjectContext&) = delete;
  Lyr_CorrObjectContext& operator=(const Lyr_CorrObjectContext&) = delete;
};

#endif  // LYR_CORR_OBJECT_CONTEXT_H
