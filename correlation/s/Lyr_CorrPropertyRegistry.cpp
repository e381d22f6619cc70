// The registry of protected property names.
#include "Lyr_CorrPropertyRegistry.h"

#include <cstring>
#include <iostream>

#include "Fen_Messages.h"
#include "Lyr_CorrDbg.h"

namespace {
// The key is a deployment setting; the default keeps the established value.
constexpr const char* kProtectedName = "Lyr_CorrMgrTest_Data";
constexpr const char* kKeyVariable = "LYR_CORR_PROTECTED_PROPERTY_KEY";
constexpr const char* kDefaultKey = "qzvtk";
}  // namespace

Lyr_CorrPropertyRegistry& Lyr_CorrPropertyRegistry::Get() {
  static auto* registry = new Lyr_CorrPropertyRegistry();
  return *registry;
}

// Once per registry, whichever thread checks first; the map is only read afterwards, so
// checks on several threads need no lock.
void Lyr_CorrPropertyRegistry::RegisterDefaults() const {
  std::call_once(m_registerOnce, [this] {
    const char* key = Fen_Env::GetEnv(kKeyVariable);
    m_keys[kProtectedName] = key ? key : kDefaultKey;
  });
}

bool Lyr_CorrPropertyRegistry::IsProperAccessor(const Fen::StringBase<char>& name,
                                                const char* accessor) const {
  RegisterDefaults();
  auto it = m_keys.find(name);
  if (it == m_keys.end()) return accessor == nullptr;
  if (accessor == nullptr) return false;
  return std::strcmp(accessor, it->second.c_str()) == 0;
}

void Lyr_CorrPropertyRegistry::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrPropertyRegistry::DbgDump() const { DbgDump(std::cerr, 0); }
