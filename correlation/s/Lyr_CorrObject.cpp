// Properties of every correlation object, with the accessor checks of the property registry.
#include "Lyr_CorrObject.h"

#include <iostream>

#include "Lyr_CorrDbg.h"
#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrObjectOwner.h"
#include "Lyr_CorrPropertyRegistry.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrObject");

namespace {

// A name the registry holds no key for passes only with a null accessor; a registered name needs
// an accessor string equal to its key.
bool ProperAccessor(const Fen::StringBase<char>& name, const char* accessor) {
  return Lyr_CorrPropertyRegistry::Get().IsProperAccessor(name, accessor);
}

}  // namespace

// This is a lookup only, with no accessor check, so it also answers for registered names.
bool Lyr_CorrObject::HasProperty(const Fen::StringBase<char>& name) const {
  const Lyr_CorrPropertyMap& map = GetObjectData()->m_properties;
  return map.find(name) != map.end();
}

// The checks run in order: accessor, then existence, then type. Each failure throws with the
// property name.
int Lyr_CorrObject::GetProperty_INT32(const Fen::StringBase<char>& name,
                                      const char* accessor) const {
  if (!ProperAccessor(name, accessor)) LYR_THROW(IncorrectPropertyAccessor, name.c_str());
  const Lyr_CorrPropertyMap& map = GetObjectData()->m_properties;
  auto it = map.find(name);
  if (it == map.end()) LYR_THROW(PropertyDoesNotExist, name.c_str());
  // The value's own IncorrectPropertyType carries no name; it is caught and thrown again with the
  // name attached.
  try {
    return it->second.GetINT32();
  } catch (const Lyr_CorrException::IncorrectPropertyType&) {
    LYR_THROW(IncorrectPropertyType, name.c_str());
  }
}

const Fen::StringBase<char>& Lyr_CorrObject::GetProperty_String(const Fen::StringBase<char>& name,
                                                                const char* accessor) const {
  if (!ProperAccessor(name, accessor)) LYR_THROW(IncorrectPropertyAccessor, name.c_str());
  const Lyr_CorrPropertyMap& map = GetObjectData()->m_properties;
  auto it = map.find(name);
  if (it == map.end()) LYR_THROW(PropertyDoesNotExist, name.c_str());
  try {
    return it->second.GetString();
  } catch (const Lyr_CorrException::IncorrectPropertyType&) {
    LYR_THROW(IncorrectPropertyType, name.c_str());
  }
}

void Lyr_CorrObject::SetProperty_INT32(const Fen::StringBase<char>& name, int value,
                                       const char* accessor) {
  // The data is made private before the check, even when the call then fails.
  Lyr_CorrObjectData* data = GetWritableObjectData();
  if (!ProperAccessor(name, accessor)) LYR_THROW(IncorrectPropertyAccessor, name.c_str());
  // operator[] inserts a default value for a new name, so this call both adds and overwrites.
  data->m_properties[name].SetINT32(value);
  // This runs only after the store succeeded; a failed accessor check throws before the owner is
  // marked.
  MarkModified();
}

void Lyr_CorrObject::SetProperty_String(const Fen::StringBase<char>& name,
                                        const Fen::StringBase<char>& value,
                                        const char* accessor) {
  Lyr_CorrObjectData* data = GetWritableObjectData();
  if (!ProperAccessor(name, accessor)) LYR_THROW(IncorrectPropertyAccessor, name.c_str());
  data->m_properties[name].SetString(value);
  MarkModified();
}

// An absent name returns before the accessor check, so removing a missing registered property
// never throws. Writable data is only taken when there is an entry to erase.
void Lyr_CorrObject::DestroyProperty(const Fen::StringBase<char>& name, const char* accessor) {
  if (!HasProperty(name)) return;
  if (!ProperAccessor(name, accessor)) LYR_THROW(IncorrectPropertyAccessor, name.c_str());
  GetWritableObjectData()->m_properties.erase(name);
  MarkModified();
}

// The map is returned with no accessor check, so registered names are visible through it.
const Lyr_CorrPropertyMap& Lyr_CorrObject::GetProperties() const {
  return GetObjectData()->m_properties;
}

// Without this a Commit after changing only properties would write nothing and lose them.
void Lyr_CorrObject::MarkModified() {
  // An object with no owner is changed without being marked.
  Lyr_CorrObjectOwner* owner = GetObjectData()->m_owner;
  if (owner) owner->SetModified();
}

// No state is checked; the result is always true.
bool Lyr_CorrObject::DbgValidateState() const { return true; }

void Lyr_CorrObject::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s: '%s'", Lyr_CorrDbg::TypeName(typeid(*this)).c_str(),
                       GetName().c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

// Dumps to std::cerr at indent 0.
void Lyr_CorrObject::DbgDump() const { DbgDump(std::cerr, 0); }
