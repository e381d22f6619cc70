// Lyr_CorrManagedContainer: the library's container.
//
// An ordinary heap object, in memory while its manager lives; it owns its child containers
// (not its items, which live in the item pools keyed by the container id). Its item list is
// kept in a stream of its own, "Container_Items_<id>", read on first need and written back
// only when changed.
//
// Trees may be deep (a container per level of a design path, tens of thousands of levels):
// every walk over the tree (absolute names, destruction, flushing, validation here; deletion in
// the data manager) keeps its own stack on the heap instead of recursing, so depth is bounded
// by memory only. Deleting a container, its children or its items is carried out by the data
// manager (Lyr_CorrObjectContext), which takes the lists apart through the operations below.
//
// Deleting single items from a long list leaves holes that are closed when the list is next
// read (any operation but another deletion), so that many deletions cost one pass over the
// list instead of one each; the order of the items is the same either way. A reference that
// GetItems returned earlier may show those holes as null entries until GetItems is called
// again.
#ifndef LYR_CORR_MANAGED_CONTAINER_H
#define LYR_CORR_MANAGED_CONTAINER_H

#include <boost/shared_ptr.hpp>
#include <memory>

#include "Lyr_CorrContainer.h"

class Lyr_CorrObjectContext;
class Lyr_CorrObjectData;
class Lyr_CorrObjectOwner;
class Lyr_CorrManagedItem;
class Lyr_CorrStorage;

class Lyr_CorrManagedContainer : public Lyr_CorrContainer {
 public:
  // A new container named `name`; it neither checks the name nor adds itself to the parent.
  Lyr_CorrManagedContainer(const Fen::StringBase<char>& name, Lyr_CorrObjectOwner* owner,
                           Lyr_CorrManagedContainer* parent);
  // Reads one container record (items not loaded, stream current).
  Lyr_CorrManagedContainer(Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner);
  ~Lyr_CorrManagedContainer() override;

  const Lyr_CorrObjectData* GetObjectData() const override;
  Lyr_CorrObjectData* GetWritableObjectData() override;
  Fen::StringBase<char> GetName() const override;
  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  Fen::StringBase<char> GetAbsoluteName() const override;
  const Lyr_CorrContainer* GetParent() const override { return m_parent; }
  Lyr_CorrContainer* GetParent() override { return m_parent; }
  Lyr_CorrContainer* CreateContainer(const Fen::StringBase<char>& name) override;
  Lyr_CorrItem* CreateItem(const Fen::StringBase<char>& name) override;
  Lyr_CorrItem* FindOrCreateItem(const Lyr_CorrNameHandle& name) override;
  Lyr_CorrItem* FindOrCreateItem(const Fen::StringBase<char>& name) override;
  void Delete(DELETE_MODE mode) override;
  void DeleteContainers(DELETE_MODE mode) override;
  void DeleteItems(DELETE_MODE mode) override;
  const Lyr_CorrContainer* FindContainer(const Fen::StringBase<char>& name) const override;
  Lyr_CorrContainer* FindContainer(const Fen::StringBase<char>& name) override;
  const Lyr_CorrItem* FindItem(const Fen::StringBase<char>& name) const override;
  Lyr_CorrItem* FindItem(const Fen::StringBase<char>& name) override;
  const std::vector<Lyr_CorrItem*>& GetItems() const override;
  std::vector<Lyr_CorrItem*>& GetItems() override;
  const std::vector<Lyr_CorrContainer*>& GetContainers() const override { return m_children; }
  std::vector<Lyr_CorrContainer*>& GetContainers() override { return m_children; }
  const std::vector<Lyr_CorrImplicitRelationship*>& GetOutgoingRelationships() const override {
    return m_outgoing;
  }
  std::vector<Lyr_CorrImplicitRelationship*>& GetOutgoingRelationships() override {
    return m_outgoing;
  }
  const std::vector<Lyr_CorrImplicitRelationship*>& GetIncomingRelationships() const override {
    return m_incoming;
  }
  std::vector<Lyr_CorrImplicitRelationship*>& GetIncomingRelationships() override {
    return m_incoming;
  }
  void MoveUp() override;
  Lyr_CorrItem* RenameItem(const Fen::StringBase<char>& oldName,
                           const Fen::StringBase<char>& newName) override;

