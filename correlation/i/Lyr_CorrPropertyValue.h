// Lyr_CorrPropertyValue: the value of one named property of a correlation object, a signed
// 32-bit integer or a string; Lyr_CorrPropertyMap: an object's properties by name.
//
// Values are held in the shared data records of the objects (Lyr_CorrObjectData) and read and
// written through Lyr_CorrObject. A plain value; used by one thread at a time.
#ifndef LYR_CORR_PROPERTY_VALUE_H
#define LYR_CORR_PROPERTY_VALUE_H

#include <cstdint>
#include <map>

#include "Fen_String.h"

class Lyr_CorrPropertyValue {
 public:
  enum : uint32_t { PROPERTY_INT32 = 0, PROPERTY_STRING = 1 };

  Lyr_CorrPropertyValue() = default;
  explicit Lyr_CorrPropertyValue(int value) : m_type(PROPERTY_INT32), m_int(value) {}
  explicit Lyr_CorrPropertyValue(const Fen::StringBase<char>& value)
      : m_type(PROPERTY_STRING), m_string(value) {}

  uint32_t GetType() const { return m_type; }
  // Throw IncorrectPropertyType (short form) when the type does not match.
  int GetINT32() const;
  const Fen::StringBase<char>& GetString() const;
  // Change the type and the matching value; the other value keeps what it held.
  void SetINT32(int value) {
    m_type = PROPERTY_INT32;
    m_int = value;
  }
  void SetString(const Fen::StringBase<char>& value) {
    m_type = PROPERTY_STRING;
    m_string = value;
  }
  // Raw access for readers of stored records.
  void SetType(uint32_t type) { m_type = type; }

 private:
  uint32_t m_type = PROPERTY_INT32;
  int32_t m_int = 0;
  Fen::StringBase<char> m_string;
};

// Ordered byte-wise as unsigned bytes, the shorter name first when one is a prefix.
using Lyr_CorrPropertyMap = std::map<Fen::StringBase<char>, Lyr_CorrPropertyValue>;

#endif  // LYR_CORR_PROPERTY_VALUE_H
