// PyDatabase: one open database of the Python module, and the references its proxies hold.
//
// Python objects may outlive anything they stand for: an item deleted, a pool dropped from
// memory by flush_all, a container deleted with its subtree, the whole database closed. So
// no proxy keeps a library pointer. Each keeps a strong reference to its PyDatabase and a
// stable reference that is checked, and resolved to a pointer, on every use:
//
//   item, explicit relationship   pool handle + generation. The handle survives flushing
//                                 (the pool is reloaded on demand). Whenever this module
//                                 deletes an item or a relationship, the handle's generation
//                                 is raised, so a proxy of the old object never resolves to a
//                                 newcomer that reuses the slot.
//   container, implicit rel.      a shared record holding the pointer, cleared when the object
//                                 dies: containers through the library's container-deleted
//                                 event, implicit relationships by a sweep after every
//                                 operation that can delete them.
//
// Closing destroys the manager; every later use raises StaleObject. A PyDatabase that goes
// away while still open closes without committing, like the C++ manager.
// Used under the Python interpreter lock: one thread at a time.
#ifndef LYR_CORR_PY_DATABASE_H
#define LYR_CORR_PY_DATABASE_H

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "Lyr_CorrInternal.h"

namespace lyrpy {

// An object used after it was deleted, or after its database was closed.
class StaleObject : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record of a container or an implicit relationship; `object` is null once it is gone.
template <class T>
struct ObjectRecord {
  T* object = nullptr;
};
using ContainerRecord = ObjectRecord<Lyr_CorrContainer>;
using MappingRecord = ObjectRecord<Lyr_CorrImplicitRelationship>;

class PyDatabase : public Lyr_CorrEvent::Listener1<Lyr_CorrContainer*> {
 public:
  // An empty path: a database held in memory. Throws what opening the manager throws.
  PyDatabase(const std::string& path, bool readOnly);
  ~PyDatabase() override;
  PyDatabase(const PyDatabase&) = delete;
  PyDatabase& operator=(const PyDatabase&) = delete;

  // Destroys the manager without committing; later uses raise StaleObject. Idempotent.
  void Close();
  bool IsOpen() const { return m_mgr != nullptr; }
  const std::string& GetPath() const { return m_path; }
  bool IsReadOnly() const { return m_readOnly; }

  // Throw StaleObject when the database is closed.
  Lyr_CorrMgr& Mgr() const;
  Lyr_CorrDataMgr& Data() const;

  unsigned int ItemGeneration(unsigned int handle) const { return Lookup(m_itemGen, handle); }
  unsigned int RelGeneration(unsigned int handle) const { return Lookup(m_relGen, handle); }
  unsigned int RelHandle(const Lyr_CorrExplicitRelationship* rel) const;

  // The one record of a live object (made on first request).
  std::shared_ptr<ContainerRecord> Record(Lyr_CorrContainer* container);
  std::shared_ptr<MappingRecord> Record(Lyr_CorrImplicitRelationship* mapping);

  // Deletions carried out for a proxy, with the bookkeeping that keeps other proxies honest.
  void DeleteItem(Lyr_CorrItem* item, Lyr_CorrItem::DELETE_MODE mode);
  void DeleteContainer(Lyr_CorrContainer* container, Lyr_CorrContainer::DELETE_MODE mode);
  void DeleteRelationship(Lyr_CorrExplicitRelationship* rel);
  void DeleteMapping(Lyr_CorrImplicitRelationship* mapping);

  // Container-deleted event: the record of a container of this database loses its object.
  void Notify(Lyr_CorrContainer* container) override;

 private:
  using Generations = std::unordered_map<unsigned int, unsigned int>;
  static unsigned int Lookup(const Generations& gens, unsigned int handle) {
    if (gens.empty()) return 0;
    auto found = gens.find(handle);
    return found == gens.end() ? 0 : found->second;
  }
  // Relationship handles of the items' lists, for telling afterwards which ones died.
  void CollectRelationships(Lyr_CorrItem* item, std::vector<unsigned int>& rels) const;
  void RetireDeadRelationships(const std::vector<unsigned int>& rels);
  void CollectSubtree(Lyr_CorrContainer* container, std::vector<unsigned int>& items,
                      std::vector<unsigned int>& rels) const;
  void SweepMappings();

  std::string m_path;
  bool m_readOnly;
  std::unique_ptr<Lyr_CorrMgr> m_mgr;
  Generations m_itemGen;
  Generations m_relGen;
  std::unordered_map<Lyr_CorrContainer*, std::shared_ptr<ContainerRecord>> m_containers;
  std::unordered_map<Lyr_CorrImplicitRelationship*, std::shared_ptr<MappingRecord>> m_mappings;
};

using DbPtr = std::shared_ptr<PyDatabase>;

}  // namespace lyrpy

#endif  // LYR_CORR_PY_DATABASE_H
