// Lyr_CorrItemDataMgr: the numbered table of shared item data records.
//
// Every container has one default record shared by its items without properties of their
// own; an item that writes a property gets a private record (copy on write). Whether a record
// is shared or private is kept with its table entry and stored as the entry's state; it never
// depends on which items happen to be in memory. Archived items refer to their record by its
// table index; the table is stored in "shared_item_data". Records read from the stream are
// decoded when first asked for (Lyr_CorrRecordTableT).
// Indices are stable: entries are emptied, never removed, and reused lowest first.
// Owned by the object owner. One thread at a time.
#ifndef LYR_CORR_ITEM_DATA_MGR_H
#define LYR_CORR_ITEM_DATA_MGR_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrRecordTableT.h"

class Lyr_CorrItemDataMgr {
 public:
  explicit Lyr_CorrItemDataMgr(Lyr_CorrObjectOwner* owner) : m_owner(owner), m_table(owner) {}

  // The container's default record, created on first request.
  boost::shared_ptr<Lyr_CorrItemData> GetContainerItemData(Lyr_CorrContainer* container);
  // A new empty record for that container, in the table but not the container's default.
  boost::shared_ptr<Lyr_CorrItemData> CreateItemData(Lyr_CorrContainer* container);
  // Frees the entry of the caller's private record; a shared record stays.
  void ReleaseItemData(const boost::shared_ptr<Lyr_CorrItemData>& data);
  void RemoveContainer(Lyr_CorrContainer* container);
  // Throws InvalidRequest when the index is not below the table size.
  boost::shared_ptr<Lyr_CorrItemData> GetItemData(unsigned int index);
  // Throws InvalidRequest when the record is not in the table.
  unsigned int GetIndex(const boost::shared_ptr<Lyr_CorrItemData>& data) const;
  // True when the record is its container's default.
  bool IsContainerDefault(const Lyr_CorrItemData* data) const;
  // True when the record is in the table as the private record of one item; false for a
  // shared record and for one that is not in the table.
  bool IsPrivate(const Lyr_CorrItemData* data) const;
  // As IsPrivate; when true, the caller is about to change the record, and the table keeps
  // it in memory from now on.
  bool PrepareWrite(const boost::shared_ptr<Lyr_CorrItemData>& data);

  void Archive(Lyr_CorrStorage& storage) const;
  void Restore(Lyr_CorrStorage& storage);
  void DbgDump(std::ostream& os, unsigned int indent) const;
  void DbgDump() const;

  std::size_t GetTableSize() const { return m_table.Size(); }
  uint32_t GetFreeCount() const { return m_table.GetFreeCount(); }
  std::size_t GetContainerDefaultCount() const { return m_containerDefaults.size(); }
  // Records decoded and in memory now.
  std::size_t GetDecodedCount() const { return m_table.GetDecodedCount(); }

 private:
  using Table = Lyr_CorrRecordTableT<Lyr_CorrItemData>;
  Lyr_CorrObjectOwner* m_owner;
  Table m_table;
  // The entry of each container's default record.
  std::unordered_map<const Lyr_CorrContainer*, unsigned int> m_containerDefaults;
  // Shared entries that are not their container's default (only a stored table yields them),
  // by container: they go with the container.
  std::unordered_map<const Lyr_CorrContainer*, std::vector<unsigned int>> m_otherShared;
};

#endif  // LYR_CORR_ITEM_DATA_MGR_H
