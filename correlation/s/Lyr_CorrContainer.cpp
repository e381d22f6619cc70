// The debug operations of the Lyr_CorrContainer interface forward to its base.
#include "Lyr_CorrContainer.h"

#include <iostream>

bool Lyr_CorrContainer::DbgValidateState() const { return Lyr_CorrObject::DbgValidateState(); }

void Lyr_CorrContainer::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrObject::DbgDump(os, indent);
}

void Lyr_CorrContainer::DbgDump() const { DbgDump(std::cerr, 0); }
