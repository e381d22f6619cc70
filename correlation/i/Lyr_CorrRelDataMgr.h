// Lyr_CorrRelDataMgr: the numbered table of shared relationship data records.
//
// Entry 0 is the default record (empty name, no properties) shared by every relationship
// without a name or properties of its own; a relationship that writes a property gets a
// private record that keeps its name. Entry 0 is the only shared record: every other entry is
// private to one relationship, whichever relationships happen to be in memory. Stored in
// "shared_rel_data" (entry 0 is never written).
// Owned by the object owner. One thread at a time.
#ifndef LYR_CORR_REL_DATA_MGR_H
#define LYR_CORR_REL_DATA_MGR_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "Lyr_CorrFreeEntries.h"
#include "Lyr_CorrObjectData.h"

class Lyr_CorrRelDataMgr {
 public:
  explicit Lyr_CorrRelDataMgr(Lyr_CorrObjectOwner* owner);

  const boost::shared_ptr<Lyr_CorrRelData>& GetDefaultRelData() const { return m_default; }
  boost::shared_ptr<Lyr_CorrRelData> CreateRelData(const Fen::StringBase<char>& name);
  // Frees the entry of the caller's private record; the default record stays.
  void ReleaseRelData(const boost::shared_ptr<Lyr_CorrRelData>& data);
  // True when the record is in the table as the private record of one relationship; false
  // for the default record and for one that is not in the table.
  bool IsPrivate(const Lyr_CorrRelData* data) const;
  boost::shared_ptr<Lyr_CorrRelData> GetRelData(unsigned int index) const;
  unsigned int GetIndex(const boost::shared_ptr<Lyr_CorrRelData>& data) const;

  void Archive(Lyr_CorrStorage& storage) const;
  void Restore(Lyr_CorrStorage& storage);
  void DbgDump(std::ostream& os, unsigned int indent) const;
  void DbgDump() const;

  std::size_t GetTableSize() const { return m_table.size(); }
  uint32_t GetFreeCount() const { return m_freeCount; }

 private:
  unsigned int Insert(const boost::shared_ptr<Lyr_CorrRelData>& data);
  Lyr_CorrObjectOwner* m_owner;
  boost::shared_ptr<Lyr_CorrRelData> m_default;
  std::vector<boost::shared_ptr<Lyr_CorrRelData>> m_table;
  uint32_t m_freeCount = 0;
  Lyr_CorrFreeEntries m_empty;  // the empty entries of m_table
  std::unordered_map<const Lyr_CorrRelData*, unsigned int> m_indexOf;
};

#endif  // LYR_CORR_REL_DATA_MGR_H
