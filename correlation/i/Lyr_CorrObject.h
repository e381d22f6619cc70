// Lyr_CorrObject: the root interface of every correlation object a client sees (containers,
// items, explicit and implicit relationships): a name and named properties, each a signed
// 32-bit integer or a string.
//
// Properties live in a shared data record (Lyr_CorrObjectData) that objects without
// properties of their own share; an object gets a private record the first time one of its
// properties is written (copy on write). A protected property name (Lyr_CorrPropertyRegistry)
// demands its accessor key; every other name demands none (a null accessor).
// Objects belong to their manager; used by one thread at a time; no locks.
#ifndef LYR_CORR_OBJECT_H
#define LYR_CORR_OBJECT_H

#include <ostream>

#include "Fen_String.h"
#include "Lyr_CorrPropertyValue.h"

class Lyr_CorrObjectData;

class Lyr_CorrObject {
 public:
  virtual const Lyr_CorrObjectData* GetObjectData() const = 0;
  // The object's data after it has been made private to the object; never null.
  virtual Lyr_CorrObjectData* GetWritableObjectData() = 0;
  virtual Fen::StringBase<char> GetName() const = 0;
  virtual bool DbgValidateState() const;
  virtual void DbgDump(std::ostream& os, unsigned int indent) const;
  virtual void DbgDump() const;

  // No accessor check.
  bool HasProperty(const Fen::StringBase<char>& name) const;
  // Throw IncorrectPropertyAccessor, PropertyDoesNotExist or IncorrectPropertyType, each
  // naming the property.
  int GetProperty_INT32(const Fen::StringBase<char>& name, const char* accessor = nullptr) const;
  // The reference stays valid until the property is changed or destroyed or the object's
  // data is replaced.
  const Fen::StringBase<char>& GetProperty_String(const Fen::StringBase<char>& name,
                                                  const char* accessor = nullptr) const;
  void SetProperty_INT32(const Fen::StringBase<char>& name, int value,
                         const char* accessor = nullptr);
  void SetProperty_String(const Fen::StringBase<char>& name, const Fen::StringBase<char>& value,
                          const char* accessor = nullptr);
  // Destroying an absent property does nothing, whatever the accessor.
  void DestroyProperty(const Fen::StringBase<char>& name, const char* accessor = nullptr);
  // The whole map, protected names included. No accessor check.
  const Lyr_CorrPropertyMap& GetProperties() const;

 protected:
  Lyr_CorrObject() = default;
  Lyr_CorrObject(const Lyr_CorrObject&) {}
  Lyr_CorrObject& operator=(const Lyr_CorrObject&) { return *this; }
  virtual ~Lyr_CorrObject() = default;

 private:
  void MarkModified();
};

#endif  // LYR_CORR_OBJECT_H
