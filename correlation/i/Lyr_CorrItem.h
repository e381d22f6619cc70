// Lyr_CorrItem: a leaf of the correlation hierarchy, linked by explicit relationships.
//
// An item lives in a pool slot and is addressed in every stored reference by its 32-bit
// handle; its object may leave memory (when its pool is flushed) and come back, so a client
// keeps item pointers only while it does not flush. One thread at a time; no locks.
#ifndef LYR_CORR_ITEM_H
#define LYR_CORR_ITEM_H

#include "Lyr_CorrObject.h"
#include "Lyr_SingleOptContainerT.h"

class Lyr_CorrContainer;
class Lyr_CorrExplicitRelationship;

class Lyr_CorrItem : public Lyr_CorrObject {
 public:
  // Which explicit relationships die with the item:
  // KEEP_RELATIONSHIPS none; DELETE_ORPHANED_RELATIONSHIPS those left without sources or
  // without derived items; DELETE_ORPHANED_OUTGOING outgoing ones whose only source is this
  // item; DELETE_ORPHANED_INCOMING incoming ones whose only derived item is this item.
  enum DELETE_MODE {
    KEEP_RELATIONSHIPS = 0,
    DELETE_ORPHANED_RELATIONSHIPS = 1,
    DELETE_ORPHANED_OUTGOING = 2,
    DELETE_ORPHANED_INCOMING = 3,
  };

  Lyr_CorrItem() = default;
  Lyr_CorrItem(const Lyr_CorrItem&) : Lyr_CorrObject() {}
  Lyr_CorrItem& operator=(const Lyr_CorrItem&) { return *this; }
  ~Lyr_CorrItem() override = default;

  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  // The parent container's absolute name followed by the item's name.
  virtual Fen::StringBase<char> GetAbsoluteName() const = 0;
  virtual const Lyr_CorrContainer* GetParent() const = 0;
  virtual Lyr_CorrContainer* GetParent() = 0;
  // Relationships in which the item is a source (outgoing) or derived (incoming), in list
  // order. Never holds a null entry: an entry that names no relationship (read from a
  // damaged file) is left out, and DbgValidateState reports it.
  virtual Lyr_SingleOptContainerT<const Lyr_CorrExplicitRelationship*> GetOutgoingRelationships()
      const = 0;
  virtual Lyr_SingleOptContainerT<Lyr_CorrExplicitRelationship*> GetOutgoingRelationships() = 0;
  virtual Lyr_SingleOptContainerT<const Lyr_CorrExplicitRelationship*> GetIncomingRelationships()
      const = 0;
  virtual Lyr_SingleOptContainerT<Lyr_CorrExplicitRelationship*> GetIncomingRelationships() = 0;
  // Removes the item from the graph and destroys it; the object no longer exists afterwards.
  virtual void Delete(DELETE_MODE mode) = 0;
  // Replaces the name without moving the item in its container's sorted list: clients
  // rename through Lyr_CorrContainer::RenameItem.
  virtual void SetName(const Fen::StringBase<char>& name) = 0;
};

#endif  // LYR_CORR_ITEM_H
