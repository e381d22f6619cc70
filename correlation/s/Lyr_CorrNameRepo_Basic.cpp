// Lyr_CorrNameRepo_Basic: string table with reference-counted names and reuse of free slots.
//
// Invariants (restored by Restore whatever the stream held, and re-established by
// CreateHandle before it uses a free slot):
//   1. m_slots is never empty; slot 0 holds the empty string.
//   2. A slot above 0 is free exactly when it holds the empty string; live texts are never
//      empty.
//   3. m_freeCount == 0 implies m_firstFree == 0. Otherwise 0 < m_firstFree < m_slots.size()
//      and m_firstFree is the lowest free slot.
//   4. Every slot lies inside m_text; m_garbage counts the bytes of m_text outside all slots.
// The shared empty name (index 0) is owned by the repository. Other objects of index 0 come
// from RestoreHandle; nobody else refers to them (CopyHandle of index 0 hands out the shared
// name), so releasing or discarding one deletes it without touching the table.
//
// The stream "Lyr_CorrNameRepo_Basic" is described in doc/file-format.md.
#include "Lyr_CorrNameRepo_Basic.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "Fen_Coding.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrScopedStream.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStream.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrNameRepo_Basic");

namespace {

constexpr const char* kStreamName = "Lyr_CorrNameRepo_Basic";
constexpr uint32_t kFormatWord = 0;
// The table stream is read in blocks of at most this many bytes.
constexpr std::size_t kReadBlock = 65536;
// Garbage below this many bytes is never worth a compaction.
constexpr std::size_t kMinGarbage = 65536;

// The process-wide default repository and the number of live init counters. Both are
// constant-initialised, so they are valid before any dynamic initialisation runs.
Lyr_CorrNameRepo_Basic* s_defaultRepository = nullptr;
unsigned s_defaultRepositoryUsers = 0;

// Guards the two above, for units loaded or unloaded on several threads. Never destroyed, so
// that it outlives every counter.
std::mutex& DefaultRepositoryMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// The class is final: comparing the dynamic type is the whole downcast check, and much
// cheaper than a dynamic_cast on paths taken for every item.
Lyr_CorrName_Basic* AsBasic(Lyr_CorrNameHandle handle) {
  Lyr_CorrName* name = handle.Get();
  if (name == nullptr || typeid(*name) != typeid(Lyr_CorrName_Basic)) return nullptr;
  return static_cast<Lyr_CorrName_Basic*>(name);
}

// Byte-wise comparison as unsigned bytes; a prefix sorts before the longer text.
int CompareBytes(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    const int result = std::memcmp(a.data(), b.data(), common);
    if (result != 0) return result;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

Lyr_CorrNameRepositoryInitCounter::Lyr_CorrNameRepositoryInitCounter() {
  std::lock_guard<std::mutex> lock(DefaultRepositoryMutex());
  if (s_defaultRepositoryUsers++ == 0) s_defaultRepository = new Lyr_CorrNameRepo_Basic();
}

Lyr_CorrNameRepositoryInitCounter::~Lyr_CorrNameRepositoryInitCounter() {
  std::lock_guard<std::mutex> lock(DefaultRepositoryMutex());
  if (--s_defaultRepositoryUsers == 0) {
    delete s_defaultRepository;
    s_defaultRepository = nullptr;
  }
}

Lyr_CorrNameRepository* Lyr_CorrNameRepository::GetDefaultRepository() {
  return s_defaultRepository;
}

Lyr_CorrNameRepo_Basic::Lyr_CorrNameRepo_Basic()
    : m_emptyName(new Lyr_CorrName_Basic(0, 0)), m_slots(1, Slot{0, 0}) {}

Lyr_CorrNameRepo_Basic::~Lyr_CorrNameRepo_Basic() { delete m_emptyName; }

// ---------------------------------------------------------------------------------------------
// The table

bool Lyr_CorrNameRepo_Basic::IsValid(const Lyr_CorrName_Basic* name) const {
  return name != nullptr && name->m_index < m_slots.size();
}

Fen::StringBase<char> Lyr_CorrNameRepo_Basic::GetSlot(std::size_t index) const {
  const std::string_view text = Text(index);
  return Fen::StringBase<char>(text.data(), text.size());
}

void Lyr_CorrNameRepo_Basic::SetText(std::size_t slot, std::string_view text) {
  m_garbage += m_slots[slot].length;
  m_slots[slot] = Slot{0, 0};
  if (text.empty()) return;
  if (m_garbage > kMinGarbage && m_garbage > m_text.size() / 2) Compact();
  if (m_text.size() + text.size() > std::numeric_limits<uint32_t>::max()) {
    Compact();
    if (m_text.size() + text.size() > std::numeric_limits<uint32_t>::max()) {
      throw std::length_error("the name table cannot hold more than 4 GiB of text");
    }
  }
  m_slots[slot] = Slot{static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(text.size())};
  m_text.append(text.data(), text.size());
}

void Lyr_CorrNameRepo_Basic::Compact() {
  std::string packed;
  packed.reserve(m_text.size() - m_garbage);
  for (Slot& slot : m_slots) {
    const std::size_t at = packed.size();
    packed.append(m_text, slot.offset, slot.length);
    slot.offset = slot.length == 0 ? 0 : static_cast<uint32_t>(at);
  }
  m_text.swap(packed);
  m_garbage = 0;
}

void Lyr_CorrNameRepo_Basic::ClearTable() {
  m_slots.assign(1, Slot{0, 0});
  std::string().swap(m_text);
  m_garbage = 0;
}

void Lyr_CorrNameRepo_Basic::RecountFreeSlots() {
  m_freeCount = 0;
  m_firstFree = 0;
  for (std::size_t slot = m_slots.size(); slot-- > 1;) {
    if (IsFree(slot)) {
      ++m_freeCount;
      m_firstFree = static_cast<uint32_t>(slot);
    }
  }
}

bool Lyr_CorrNameRepo_Basic::FreeSlotCountersHold() const {
  if (m_freeCount == 0) return m_firstFree == 0;
  return m_firstFree > 0 && m_firstFree < m_slots.size() && IsFree(m_firstFree);
}

uint32_t Lyr_CorrNameRepo_Basic::StoreText(const Fen::StringBase<char>& text) {
  // Counters that do not describe the table (they never should) must not lead to a write
  // outside it: rebuild them from the table first.
  if (!FreeSlotCountersHold()) RecountFreeSlots();
  const std::string_view view(text.data(), text.GetLength());
  if (m_freeCount == 0) {
    m_slots.push_back(Slot{0, 0});
    try {
      SetText(m_slots.size() - 1, view);
    } catch (...) {
      m_slots.pop_back();
      throw;
    }
    return static_cast<uint32_t>(m_slots.size() - 1);
  }
  const uint32_t index = m_firstFree;
  SetText(index, view);
  --m_freeCount;
  if (m_freeCount != 0) {
    m_firstFree = 0;
    for (std::size_t slot = index + 1; slot < m_slots.size(); ++slot) {
      if (IsFree(slot)) {
        m_firstFree = static_cast<uint32_t>(slot);
        break;
      }
    }
    if (m_firstFree == 0) m_freeCount = 0;
  }
  if (m_freeCount == 0) m_firstFree = 0;
  return index;
}

// ---------------------------------------------------------------------------------------------
// Handles

void Lyr_CorrNameRepo_Basic::ArchiveHandle(Lyr_CorrStorage& storage,
                                           Lyr_CorrNameHandle handle) const {
  const Lyr_CorrName_Basic* name = AsBasic(handle);
  storage.WriteUINT32(name ? name->m_referenceCount : 0);
  storage.WriteUINT32(name ? name->m_index : 0);
}

// The stored count is read and not kept: a restored object has exactly one holder, the record
// that read it, whatever the count was when the record was written. Keeping a count above 1
// meant that the holder's ReleaseHandle never reached 0, so the object and its slot were never
// given back (a damaged file, or a client's CopyHandle of a stored name, could do that). The
// library itself only ever writes 1 (0 for the empty name), so valid files read back the same.
// An index past the table is damage: such a name could never be released.
Lyr_CorrNameHandle Lyr_CorrNameRepo_Basic::RestoreHandle(Lyr_CorrStorage& storage) {
  storage.ReadUINT32();
  const uint32_t index = storage.ReadUINT32();
  if (index >= m_slots.size()) LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  return Lyr_CorrNameHandle(new Lyr_CorrName_Basic(index == 0 ? 0 : 1, index));
}

Lyr_CorrNameHandle Lyr_CorrNameRepo_Basic::CreateHandle(const Fen::StringBase<char>& text) {
  if (text.IsEmpty()) return GetEmptyName();
  return Lyr_CorrNameHandle(new Lyr_CorrName_Basic(1, StoreText(text)));
}

Fen::StringBase<char> Lyr_CorrNameRepo_Basic::GetString(Lyr_CorrNameHandle handle) const {
  const Lyr_CorrName_Basic* name = AsBasic(handle);
  if (!IsValid(name)) return Fen::StringBase<char>();
  return GetSlot(name->m_index);
}

Lyr_CorrNameHandle Lyr_CorrNameRepo_Basic::CopyHandle(Lyr_CorrNameHandle handle) {
  Lyr_CorrName_Basic* name = AsBasic(handle);
  if (name == nullptr) return handle;
  if (name->m_index == 0) return GetEmptyName();
  ++name->m_referenceCount;
  return handle;
}

void Lyr_CorrNameRepo_Basic::ReleaseHandle(Lyr_CorrNameHandle handle) {
  Lyr_CorrName_Basic* name = AsBasic(handle);
  if (!IsValid(name)) return;
  if (name->m_index == 0) {
    // Index 0 has no slot to free; only a private object made by RestoreHandle goes away.
    if (name != m_emptyName) delete name;
    return;
  }
  if (name->m_referenceCount > 1) {
    --name->m_referenceCount;
    return;
  }
  // A slot that is already free (two damaged records naming one slot) is not counted twice;
  // the object still goes.
  if (!IsFree(name->m_index)) {
    if (m_freeCount == 0 || name->m_index < m_firstFree) m_firstFree = name->m_index;
    ++m_freeCount;
    SetText(name->m_index, std::string_view());
  }
  delete name;
}

void Lyr_CorrNameRepo_Basic::DiscardHandle(Lyr_CorrNameHandle handle) {
  Lyr_CorrName_Basic* name = AsBasic(handle);
  // The shared empty name stays with the repository: items with an empty name reach here
  // when they leave memory, and the next empty name must still find it.
  if (name == nullptr || name == m_emptyName) return;
  delete name;
}

bool Lyr_CorrNameRepo_Basic::IsLess(Lyr_CorrNameHandle a, Lyr_CorrNameHandle b) const {
  if (a == b) return false;
  const Lyr_CorrName_Basic* nameA = AsBasic(a);
  const Lyr_CorrName_Basic* nameB = AsBasic(b);
  if (!IsValid(nameA) || !IsValid(nameB)) return false;
  return CompareBytes(Text(nameA->m_index), Text(nameB->m_index)) < 0;
}

bool Lyr_CorrNameRepo_Basic::IsEqual(Lyr_CorrNameHandle a, Lyr_CorrNameHandle b) const {
  if (a == b) return true;
  const Lyr_CorrName_Basic* nameA = AsBasic(a);
  const Lyr_CorrName_Basic* nameB = AsBasic(b);
  if (!IsValid(nameA) || !IsValid(nameB)) return false;
  return Text(nameA->m_index) == Text(nameB->m_index);
}

// ---------------------------------------------------------------------------------------------
// The table stream

void Lyr_CorrNameRepo_Basic::Archive(Lyr_CorrDb* db) const {
  if (m_slots.empty()) return;
  Lyr_CorrStream* stream =
      db->OpenStream(kStreamName, Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE |
                                      Lyr_CorrDb::STREAM_COMPRESSED);
  if (stream == nullptr) LYR_THROW_ERRNO(errno, CannotWriteDatabase, db->GetName().c_str());
  {
    Lyr_CorrScopedStream closer(db, stream);
    stream->WriteUINT32(kFormatWord);
    stream->WriteUINT32(m_firstFree);
    stream->WriteUINT32(m_freeCount);
    stream->WriteUINT32(static_cast<uint32_t>(m_slots.size() - 1));
    for (std::size_t slot = 1; slot < m_slots.size(); ++slot) stream->WriteString(GetSlot(slot));
  }
  TraceArchiveStatistics();
}

void Lyr_CorrNameRepo_Basic::TraceArchiveStatistics() const {
  LYR_TRACE("STRING_ARCHIVE", 10,
            "Wrote " << m_slots.size() << " total strings. (including empty slots)");
  LYR_TRACE("STRING_ARCHIVE", 10,
            "Currently there are " << m_freeCount << " empty slots in the string table.");
  if (!LYR_TRACE_ON("STRING_ARCHIVE", 10)) return;
  std::vector<std::string_view> texts;
  texts.reserve(m_slots.size());
  for (std::size_t slot = 0; slot < m_slots.size(); ++slot) texts.push_back(Text(slot));
  std::sort(texts.begin(), texts.end());
  const std::size_t distinct = std::unique(texts.begin(), texts.end()) - texts.begin();
  LYR_TRACE("STRING_ARCHIVE", 10,
            "There are " << m_slots.size() - distinct
                         << " strings that were duplicates of other strings or were empty "
                            "slots.");
}

void Lyr_CorrNameRepo_Basic::Restore(Lyr_CorrDb* db) {
  ClearTable();
  m_firstFree = 0;
  m_freeCount = 0;
  Lyr_CorrStream* stream =
      db->OpenStream(kStreamName, Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_COMPRESSED);
  if (stream == nullptr) {
    // A table that exists but cannot be opened is not an empty table.
    if (db->StreamExists(kStreamName)) LYR_THROW(CannotReadDatabase, db->GetName().c_str());
    return;
  }
  uint32_t count = 0;
  try {
    Lyr_CorrScopedStream closer(db, stream);
    count = ReadTable(*stream, db->GetName());
  } catch (...) {
    ClearTable();
    m_firstFree = 0;
    m_freeCount = 0;
    throw;
  }
  LYR_TRACE("STRING_ARCHIVE", 10, "Read in " << count << " strings.");
}

uint32_t Lyr_CorrNameRepo_Basic::ReadTable(Lyr_CorrStream& stream,
                                           const Fen::StringBase<char>& dbName) {
  if (stream.ReadUINT32() != kFormatWord) LYR_THROW(InvalidDatabaseFormat, dbName.c_str());
  // The stored counters are read for their place in the stream only: they are derived from
  // the table below, so a damaged pair can never point outside it.
  stream.ReadUINT32();
  stream.ReadUINT32();
  const uint32_t count = stream.ReadUINT32();
  // The strings are read in blocks, never past the bytes known to lie ahead: the rest of the
  // string under way and a length word for each string not begun. So an intact stream is
  // never read beyond its last string, and a damaged count or length fails at the end of the
  // stream, having allocated no more than the stream held. No reserve(count) for that reason.
  std::string block;
  std::size_t at = 0;
  uint32_t read = 0;
  while (read < count) {
    const std::size_t available = block.size() - at;
    uint32_t length = 0;
    if (available >= 4) {
      length = Fen::DecodeFixed32(block.data() + at);
      if (available - 4 >= length) {
        m_slots.push_back(Slot{0, 0});
        SetText(m_slots.size() - 1, std::string_view(block.data() + at + 4, length));
        at += 4 + static_cast<std::size_t>(length);
        ++read;
        continue;
      }
    }
    const uint64_t later = 4 * static_cast<uint64_t>(count - read - 1);
    const uint64_t ahead = available >= 4 ? 4 + static_cast<uint64_t>(length) - available + later
                                          : 4 - available + later;
    block.erase(0, at);
    at = 0;
    const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(ahead, kReadBlock));
    block.resize(available + piece);
    stream.read(&block[available], static_cast<unsigned int>(piece));
  }
  RecountFreeSlots();
  return count;
}
