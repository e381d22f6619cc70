// The shared item data table and its stream "shared_item_data".
//
// Invariants:
//  1. A container default (m_containerDefaults) is a shared entry of the table; every other
//     shared entry stands in m_otherShared under its container.
//  2. Only the entry's creator sets its state (GetContainerItemData, CreateItemData, Restore):
//     kShared for records that several items may use, kPrivate for the record of one item.
#include "Lyr_CorrItemDataMgr.h"

#include <iostream>

#include "Lyr_CorrDbg.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrItemDataMgr");

boost::shared_ptr<Lyr_CorrItemData> Lyr_CorrItemDataMgr::GetContainerItemData(
    Lyr_CorrContainer* container) {
  auto entry = m_containerDefaults.find(container);
  if (entry != m_containerDefaults.end()) return m_table.Get(entry->second);
  boost::shared_ptr<Lyr_CorrItemData> record =
      m_table.Adopt(new Lyr_CorrItemData(m_owner, container));
  m_containerDefaults.emplace(container, m_table.Insert(record, Table::kShared));
  return record;
}

boost::shared_ptr<Lyr_CorrItemData> Lyr_CorrItemDataMgr::CreateItemData(
    Lyr_CorrContainer* container) {
  boost::shared_ptr<Lyr_CorrItemData> record =
      m_table.Adopt(new Lyr_CorrItemData(m_owner, container));
  m_table.Insert(record, Table::kPrivate);
  return record;
}

// Only a private record goes with its item. The use count is no test of privacy (the other
// users of a shared record may all be on disk); it only keeps an entry that, against the
// rules, some other object in memory still refers to.
void Lyr_CorrItemDataMgr::ReleaseItemData(const boost::shared_ptr<Lyr_CorrItemData>& data) {
  unsigned int index = 0;
  if (!m_table.Find(data.get(), index) || m_table.GetState(index) != Table::kPrivate) return;
  if (data.use_count() - m_table.TableUses(index) > 1) return;
  m_table.Free(index);
}

void Lyr_CorrItemDataMgr::RemoveContainer(Lyr_CorrContainer* container) {
  auto others = m_otherShared.find(container);
  if (others != m_otherShared.end()) {
    for (unsigned int index : others->second) m_table.Free(index);
    m_otherShared.erase(others);
  }
  auto entry = m_containerDefaults.find(container);
  if (entry == m_containerDefaults.end()) return;
  const unsigned int index = entry->second;
  m_containerDefaults.erase(entry);
  m_table.Free(index);
}

boost::shared_ptr<Lyr_CorrItemData> Lyr_CorrItemDataMgr::GetItemData(unsigned int index) {
  return m_table.Get(index);
}

unsigned int Lyr_CorrItemDataMgr::GetIndex(const boost::shared_ptr<Lyr_CorrItemData>& data) const {
  unsigned int index = 0;
  if (!m_table.Find(data.get(), index)) LYR_THROW(InvalidRequest);
  return index;
}

bool Lyr_CorrItemDataMgr::IsContainerDefault(const Lyr_CorrItemData* data) const {
  if (!data) return false;
  auto entry = m_containerDefaults.find(data->m_container);
  unsigned int index = 0;
  return entry != m_containerDefaults.end() && m_table.Find(data, index) &&
         index == entry->second;
}

bool Lyr_CorrItemDataMgr::IsPrivate(const Lyr_CorrItemData* data) const {
  unsigned int index = 0;
  return m_table.Find(data, index) && m_table.GetState(index) == Table::kPrivate;
}

bool Lyr_CorrItemDataMgr::PrepareWrite(const boost::shared_ptr<Lyr_CorrItemData>& data) {
  unsigned int index = 0;
  if (!m_table.Find(data.get(), index) || m_table.GetState(index) != Table::kPrivate) {
    return false;
  }
  m_table.Pin(index);
  return true;
}

// Each entry is written with its own state: a container default stays shared on reopening
// even when none of its items was in memory at commit time, and a private record stays
// private even when its item was not.
void Lyr_CorrItemDataMgr::Archive(Lyr_CorrStorage& storage) const { m_table.Archive(storage, 0); }

namespace {
// Writers that went by the objects in memory stored a container default that no item used in
// memory as private, and could store a private record whose item was not in memory as shared.
// So a record without properties is taken as shared (sharing it loses nothing: the first write
// gives the item a record of its own), and so is every record stored as shared.
unsigned char StateOnReading(unsigned char stored, bool noProperties) {
  using Table = Lyr_CorrRecordTableT<Lyr_CorrItemData>;
  return stored == Table::kShared || noProperties ? Table::kShared : Table::kPrivate;
}
}  // namespace

void Lyr_CorrItemDataMgr::Restore(Lyr_CorrStorage& storage) {
  m_containerDefaults.clear();
  m_otherShared.clear();
  std::vector<unsigned char> stored;
  m_table.Restore(storage, 0, StateOnReading, &stored);
  // Only a shared record without properties can be a container's default; the last one stored
  // as shared is, as it always was.
  const auto size = static_cast<unsigned int>(m_table.Size());
  for (unsigned int i = 0; i < size; ++i) {
    if (stored[i] == Table::kShared && m_table.HasNoProperties(i)) {
      m_containerDefaults[m_table.GetStoredContainer(i)] = i;
    }
  }
  // A container without a default gets its first shared record without properties; every
  // other shared record is remembered with its container, which it leaves with.
  for (unsigned int i = 0; i < size; ++i) {
    if (m_table.GetState(i) != Table::kShared) continue;
    Lyr_CorrContainer* container = m_table.GetStoredContainer(i);
    if (m_table.HasNoProperties(i) &&
        m_containerDefaults.try_emplace(container, i).first->second == i) {
      continue;
    }
    m_otherShared[container].push_back(i);
  }
}

void Lyr_CorrItemDataMgr::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrItemDataMgr::DbgDump() const { DbgDump(std::cerr, 0); }
