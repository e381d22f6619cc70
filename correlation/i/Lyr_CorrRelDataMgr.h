// Lyr_CorrRelDataMgr: the numbered table of shared relationship data records.
//
// Entry 0 is the default record (empty name, no properties) shared by every relationship
// without a name or properties of its own; a relationship that writes a property gets a
// private record that keeps its name. Entry 0 is the only shared record: every other entry is
// private to one relationship, whichever relationships happen to be in memory. Stored in
// "shared_rel_data" (entry 0 is never written). The table itself, and how records read from
// the stream are decoded when first asked for, is Lyr_CorrRecordTableT.
// Owned by the object owner. One thread at a time.
#ifndef LYR_CORR_REL_DATA_MGR_H
#define LYR_CORR_REL_DATA_MGR_H

#include <boost/shared_ptr.hpp>

#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrRecordTableT.h"

class Lyr_CorrRelDataMgr : public Lyr_CorrRecordTableT<Lyr_CorrRelData> {
 public:
  explicit Lyr_CorrRelDataMgr(Lyr_CorrObjectOwner* owner);

  const boost::shared_ptr<Lyr_CorrRelData>& GetDefaultRelData() const { return m_default; }
  boost::shared_ptr<Lyr_CorrRelData> CreateRelData(const Fen::StringBase<char>& name);
  // Frees the entry of the caller's private record; the default record stays.
  void ReleaseRelData(const boost::shared_ptr<Lyr_CorrRelData>& data) { Release(data); }
  // Throws InvalidRequest when the index is not below the table size.
  boost::shared_ptr<Lyr_CorrRelData> GetRelData(unsigned int index) { return Get(index); }

  // Every stored record is private, also when its relationship is not in memory.
  void Archive(Lyr_CorrStorage& storage) const { ArchiveEntries(storage, 1); }
  void Restore(Lyr_CorrStorage& storage);

 private:
  Lyr_CorrObjectOwner* m_owner;
  boost::shared_ptr<Lyr_CorrRelData> m_default;
};

#endif  // LYR_CORR_REL_DATA_MGR_H
