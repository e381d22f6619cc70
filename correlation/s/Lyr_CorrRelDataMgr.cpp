// The shared relationship data table and its stream "shared_rel_data".
//
// Invariants: entry 0 is the default record, the only shared one; every other non-empty
// entry is the private record of one relationship.
#include "Lyr_CorrRelDataMgr.h"

#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrRelDataMgr");

namespace {
// States 1 and 2 both read as private: older writers stored 1 for the private record of a
// relationship that was not in memory.
unsigned char StateOnReading(unsigned char, bool) {
  return Lyr_CorrRecordTableT<Lyr_CorrRelData>::kPrivate;
}
}  // namespace

Lyr_CorrRelDataMgr::Lyr_CorrRelDataMgr(Lyr_CorrObjectOwner* owner)
    : Lyr_CorrRecordTableT<Lyr_CorrRelData>(owner),
      m_owner(owner),
      m_default(Adopt(new Lyr_CorrRelData(owner, Fen::StringBase<char>()))) {
  Insert(m_default, kShared);
}

boost::shared_ptr<Lyr_CorrRelData> Lyr_CorrRelDataMgr::CreateRelData(
    const Fen::StringBase<char>& name) {
  boost::shared_ptr<Lyr_CorrRelData> record = Adopt(new Lyr_CorrRelData(m_owner, name));
  Insert(record, kPrivate);
  return record;
}

void Lyr_CorrRelDataMgr::Restore(Lyr_CorrStorage& storage) {
  RestoreEntries(storage, 1, StateOnReading);
}

