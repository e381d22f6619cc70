// Lyr_CorrDataMgr: creates, owns and connects every object of one open database.
//
// The shared-data managers, the pool managers of items and explicit relationships, the two
// overflow stores, the archive (when a path is given), the top container and the implicit
// relationships. It is the one place that changes more than one object: creating
// relationships, linking items to explicit relationships and unlinking them, the deletion
// cascades of containers, items and relationships with their back-references and shared
// records, committing and flushing. The objects reach it through Lyr_CorrObjectContext, which
// it implements; clients and tools through the owner's slots and the members below.
// Owned by Lyr_CorrMgr. One thread at a time; no locks.
#ifndef LYR_CORR_DATA_MGR_H
#define LYR_CORR_DATA_MGR_H

#include <memory>
#include <ostream>
#include <vector>

#include "Fen_String.h"
#include "Lyr_CorrImplicitRelationship.h"
#include "Lyr_CorrObjectContext.h"
#include "Lyr_CorrObjectOwner.h"

class Lyr_CorrArchive;
class Lyr_CorrManagedContainer;
class Lyr_CorrManagedExplicitRelationship;
class Lyr_CorrManagedExpRelMgr;
class Lyr_CorrManagedImplicitRelationship;
class Lyr_CorrManagedItem;
class Lyr_CorrMgr;

class Lyr_CorrDataMgr : public Lyr_CorrObjectOwner, private Lyr_CorrObjectContext {
 public:
  // Opens (or creates) the database at `path`, or one held in memory when the path is empty.
  Lyr_CorrDataMgr(const Fen::StringBase<char>& path, const Fen::StringBase<char>& tempDir,
                  bool readOnly, Lyr_CorrNameRepository* repo);
  ~Lyr_CorrDataMgr() override;

  void SetCorrMgr(Lyr_CorrMgr* mgr) { m_mgr = mgr; }
  Lyr_CorrMgr* GetCorrMgr() const { return m_mgr; }

  // Throws SrcAndDstIdentical when src equals derived (both null included).
  Lyr_CorrManagedExplicitRelationship* CreateExplicitRelationship(Lyr_CorrItem* src,
                                                                  Lyr_CorrItem* derived);
  Lyr_CorrManagedImplicitRelationship* CreateImplicitRelationship(
      Lyr_CorrContainer* src, Lyr_CorrContainer* dst, bool canCreateItems,
      Lyr_CorrImplicitRelationship::DIRECTION dir, const char* pattern, const char* replacement);

  // end 0 (Lyr_CorrRelationshipEnd::SOURCE): the item's outgoing list; end 1: its incoming
  // list; any other end changes no list. Only the item's side: the relationship's own lists
  // are not touched.
  void AddItemRelationship(Lyr_CorrExplicitRelationship* rel, Lyr_CorrItem* item,
                           unsigned int end) override;
  void RemoveItemRelationship(Lyr_CorrExplicitRelationship* rel, Lyr_CorrItem* item,
                              unsigned int end) override;
  void DeleteContainer(Lyr_CorrContainer* container) override;
  void DeleteItem(Lyr_CorrItem* item) override;
  void DeleteExplicitRelationship(Lyr_CorrExplicitRelationship* rel) override;
  void DeleteImplicitRelationship(Lyr_CorrImplicitRelationship* rel) override;
  Lyr_CorrItem* CreateItem(Lyr_CorrNameHandle name, Lyr_CorrContainer* parent,
                           unsigned int containerId) override;
  Lyr_CorrManagedItemMgr* GetManagedItemMgr() override { return m_itemMgr.get(); }
  Lyr_CorrDb* GetDatabase() override;
  const Lyr_CorrItem* GetItem(unsigned int handle) const override;
  Lyr_CorrItem* GetItem(unsigned int handle) override;
  unsigned int GetItemHandle(const Lyr_CorrItem* item) override;
  const Lyr_CorrExplicitRelationship* GetExplicitRelationship(unsigned int handle) const override;
  Lyr_CorrExplicitRelationship* GetExplicitRelationship(unsigned int handle) override;
  Lyr_CorrItemRelOverflowMgrI* GetItemRelOverflowMgr() override;
  Lyr_CorrRelItemOverflowMgrI* GetRelItemOverflowMgr() override;
  void SetModified() override { m_modified = true; }

  virtual bool DbgValidateState() const;
  virtual void DbgDump(std::ostream& os, unsigned int indent) const;
  virtual void DbgDump() const;

