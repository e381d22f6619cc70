// The debug operations of the Lyr_CorrItem interface forward to its base.
#include "Lyr_CorrItem.h"

#include <iostream>

bool Lyr_CorrItem::DbgValidateState() const { return Lyr_CorrObject::DbgValidateState(); }

void Lyr_CorrItem::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrObject::DbgDump(os, indent);
}

void Lyr_CorrItem::DbgDump() const { DbgDump(std::cerr, 0); }
