// The shared item data table and its stream "shared_item_data".
//
// Invariants:
//  1. Every non-empty table entry stands in m_indexOf under its record's address, and
//     m_indexOf names no other entry.
//  2. m_freeCount is the number of empty entries that may be reused.
//  3. A container default (m_containerDefaults) is also in the table, as a shared entry;
//     every other shared entry stands in m_otherShared under its container.
//  4. m_state has one state per entry of m_table: kEmpty exactly for the empty entries,
//     kShared for records that several items may use, kPrivate for the record of one item.
//     Only the entry's creator sets it (GetContainerItemData, CreateItemData, Restore).
#include "Lyr_CorrItemDataMgr.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <iostream>

#include "Lyr_CorrDbg.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrItemDataMgr");

namespace {
// Entry states, in memory and in the stream.
constexpr unsigned char kEmpty = 0;
constexpr unsigned char kShared = 1;  // a container default
constexpr unsigned char kPrivate = 2;
constexpr uint32_t kReserveLimit = 1u << 16;
}  // namespace

unsigned int Lyr_CorrItemDataMgr::Insert(const boost::shared_ptr<Lyr_CorrItemData>& data,
                                         unsigned char state) {
  unsigned int index = static_cast<unsigned int>(m_table.size());
  if (m_freeCount != 0 && !m_empty.IsEmpty()) index = m_empty.Take();
  if (index == m_table.size()) {
    m_table.push_back(data);
    m_state.push_back(state);
    m_freeCount = 0;
  } else {
    m_table[index] = data;
    m_state[index] = state;
    --m_freeCount;
  }
  m_indexOf[data.get()] = index;
  if (data.get() == m_lastData) m_lastIndex = index;
  return index;
}

boost::shared_ptr<Lyr_CorrItemData> Lyr_CorrItemDataMgr::GetContainerItemData(
    Lyr_CorrContainer* container) {
  boost::shared_ptr<Lyr_CorrItemData>& record = m_containerDefaults[container];
  if (!record) {
    record.reset(new Lyr_CorrItemData(m_owner, container));
    Insert(record, kShared);
  }
  return record;
}

boost::shared_ptr<Lyr_CorrItemData> Lyr_CorrItemDataMgr::CreateItemData(
    Lyr_CorrContainer* container) {
  boost::shared_ptr<Lyr_CorrItemData> record(new Lyr_CorrItemData(m_owner, container));
  Insert(record, kPrivate);
  return record;
}

void Lyr_CorrItemDataMgr::Free(unsigned int index) {
  m_indexOf.erase(m_table[index].get());
  m_table[index].reset();
  m_state[index] = kEmpty;
  m_empty.Give(index);
  m_lastData = nullptr;
  ++m_freeCount;
}

// Only a private record goes with its item. The use count is no test of privacy (the other
// users of a shared record may all be on disk); it only keeps an entry that, against the
// rules, some other object in memory still refers to.
void Lyr_CorrItemDataMgr::ReleaseItemData(const boost::shared_ptr<Lyr_CorrItemData>& data) {
  if (!data) return;
  auto it = m_indexOf.find(data.get());
  if (it == m_indexOf.end() || m_state[it->second] != kPrivate) return;
  if (data.use_count() > 2) return;
  Free(it->second);
}

void Lyr_CorrItemDataMgr::RemoveContainer(Lyr_CorrContainer* container) {
  auto others = m_otherShared.find(container);
  if (others != m_otherShared.end()) {
    for (unsigned int index : others->second) Free(index);
    m_otherShared.erase(others);
  }
  auto entry = m_containerDefaults.find(container);
  if (entry == m_containerDefaults.end()) return;
  auto index = m_indexOf.find(entry->second.get());
  m_containerDefaults.erase(entry);
  if (index == m_indexOf.end()) return;
  Free(index->second);
}

boost::shared_ptr<Lyr_CorrItemData> Lyr_CorrItemDataMgr::GetItemData(unsigned int index) const {
  if (index >= m_table.size()) LYR_THROW(InvalidRequest);
  return m_table[index];
}

unsigned int Lyr_CorrItemDataMgr::GetIndex(const boost::shared_ptr<Lyr_CorrItemData>& data) const {
  if (data.get() == m_lastData && m_lastData) return m_lastIndex;
  auto it = m_indexOf.find(data.get());
  if (it == m_indexOf.end()) LYR_THROW(InvalidRequest);
  m_lastData = it->first;
  m_lastIndex = it->second;
  return it->second;
}

