// Lyr_CorrRecordTableT: the shared data tables of items ("shared_item_data") and
// relationships ("shared_rel_data"); formats in doc/file-format.md.
//
// Invariants:
//  1. The per-entry vectors (m_state, m_held, m_live, m_offset, m_length and, for items,
//     m_container) have one element per entry.
//  2. An entry is empty exactly when its state is kEmpty; it then has no record, no held
//     reference and no stored bytes. m_freeCount never exceeds the number of empty entries.
//  3. A non-empty entry has either a held record (made in memory, or pinned) or stored bytes
//     m_bytes[m_offset, m_offset + m_length) that describe its record exactly.
//  4. m_indexOf names exactly the records in memory that stand in an entry, m_live of that
//     entry refers to it, and every record in memory was made through Adopt (so its deleter
//     takes it out of m_indexOf when it goes).
#include "Lyr_CorrRecordTableT.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <type_traits>
#include <typeinfo>

#include "Fen_Coding.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStream.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrRecordTableT");

namespace {

// Reads the stored form of records from a byte string; every read is checked against the end.
class RecordReader {
 public:
  RecordReader(const std::string& bytes, std::size_t at, const std::string& name)
      : m_bytes(bytes), m_at(at), m_name(name) {}
  std::size_t Pos() const { return m_at; }
  uint32_t ReadUINT32() {
    Need(4);
    const uint32_t value = Fen::DecodeFixed32(m_bytes.data() + m_at);
    m_at += 4;
    return value;
  }
  void SkipString() { Skip(ReadUINT32()); }
  Fen::StringBase<char> ReadString() {
    const uint32_t length = ReadUINT32();
    Need(length);
    const char* text = m_bytes.data() + m_at;
    m_at += length;
    return Fen::StringBase<char>(std::string(text, length));
  }
  void Skip(std::size_t count) {
    Need(count);
    m_at += count;
  }
  // Passes over a property map, checking each type; true when it has no properties.
  bool SkipProperties() {
    const uint32_t count = ReadUINT32();
    for (uint32_t i = 0; i < count; ++i) {
      SkipString();
      switch (ReadUINT32()) {
        case Lyr_CorrPropertyValue::PROPERTY_INT32:
          Skip(4);
          break;
        case Lyr_CorrPropertyValue::PROPERTY_STRING:
          SkipString();
          break;
        default:
          Fail();
      }
    }
    return count == 0;
  }
  // As Lyr_CorrObjectData::RestoreProperties reads a map (a name stored twice keeps its last
  // value).
  void ReadProperties(Lyr_CorrPropertyMap& map) {
    const uint32_t count = ReadUINT32();
    for (uint32_t i = 0; i < count; ++i) {
      Fen::StringBase<char> name = ReadString();
      const uint32_t type = ReadUINT32();
      Lyr_CorrPropertyValue& value = map[name];
      switch (type) {
        case Lyr_CorrPropertyValue::PROPERTY_INT32:
          value.SetINT32(static_cast<int>(ReadUINT32()));
          break;
        case Lyr_CorrPropertyValue::PROPERTY_STRING:
          value.SetString(ReadString());
          break;
        default:
          map.erase(name);
          Fail();
      }
    }
  }
  [[noreturn]] void Fail() const { LYR_THROW(InvalidDatabaseFormat, m_name.c_str()); }

 private:
  void Need(std::size_t count) const {
    if (m_bytes.size() - m_at < count) Fail();
  }
  const std::string& m_bytes;
  std::size_t m_at;
  const std::string& m_name;
};

}  // namespace

// The table's side of its records' deleters: the deleters of records that outlive the table
// find it gone, and the last of them frees the link.
template <class Record>
struct Lyr_CorrRecordTableT<Record>::Link {
  Lyr_CorrRecordTableT* table;
  std::size_t records;
};

template <class Record>
class Lyr_CorrRecordTableT<Record>::Deleter {
 public:
  explicit Deleter(Link* link) : m_link(link) {}
  void operator()(Record* record) const {
    Link* link = m_link;
    if (link->table) link->table->Forget(record);
    delete record;
    if (--link->records == 0 && link->table == nullptr) delete link;
  }

 private:
  Link* m_link;
};

// ---------------------------------------------------------------------------------------------
// What differs between the two tables: an item record names its container, a relationship
// record its relationship's name.

