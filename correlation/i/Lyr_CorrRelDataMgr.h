// Lyr_CorrRelDataMgr: the numbered table of shared relationship data records.
//
// Entry 0 is the default record (empty name, no properties) shared by every relationship
// without a name or properties of its own; a relationship that writes a property gets a
// private record that keeps its name. Entry 0 is the only shared record: every other entry is
// private to one relationship, whichever relationships happen to be in memory. Stored in
// "shared_rel_data" (entry 0 is never written); records read from the stream are decoded when
// first asked for (Lyr_CorrRecordTableT).
// Owned by the object owner. One thread at a time.
#ifndef LYR_CORR_REL_DATA_MGR_H
#define LYR_CORR_REL_DATA_MGR_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <ostream>

#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrRecordTableT.h"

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
  // As IsPrivate; when true, the caller is about to change the record, and the table keeps
  // it in memory from now on.
  bool PrepareWrite(const boost::shared_ptr<Lyr_CorrRelData>& data);
  // Throws InvalidRequest when the index is not below the table size.
  boost::shared_ptr<Lyr_CorrRelData> GetRelData(unsigned int index);
  // Throws InvalidRequest when the record is not in the table.
  unsigned int GetIndex(const boost::shared_ptr<Lyr_CorrRelData>& data) const;

  void Archive(Lyr_CorrStorage& storage) const;
  void Restore(Lyr_CorrStorage& storage);
  void DbgDump(std::ostream& os, unsigned int indent) const;
  void DbgDump() const;

  std::size_t GetTableSize() const { return m_table.Size(); }
  uint32_t GetFreeCount() const { return m_table.GetFreeCount(); }
  // Records decoded and in memory now, the default record included.
  std::size_t GetDecodedCount() const { return m_table.GetDecodedCount(); }

 private:
  using Table = Lyr_CorrRecordTableT<Lyr_CorrRelData>;
  Lyr_CorrObjectOwner* m_owner;
  Table m_table;
  boost::shared_ptr<Lyr_CorrRelData> m_default;
};

#endif  // LYR_CORR_REL_DATA_MGR_H
