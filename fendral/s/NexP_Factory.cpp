// NexP::Factory: module loading with dlopen and the table of registered modules.
//
// Invariant: every entry of the table holds a module handle that is never closed and the
// module's entry function; a name appears at most once.
#include "NexP_Factory.h"

#include <dlfcn.h>

#include <string>
#include <vector>

namespace NexP {
namespace Factory {

namespace {

struct Module {
  std::string name;
  NexP_ModuleEntry entry;
};

// Never destroyed: components may outlive static destruction of this library's users.
std::vector<Module>& Modules() {
  static auto* modules = new std::vector<Module>;
  return *modules;
}

// Set by tests only; the directory that replaces the normal search.
std::string* s_testDirectory = nullptr;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The directory of the shared object that holds this code, with a trailing '/'; empty when
// it cannot be told.
std::string OwnDirectory() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryFactory), &info) == 0 ||
      info.dli_fname == nullptr) {
    return std::string();
  }
  const std::string path(info.dli_fname);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void* OpenModule(const std::string& fileName) {
  const int flags = RTLD_NOW | RTLD_LOCAL;
  if (s_testDirectory != nullptr) return dlopen((*s_testDirectory + fileName).c_str(), flags);
  const std::string ownDirectory = OwnDirectory();
  if (!ownDirectory.empty()) {
    if (void* handle = dlopen((ownDirectory + fileName).c_str(), flags)) return handle;
  }
  return dlopen(fileName.c_str(), flags);
}

}  // namespace

bool LoadLibraryFactory(const Fen::StringBase<char>& name) {
  const std::string moduleName = name.str();
  if (moduleName.empty() || moduleName.find('/') != std::string::npos) return false;
  for (const Module& module : Modules()) {
    if (module.name == moduleName) return true;
  }
  const std::string fileName = EndsWith(moduleName, ".so") ? moduleName : moduleName + ".so";
  void* handle = OpenModule(fileName);
  if (handle == nullptr) return false;
  auto entry = reinterpret_cast<NexP_ModuleEntry>(dlsym(handle, NEXP_MODULE_ENTRY));
  if (entry == nullptr) {
    dlclose(handle);
    return false;
  }
  Modules().push_back(Module{moduleName, entry});
  return true;
}

NexI::IInterface* CreateInstance(const Fen::XUID& classId) {
  if (classId.IsNull()) return nullptr;
  for (const Module& module : Modules()) {
    if (NexI::IInterface* instance = module.entry(&classId)) return instance;
  }
  return nullptr;
}

void SetModuleDirectoryForTesting(const char* directory) {
  delete s_testDirectory;
  s_testDirectory = nullptr;
  if (directory == nullptr) return;
  s_testDirectory = new std::string(directory);
  if (!s_testDirectory->empty() && s_testDirectory->back() != '/') s_testDirectory->push_back('/');
}

}  // namespace Factory
}  // namespace NexP