template <>
void Lyr_CorrRecordTableT<Lyr_CorrItemData>::Scan(std::size_t& at, Lyr_CorrStorage& storage,
                                                  unsigned int index) {
  RecordReader reader(m_bytes, at, m_name);
  reader.SkipProperties();
  const uint32_t container = reader.ReadUINT32();
  const Lyr_CorrStorageData& context = storage.GetContext();
  if (container == 0 || container >= context.m_containers.size()) reader.Fail();
  // As Lyr_CorrStorage::ReadContainerPtr sees a container.
  if (context.m_views.container == nullptr) LYR_THROW(InvalidRequest);
  m_container[index] = context.m_views.container(context.m_containers[container]);
  at = reader.Pos();
}

template <>
void Lyr_CorrRecordTableT<Lyr_CorrRelData>::Scan(std::size_t& at, Lyr_CorrStorage&,
                                                 unsigned int) {
  RecordReader reader(m_bytes, at, m_name);
  reader.SkipProperties();
  reader.SkipString();
  at = reader.Pos();
}

template <>
Lyr_CorrItemData* Lyr_CorrRecordTableT<Lyr_CorrItemData>::DecodeStored(unsigned int index) const {
  auto* record = new Lyr_CorrItemData(m_recordOwner, m_container[index]);
  try {
    RecordReader reader(m_bytes, m_offset[index], m_name);
    reader.ReadProperties(record->m_properties);
  } catch (...) {
    delete record;
    throw;
  }
  return record;
}

template <>
Lyr_CorrRelData* Lyr_CorrRecordTableT<Lyr_CorrRelData>::DecodeStored(unsigned int index) const {
  auto* record = new Lyr_CorrRelData(m_recordOwner, Fen::StringBase<char>());
  try {
    RecordReader reader(m_bytes, m_offset[index], m_name);
    reader.ReadProperties(record->m_properties);
    record->m_name = reader.ReadString();
  } catch (...) {
    delete record;
    throw;
  }
  return record;
}

template <>
void Lyr_CorrRecordTableT<Lyr_CorrItemData>::WriteRecord(Lyr_CorrStorage& storage,
                                                         const Lyr_CorrItemData& record) const {
  Lyr_CorrObjectData::ArchiveProperties(storage, record.m_properties);
  storage.WriteContainerPtr(record.m_container);
}

template <>
void Lyr_CorrRecordTableT<Lyr_CorrRelData>::WriteRecord(Lyr_CorrStorage& storage,
                                                        const Lyr_CorrRelData& record) const {
  Lyr_CorrObjectData::ArchiveProperties(storage, record.m_properties);
  storage.WriteString(record.m_name);
}

// The stored properties are copied; the container is written again, because its index is
// that of the table the new file is written with.
template <>
void Lyr_CorrRecordTableT<Lyr_CorrItemData>::WriteStored(Lyr_CorrStorage& storage,
                                                         unsigned int index) const {
  storage.GetStream()->write(m_bytes.data() + m_offset[index], m_length[index] - 4);
  storage.WriteContainerPtr(m_container[index]);
}

template <>
void Lyr_CorrRecordTableT<Lyr_CorrRelData>::WriteStored(Lyr_CorrStorage& storage,
                                                        unsigned int index) const {
  storage.GetStream()->write(m_bytes.data() + m_offset[index], m_length[index]);
}

// ---------------------------------------------------------------------------------------------
// The table

template <class Record>
Lyr_CorrRecordTableT<Record>::Lyr_CorrRecordTableT(Lyr_CorrObjectOwner* owner)
    : m_recordOwner(owner), m_link(new Link{this, 0}) {}

template <class Record>
Lyr_CorrRecordTableT<Record>::~Lyr_CorrRecordTableT() {
  // The held records go with the members, after this body: their deleters find the table
  // gone, and the last one frees the link.
  m_link->table = nullptr;
  if (m_link->records == 0) delete m_link;
}

