// Lyr_CorrNameRepo_Basic: the library's name repository.
//
// A table of strings indexed from 0 that grows only at its end, with reference-counted name
// objects and reuse of freed slots. Slot 0 always holds the empty string; a slot above 0 that
// holds the empty string is free. Stored in the stream "Lyr_CorrNameRepo_Basic".
//
// The texts live in one character arena, each slot a place in it, so that a table of millions
// of names read from a database is two allocations rather than one string per name, and no
// string object is made until a text is asked for. Texts replaced or freed leave garbage in
// the arena, which is compacted once it outweighs the live texts. One thread at a time.
#ifndef LYR_CORR_NAME_REPO_BASIC_H
#define LYR_CORR_NAME_REPO_BASIC_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Lyr_CorrNameRepository.h"

class Lyr_CorrStream;

class Lyr_CorrName_Basic final : public Lyr_CorrName {
 public:
  Lyr_CorrName_Basic(uint32_t referenceCount, uint32_t index)
      : m_referenceCount(referenceCount), m_index(index) {}
  uint32_t m_referenceCount;
  uint32_t m_index;
};

class Lyr_CorrNameRepo_Basic : public Lyr_CorrNameRepository {
 public:
  Lyr_CorrNameRepo_Basic();
  ~Lyr_CorrNameRepo_Basic() override;
  Lyr_CorrNameRepo_Basic(const Lyr_CorrNameRepo_Basic&) = delete;
  Lyr_CorrNameRepo_Basic& operator=(const Lyr_CorrNameRepo_Basic&) = delete;

  void Archive(Lyr_CorrDb* db) const override;
  void Restore(Lyr_CorrDb* db) override;
  unsigned GetHandleArchiveSize() const override { return 8; }
  void ArchiveHandle(Lyr_CorrStorage& storage, Lyr_CorrNameHandle handle) const override;
  Lyr_CorrNameHandle RestoreHandle(Lyr_CorrStorage& storage) override;
  Lyr_CorrNameHandle CreateHandle(const Fen::StringBase<char>& text) override;
  Fen::StringBase<char> GetString(Lyr_CorrNameHandle handle) const override;
  Lyr_CorrNameHandle CopyHandle(Lyr_CorrNameHandle handle) override;
  void ReleaseHandle(Lyr_CorrNameHandle handle) override;
  void DiscardHandle(Lyr_CorrNameHandle handle) override;
  bool IsLess(Lyr_CorrNameHandle a, Lyr_CorrNameHandle b) const override;
  bool IsEqual(Lyr_CorrNameHandle a, Lyr_CorrNameHandle b) const override;

  // Inspection, for tests and dumps.
  std::size_t GetTableSize() const { return m_slots.size(); }
  uint32_t GetFirstFreeSlot() const { return m_firstFree; }
  uint32_t GetFreeSlotCount() const { return m_freeCount; }
  Fen::StringBase<char> GetSlot(std::size_t index) const;
  Lyr_CorrNameHandle GetEmptyName() const { return Lyr_CorrNameHandle(m_emptyName); }

 private:
  bool IsValid(const Lyr_CorrName_Basic* name) const;
  // Derives both counters from the table.
  void RecountFreeSlots();
  bool FreeSlotCountersHold() const;
  // Puts a non-empty text into the lowest free slot, or appends it; returns its index.
  uint32_t StoreText(const Fen::StringBase<char>& text);
  void TraceArchiveStatistics() const;
  // Reads the table stream after slot 0; returns the number of strings read.
  uint32_t ReadTable(Lyr_CorrStream& stream, const Fen::StringBase<char>& dbName);

  // Where a slot's text lies in m_text; length 0 is the empty string.
  struct Slot {
    uint32_t offset;
    uint32_t length;
  };
  std::string_view Text(std::size_t slot) const {
    return std::string_view(m_text.data() + m_slots[slot].offset, m_slots[slot].length);
  }
  bool IsFree(std::size_t slot) const { return m_slots[slot].length == 0; }
  // Sets a slot's text (empty frees it), appending it to the arena.
  void SetText(std::size_t slot, std::string_view text);
  void ClearTable();
  void Compact();

  Lyr_CorrName_Basic* m_emptyName;
  std::vector<Slot> m_slots;
  std::string m_text;
  // Bytes of m_text no slot refers to.
  std::size_t m_garbage = 0;
  uint32_t m_firstFree = 0;
  uint32_t m_freeCount = 0;
};

#endif  // LYR_CORR_NAME_REPO_BASIC_H
