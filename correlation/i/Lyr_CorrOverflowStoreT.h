// Lyr_CorrOverflowStoreT: lists of handles too long for a fixed-size pool record.
//
// Keyed by (owner handle, side), in key order; each list keeps the order it was given. An
// entry exists only for a list that was stored while long; entries are replaced when stored
// again and erased when their object is deleted. The store owns its pointer translator.
// Stream format: version 0, entry count, then per entry owner handle, side, n, n handles.
// One thread at a time; no locks.
#ifndef LYR_CORR_OVERFLOW_STORE_T_H
#define LYR_CORR_OVERFLOW_STORE_T_H

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Lyr_CorrPtrSwizzlerT.h"

class Lyr_CorrStorage;

// The interface through which objects reach a store; O is the owning object's class.
template <class O>
class Lyr_CorrOverflowStoreI {
 public:
  virtual std::vector<uint32_t> GetList(const O* object, uint32_t side) = 0;
  virtual void RemoveLists(const O* object) = 0;
  virtual void SetList(const O* object, uint32_t side, const std::vector<uint32_t>& list) = 0;
  virtual ~Lyr_CorrOverflowStoreI() = default;
};

namespace Lyr_CorrOverflowStoreTData {
using Key = std::pair<uint32_t, uint32_t>;

// The lists of one store. Those read from the stream sit in one flat table sorted by key (16
// bytes per list) over one array of handles: a database of a million items holds about 100,000
// such lists, which as map nodes with a vector each took five times the memory and most of
// the time of reading the stream. A list stored again under a key of the table is rewritten
// there when it is no longer; other lists stored since go to an ordered map, and a table entry
// that one replaces, or that is removed, is marked removed. Every operation is O(log n).
class Lists {
 public:
  std::vector<uint32_t> Get(const Key& key) const;
  void Set(const Key& key, const std::vector<uint32_t>& list);
  void Remove(const Key& key);
  // The number of lists held.
  std::size_t Size() const { return m_stored.size() - m_storedRemoved + m_changed.size(); }
  void Archive(Lyr_CorrStorage& storage) const;
  // Replaces the contents by the lists of the stream.
  void Restore(Lyr_CorrStorage& storage);

 private:
  struct Stored {
    uint32_t owner;
    uint32_t side;
    uint32_t offset;  // of the first handle in m_handles
    uint32_t count;   // kRemoved once the entry no longer counts
  };
  static constexpr uint32_t kRemoved = 0xFFFFFFFFu;
  // The live table entry for the key, or null.
  const Stored* FindStored(const Key& key) const;
  Stored* FindStored(const Key& key) {
    return const_cast<Stored*>(static_cast<const Lists&>(*this).FindStored(key));
  }
  void RemoveStored(const Key& key);

  std::vector<Stored> m_stored;
  std::vector<uint32_t> m_handles;
  std::size_t m_storedRemoved = 0;
  std::map<Key, std::vector<uint32_t>> m_changed;
};
}  // namespace Lyr_CorrOverflowStoreTData

template <class O, class T>
class Lyr_CorrOverflowStoreT : public Lyr_CorrOverflowStoreI<O> {
 public:
  // Takes ownership of the translator.
  explicit Lyr_CorrOverflowStoreT(Lyr_CorrPtrSwizzlerT<T, unsigned int>* translator)
      : m_translator(translator) {}

  std::vector<uint32_t> GetList(const O* object, uint32_t side) override {
    return m_lists.Get({Handle(object), side});
  }
  void RemoveLists(const O* object) override {
    uint32_t handle = Handle(object);
    m_lists.Remove({handle, 0});
    m_lists.Remove({handle, 1});
  }
  void SetList(const O* object, uint32_t side, const std::vector<uint32_t>& list) override {
    m_lists.Set({Handle(object), side}, list);
  }

  void Archive(Lyr_CorrStorage& storage) const { m_lists.Archive(storage); }
  void Restore(Lyr_CorrStorage& storage) { m_lists.Restore(storage); }
  std::size_t GetListCount() const { return m_lists.Size(); }

 private:
  uint32_t Handle(const O* object) {
    return m_translator->GetHandle(static_cast<const T*>(object));
  }
  std::unique_ptr<Lyr_CorrPtrSwizzlerT<T, unsigned int>> m_translator;
  Lyr_CorrOverflowStoreTData::Lists m_lists;
};

#endif  // LYR_CORR_OVERFLOW_STORE_T_H