  bool NameMatches(Lyr_CorrNameHandle handle) const;
  Lyr_CorrNameHandle GetNameHandle() const { return m_name; }
  Lyr_CorrObjectOwner* GetOwner();
  const Lyr_CorrObjectOwner* GetOwner() const;
  unsigned int GetContainerId() const { return m_id; }
  const Fen::StringBase<char>& GetItemsStreamName() const { return m_itemsStreamName; }
  bool ItemsLoaded() const { return m_itemsLoaded; }
  bool ItemsStreamCurrent() const { return m_itemsStreamCurrent; }

  void Archive(Lyr_CorrStorage& storage) const;
  // Writes the item list when changed, optionally drops this container's item pools, and
  // frees the list (reloaded on next need). Only with a database.
  void Flush(bool flushPools) const;
  void FlushAll(bool flushPools) const;

  void NotifyContainerRemoved(Lyr_CorrManagedContainer* child);
  void NotifyItemRemoved(Lyr_CorrManagedItem* item);
  void AddOutgoingRelationship(Lyr_CorrImplicitRelationship* relationship);
  void AddIncomingRelationship(Lyr_CorrImplicitRelationship* relationship);
  void RemoveOutgoingRelationship(Lyr_CorrImplicitRelationship* relationship);
  void RemoveIncomingRelationship(Lyr_CorrImplicitRelationship* relationship);
  // For a database that failed to open: drops the name object without giving its text slot
  // back (the reference count read from the file means nothing then).
  void DiscardName();

  // Used by the data manager while it deletes this container's contents.
  // Sets whether NotifyContainerRemoved and NotifyItemRemoved act; returns the former setting.
  bool SetAccepting(bool accepting);
  // Empties the child list and returns it; GiveBackChildren puts (what is left of) it back.
  std::vector<Lyr_CorrContainer*> TakeChildren();
  void GiveBackChildren(std::vector<Lyr_CorrContainer*> children);
  // Loads the item list when needed, empties it and returns it; the stream is then not current.
  std::vector<Lyr_CorrItem*> TakeItems();

 private:
  class TempName;
  struct PendingRemovals;
  Lyr_CorrObjectContext& Context() const;
  // Loads the list when needed and closes the holes of deferred removals.
  void LoadItems() const;
  void LoadItemList() const;
  void CloseHoles() const;
  // The first entry at or after `index` that is not a hole (m_items.size() when none).
  std::size_t LiveFrom(std::size_t index) const;
  // Removal of the entry named `name` from a list with holes, or one long enough to get them.
  void RemoveLeavingHole(Lyr_CorrNameHandle name);
  void WriteItems() const;
  // Position of the first item not less than `name` (binary search on IsLess).
  std::vector<Lyr_CorrItem*>::iterator LowerBound(Lyr_CorrNameHandle name) const;
  Lyr_CorrItem* FindItemByHandle(Lyr_CorrNameHandle name) const;
  Lyr_CorrItem* CreateItemAt(Lyr_CorrNameHandle name, std::vector<Lyr_CorrItem*>::iterator at);
  Lyr_CorrNameRepository* Repo() const;
  void CheckSorted(const char* tag) const;
  // The walk of the destructor over the subtree below this container (see the opening comment).
  void DestroySubtree();
  // The checks of DbgValidateState on this container alone, before and after its children.
  bool ValidateOwnNames() const;
  bool ValidateOwnItems() const;

  boost::shared_ptr<Lyr_CorrObjectData> m_data;
  Lyr_CorrManagedContainer* m_parent = nullptr;
  Lyr_CorrNameHandle m_name;
  mutable std::vector<Lyr_CorrItem*> m_items;
  std::vector<Lyr_CorrContainer*> m_children;
  std::vector<Lyr_CorrImplicitRelationship*> m_outgoing;
  std::vector<Lyr_CorrImplicitRelationship*> m_incoming;
  bool m_accepting = true;
  // Set when the container-deleted listeners have already been told (a container destroyed by
  // the walk of an ancestor's destruction is announced before its children).
  bool m_deletionAnnounced = false;
  mutable bool m_itemsLoaded = true;
  mutable bool m_itemsStreamCurrent = false;
  Fen::StringBase<char> m_itemsStreamName;
  unsigned int m_id = 0;
  // Holes left in m_items by deferred removals; null when there are none.
  mutable std::unique_ptr<PendingRemovals> m_holes;
};

#endif  // LYR_CORR_MANAGED_CONTAINER_H
