// Lyr_CorrRelationship: the common base of explicit and implicit relationships.
// One thread at a time; no locks.
#ifndef LYR_CORR_RELATIONSHIP_H
#define LYR_CORR_RELATIONSHIP_H

#include "Lyr_CorrObject.h"

class Lyr_CorrRelationship : public Lyr_CorrObject {
 public:
  Lyr_CorrRelationship() = default;
  Lyr_CorrRelationship(const Lyr_CorrRelationship&) : Lyr_CorrObject() {}
  Lyr_CorrRelationship& operator=(const Lyr_CorrRelationship&) { return *this; }
  ~Lyr_CorrRelationship() override = default;

  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;
};

#endif  // LYR_CORR_RELATIONSHIP_H
