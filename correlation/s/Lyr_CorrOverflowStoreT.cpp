// The lists and stream form shared by both overflow stores.
#include "Lyr_CorrOverflowStoreT.h"

#include <algorithm>
#include <iterator>

#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrOverflowStoreT");

namespace Lyr_CorrOverflowStoreTData {

namespace {

template <class Entry>
Key KeyOf(const Entry& entry) {
  return Key(entry.owner, entry.side);
}

}  // namespace

const Lists::Stored* Lists::FindStored(const Key& key) const {
  auto it = std::lower_bound(m_stored.begin(), m_stored.end(), key,
                             [](const Stored& entry, const Key& k) { return KeyOf(entry) < k; });
  if (it == m_stored.end() || KeyOf(*it) != key || it->count == kRemoved) return nullptr;
  return &*it;
}

void Lists::RemoveStored(const Key& key) {
  if (Stored* entry = FindStored(key)) {
    entry->count = kRemoved;
    ++m_storedRemoved;
  }
}

std::vector<uint32_t> Lists::Get(const Key& key) const {
  auto changed = m_changed.find(key);
  if (changed != m_changed.end()) return changed->second;
  const Stored* entry = FindStored(key);
  if (!entry) return std::vector<uint32_t>();
  const auto first = m_handles.begin() + entry->offset;
  return std::vector<uint32_t>(first, first + entry->count);
}

// A list read from the stream is rewritten in place when the new one is no longer (writing an
// unchanged object back stores its list again); only a longer one moves to the map.
void Lists::Set(const Key& key, const std::vector<uint32_t>& list) {
  if (Stored* entry = FindStored(key)) {
    if (list.size() <= entry->count) {
      std::copy(list.begin(), list.end(), m_handles.begin() + entry->offset);
      entry->count = static_cast<uint32_t>(list.size());
      return;
    }
    RemoveStored(key);
  }
  m_changed[key] = list;
}

void Lists::Remove(const Key& key) {
  m_changed.erase(key);
  RemoveStored(key);
}

// Both parts are walked together in key order; a key is never live in both.
void Lists::Archive(Lyr_CorrStorage& storage) const {
  storage.WriteUINT32(0);
  storage.WriteUINT32(static_cast<unsigned int>(Size()));
  auto write = [&](const Key& key, const uint32_t* handles, std::size_t count) {
    storage.WriteUINT32(key.first);
    storage.WriteUINT32(key.second);
    storage.WriteUINT32(static_cast<unsigned int>(count));
    for (std::size_t i = 0; i < count; ++i) storage.WriteUINT32(handles[i]);
  };
  auto changed = m_changed.begin();
  for (const Stored& entry : m_stored) {
    if (entry.count == kRemoved) continue;
    for (; changed != m_changed.end() && changed->first < KeyOf(entry); ++changed) {
      write(changed->first, changed->second.data(), changed->second.size());
    }
    write(KeyOf(entry), m_handles.data() + entry.offset, entry.count);
  }
  for (; changed != m_changed.end(); ++changed) {
    write(changed->first, changed->second.data(), changed->second.size());
  }
}

// Archive writes the keys in order, so each list read normally goes at the end of the table.
// A key out of order goes to the map, and a key read twice keeps the later list. Counts come
// from the file: handles are added as they are read, so a count the stream cannot hold ends
// at the stream's end, and nothing is reserved for it.
void Lists::Restore(Lyr_CorrStorage& storage) {
  m_stored.clear();
  m_handles.clear();
  m_changed.clear();
  m_storedRemoved = 0;
  if (storage.ReadUINT32() != 0) LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  for (unsigned int entries = storage.ReadUINT32(); entries > 0; --entries) {
    const uint32_t owner = storage.ReadUINT32();
    const uint32_t side = storage.ReadUINT32();
    const unsigned int count = storage.ReadUINT32();
    const Key key(owner, side);
    if (m_stored.empty() || KeyOf(m_stored.back()) < key) {
      if (count >= kRemoved || m_handles.size() + count > kRemoved) {
        LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
      }
      const std::size_t offset = m_handles.size();
      for (unsigned int n = count; n > 0; --n) m_handles.push_back(storage.ReadUINT32());
      m_stored.push_back(Stored{owner, side, static_cast<uint32_t>(offset), count});
    } else {
      std::vector<uint32_t> list;
      for (unsigned int n = count; n > 0; --n) list.push_back(storage.ReadUINT32());
      Set(key, list);
    }
  }
  m_stored.shrink_to_fit();
  m_handles.shrink_to_fit();
}

}  // namespace Lyr_CorrOverflowStoreTData
