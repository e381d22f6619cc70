// The debug operations of the Lyr_CorrExplicitRelationship interface forward to its base.
#include "Lyr_CorrExplicitRelationship.h"

#include <iostream>

bool Lyr_CorrExplicitRelationship::DbgValidateState() const { return Lyr_CorrRelationship::DbgValidateState(); }

void Lyr_CorrExplicitRelationship::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrRelationship::DbgDump(os, indent);
}

void Lyr_CorrExplicitRelationship::DbgDump() const { DbgDump(std::cerr, 0); }