bool Lyr_CorrItemDataMgr::IsContainerDefault(const Lyr_CorrItemData* data) const {
  if (!data) return false;
  auto it = m_containerDefaults.find(data->m_container);
  return it != m_containerDefaults.end() && it->second.get() == data;
}

bool Lyr_CorrItemDataMgr::IsPrivate(const Lyr_CorrItemData* data) const {
  if (!data) return false;
  if (data == m_lastData) return m_state[m_lastIndex] == kPrivate;
  auto it = m_indexOf.find(data);
  return it != m_indexOf.end() && m_state[it->second] == kPrivate;
}

// Each entry is written with its own state: a container default stays shared on reopening
// even when none of its items was in memory at commit time, and a private record stays
// private even when its item was not.
void Lyr_CorrItemDataMgr::Archive(Lyr_CorrStorage& storage) const {
  storage.WriteUINT32(0);
  storage.WriteUINT32(m_freeCount);
  storage.WriteUINT32(static_cast<unsigned int>(m_table.size()));
  for (std::size_t i = 0; i < m_table.size(); ++i) {
    const boost::shared_ptr<Lyr_CorrItemData>& record = m_table[i];
    if (!record) {
      storage.WriteUINT8(kEmpty);
      continue;
    }
    storage.WriteUINT8(m_state[i]);
    Lyr_CorrObjectData::ArchiveProperties(storage, record->m_properties);
    storage.WriteContainerPtr(record->m_container);
  }
}

void Lyr_CorrItemDataMgr::Restore(Lyr_CorrStorage& storage) {
  m_table.clear();
  m_state.clear();
  m_containerDefaults.clear();
  m_otherShared.clear();
  m_indexOf.clear();
  m_empty.Clear();
  m_lastData = nullptr;
  m_freeCount = 0;
  if (storage.ReadUINT32() != 0) LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  uint32_t freeCount = storage.ReadUINT32();
  uint32_t count = storage.ReadUINT32();
  // Room for a plausible table only: the count comes from the file.
  m_indexOf.reserve(std::min<uint32_t>(count, kReserveLimit));
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char state = storage.ReadUINT8();
    if (state == kEmpty) {
      m_empty.Give(static_cast<unsigned int>(m_table.size()));
      m_table.emplace_back();
      m_state.push_back(kEmpty);
      continue;
    }
    boost::shared_ptr<Lyr_CorrItemData> record =
        boost::make_shared<Lyr_CorrItemData>(m_owner, nullptr);
    Lyr_CorrObjectData::RestoreProperties(storage, record->m_properties);
    record->m_container = storage.ReadContainerPtr();
    if (!record->m_container) LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
    m_indexOf[record.get()] = static_cast<unsigned int>(m_table.size());
    m_table.push_back(record);
    // Writers that went by the objects in memory stored a container default that no item
    // used in memory as private, and could store a private record whose item was not in
    // memory as shared. So a
    // record without properties is taken as shared (sharing it loses nothing: the first
    // write gives the item a record of its own), and so is every record stored as shared.
    // Only a shared record without properties can be a container's default; the last one
    // stored as shared is, as it always was.
    bool empty = record->m_properties.empty();
    m_state.push_back(state == kShared || empty ? kShared : kPrivate);
    if (state == kShared && empty) m_containerDefaults[record->m_container] = record;
  }
  // A container without a default gets its first shared record without properties; every
  // other shared record is remembered with its container, which it leaves with.
  for (std::size_t i = 0; i < m_table.size(); ++i) {
    if (m_state[i] != kShared) continue;
    const boost::shared_ptr<Lyr_CorrItemData>& record = m_table[i];
    if (record->m_properties.empty() &&
        m_containerDefaults.try_emplace(record->m_container, record).first->second == record) {
      continue;
    }
    m_otherShared[record->m_container].push_back(static_cast<unsigned int>(i));
  }
  // The stored count is only a hint for reuse; never let it exceed the empty entries.
  uint32_t empty = static_cast<uint32_t>(m_table.size() - m_indexOf.size());
  m_freeCount = freeCount < empty ? freeCount : empty;
}

void Lyr_CorrItemDataMgr::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrItemDataMgr::DbgDump() const { DbgDump(std::cerr, 0); }
