// Lyr_CorrImplicitRelationship: links a source container to a destination container so that
// items beneath one correspond, by path and name, to items beneath the other.
//
// The container path between an item and its side's container is repeated beneath the other
// side's container (container names are never rewritten); the item's own name is carried
// over unchanged or rewritten by a regular expression (Boost's default format syntax).
// GetSrcItem applies the same pattern and format as GetDstItem, not an inverse: choose a
// pattern that fits both directions when a relationship is walked both ways.
// One thread at a time; no locks.
#ifndef LYR_CORR_IMPLICIT_RELATIONSHIP_H
#define LYR_CORR_IMPLICIT_RELATIONSHIP_H

#include <cstdint>

#include "Lyr_CorrRelationship.h"

class Lyr_CorrContainer;
class Lyr_CorrItem;

class Lyr_CorrImplicitRelationship : public Lyr_CorrRelationship {
 public:
  // Which mapping may be used. Any other value allows both and dumps as "ERROR!".
  enum DIRECTION : uint32_t {
    SRC_TO_DST = 0,     // GetDstItem only
    DST_TO_SRC = 1,     // GetSrcItem only
    BIDIRECTIONAL = 2,  // both
  };

  Lyr_CorrImplicitRelationship() = default;
  Lyr_CorrImplicitRelationship(const Lyr_CorrImplicitRelationship&) : Lyr_CorrRelationship() {}
  Lyr_CorrImplicitRelationship& operator=(const Lyr_CorrImplicitRelationship&) { return *this; }
  ~Lyr_CorrImplicitRelationship() override = default;

  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  virtual const Lyr_CorrContainer* GetSrcContainer() const = 0;
  virtual Lyr_CorrContainer* GetSrcContainer() = 0;
  virtual const Lyr_CorrContainer* GetDstContainer() const = 0;
  virtual Lyr_CorrContainer* GetDstContainer() = 0;
  virtual bool CanCreateItems() const = 0;
  // Maps an item beneath the destination container to its counterpart beneath the source
  // container; null when there is none. With can-create-items set, missing containers and
  // the item are created (the const form too), except for an item that already lies beneath
  // the target side's container (one container nested in the other): it is only looked up,
  // so that repeated mapping cannot nest paths without end. Throws InvalidDirection when the
  // direction forbids it, InvalidDstItem for null or for an item not beneath the destination.
  virtual const Lyr_CorrItem* GetSrcItem(const Lyr_CorrItem* item) const = 0;
  virtual Lyr_CorrItem* GetSrcItem(const Lyr_CorrItem* item) = 0;
  // The mirror image: source side to destination side (InvalidSrcItem for bad items).
  virtual const Lyr_CorrItem* GetDstItem(const Lyr_CorrItem* item) const = 0;
  virtual Lyr_CorrItem* GetDstItem(const Lyr_CorrItem* item) = 0;
  virtual DIRECTION GetDirection() const = 0;
  // The pattern and the format of the name rewrite; null when there is none.
  virtual const char* GetSrcExpression() const = 0;
  virtual const char* GetDstExpression() const = 0;
  // Detaches and destroys the relationship; the object no longer exists afterwards.
  virtual void Delete() = 0;

  // "SRC -> DST", "SRC <- DST", "SRC <-> DST", or "ERROR!".
  static const char* GetDirectionText(uint32_t direction);
};

#endif  // LYR_CORR_IMPLICIT_RELATIONSHIP_H
