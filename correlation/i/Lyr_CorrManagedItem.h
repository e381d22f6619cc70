// Lyr_CorrManagedItem: the library's item, constructed and destroyed only in pool slots.
//
// It keeps a shared item-data record (owner, parent container, properties), a name handle
// and the handles of its incoming and outgoing explicit relationships. Its record in a pool
// stream has a fixed size: the repository's handle size + 20 bytes (28 with the basic
// repository); lists of two or more handles go to the item-to-relationship overflow store.
#ifndef LYR_CORR_MANAGED_ITEM_H
#define LYR_CORR_MANAGED_ITEM_H

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "Lyr_CorrItem.h"
#include "Lyr_CorrNameRepository.h"
#include "Lyr_CorrRelationshipEnd.h"

class Lyr_CorrItemData;
class Lyr_CorrObjectContext;
class Lyr_CorrObjectOwner;
class Lyr_CorrStorage;

class Lyr_CorrManagedItem : public Lyr_CorrItem {
 public:
  // Record revision of the item format.
  static constexpr unsigned int kRevision = 2;

  Lyr_CorrManagedItem(const Fen::StringBase<char>& name, Lyr_CorrObjectOwner* owner,
                      Lyr_CorrContainer* parent);
  // Takes a new reference to the caller's name (CopyHandle); the caller keeps its own.
  Lyr_CorrManagedItem(Lyr_CorrNameHandle name, Lyr_CorrObjectOwner* owner,
                      Lyr_CorrContainer* parent);
  // Reads one record.
  Lyr_CorrManagedItem(Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner);
  ~Lyr_CorrManagedItem() override;

  const Lyr_CorrObjectData* GetObjectData() const override;
  Lyr_CorrObjectData* GetWritableObjectData() override;
  Fen::StringBase<char> GetName() const override;
  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  Fen::StringBase<char> GetAbsoluteName() const override;
  const Lyr_CorrContainer* GetParent() const override;
  Lyr_CorrContainer* GetParent() override;
  Lyr_SingleOptContainerT<const Lyr_CorrExplicitRelationship*> GetOutgoingRelationships()
      const override;
  Lyr_SingleOptContainerT<Lyr_CorrExplicitRelationship*> GetOutgoingRelationships() override;
  Lyr_SingleOptContainerT<const Lyr_CorrExplicitRelationship*> GetIncomingRelationships()
      const override;
  Lyr_SingleOptContainerT<Lyr_CorrExplicitRelationship*> GetIncomingRelationships() override;
  void Delete(DELETE_MODE mode) override;
  void SetName(const Fen::StringBase<char>& name) override;

  Lyr_CorrNameHandle GetNameHandle() const { return m_name; }
  bool NameMatches(Lyr_CorrNameHandle handle) const;
  Lyr_CorrObjectOwner* GetOwner();
  const Lyr_CorrObjectOwner* GetOwner() const;
  static unsigned int GetArchiveSize(Lyr_CorrObjectOwner* owner);
  void Archive(Lyr_CorrStorage& storage) const;

  // Relationship handle lists; the data manager keeps them in step with the relationships.
  void AddRelationshipHandle(Lyr_CorrItemRelList list, uint32_t handle);
  // Whether the handle was in the list.
  bool RemoveRelationshipHandle(Lyr_CorrItemRelList list, uint32_t handle);
  void AddIncomingRelationship(unsigned int handle) { m_incoming.push_back(handle); }
  void AddOutgoingRelationship(unsigned int handle) { m_outgoing.push_back(handle); }
  void RemoveIncomingRelationship(unsigned int handle) { m_incoming.Remove(handle); }
  void RemoveOutgoingRelationship(unsigned int handle) { m_outgoing.Remove(handle); }
  const Lyr_SingleOptContainerT<uint32_t>& GetIncomingHandles() const { return m_incoming; }
  const Lyr_SingleOptContainerT<uint32_t>& GetOutgoingHandles() const { return m_outgoing; }
  const boost::shared_ptr<Lyr_CorrItemData>& GetItemData() const { return m_data; }
  // Drops the item's reference to its name when it leaves the graph (not when it only leaves
  // memory); the data manager calls it after its deletion trace.
  void ReleaseName();

 private:
  template <class R>
  Lyr_SingleOptContainerT<R> Resolve(const Lyr_SingleOptContainerT<uint32_t>& handles) const;
  Lyr_CorrObjectContext& Context() const;
  Lyr_CorrNameRepository* Repo() const;
  void ArchiveList(Lyr_CorrStorage& storage, const Lyr_SingleOptContainerT<uint32_t>& list,
                   Lyr_CorrItemRelList side) const;
  void RestoreList(Lyr_CorrStorage& storage, Lyr_SingleOptContainerT<uint32_t>& list,
                   Lyr_CorrItemRelList side);

  boost::shared_ptr<Lyr_CorrItemData> m_data;
  Lyr_CorrNameHandle m_name;
  Lyr_SingleOptContainerT<uint32_t> m_incoming;
  Lyr_SingleOptContainerT<uint32_t> m_outgoing;
};

#endif  // LYR_CORR_MANAGED_ITEM_H
