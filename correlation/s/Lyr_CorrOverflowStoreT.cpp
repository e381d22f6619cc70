// The stream form shared by both overflow stores.
#include "Lyr_CorrOverflowStoreT.h"

#include <algorithm>
#include <iterator>

#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrOverflowStoreT");

namespace Lyr_CorrOverflowStoreTData {

namespace {
constexpr unsigned int kReserveLimit = 1024;
}  // namespace

void Archive(Lyr_CorrStorage& storage, const Map& map) {
  storage.WriteUINT32(0);
  storage.WriteUINT32(static_cast<unsigned int>(map.size()));
  for (const auto& [key, list] : map) {
    storage.WriteUINT32(key.first);
    storage.WriteUINT32(key.second);
    storage.WriteUINT32(static_cast<unsigned int>(list.size()));
    for (uint32_t handle : list) storage.WriteUINT32(handle);
  }
}

// A key read twice keeps the later list. Counts come from the file: lists grow as their
// handles are read, so a count the stream cannot hold ends at the stream's end.
// Archive writes the keys in order, so each key read normally goes at the end of the map.
void Restore(Lyr_CorrStorage& storage, Map& map) {
  if (storage.ReadUINT32() != 0) LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  for (unsigned int entries = storage.ReadUINT32(); entries > 0; --entries) {
    const uint32_t owner = storage.ReadUINT32();
    const uint32_t side = storage.ReadUINT32();
    const unsigned int count = storage.ReadUINT32();
    std::vector<uint32_t> list;
    // Room for a plausible list only; a larger count grows the list as it is read.
    list.reserve(std::min(count, kReserveLimit));
    for (unsigned int n = count; n > 0; --n) list.push_back(storage.ReadUINT32());
    const Key key(owner, side);
    if (map.empty() || std::prev(map.end())->first < key) {
      map.emplace_hint(map.end(), key, std::move(list));
    } else {
      map[key] = std::move(list);
    }
  }
}

}  // namespace Lyr_CorrOverflowStoreTData
