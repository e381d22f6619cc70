// Lyr_CorrContainer: an interior node of the correlation hierarchy.
//
// A tree of named containers under one top container "/", each holding named child
// containers and named items, and listing the implicit relationships of which it is the
// source or the destination. Item names are unique within a container and kept sorted
// byte-wise; child names are unique and kept in the order added. Containers belong to their
// manager; pointers stay valid until the container is deleted or the manager destroyed.
// One thread at a time; no locks.
#ifndef LYR_CORR_CONTAINER_H
#define LYR_CORR_CONTAINER_H

#include <vector>

#include "Lyr_CorrNameRepository.h"
#include "Lyr_CorrObject.h"

class Lyr_CorrItem;
class Lyr_CorrImplicitRelationship;

class Lyr_CorrContainer : public Lyr_CorrObject {
 public:
  // Which explicit relationships die with the deleted items (see Lyr_CorrItem::Delete).
  enum DELETE_MODE {
    KEEP_RELATIONSHIPS = 0,
    DELETE_ORPHANED_RELATIONSHIPS = 1,
    DELETE_ORPHANED_OUTGOING = 2,
    DELETE_ORPHANED_INCOMING = 3,
  };

  Lyr_CorrContainer() = default;
  Lyr_CorrContainer(const Lyr_CorrContainer&) : Lyr_CorrObject() {}
  Lyr_CorrContainer& operator=(const Lyr_CorrContainer&) { return *this; }
  ~Lyr_CorrContainer() override = default;

  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  // "/" for the top container, else the parent's absolute name, the name and "/".
  virtual Fen::StringBase<char> GetAbsoluteName() const = 0;
  virtual const Lyr_CorrContainer* GetParent() const = 0;
  virtual Lyr_CorrContainer* GetParent() = 0;
  // Throws DuplicateObjectFound when a child of that name exists.
  virtual Lyr_CorrContainer* CreateContainer(const Fen::StringBase<char>& name) = 0;
  // Throws DuplicateObjectFound when an item of that name exists.
  virtual Lyr_CorrItem* CreateItem(const Fen::StringBase<char>& name) = 0;
  virtual Lyr_CorrItem* FindOrCreateItem(const Lyr_CorrNameHandle& name) = 0;
  virtual Lyr_CorrItem* FindOrCreateItem(const Fen::StringBase<char>& name) = 0;
  // Deletes this container and everything under it; the object no longer exists afterwards.
  // Throws CannotDeleteTopContainer for the top container.
  virtual void Delete(DELETE_MODE mode) = 0;
  virtual void DeleteContainers(DELETE_MODE mode) = 0;
  virtual void DeleteItems(DELETE_MODE mode) = 0;
  virtual const Lyr_CorrContainer* FindContainer(const Fen::StringBase<char>& name) const = 0;
  virtual Lyr_CorrContainer* FindContainer(const Fen::StringBase<char>& name) = 0;
  virtual const Lyr_CorrItem* FindItem(const Fen::StringBase<char>& name) const = 0;
  virtual Lyr_CorrItem* FindItem(const Fen::StringBase<char>& name) = 0;
  // Sorted by name; loads the list from the database when needed.
  virtual const std::vector<Lyr_CorrItem*>& GetItems() const = 0;
  virtual std::vector<Lyr_CorrItem*>& GetItems() = 0;
  virtual const std::vector<Lyr_CorrContainer*>& GetContainers() const = 0;
  virtual std::vector<Lyr_CorrContainer*>& GetContainers() = 0;
  virtual const std::vector<Lyr_CorrImplicitRelationship*>& GetOutgoingRelationships() const = 0;
  virtual std::vector<Lyr_CorrImplicitRelationship*>& GetOutgoingRelationships() = 0;
  virtual const std::vector<Lyr_CorrImplicitRelationship*>& GetIncomingRelationships() const = 0;
  virtual std::vector<Lyr_CorrImplicitRelationship*>& GetIncomingRelationships() = 0;
  // Moves this container to its grandparent. Throws InvalidRequest for the top container,
  // a child of the top container, and a name clash in the grandparent.
  virtual void MoveUp() = 0;
  // Null when there is no item named oldName; throws DuplicateObjectFound when another item
  // carries newName.
  virtual Lyr_CorrItem* RenameItem(const Fen::StringBase<char>& oldName,
                                   const Fen::StringBase<char>& newName) = 0;
};

#endif  // LYR_CORR_CONTAINER_H
