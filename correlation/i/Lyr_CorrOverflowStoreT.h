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
// Shared by both stores: the stream form of the map.
using Key = std::pair<uint32_t, uint32_t>;
using Map = std::map<Key, std::vector<uint32_t>>;
void Archive(Lyr_CorrStorage& storage, const Map& map);
void Restore(Lyr_CorrStorage& storage, Map& map);
}  // namespace Lyr_CorrOverflowStoreTData

template <class O, class T>
class Lyr_CorrOverflowStoreT : public Lyr_CorrOverflowStoreI<O> {
 public:
  // Takes ownership of the translator.
  explicit Lyr_CorrOverflowStoreT(Lyr_CorrPtrSwizzlerT<T, unsigned int>* translator)
      : m_translator(translator) {}

  std::vector<uint32_t> GetList(const O* object, uint32_t side) override {
    auto it = m_map.find({Handle(object), side});
    return it == m_map.end() ? std::vector<uint32_t>() : it->second;
  }
  void RemoveLists(const O* object) override {
    uint32_t handle = Handle(object);
    m_map.erase({handle, 0});
    m_map.erase({handle, 1});
  }
  void SetList(const O* object, uint32_t side, const std::vector<uint32_t>& list) override {
    m_map[{Handle(object), side}] = list;
  }

  void Archive(Lyr_CorrStorage& storage) const { Lyr_CorrOverflowStoreTData::Archive(storage, m_map); }
  void Restore(Lyr_CorrStorage& storage) { Lyr_CorrOverflowStoreTData::Restore(storage, m_map); }
  const Lyr_CorrOverflowStoreTData::Map& GetMap() const { return m_map; }

 private:
  uint32_t Handle(const O* object) {
    return m_translator->GetHandle(static_cast<const T*>(object));
  }
  std::unique_ptr<Lyr_CorrPtrSwizzlerT<T, unsigned int>> m_translator;
  Lyr_CorrOverflowStoreTData::Map m_map;
};

#endif  // LYR_CORR_OVERFLOW_STORE_T_H
