// PyObjects: the proxies behind lyrcorr.Item, Container, Relationship and Mapping.
//
// A proxy holds its database and a stable reference (see PyDatabase.h), never a bare
// pointer; Get() checks the reference and resolves it for the length of one call, throwing
// StaleObject when the object is gone. Two proxies of one object compare equal.
// Used under the Python interpreter lock: one thread at a time.
#ifndef LYR_CORR_PY_OBJECTS_H
#define LYR_CORR_PY_OBJECTS_H

#include <cstddef>
#include <functional>
#include <memory>
#include <variant>

#include "PyDatabase.h"

namespace lyrpy {

struct Item {
  DbPtr db;
  unsigned int handle = 0;
  unsigned int generation = 0;

  static Item Of(const DbPtr& db, Lyr_CorrItem* item) {
    unsigned int handle = db->Data().GetItemHandle(item);
    return Item{db, handle, db->ItemGeneration(handle)};
  }
  Lyr_CorrItem* Get() const {
    Lyr_CorrDataMgr& data = db->Data();
    Lyr_CorrItem* item = nullptr;
    if (db->ItemGeneration(handle) == generation) item = data.GetItem(handle);
    if (!item) throw StaleObject("the item was deleted");
    return item;
  }
  bool operator==(const Item& other) const {
    return db == other.db && handle == other.handle && generation == other.generation;
  }
  std::size_t Hash() const {
    return std::hash<const void*>()(db.get()) ^ (std::size_t(handle) * 0x9E3779B97F4A7C15ull) ^
           generation;
  }
};

struct Container {
  DbPtr db;
  std::shared_ptr<ContainerRecord> record;

  static Container Of(const DbPtr& db, Lyr_CorrContainer* container) {
    return Container{db, db->Record(container)};
  }
  Lyr_CorrContainer* Get() const {
    db->Mgr();
    if (!record->object) throw StaleObject("the container was deleted");
    return record->object;
  }
  bool operator==(const Container& other) const { return record == other.record; }
  std::size_t Hash() const { return std::hash<const void*>()(record.get()); }
};

struct Relationship {
  DbPtr db;
  unsigned int handle = 0;
  unsigned int generation = 0;

  static Relationship Of(const DbPtr& db, Lyr_CorrExplicitRelationship* rel) {
    unsigned int handle = db->RelHandle(rel);
    return Relationship{db, handle, db->RelGeneration(handle)};
  }
  Lyr_CorrExplicitRelationship* Get() const {
    Lyr_CorrDataMgr& data = db->Data();
    Lyr_CorrExplicitRelationship* rel = nullptr;
    if (db->RelGeneration(handle) == generation) rel = data.GetExplicitRelationship(handle);
    if (!rel) throw StaleObject("the relationship was deleted");
    return rel;
  }
  bool operator==(const Relationship& other) const {
    return db == other.db && handle == other.handle && generation == other.generation;
  }
  std::size_t Hash() const {
    return std::hash<const void*>()(db.get()) ^ (std::size_t(handle) * 0xC2B2AE3D27D4EB4Full) ^
           generation;
  }
};

struct Mapping {
  DbPtr db;
  std::shared_ptr<MappingRecord> record;

  static Mapping Of(const DbPtr& db, Lyr_CorrImplicitRelationship* mapping) {
    return Mapping{db, db->Record(mapping)};
  }
  Lyr_CorrImplicitRelationship* Get() const {
    db->Mgr();
    if (!record->object) throw StaleObject("the mapping was deleted");
    return record->object;
  }
  bool operator==(const Mapping& other) const { return record == other.record; }
  std::size_t Hash() const { return std::hash<const void*>()(record.get()); }
};

// The properties of any of the four kinds of object.
struct Properties {
  std::variant<Item, Container, Relationship, Mapping> owner;

  Lyr_CorrObject* Get() const {
    return std::visit([](const auto& proxy) -> Lyr_CorrObject* { return proxy.Get(); }, owner);
  }
};

}  // namespace lyrpy

#endif  // LYR_CORR_PY_OBJECTS_H
