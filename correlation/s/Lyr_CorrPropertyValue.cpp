// A property value: the type checks of its accessors.
#include "Lyr_CorrPropertyValue.h"

#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrPropertyValue");

int Lyr_CorrPropertyValue::GetINT32() const {
  if (m_type != PROPERTY_INT32) LYR_THROW(IncorrectPropertyType);
  return m_int;
}

const Fen::StringBase<char>& Lyr_CorrPropertyValue::GetString() const {
  if (m_type != PROPERTY_STRING) LYR_THROW(IncorrectPropertyType);
  return m_string;
}
