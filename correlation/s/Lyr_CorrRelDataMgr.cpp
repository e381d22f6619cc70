// The shared relationship data table and its stream "shared_rel_data".
//
// Invariants: entry 0 is the default record, the only shared one; every other non-empty
// entry is the private record of one relationship; every non-empty entry stands in m_indexOf;
// m_freeCount is the number of empty entries that may be reused.
#include "Lyr_CorrRelDataMgr.h"

#include <iostream>

#include "Lyr_CorrDbg.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrRelDataMgr");

namespace {
// Entry states in the stream.
constexpr unsigned char kEmpty = 0;
constexpr unsigned char kPrivate = 2;
}  // namespace

Lyr_CorrRelDataMgr::Lyr_CorrRelDataMgr(Lyr_CorrObjectOwner* owner)
    : m_owner(owner), m_default(new Lyr_CorrRelData(owner, Fen::StringBase<char>())) {
  m_table.push_back(m_default);
  m_indexOf[m_default.get()] = 0;
}

unsigned int Lyr_CorrRelDataMgr::Insert(const boost::shared_ptr<Lyr_CorrRelData>& data) {
  unsigned int index = static_cast<unsigned int>(m_table.size());
  if (m_freeCount != 0 && !m_empty.IsEmpty()) index = m_empty.Take();
  if (index == m_table.size()) {
    m_table.push_back(data);
    m_freeCount = 0;
  } else {
    m_table[index] = data;
    --m_freeCount;
  }
  m_indexOf[data.get()] = index;
  return index;
}

boost::shared_ptr<Lyr_CorrRelData> Lyr_CorrRelDataMgr::CreateRelData(
    const Fen::StringBase<char>& name) {
  boost::shared_ptr<Lyr_CorrRelData> record(new Lyr_CorrRelData(m_owner, name));
  Insert(record);
  return record;
}

bool Lyr_CorrRelDataMgr::IsPrivate(const Lyr_CorrRelData* data) const {
  if (!data || data == m_default.get()) return false;
  return m_indexOf.find(data) != m_indexOf.end();
}

// The use count is no test of privacy; it only keeps an entry that, against the rules, some
// other object in memory still refers to.
void Lyr_CorrRelDataMgr::ReleaseRelData(const boost::shared_ptr<Lyr_CorrRelData>& data) {
  if (!IsPrivate(data.get()) || data.use_count() > 2) return;
  auto it = m_indexOf.find(data.get());
  m_table[it->second].reset();
  m_empty.Give(it->second);
  m_indexOf.erase(it);
  ++m_freeCount;
}

boost::shared_ptr<Lyr_CorrRelData> Lyr_CorrRelDataMgr::GetRelData(unsigned int index) const {
  if (index >= m_table.size()) LYR_THROW(InvalidRequest);
  return m_table[index];
}

unsigned int Lyr_CorrRelDataMgr::GetIndex(const boost::shared_ptr<Lyr_CorrRelData>& data) const {
  auto it = m_indexOf.find(data.get());
  if (it == m_indexOf.end()) LYR_THROW(InvalidRequest);
  return it->second;
}

void Lyr_CorrRelDataMgr::Archive(Lyr_CorrStorage& storage) const {
  storage.WriteUINT32(0);
  storage.WriteUINT32(m_freeCount);
  storage.WriteUINT32(static_cast<unsigned int>(m_table.size() - 1));
  for (std::size_t i = 1; i < m_table.size(); ++i) {
    const boost::shared_ptr<Lyr_CorrRelData>& record = m_table[i];
    if (!record) {
      storage.WriteUINT8(kEmpty);
      continue;
    }
    // Every stored record is private, also when its relationship is not in memory.
    storage.WriteUINT8(kPrivate);
    Lyr_CorrObjectData::ArchiveProperties(storage, record->m_properties);
    storage.WriteString(record->m_name);
  }
}

void Lyr_CorrRelDataMgr::Restore(Lyr_CorrStorage& storage) {
  m_table.assign(1, m_default);
  m_indexOf.clear();
  m_indexOf[m_default.get()] = 0;
  m_empty.Clear();
  m_freeCount = 0;
  if (storage.ReadUINT32() != 0) LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  uint32_t freeCount = storage.ReadUINT32();
  uint32_t count = storage.ReadUINT32();
  for (uint32_t i = 0; i < count; ++i) {
    // States 1 and 2 both read as private: older writers stored 1 for the private record of
    // a relationship that was not in memory.
    if (storage.ReadUINT8() == kEmpty) {
      m_empty.Give(static_cast<unsigned int>(m_table.size()));
      m_table.emplace_back();
      continue;
    }
    boost::shared_ptr<Lyr_CorrRelData> record(
        new Lyr_CorrRelData(m_owner, Fen::StringBase<char>()));
    Lyr_CorrObjectData::RestoreProperties(storage, record->m_properties);
    record->m_name = storage.ReadString();
    m_indexOf[record.get()] = static_cast<unsigned int>(m_table.size());
    m_table.push_back(record);
  }
  uint32_t empty = static_cast<uint32_t>(m_table.size() - m_indexOf.size());
  m_freeCount = freeCount < empty ? freeCount : empty;
}

void Lyr_CorrRelDataMgr::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrRelDataMgr::DbgDump() const { DbgDump(std::cerr, 0); }