  Lyr_CorrManagedContainer* GetTopContainer() { return m_top; }
  const Lyr_CorrManagedContainer* GetTopContainer() const { return m_top; }
  const std::vector<Lyr_CorrManagedImplicitRelationship*>& GetImplicitRelationships() const {
    return m_implicitRelationships;
  }
  Lyr_CorrManagedExpRelMgr* GetManagedExpRelMgr() { return m_expRelMgr.get(); }
  const Fen::StringBase<char>& GetPath() const { return m_path; }
  bool IsReadOnly() const { return m_readOnly; }
  bool IsModified() const { return m_modified; }
  bool CanCommit() const { return !m_readOnly && !m_path.IsEmpty(); }
  // True while some implicit relationship can create items: a walk may then change the
  // graph it walks.
  bool HasCreatingImplicitRelationships() const { return m_creatingImplicitCount != 0; }
  unsigned int CreatingImplicitRelationships() const { return m_creatingImplicitCount; }
  void Commit();
  void FlushAll();

 private:
  // Lyr_CorrObjectContext
  Lyr_CorrNameRepository* NameRepo() override { return GetNameRepo(); }
  Lyr_CorrItemDataMgr* ItemRecords() override { return GetItemDataMgr(); }
  Lyr_CorrRelDataMgr* RelRecords() override { return GetRelDataMgr(); }
  Lyr_CorrItemRelOverflowMgrI* ItemRelOverflow() override { return GetItemRelOverflowMgr(); }
  Lyr_CorrRelItemOverflowMgrI* RelItemOverflow() override { return GetRelItemOverflowMgr(); }
  Lyr_CorrDb* Database() override { return GetDatabase(); }
  const boost::shared_ptr<Lyr_CorrObjectData>& DefaultContainerRecord() override;
  unsigned int TakeContainerId() override { return GetNextContainerId(); }
  void MarkModified() override { SetModified(); }
  Lyr_CorrItem* ResolveItem(uint32_t handle) override;
  Lyr_CorrExplicitRelationship* ResolveExplicitRelationship(uint32_t handle) override;
  bool HoldsItem(uint32_t relHandle, Lyr_CorrRelationshipEnd end, uint32_t itemHandle) override;
  uint32_t ItemHandle(const Lyr_CorrItem* item) override { return GetItemHandle(item); }
  Lyr_CorrManagedItem* NewItem(Lyr_CorrNameHandle name, Lyr_CorrManagedContainer* parent) override;
  void FlushItemPools(unsigned int containerId) override;
  void LinkItem(Lyr_CorrManagedExplicitRelationship* rel, Lyr_CorrRelationshipEnd end,
                Lyr_CorrItem* item, uint32_t itemHandle) override;
  void UnlinkItem(Lyr_CorrManagedExplicitRelationship* rel, Lyr_CorrRelationshipEnd end,
                  Lyr_CorrItem* item, uint32_t itemHandle) override;
  void RemoveItem(Lyr_CorrManagedItem* item, Lyr_CorrItem::DELETE_MODE mode) override;
  void RemoveExplicitRelationship(Lyr_CorrManagedExplicitRelationship* rel) override;
  void RemoveImplicitRelationship(Lyr_CorrManagedImplicitRelationship* rel) override;
  void RemoveContainer(Lyr_CorrManagedContainer* container,
                       Lyr_CorrContainer::DELETE_MODE mode) override;
  void RemoveChildContainers(Lyr_CorrManagedContainer* container,
                             Lyr_CorrContainer::DELETE_MODE mode) override;
  void RemoveItems(Lyr_CorrManagedContainer* container,
                   Lyr_CorrContainer::DELETE_MODE mode) override;

  // The walk of a container deletion over the subtree below `root`; see the source.
  void DeleteSubtree(Lyr_CorrManagedContainer* root, Lyr_CorrContainer::DELETE_MODE mode);
  void FinishContainerDeletion(Lyr_CorrManagedContainer* container);

  void OpenArchive();
  void CommitArchive();
  void Destroy();

  // A repository of this manager's own, made when the default one already serves another
  // open manager (see the README). Declared first: every name object dies before it.
  std::unique_ptr<Lyr_CorrNameRepository> m_ownRepo;
  bool m_usesDefaultRepo = false;
  Lyr_CorrManagedContainer* m_top = nullptr;
  std::vector<Lyr_CorrManagedImplicitRelationship*> m_implicitRelationships;
  Fen::StringBase<char> m_path;
  Fen::StringBase<char> m_tempDir;
  bool m_readOnly;
  bool m_modified = false;
  unsigned int m_creatingImplicitCount = 0;
  std::unique_ptr<Lyr_CorrArchive> m_archive;
  std::unique_ptr<Lyr_CorrManagedItemMgr> m_itemMgr;
  std::unique_ptr<Lyr_CorrManagedExpRelMgr> m_expRelMgr;
  Lyr_CorrMgr* m_mgr = nullptr;
  std::unique_ptr<Lyr_CorrItemRelOverflowMgr> m_itemRelOverflow;
  std::unique_ptr<Lyr_CorrRelItemOverflowMgr> m_relItemOverflow;
  // Shared by the containers without properties of their own (DefaultContainerRecord).
  boost::shared_ptr<Lyr_CorrObjectData> m_defaultContainerRecord;
};

#endif  // LYR_CORR_DATA_MGR_H
