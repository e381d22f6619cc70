// Lyr_CorrExplicitRelationship: a set of source items that produced a set of derived items.
//
// The only item-to-item link of the graph. Both ends of every link are recorded twice: the
// relationship lists its items, and each item lists the relationship. Relationships live in
// pool slots like items; pointers are valid while their pool is in memory.
// One thread at a time; no locks.
#ifndef LYR_CORR_EXPLICIT_RELATIONSHIP_H
#define LYR_CORR_EXPLICIT_RELATIONSHIP_H

#include "Lyr_CorrRelationship.h"
#include "Lyr_SingleOptContainerT.h"

class Lyr_CorrItem;

class Lyr_CorrExplicitRelationship : public Lyr_CorrRelationship {
 public:
  Lyr_CorrExplicitRelationship() = default;
  Lyr_CorrExplicitRelationship(const Lyr_CorrExplicitRelationship&) : Lyr_CorrRelationship() {}
  Lyr_CorrExplicitRelationship& operator=(const Lyr_CorrExplicitRelationship&) { return *this; }
  ~Lyr_CorrExplicitRelationship() override = default;

  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  // The source (derived) items in list order. Never holds a null entry: an entry that names
  // no item (read from a damaged file) is left out, and DbgValidateState reports it.
  virtual Lyr_SingleOptContainerT<const Lyr_CorrItem*> GetSrcItems() const = 0;
  virtual Lyr_SingleOptContainerT<Lyr_CorrItem*> GetSrcItems() = 0;
  virtual Lyr_SingleOptContainerT<const Lyr_CorrItem*> GetDstItems() const = 0;
  virtual Lyr_SingleOptContainerT<Lyr_CorrItem*> GetDstItems() = 0;
  // Throws InvalidSrcItem for null or for an item of another database (carrying its
  // absolute name), SrcAndDstIdentical when the item is a derived item; adding a present
  // source does nothing. Nothing changes when it throws.
  virtual void AddSrcItem(Lyr_CorrItem* item) = 0;
  // Removing an absent item does nothing.
  virtual void RemoveSrcItem(Lyr_CorrItem* item) = 0;
  // The mirror of AddSrcItem, throwing InvalidDstItem.
  virtual void AddDstItem(Lyr_CorrItem* item) = 0;
  virtual void RemoveDstItem(Lyr_CorrItem* item) = 0;
  // Detaches and destroys the relationship; the object no longer exists afterwards.
  virtual void Delete() = 0;
};

#endif  // LYR_CORR_EXPLICIT_RELATIONSHIP_H
