// Lyr_CorrItemDataMgr: the numbered table of shared item data records.
//
// Every container has one default record shared by its items without properties of their
// own; an item that writes a property gets a private record (copy on write). Whether a record
// is shared or private is kept with its table entry and stored as the entry's state; it never
// depends on which items happen to be in memory. Archived items refer to their record by its
// table index; the table is stored in "shared_item_data". The table itself, and how records
// read from the stream are decoded when first asked for, is Lyr_CorrRecordTableT.
// Owned by the object owner. One thread at a time.
#ifndef LYR_CORR_ITEM_DATA_MGR_H
#define LYR_CORR_ITEM_DATA_MGR_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrRecordTableT.h"

class Lyr_CorrItemDataMgr : public Lyr_CorrRecordTableT<Lyr_CorrItemData> {
 public:
  explicit Lyr_CorrItemDataMgr(Lyr_CorrObjectOwner* owner)
      : Lyr_CorrRecordTableT<Lyr_CorrItemData>(owner), m_owner(owner) {}

  // The container's default record, created on first request.
  boost::shared_ptr<Lyr_CorrItemData> GetContainerItemData(Lyr_CorrContainer* container);
  // A new empty record for that container, in the table but not the container's default.
  boost::shared_ptr<Lyr_CorrItemData> CreateItemData(Lyr_CorrContainer* container);
  // Frees the entry of the caller's private record; a shared record stays.
  void ReleaseItemData(const boost::shared_ptr<Lyr_CorrItemData>& data) { Release(data); }
  void RemoveContainer(Lyr_CorrContainer* container);
  // Throws InvalidRequest when the index is not below the table size.
  boost::shared_ptr<Lyr_CorrItemData> GetItemData(unsigned int index) { return Get(index); }
  // True when the record is its container's default.
  bool IsContainerDefault(const Lyr_CorrItemData* data) const;

  // Each entry is written with its own state: a container default stays shared on reopening
  // even when none of its items was in memory at commit time, and a private record stays
  // private even when its item was not.
  void Archive(Lyr_CorrStorage& storage) const { ArchiveEntries(storage, 0); }
  void Restore(Lyr_CorrStorage& storage);

  std::size_t GetContainerDefaultCount() const { return m_containerDefaults.size(); }

 private:
  Lyr_CorrObjectOwner* m_owner;
  // The entry of each container's default record.
  std::unordered_map<const Lyr_CorrContainer*, unsigned int> m_containerDefaults;
  // Shared entries that are not their container's default (only a stored table yields them),
  // by container: they go with the container.
  std::unordered_map<const Lyr_CorrContainer*, std::vector<unsigned int>> m_otherShared;
};

#endif  // LYR_CORR_ITEM_DATA_MGR_H
