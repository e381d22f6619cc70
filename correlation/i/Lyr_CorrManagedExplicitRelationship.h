// Lyr_CorrManagedExplicitRelationship: the library's explicit relationship, constructed and
// destroyed only in pool slots.
//
// It keeps a shared relationship-data record (owner, name, properties) and the handles of
// its source and derived items. Its record in a pool stream is 28 bytes; lists of three or
// more handles go to the relationship-to-item overflow store.
//
// The list getters leave out entries whose item cannot be had (a handle read from a damaged
// file that names no item); DbgValidateState reports each such entry. Membership tests on a
// long list go through an index of its handles, built on first need and kept up to date by
// the add and remove operations; the lists themselves, and so the stored records, keep their
// order.
#ifndef LYR_CORR_MANAGED_EXPLICIT_RELATIONSHIP_H
#define LYR_CORR_MANAGED_EXPLICIT_RELATIONSHIP_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>

#include "Lyr_CorrExplicitRelationship.h"
#include "Lyr_CorrRelationshipEnd.h"

class Lyr_CorrObjectContext;
class Lyr_CorrObjectOwner;
class Lyr_CorrRelData;
class Lyr_CorrStorage;

class Lyr_CorrManagedExplicitRelationship : public Lyr_CorrExplicitRelationship {
 public:
  static constexpr unsigned int kRevision = 1;
  // Shared-data index, then per side a count and two handle slots.
  static constexpr unsigned int kArchiveSize = 28;

  explicit Lyr_CorrManagedExplicitRelationship(Lyr_CorrObjectOwner* owner);
  Lyr_CorrManagedExplicitRelationship(Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner);
  ~Lyr_CorrManagedExplicitRelationship() override;

  const Lyr_CorrObjectData* GetObjectData() const override;
  Lyr_CorrObjectData* GetWritableObjectData() override;
  Fen::StringBase<char> GetName() const override;
  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  Lyr_SingleOptContainerT<const Lyr_CorrItem*> GetSrcItems() const override;
  Lyr_SingleOptContainerT<Lyr_CorrItem*> GetSrcItems() override;
  Lyr_SingleOptContainerT<const Lyr_CorrItem*> GetDstItems() const override;
  Lyr_SingleOptContainerT<Lyr_CorrItem*> GetDstItems() override;
  void AddSrcItem(Lyr_CorrItem* item) override;
  void RemoveSrcItem(Lyr_CorrItem* item) override;
  void AddDstItem(Lyr_CorrItem* item) override;
  void RemoveDstItem(Lyr_CorrItem* item) override;
  void Delete() override;

  Lyr_CorrObjectOwner* GetOwner();
  const Lyr_CorrObjectOwner* GetOwner() const;
  static unsigned int GetArchiveSize(Lyr_CorrObjectOwner* owner);
  void Archive(Lyr_CorrStorage& storage) const;

  const Lyr_SingleOptContainerT<uint32_t>& GetSrcHandles() const { return m_sources; }
  const Lyr_SingleOptContainerT<uint32_t>& GetDstHandles() const { return m_derived; }
  // Whether the source (derived) list holds `handle`; constant time on long lists.
  bool HasSrcHandle(uint32_t handle) const;
  bool HasDstHandle(uint32_t handle) const;
  const boost::shared_ptr<Lyr_CorrRelData>& GetRelData() const { return m_data; }
  // The item lists, kept in step with the items' lists by the data manager (the client's
  // Add.../Remove... check the item and hand the change over to it). RemoveItemHandle
  // returns whether the handle was at that end.
  void AddItemHandle(Lyr_CorrRelationshipEnd end, uint32_t handle);
  bool RemoveItemHandle(Lyr_CorrRelationshipEnd end, uint32_t handle);

 private:
  template <class P>
  Lyr_SingleOptContainerT<P> Resolve(const Lyr_SingleOptContainerT<uint32_t>& handles) const;
  Lyr_CorrObjectContext& Context() const;
  void ArchiveList(Lyr_CorrStorage& storage, const Lyr_SingleOptContainerT<uint32_t>& list,
                   Lyr_CorrRelationshipEnd end) const;
  void RestoreList(Lyr_CorrStorage& storage, Lyr_SingleOptContainerT<uint32_t>& list,
                   Lyr_CorrRelationshipEnd end);

  struct HandleIndexes;
  bool Has(const Lyr_SingleOptContainerT<uint32_t>& list, Lyr_CorrRelationshipEnd end,
           uint32_t handle) const;

  boost::shared_ptr<Lyr_CorrRelData> m_data;
  Lyr_SingleOptContainerT<uint32_t> m_sources;
  Lyr_SingleOptContainerT<uint32_t> m_derived;
  // Indexes of the long lists; null until a membership test on a long list needs one.
  mutable std::unique_ptr<HandleIndexes> m_indexes;
};

#endif  // LYR_CORR_MANAGED_EXPLICIT_RELATIONSHIP_H
