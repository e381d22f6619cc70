// Lyr_CorrHandleIndex: how many times each 32-bit handle occurs in a list, for answering
// "is this handle in the list" in constant time where the list is too long to search.
//
// An open-addressing hash table of (handle, count) pairs with linear probing; a count of 0
// marks a free slot, so every handle value (0 included) can be counted. Counting rather than
// marking keeps the index right for a list that holds a handle twice (a damaged file): taking
// one copy out of the list leaves the handle present. About 8 to 16 bytes per distinct handle.
// A value type; used by one thread at a time; no locks.
#ifndef LYR_CORR_HANDLE_INDEX_H
#define LYR_CORR_HANDLE_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

class Lyr_CorrHandleIndex {
 public:
  Lyr_CorrHandleIndex() = default;
  // The index of every handle in [first, last).
  template <class It>
  Lyr_CorrHandleIndex(It first, It last) {
    Reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) Add(*first);
  }

  // Counts one more occurrence of `handle`; returns the count before (0: it was absent).
  uint32_t Add(uint32_t handle) {
    if ((m_size + 1) * 2 > m_slots.size()) Reserve(m_size + 1);
    Slot& slot = m_slots[Find(handle)];
    if (slot.count == 0) {
      slot.handle = handle;
      ++m_size;
    }
    return slot.count++;
  }

  // Counts one occurrence less; nothing happens for an absent handle.
  void Remove(uint32_t handle) {
    if (m_slots.empty()) return;
    std::size_t at = Find(handle);
    if (m_slots[at].count == 0) return;
    if (--m_slots[at].count == 0) Free(at);
  }

  bool Contains(uint32_t handle) const {
    return !m_slots.empty() && m_slots[Find(handle)].count != 0;
  }

  // How many distinct handles are counted.
  std::size_t Size() const { return m_size; }

 private:
  struct Slot {
    uint32_t handle = 0;
    uint32_t count = 0;
  };

  std::size_t Home(uint32_t handle) const {
    // Fibonacci hashing: handles of one pool are consecutive, and the top bits of the
    // product spread them over the table.
    return static_cast<std::size_t>((handle * 0x9E3779B97F4A7C15ull) >> m_shift);
  }

  // The slot holding `handle`, or the free slot where it would go.
  std::size_t Find(uint32_t handle) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = Home(handle);
    while (m_slots[at].count != 0 && m_slots[at].handle != handle) at = (at + 1) & mask;
    return at;
  }

  // Frees a slot and moves later entries of its probe run back, so that no search stops
  // early at the hole.
  void Free(std::size_t hole) {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t next = (hole + 1) & mask; m_slots[next].count != 0; next = (next + 1) & mask) {
      std::size_t home = Home(m_slots[next].handle);
      // The entry may move to the hole when its home does not lie in (hole, next].
      bool between = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
      if (!between) {
        m_slots[hole] = m_slots[next];
        hole = next;
      }
    }
    m_slots[hole] = Slot();
    --m_size;
  }

  // Room for `count` distinct handles at a load of at most one half.
  void Reserve(std::size_t count) {
    std::size_t capacity = 16;
    unsigned int bits = 4;
    while (capacity < count * 2) {
      capacity *= 2;
      ++bits;
    }
    if (capacity <= m_slots.size()) return;
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(capacity, Slot());
    m_shift = 64 - bits;
    m_size = 0;
    for (const Slot& slot : old) {
      if (slot.count == 0) continue;
      Slot& to = m_slots[Find(slot.handle)];
      to = slot;
      ++m_size;
    }
  }

  std::vector<Slot> m_slots;
  std::size_t m_size = 0;
  unsigned int m_shift = 64;
};

#endif  // LYR_CORR_HANDLE_INDEX_H
