// The debug operations of the Lyr_CorrImplicitRelationship interface forward to its base.
#include "Lyr_CorrImplicitRelationship.h"

#include <iostream>

bool Lyr_CorrImplicitRelationship::DbgValidateState() const { return Lyr_CorrRelationship::DbgValidateState(); }

void Lyr_CorrImplicitRelationship::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrRelationship::DbgDump(os, indent);
}

void Lyr_CorrImplicitRelationship::DbgDump() const { DbgDump(std::cerr, 0); }

// The source always stands on the left and the arrow shows the flow, so DST_TO_SRC reads "SRC <-
// DST" and BIDIRECTIONAL reads "SRC <-> DST".
const char* Lyr_CorrImplicitRelationship::GetDirectionText(uint32_t direction) {
  switch (direction) {
    case SRC_TO_DST:
      return "SRC -> DST";
    case DST_TO_SRC:
      return "SRC <- DST";
    case BIDIRECTIONAL:
      return "SRC <-> DST";
    // Any other value yields the text "ERROR!" instead of failing, so printing a bad direction
    // still works.
    default:
      return "ERROR!";
  }
}
