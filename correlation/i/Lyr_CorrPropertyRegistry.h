// Lyr_CorrPropertyRegistry: protected property names and their accessor keys.
//
// One process-wide instance. The first accessor check registers the protected name
// "Lyr_CorrMgrTest_Data". Its key is a setting, not a constant of the code: the environment
// variable LYR_CORR_PROTECTED_PROPERTY_KEY, read once at that moment, or "qzvtk" when unset.
// Keys never appear in traces, dumps or exception texts. Safe on several threads at once:
// the registration happens exactly once, and the names are only read after it.
#ifndef LYR_CORR_PROPERTY_REGISTRY_H
#define LYR_CORR_PROPERTY_REGISTRY_H

#include <map>
#include <mutex>
#include <ostream>

#include "Fen_String.h"

class Lyr_CorrPropertyRegistry {
 public:
  Lyr_CorrPropertyRegistry() = default;
  virtual ~Lyr_CorrPropertyRegistry() = default;

  // A name that is not registered wants a null accessor; a registered name wants its key.
  bool IsProperAccessor(const Fen::StringBase<char>& name, const char* accessor) const;
  bool DbgValidateState() const { return true; }
  void DbgDump(std::ostream& os, unsigned int indent) const;
  void DbgDump() const;

  static Lyr_CorrPropertyRegistry& Get();

 private:
  void RegisterDefaults() const;
  mutable std::once_flag m_registerOnce;
  mutable std::map<Fen::StringBase<char>, Fen::StringBase<char>> m_keys;
};

#endif  // LYR_CORR_PROPERTY_REGISTRY_H
