/*
 * Keeps the references held by Python proxies honest while the library deletes, flushes and closes
 * underneath them. The constructor opens the manager and subscribes to container-deleted events,
 * which Notify turns into cleared container records. Deletions should go through the Delete
 * methods: they collect the handles of the doomed items and explicit relationships first, let the
 * library delete, then raise the handles' generations and sweep the implicit-relationship records.
 * Close resets the manager while still subscribed, so records of containers it destroys are
 * cleared by Notify, and then empties whatever records remain.
 */
#include "PyDatabase.h"

#include <algorithm>

namespace lyrpy {

PyDatabase::PyDatabase(const std::string& path, bool readOnly)
    : m_path(path), m_readOnly(readOnly) {
  m_mgr.reset(new Lyr_CorrMgr(path, "", readOnly ? Lyr_CorrMgr::DB_READONLY
                                                 : Lyr_CorrMgr::DB_READWRITE));
  // Reached only once the manager is built, so a constructor that throws leaves no listener
  // behind.
  Lyr_CorrEvent::GetCorrContainerDeletedEmitter().AddListener(this);
}

PyDatabase::~PyDatabase() { Close(); }

void PyDatabase::Close() {
  // A second call, including the one from the destructor, stops here.
  if (!m_mgr) return;
  // Destroying the manager deletes every container, each announced to Notify.
  m_mgr.reset();
  Lyr_CorrEvent::GetCorrContainerDeletedEmitter().RemoveListener(this);
  // Records never announced, and every mapping record, would otherwise keep pointers to freed
  // objects; proxies holding the shared records now see null.
  for (auto& entry : m_containers) entry.second->object = nullptr;
  for (auto& entry : m_mappings) entry.second->object = nullptr;
  m_containers.clear();
  m_mappings.clear();
}

Lyr_CorrMgr& PyDatabase::Mgr() const {
  if (!m_mgr) throw StaleObject("the database is closed");
  return *m_mgr;
}

Lyr_CorrDataMgr& PyDatabase::Data() const { return *Mgr().GetDataMgr(); }

unsigned int PyDatabase::RelHandle(const Lyr_CorrExplicitRelationship* rel) const {
  return Data().GetManagedExpRelMgr()->GetHandle(
      static_cast<const Lyr_CorrManagedExplicitRelationship*>(rel));
}

std::shared_ptr<ContainerRecord> PyDatabase::Record(Lyr_CorrContainer* container) {
  // operator[] inserts an empty pointer on the first request, so every proxy of one container
  // shares one record.
  std::shared_ptr<ContainerRecord>& record = m_containers[container];
  if (!record) {
    record = std::make_shared<ContainerRecord>();
    record->object = container;
  }
  return record;
}

std::shared_ptr<MappingRecord> PyDatabase::Record(Lyr_CorrImplicitRelationship* mapping) {
  std::shared_ptr<MappingRecord>& record = m_mappings[mapping];
  if (!record) {
    record = std::make_shared<MappingRecord>();
    record->object = mapping;
  }
  return record;
}

// Events for containers no proxy asked for are ignored. Erasing gives a later container at the
// same address a fresh record.
void PyDatabase::Notify(Lyr_CorrContainer* container) {
  auto found = m_containers.find(container);
  if (found == m_containers.end()) return;
  found->second->object = nullptr;
  m_containers.erase(found);
}

void PyDatabase::CollectRelationships(Lyr_CorrItem* item, std::vector<unsigned int>& rels) const {
  // A relationship found in both lists is pushed twice and later raised twice, which still only
  // changes its generation.
  for (Lyr_CorrExplicitRelationship* rel : item->GetOutgoingRelationships()) {
    rels.push_back(RelHandle(rel));
  }
  for (Lyr_CorrExplicitRelationship* rel : item->GetIncomingRelationships()) {
    rels.push_back(RelHandle(rel));
  }
}

// Deleting only ever removes objects, so a handle that no longer resolves right after the
// deletion belonged to a relationship that died with it; none can have been reused yet.
void PyDatabase::RetireDeadRelationships(const std::vector<unsigned int>& rels) {
  Lyr_CorrDataMgr& data = Data();
  for (unsigned int handle : rels) {
    // Example: the deleted item had relationships 7 and 9, and only 9 still resolves, so
    // m_relGen[7] goes from 0 to 1 and 9 keeps its generation.
    if (!data.GetExplicitRelationship(handle)) ++m_relGen[handle];
  }
}

void PyDatabase::CollectSubtree(Lyr_CorrContainer* container, std::vector<unsigned int>& items,
                                std::vector<unsigned int>& rels) const {
  Lyr_CorrDataMgr& data = Data();
  // The whole subtree is walked before deletion, since its items cannot be reached once the
  // library has deleted them.
  for (Lyr_CorrItem* item : container->GetItems()) {
    items.push_back(data.GetItemHandle(item));
    CollectRelationships(item, rels);
  }
  for (Lyr_CorrContainer* child : container->GetContainers()) CollectSubtree(child, items, rels);
}

void PyDatabase::SweepMappings() {
  const auto& live = Data().GetImplicitRelationships();
  for (auto it = m_mappings.begin(); it != m_mappings.end();) {
    // Linear search per record; a mapping missing from the live list is gone and its record is
    // cleared.
    if (std::find(live.begin(), live.end(), it->first) == live.end()) {
      it->second->object = nullptr;
      it = m_mappings.erase(it);
    } else {
      ++it;
    }
  }
}

void PyDatabase::DeleteItem(Lyr_CorrItem* item, Lyr_CorrItem::DELETE_MODE mode) {
  // Taken before Delete, because the item pointer is unusable afterwards. If Delete throws, no
  // generation changes.
  unsigned int handle = Data().GetItemHandle(item);
  std::vector<unsigned int> rels;
  CollectRelationships(item, rels);
  item->Delete(mode);
  // A proxy holding (handle, 0) no longer matches generation 1, even if a new item reuses the
  // handle.
  ++m_itemGen[handle];
  RetireDeadRelationships(rels);
}

void PyDatabase::DeleteContainer(Lyr_CorrContainer* container,
                                 Lyr_CorrContainer::DELETE_MODE mode) {
  std::vector<unsigned int> items;
  std::vector<unsigned int> rels;
  // The top container cannot go: let the library say so before anything is collected.
  if (container->GetParent() != nullptr) CollectSubtree(container, items, rels);
  container->Delete(mode);
  for (unsigned int handle : items) ++m_itemGen[handle];
  RetireDeadRelationships(rels);
  // Deleting a container can take implicit relationships with it.
  SweepMappings();
}

void PyDatabase::DeleteRelationship(Lyr_CorrExplicitRelationship* rel) {
  // Read before Delete, since the relationship cannot be asked for its handle afterwards.
  unsigned int handle = RelHandle(rel);
  rel->Delete();
  ++m_relGen[handle];
}

void PyDatabase::DeleteMapping(Lyr_CorrImplicitRelationship* mapping) {
  mapping->Delete();
  // The sweep clears this mapping's record together with any other mapping that is gone.
  SweepMappings();
}

}  // namespace lyrpy