template <class Record>
typename Lyr_CorrRecordTableT<Record>::Ptr Lyr_CorrRecordTableT<Record>::Adopt(Record* record) {
  Ptr adopted(record, Deleter(m_link));
  ++m_link->records;
  return adopted;
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::Append(unsigned char state) {
  m_state.push_back(state);
  m_held.emplace_back();
  m_live.emplace_back();
  m_offset.push_back(0);
  m_length.push_back(0);
  if (std::is_same<Record, Lyr_CorrItemData>::value) m_container.push_back(nullptr);
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::Track(const Ptr& record, unsigned int index) {
  m_live[index] = record;
  m_indexOf[record.get()] = index;
  if (record.get() == m_lastRecord) m_lastIndex = index;
}

template <class Record>
unsigned int Lyr_CorrRecordTableT<Record>::Insert(const Ptr& record, unsigned char state) {
  auto index = static_cast<unsigned int>(Size());
  if (m_freeCount != 0 && !m_empty.IsEmpty()) index = m_empty.Take();
  if (index == Size()) {
    Append(state);
    m_freeCount = 0;
  } else {
    m_state[index] = state;
    --m_freeCount;
  }
  m_held[index] = record;
  if constexpr (std::is_same<Record, Lyr_CorrItemData>::value) {
    m_container[index] = record->m_container;
  }
  Track(record, index);
  return index;
}

template <class Record>
Record* Lyr_CorrRecordTableT<Record>::InMemory(unsigned int index) const {
  if (m_held[index]) return m_held[index].get();
  // A record whose last user let go has already left m_live (Forget).
  return m_live[index].expired() ? nullptr : m_live[index].lock().get();
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::Free(unsigned int index) {
  if (Record* record = InMemory(index)) m_indexOf.erase(record);
  m_lastRecord = nullptr;
  m_state[index] = kEmpty;
  m_live[index].reset();
  m_offset[index] = 0;
  m_length[index] = 0;
  if constexpr (std::is_same<Record, Lyr_CorrItemData>::value) m_container[index] = nullptr;
  m_empty.Give(index);
  ++m_freeCount;
  m_held[index].reset();  // last: it may run the record's deleter
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::Truncate(unsigned int first) {
  for (std::size_t i = first; i < Size(); ++i) {
    if (Record* record = InMemory(static_cast<unsigned int>(i))) m_indexOf.erase(record);
  }
  m_lastRecord = nullptr;
  std::vector<Ptr> released(m_held.begin() + std::min<std::size_t>(first, Size()), m_held.end());
  const std::size_t keep = std::min<std::size_t>(first, Size());
  m_state.resize(keep);
  m_held.resize(keep);
  m_live.resize(keep);
  m_offset.resize(keep);
  m_length.resize(keep);
  if (std::is_same<Record, Lyr_CorrItemData>::value) m_container.resize(keep);
  m_empty.Clear();
  m_freeCount = 0;
  for (std::size_t i = 0; i < keep; ++i) {
    if (m_state[i] != kEmpty) continue;
    m_empty.Give(static_cast<unsigned int>(i));
    ++m_freeCount;
  }
  bool stored = false;
  for (std::size_t i = 0; i < keep && !stored; ++i) stored = m_length[i] != 0;
  if (!stored) std::string().swap(m_bytes);
  released.clear();  // last: the deleters run with the table consistent
}

template <class Record>
typename Lyr_CorrRecordTableT<Record>::Ptr Lyr_CorrRecordTableT<Record>::Get(unsigned int index) {
  if (index >= Size()) LYR_THROW(InvalidRequest);
  if (m_held[index]) return m_held[index];
  if (m_state[index] == kEmpty) return Ptr();
  if (Ptr live = m_live[index].lock()) return live;
  Ptr record = Adopt(DecodeStored(index));
  Track(record, index);
  return record;
}

template <class Record>
bool Lyr_CorrRecordTableT<Record>::Find(const Record* record, unsigned int& index) const {
  if (record == nullptr) return false;
  if (record == m_lastRecord) {
    index = m_lastIndex;
    return true;
  }
  auto it = m_indexOf.find(record);
  if (it == m_indexOf.end()) return false;
  m_lastRecord = record;
  m_lastIndex = it->second;
  index = it->second;
  return true;
}

template <class Record>
bool Lyr_CorrRecordTableT<Record>::IsPrivate(const Record* data) const {
  unsigned int index = 0;
  return Find(data, index) && m_state[index] == kPrivate;
}

template <class Record>
bool Lyr_CorrRecordTableT<Record>::PrepareWrite(const Ptr& data) {
  unsigned int index = 0;
  if (!Find(data.get(), index) || m_state[index] != kPrivate) return false;
  Pin(index);
  return true;
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::Release(const Ptr& data) {
  unsigned int index = 0;
  if (!Find(data.get(), index) || m_state[index] != kPrivate) return;
  if (data.use_count() - TableUses(index) > 1) return;
  Free(index);
}

template <class Record>
unsigned int Lyr_CorrRecordTableT<Record>::GetIndex(const Ptr& data) const {
  unsigned int index = 0;
  if (!Find(data.get(), index)) LYR_THROW(InvalidRequest);
  return index;
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::DbgDump() const {
  DbgDump(std::cerr, 0);
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::Pin(unsigned int index) {
  if (!m_held[index]) m_held[index] = m_live[index].lock();
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::Forget(const Record* record) {
  auto it = m_indexOf.find(record);
  if (it == m_indexOf.end()) return;
  m_live[it->second].reset();
  m_indexOf.erase(it);
  if (record == m_lastRecord) m_lastRecord = nullptr;
}

template <class Record>
Lyr_CorrContainer* Lyr_CorrRecordTableT<Record>::GetStoredContainer(unsigned int index) const {
  return index < m_container.size() ? m_container[index] : nullptr;
}

template <class Record>
bool Lyr_CorrRecordTableT<Record>::HasNoProperties(unsigned int index) const {
  if (m_held[index]) return m_held[index]->m_properties.empty();
  if (m_length[index] < 4) return true;
  static const char kNone[4] = {0, 0, 0, 0};
  return std::memcmp(m_bytes.data() + m_offset[index], kNone, 4) == 0;
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::ArchiveEntries(Lyr_CorrStorage& storage,
                                                  unsigned int first) const {
  storage.WriteUINT32(0);
  storage.WriteUINT32(m_freeCount);
  storage.WriteUINT32(static_cast<unsigned int>(Size() - first));
  for (std::size_t i = first; i < Size(); ++i) {
    storage.WriteUINT8(m_state[i]);
    if (m_state[i] == kEmpty) continue;
    // A record that is not held is unchanged since it was read: its bytes still describe it.
    if (m_held[i]) {
      WriteRecord(storage, *m_held[i]);
    } else {
      WriteStored(storage, static_cast<unsigned int>(i));
    }
  }
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::ReadStream(Lyr_CorrStorage& storage) {
  Lyr_CorrStream* stream = storage.GetStream();
  const unsigned int here = stream->GetPos();
  stream->SeekEnd();
  const unsigned int end = stream->GetPos();
  stream->SeekPos(here);
  if (end < here) LYR_THROW(InvalidDatabaseFormat, m_name.c_str());
  m_bytes.resize(end - here);
  stream->read(&m_bytes[0], static_cast<unsigned int>(m_bytes.size()));
}

template <class Record>
void Lyr_CorrRecordTableT<Record>::RestoreEntries(Lyr_CorrStorage& storage, unsigned int first,
                                                  StateOf stateOf,
                                                  std::vector<unsigned char>* stored) {
  Truncate(first);
  if (stored) stored->clear();
  m_name = storage.GetName().c_str();
  if (storage.ReadUINT32() != 0) LYR_THROW(InvalidDatabaseFormat, m_name.c_str());
  const uint32_t freeCount = storage.ReadUINT32();
  const uint32_t count = storage.ReadUINT32();
  ReadStream(storage);
  // Each entry takes at least its state byte: a larger count is damage, found before any
  // memory is reserved for it.
  if (count > m_bytes.size()) LYR_THROW(InvalidDatabaseFormat, m_name.c_str());
  const std::size_t size = Size() + count;
  m_state.reserve(size);
  m_held.reserve(size);
  m_live.reserve(size);
  m_offset.reserve(size);
  m_length.reserve(size);
  if (std::is_same<Record, Lyr_CorrItemData>::value) m_container.reserve(size);
  try {
    std::size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (at >= m_bytes.size()) LYR_THROW(InvalidDatabaseFormat, m_name.c_str());
      const auto state = static_cast<unsigned char>(m_bytes[at++]);
      if (stored) stored->push_back(state);
      const auto index = static_cast<unsigned int>(Size());
      Append(kEmpty);
      if (state == kEmpty) {
        m_empty.Give(index);
        continue;
      }
      m_offset[index] = static_cast<uint32_t>(at);
      Scan(at, storage, index);
      m_length[index] = static_cast<uint32_t>(at - m_offset[index]);
      m_state[index] = stateOf(state, HasNoProperties(index));
    }
  } catch (...) {
    Truncate(first);
    throw;
  }
  // The stored count is only a hint for reuse; never let it exceed the empty entries.
  uint32_t empty = 0;
  for (unsigned char state : m_state) empty += state == kEmpty;
  m_freeCount = std::min(freeCount, empty);
}

template class Lyr_CorrRecordTableT<Lyr_CorrItemData>;
template class Lyr_CorrRecordTableT<Lyr_CorrRelData>;
