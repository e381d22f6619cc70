// The shared item data table and its stream "shared_item_data".
//
// Invariants:
//  1. A container default (m_containerDefaults) is a shared entry of the table; every other
//     shared entry stands in m_otherShared under its container.
//  2. Only the entry's creator sets its state (GetContainerItemData, CreateItemData, Restore):
//     kShared for records that several items may use, kPrivate for the record of one item.
#include "Lyr_CorrItemDataMgr.h"

#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrItemDataMgr");

boost::shared_ptr<Lyr_CorrItemData> Lyr_CorrItemDataMgr::GetContainerItemData(
    Lyr_CorrContainer* container) {
  auto entry = m_containerDefaults.find(container);
  if (entry != m_containerDefaults.end()) return Get(entry->second);
  boost::shared_ptr<Lyr_CorrItemData> record =
      Adopt(new Lyr_CorrItemData(m_owner, container));
  m_containerDefaults.emplace(container, Insert(record, kShared));
  return record;
}

boost::shared_ptr<Lyr_CorrItemData> Lyr_CorrItemDataMgr::CreateItemData(
    Lyr_CorrContainer* container) {
  boost::shared_ptr<Lyr_CorrItemData> record =
      Adopt(new Lyr_CorrItemData(m_owner, container));
  Insert(record, kPrivate);
  return record;
}

void Lyr_CorrItemDataMgr::RemoveContainer(Lyr_CorrContainer* container) {
  auto others = m_otherShared.find(container);
  if (others != m_otherShared.end()) {
    for (unsigned int index : others->second) Free(index);
    m_otherShared.erase(others);
  }
  auto entry = m_containerDefaults.find(container);
  if (entry == m_containerDefaults.end()) return;
  const unsigned int index = entry->second;
  m_containerDefaults.erase(entry);
  Free(index);
}

bool Lyr_CorrItemDataMgr::IsContainerDefault(const Lyr_CorrItemData* data) const {
  if (!data) return false;
  auto entry = m_containerDefaults.find(data->m_container);
  unsigned int index = 0;
  return entry != m_containerDefaults.end() && Find(data, index) &&
         index == entry->second;
}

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
  RestoreEntries(storage, 0, StateOnReading, &stored);
  // Only a shared record without properties can be a container's default; the last one stored
  // as shared is, as it always was.
  const auto size = static_cast<unsigned int>(GetTableSize());
  for (unsigned int i = 0; i < size; ++i) {
    if (stored[i] == kShared && HasNoProperties(i)) {
      m_containerDefaults[GetStoredContainer(i)] = i;
    }
  }
  // A container without a default gets its first shared record without properties; every
  // other shared record is remembered with its container, which it leaves with.
  for (unsigned int i = 0; i < size; ++i) {
    if (GetState(i) != kShared) continue;
    Lyr_CorrContainer* container = GetStoredContainer(i);
    if (HasNoProperties(i) &&
        m_containerDefaults.try_emplace(container, i).first->second == i) {
      continue;
    }
    m_otherShared[container].push_back(i);
  }
}

