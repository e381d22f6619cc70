// The debug operations of the Lyr_CorrRelationship interface forward to its base.
#include "Lyr_CorrRelationship.h"

#include <iostream>

bool Lyr_CorrRelationship::DbgValidateState() const { return Lyr_CorrObject::DbgValidateState(); }

void Lyr_CorrRelationship::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrObject::DbgDump(os, indent);
}

void Lyr_CorrRelationship::DbgDump() const { DbgDump(std::cerr, 0); }
