// NexP::Factory: the component factory. Loads modules at run time and creates components.
//
// A module is a shared object, loaded with dlopen, that exports the entry symbol
//
//   extern "C" NexI::IInterface* NexP_ModuleCreateInstance(const Fen::XUID* classId);
//
// which returns a new component of the class `classId` (owned by the caller, destroyed with
// NexI::IInterface::Release), or null when the module does not make that class.
// Loaded modules stay loaded for the life of the process: their components' code lives there.
//
// Process-wide and unlocked: one thread at a time.
#ifndef NEXP_FACTORY_H
#define NEXP_FACTORY_H

#include "Fen_String.h"
#include "Fen_XUID.h"
#include "NexI_IInterface.h"

// The name of the entry symbol a module exports, and its type.
#define NEXP_MODULE_ENTRY "NexP_ModuleCreateInstance"
extern "C" {
typedef NexI::IInterface* (*NexP_ModuleEntry)(const Fen::XUID* classId);
}

namespace NexP {
namespace Factory {

// Loads the module `name` ("libKelmor_Repository": a plain file name; ".so" is added when the
// name has no such ending) and registers its entry symbol. The module is looked for first in
// the directory that holds the platform library itself, so a build tree and an installation
// both work without any setting, then through the dynamic loader's normal search
// (LD_LIBRARY_PATH, run paths, the system directories). Returns true when the module is
// registered, at once when it already was; false when it cannot be found or loaded, lacks the
// entry symbol, or the name holds a '/'.
bool LoadLibraryFactory(const Fen::StringBase<char>& name);

// A new component of the class `classId` from the first registered module that makes it;
// null when none does. The caller owns the result and gives it back with Release.
NexI::IInterface* CreateInstance(const Fen::XUID& classId);

// Test-only: when `directory` is not null, modules are looked for in that directory alone (no
// loader search); null restores the normal search. Modules already registered stay registered.
void SetModuleDirectoryForTesting(const char* directory);

}  // namespace Factory
}  // namespace NexP

#endif  // NEXP_FACTORY_H
