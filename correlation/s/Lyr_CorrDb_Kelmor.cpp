// Lyr_CorrDb_Kelmor: reaching the repository through the component factory and giving it
// back.
//
// Construction: load the module (until that has once succeeded in the process), create the
// component, query its repository interface, open the project, open the storage. A failure at
// any step gives back what was obtained and throws CannotReadDatabase with the path.
// Destruction: delete the open streams, release the storage, release the repository
// interface, then release the component through its own interface (or, when the component
// does not answer that query, through the base interface).
#include "Lyr_CorrDb_Kelmor.h"

#include <algorithm>
#include <iostream>
#include <typeinfo>

#include "Lyr_CorrDbg.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStream_Kelmor.h"
#include "NexP_Factory.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrDb_Kelmor");

namespace {

constexpr const char* kModuleName = "libKelmor_Repository";
constexpr const char* kClientName = "Lyr_CorrDb_Kelmor";
// Read, write, shared with other openers, created when missing (Kelmor_Repository.h).
constexpr Kelmor::AccessMode kProjectAccess =
    static_cast<Kelmor::AccessMode>(Kelmor::ACCESS_READ + Kelmor::ACCESS_WRITE +
                                    Kelmor::ACCESS_SHARED + Kelmor::ACCESS_OPEN_ALWAYS);
static_assert(kProjectAccess == 43, "the repository is asked for projects and storages with 43");

// Set once the module has been loaded; kept for the process.
bool s_factoryLoaded = false;

bool LoadFactory() {
  if (!s_factoryLoaded) s_factoryLoaded = NexP::Factory::LoadLibraryFactory(kModuleName);
  return s_factoryLoaded;
}

}  // namespace

Kelmor::AccessMode Lyr_CorrDb_Kelmor::ToAccessMode(int mode) {
  unsigned int access = 0;
  if ((mode & STREAM_READ) != 0) access += Kelmor::ACCESS_READ;
  if ((mode & STREAM_WRITE) != 0) access += Kelmor::ACCESS_WRITE;
  if ((mode & STREAM_CREATE) != 0) access += Kelmor::ACCESS_CREATE;
  return static_cast<Kelmor::AccessMode>(access);
}

Lyr_CorrDb_Kelmor::Lyr_CorrDb_Kelmor(const Fen::StringBase<char>& path,
                                     const Fen::StringBase<char>& storageName)
    : m_path(path), m_storageName(storageName) {
  if (LoadFactory()) m_instance = NexP::Factory::CreateInstance(Kelmor::GetRepositoryClassId());
  void* repository = nullptr;
  if (m_instance != nullptr &&
      m_instance->QueryInterface(Kelmor::IRepository::GetIID(), &repository)) {
    m_repository = static_cast<Kelmor::IRepository*>(repository);
  }
  Kelmor::IProject* project = nullptr;
  if (m_repository != nullptr) {
    m_repository->OpenProject(kClientName, m_path, kProjectAccess, &project, 0);
  }
  if (project != nullptr) project->OpenStorage(m_storageName, kProjectAccess, &m_storage);
  if (m_storage == nullptr) {
    ReleaseRepository();
    LYR_THROW(CannotReadDatabase, m_path.c_str());
  }
}

Lyr_CorrDb_Kelmor::~Lyr_CorrDb_Kelmor() {
  for (Lyr_CorrStream* stream : m_streams) delete stream;
  m_streams.clear();
  ReleaseRepository();
}

void Lyr_CorrDb_Kelmor::ReleaseRepository() {
  if (m_repository != nullptr) {
    if (m_storage != nullptr) m_repository->ReleaseStorage(m_storage);
    m_repository->Release();
  }
  m_storage = nullptr;
  m_repository = nullptr;
  if (m_instance == nullptr) return;
  void* lifetime = nullptr;
  if (m_instance->QueryInterface(Kelmor::IComponent::GetIID(), &lifetime)) {
    static_cast<Kelmor::IComponent*>(lifetime)->Release();
  } else if (m_instance->QueryInterface(NexI::IInterface::GetIID(), &lifetime)) {
    static_cast<NexI::IInterface*>(lifetime)->Release();
  } else {
    // Every component answers the base query with itself; the instance is that interface.
    m_instance->Release();
  }
  m_instance = nullptr;
}

Lyr_CorrStream* Lyr_CorrDb_Kelmor::OpenStream(const Fen::StringBase<char>& name, int mode) {
  // Room first, so that a stream once opened is always kept.
  m_streams.reserve(m_streams.size() + 1);
  Lyr_CorrStream* stream = nullptr;
  try {
    stream = new Lyr_CorrStream_Kelmor(m_storage, name, ToAccessMode(mode));
  } catch (const Fen::Exception&) {
    return nullptr;
  }
  m_streams.push_back(stream);
  return stream;
}

void Lyr_CorrDb_Kelmor::CloseStream(Lyr_CorrStream* stream) {
  const auto found = std::find(m_streams.begin(), m_streams.end(), stream);
  if (found == m_streams.end()) return;
  m_streams.erase(found);
  delete stream;
}

void Lyr_CorrDb_Kelmor::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s: '%s'", Lyr_CorrDbg::TypeName(typeid(*this)).c_str(),
                       m_path.c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrDb_Kelmor::DbgDump() const { DbgDump(std::cerr, 0); }
