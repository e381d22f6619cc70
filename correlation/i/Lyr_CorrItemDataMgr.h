// Lyr_CorrItemDataMgr: the numbered table of shared item data records.
//
// Every container has one default record shared by its items without properties of their
// own; an item that writes a property gets a private record (copy on write). Whether a record
// is shared or private is kept with its table entry and stored as the entry's state; it never
// depends on which items happen to be in memory. Archived items refer to their record by its
// table index; the table is stored in "shared_item_data".
// Indices are stable: entries are emptied, never removed, and reused lowest first.
// Owned by the object owner. One thread at a time.
#ifndef LYR_CORR_ITEM_DATA_MGR_H
#define LYR_CORR_ITEM_DATA_MGR_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "Lyr_CorrFreeEntries.h"
#include "Lyr_CorrObjectData.h"

class Lyr_CorrItemDataMgr {
 public:
  explicit Lyr_CorrItemDataMgr(Lyr_CorrObjectOwner* owner) : m_owner(owner) {}

  // The container's default record, created on first request.
  boost::shared_ptr<Lyr_CorrItemData> GetContainerItemData(Lyr_CorrContainer* container);
  // A new empty record for that container, in the table but not the container's default.
  boost::shared_ptr<Lyr_CorrItemData> CreateItemData(Lyr_CorrContainer* container);
  // Frees the entry of the caller's private record; a shared record stays.
  void ReleaseItemData(const boost::shared_ptr<Lyr_CorrItemData>& data);
  void RemoveContainer(Lyr_CorrContainer* container);
  // Throws InvalidRequest when the index is not below the table size.
  boost::shared_ptr<Lyr_CorrItemData> GetItemData(unsigned int index) const;
  // Throws InvalidRequest when the record is not in the table.
  unsigned int GetIndex(const boost::shared_ptr<Lyr_CorrItemData>& data) const;
  // True when the record is its container's default.
  bool IsContainerDefault(const Lyr_CorrItemData* data) const;
  // True when the record is in the table as the private record of one item; false for a
  // shared record and for one that is not in the table.
  bool IsPrivate(const Lyr_CorrItemData* data) const;

  void Archive(Lyr_CorrStorage& storage) const;
  void Restore(Lyr_CorrStorage& storage);
  void DbgDump(std::ostream& os, unsigned int indent) const;
  void DbgDump() const;

  std::size_t GetTableSize() const { return m_table.size(); }
  uint32_t GetFreeCount() const { return m_freeCount; }
  std::size_t GetContainerDefaultCount() const { return m_containerDefaults.size(); }

 private:
  unsigned int Insert(const boost::shared_ptr<Lyr_CorrItemData>& data, unsigned char state);
  void Free(unsigned int index);
  Lyr_CorrObjectOwner* m_owner;
  std::unordered_map<const Lyr_CorrContainer*, boost::shared_ptr<Lyr_CorrItemData>>
      m_containerDefaults;
  std::vector<boost::shared_ptr<Lyr_CorrItemData>> m_table;
  // The state of each entry of m_table, as the stream stores it: empty, shared or private.
  std::vector<unsigned char> m_state;
  // Shared entries that are not their container's default (only a stored table yields them),
  // by container: they go with the container.
  std::unordered_map<const Lyr_CorrContainer*, std::vector<unsigned int>> m_otherShared;
  uint32_t m_freeCount = 0;
  Lyr_CorrFreeEntries m_empty;  // the empty entries of m_table
  // Where each record stands in the table, so that GetIndex and release take constant time.
  std::unordered_map<const Lyr_CorrItemData*, unsigned int> m_indexOf;
  // The last GetIndex answer: the items of a pool mostly share one record. Forgotten whenever
  // a record leaves m_indexOf.
  mutable const Lyr_CorrItemData* m_lastData = nullptr;
  mutable unsigned int m_lastIndex = 0;
};

#endif  // LYR_CORR_ITEM_DATA_MGR_H
