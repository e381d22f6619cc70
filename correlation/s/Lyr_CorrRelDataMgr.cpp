// The shared relationship data table and its stream "shared_rel_data".
//
// Invariants: entry 0 is the default record, the only shared one; every other non-empty
// entry is the private record of one relationship.
#include "Lyr_CorrRelDataMgr.h"

#include <iostream>

#include "Lyr_CorrDbg.h"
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
    : m_owner(owner),
      m_table(owner),
      m_default(m_table.Adopt(new Lyr_CorrRelData(owner, Fen::StringBase<char>()))) {
  m_table.Insert(m_default, Table::kShared);
}

boost::shared_ptr<Lyr_CorrRelData> Lyr_CorrRelDataMgr::CreateRelData(
    const Fen::StringBase<char>& name) {
  boost::shared_ptr<Lyr_CorrRelData> record = m_table.Adopt(new Lyr_CorrRelData(m_owner, name));
  m_table.Insert(record, Table::kPrivate);
  return record;
}

bool Lyr_CorrRelDataMgr::IsPrivate(const Lyr_CorrRelData* data) const {
  unsigned int index = 0;
  return m_table.Find(data, index) && m_table.GetState(index) == Table::kPrivate;
}

bool Lyr_CorrRelDataMgr::PrepareWrite(const boost::shared_ptr<Lyr_CorrRelData>& data) {
  unsigned int index = 0;
  if (!m_table.Find(data.get(), index) || m_table.GetState(index) != Table::kPrivate) {
    return false;
  }
  m_table.Pin(index);
  return true;
}

// The use count is no test of privacy; it only keeps an entry that, against the rules, some
// other object in memory still refers to.
void Lyr_CorrRelDataMgr::ReleaseRelData(const boost::shared_ptr<Lyr_CorrRelData>& data) {
  unsigned int index = 0;
  if (!m_table.Find(data.get(), index) || m_table.GetState(index) != Table::kPrivate) return;
  if (data.use_count() - m_table.TableUses(index) > 1) return;
  m_table.Free(index);
}

boost::shared_ptr<Lyr_CorrRelData> Lyr_CorrRelDataMgr::GetRelData(unsigned int index) {
  return m_table.Get(index);
}

unsigned int Lyr_CorrRelDataMgr::GetIndex(const boost::shared_ptr<Lyr_CorrRelData>& data) const {
  unsigned int index = 0;
  if (!m_table.Find(data.get(), index)) LYR_THROW(InvalidRequest);
  return index;
}

// Every stored record is private, also when its relationship is not in memory.
void Lyr_CorrRelDataMgr::Archive(Lyr_CorrStorage& storage) const { m_table.Archive(storage, 1); }

void Lyr_CorrRelDataMgr::Restore(Lyr_CorrStorage& storage) {
  m_table.Restore(storage, 1, StateOnReading);
}

void Lyr_CorrRelDataMgr::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrRelDataMgr::DbgDump() const { DbgDump(std::cerr, 0); }
