// The repository component: its repository interface, its lifetime, and the module's entry
// symbol for the component factory (see NexP_Factory.h).
#include "Kelmor_Repository.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "Kelmor_Project.h"
#include "NexP_Factory.h"

namespace Kelmor {

namespace {

// The repository interface: the projects opened through it.
class Repository : public IRepository {
 public:
  Repository() = default;
  ~Repository() override = default;
  Repository(const Repository&) = delete;
  Repository& operator=(const Repository&) = delete;

  // The out-pointer is nulled before any other check, so it is null on every failure. Path and
  // access checks are left to Project::Open. The project stays owned here; the caller's pointer
  // lasts until the repository drops the project.
  bool OpenProject(const char* client, const Fen::StringBase<char>& path, AccessMode access,
                   IProject** project, unsigned int options) override {
    if (project == nullptr) return false;
    *project = nullptr;
    if (client == nullptr || options != 0) return false;
    std::unique_ptr<Project> opened = Project::Open(path, access);
    if (!opened) return false;
    m_projects.push_back(std::move(opened));
    *project = m_projects.back().get();
    return true;
  }

  void ReleaseStorage(IStorage* storage) override {
    for (auto project = m_projects.begin(); project != m_projects.end(); ++project) {
      if (!(*project)->ReleaseStorage(storage)) continue;
      // The erase invalidates the iterator, so the loop must end at once. A project is destroyed,
      // closing its connection, only when its last storage goes.
      if (!(*project)->HasStorages()) m_projects.erase(project);
      return;
    }
  }

  // Each project stores its streams' pending bytes before closing its connection.
  void Release() override { m_projects.clear(); }

 private:
  std::vector<std::unique_ptr<Project>> m_projects;
};

class Component : public IComponent {
 public:
  bool QueryInterface(const Fen::XUID& iid, void** object) override {
    if (object == nullptr) return false;
    // The repository interface is a member, so its pointer lives exactly as long as the component.
    if (iid == IRepository::GetIID()) {
      *object = static_cast<IRepository*>(&m_repository);
    } else if (iid == IComponent::GetIID()) {
      *object = static_cast<IComponent*>(this);
    } else if (iid == NexI::IInterface::GetIID()) {
      *object = static_cast<NexI::IInterface*>(this);
    } else {
      *object = nullptr;
    }
    return *object != nullptr;
  }

  // Destroying the component also destroys its repository and every project still open.
  void Release() override { delete this; }

 private:
  Repository m_repository;
};

}  // namespace

}  // namespace Kelmor

extern "C" __attribute__((visibility("default"))) NexI::IInterface* NexP_ModuleCreateInstance(
    const Fen::XUID* classId) {
  if (classId == nullptr || *classId != Kelmor::GetRepositoryClassId()) return nullptr;
  // With nothrow, a failed allocation returns null instead of throwing out of this C entry point.
  return new (std::nothrow) Kelmor::Component;
}
