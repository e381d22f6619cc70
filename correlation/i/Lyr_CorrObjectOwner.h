// Lyr_CorrObjectOwner: the per-database context that every shared data record names: item and
// relationship handles, the pool managers, the overflow stores, the database, deletion and
// the modified flag.
//
// The base of Lyr_CorrDataMgr. Owns the item and relationship data managers; the name
// repository is not owned. The managed objects do not call these slots: they go through the
// narrower Lyr_CorrObjectContext (GetContext) that the data manager also implements; only the
// object base marks the database modified through SetModified after a property change.
// One thread at a time; no locks.
#ifndef LYR_CORR_OBJECT_OWNER_H
#define LYR_CORR_OBJECT_OWNER_H

#include <memory>

#include "Lyr_CorrItemRelOverflowMgr.h"
#include "Lyr_CorrNameRepository.h"
#include "Lyr_CorrRelItemOverflowMgr.h"

class Lyr_CorrContainer;
class Lyr_CorrDb;
class Lyr_CorrExplicitRelationship;
class Lyr_CorrImplicitRelationship;
class Lyr_CorrItem;
class Lyr_CorrItemDataMgr;
class Lyr_CorrManagedItemMgr;
class Lyr_CorrObjectContext;
class Lyr_CorrRelDataMgr;

class Lyr_CorrObjectOwner {
 public:
  Lyr_CorrObjectOwner();
  // A null repository selects the process-wide default repository.
  explicit Lyr_CorrObjectOwner(Lyr_CorrNameRepository* repo);
  virtual ~Lyr_CorrObjectOwner();
  Lyr_CorrObjectOwner(const Lyr_CorrObjectOwner&) = delete;
  Lyr_CorrObjectOwner& operator=(const Lyr_CorrObjectOwner&) = delete;

  // end 0: the item is a source (its outgoing list); end 1: derived (its incoming list).
  virtual void AddItemRelationship(Lyr_CorrExplicitRelationship* rel, Lyr_CorrItem* item,
                                   unsigned int end) = 0;
  virtual void RemoveItemRelationship(Lyr_CorrExplicitRelationship* rel, Lyr_CorrItem* item,
                                      unsigned int end) = 0;
  virtual void DeleteContainer(Lyr_CorrContainer* container) = 0;
  virtual void DeleteItem(Lyr_CorrItem* item) = 0;
  virtual void DeleteExplicitRelationship(Lyr_CorrExplicitRelationship* rel) = 0;
  virtual void DeleteImplicitRelationship(Lyr_CorrImplicitRelationship* rel) = 0;
  virtual Lyr_CorrItem* CreateItem(Lyr_CorrNameHandle name, Lyr_CorrContainer* parent,
                                   unsigned int containerId) = 0;
  virtual Lyr_CorrManagedItemMgr* GetManagedItemMgr() { return nullptr; }
  virtual Lyr_CorrDb* GetDatabase() { return nullptr; }
  virtual const Lyr_CorrItem* GetItem(unsigned int handle) const = 0;
  virtual Lyr_CorrItem* GetItem(unsigned int handle) = 0;
  virtual unsigned int GetItemHandle(const Lyr_CorrItem* item) = 0;
  virtual const Lyr_CorrExplicitRelationship* GetExplicitRelationship(unsigned int handle) const = 0;
  virtual Lyr_CorrExplicitRelationship* GetExplicitRelationship(unsigned int handle) = 0;
  virtual Lyr_CorrItemRelOverflowMgrI* GetItemRelOverflowMgr() = 0;
  virtual Lyr_CorrRelItemOverflowMgrI* GetRelItemOverflowMgr() = 0;
  virtual void SetModified() = 0;

  Lyr_CorrNameRepository* GetNameRepo() { return m_repo; }
  const Lyr_CorrNameRepository* GetNameRepo() const { return m_repo; }
  Lyr_CorrItemDataMgr* GetItemDataMgr() { return m_itemDataMgr.get(); }
  const Lyr_CorrItemDataMgr* GetItemDataMgr() const { return m_itemDataMgr.get(); }
  Lyr_CorrRelDataMgr* GetRelDataMgr() { return m_relDataMgr.get(); }
  const Lyr_CorrRelDataMgr* GetRelDataMgr() const { return m_relDataMgr.get(); }
  void SetNextContainerId(unsigned int id) { m_nextContainerId = id; }
  // Returns the counter, then advances it.
  unsigned int GetNextContainerId() { return m_nextContainerId++; }
  // The id the next container will take.
  unsigned int GetLastContainerId() const { return m_nextContainerId; }
  // What the objects of this database use; null until the data manager has set itself.
  Lyr_CorrObjectContext* GetContext() const { return m_context; }

 protected:
  void SetNameRepo(Lyr_CorrNameRepository* repo) { m_repo = repo; }
  void SetContext(Lyr_CorrObjectContext* context) { m_context = context; }

 private:
  Lyr_CorrNameRepository* m_repo;
  std::unique_ptr<Lyr_CorrItemDataMgr> m_itemDataMgr;
  std::unique_ptr<Lyr_CorrRelDataMgr> m_relDataMgr;
  unsigned int m_nextContainerId = 0;
  Lyr_CorrObjectContext* m_context = nullptr;
};

#endif  // LYR_CORR_OBJECT_OWNER_H
