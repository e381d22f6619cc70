// Shared data records of correlation objects: the owner and the properties, plus the parent
// container (items) or the name (relationships).
//
// Records are held through boost::shared_ptr; all objects with the same data share one
// record. Containers without properties share their database's default record, which the data
// manager keeps (Lyr_CorrObjectContext::DefaultContainerRecord) and drops when it closes.
// A record is used by the thread of its owner's manager; the reference counts are atomic.
#ifndef LYR_CORR_OBJECT_DATA_H
#define LYR_CORR_OBJECT_DATA_H

#include <boost/shared_ptr.hpp>

#include "Lyr_CorrPropertyValue.h"

class Lyr_CorrObjectOwner;
class Lyr_CorrContainer;
class Lyr_CorrStorage;

class Lyr_CorrObjectData {
 public:
  explicit Lyr_CorrObjectData(Lyr_CorrObjectOwner* owner) : m_owner(owner) {}
  virtual ~Lyr_CorrObjectData() = default;

  Lyr_CorrObjectOwner* m_owner;
  Lyr_CorrPropertyMap m_properties;

  // A new empty record of an owner.
  static boost::shared_ptr<Lyr_CorrObjectData> Create(Lyr_CorrObjectOwner* owner);

  // The property map in a storage: count, then name, type and value per property.
  static void ArchiveProperties(Lyr_CorrStorage& storage, const Lyr_CorrPropertyMap& map);
  static void RestoreProperties(Lyr_CorrStorage& storage, Lyr_CorrPropertyMap& map);
  // The object-data block of a container record. `shared` is the database's default record of
  // containers: a container that holds it has no properties of its own, and one whose block
  // says so gets it back.
  static void ArchiveContainerData(Lyr_CorrStorage& storage,
                                   const boost::shared_ptr<Lyr_CorrObjectData>& data,
                                   const boost::shared_ptr<Lyr_CorrObjectData>& shared);
  static boost::shared_ptr<Lyr_CorrObjectData> RestoreContainerData(
      Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner,
      const boost::shared_ptr<Lyr_CorrObjectData>& shared);
};

class Lyr_CorrItemData : public Lyr_CorrObjectData {
 public:
  Lyr_CorrItemData(Lyr_CorrObjectOwner* owner, Lyr_CorrContainer* container)
      : Lyr_CorrObjectData(owner), m_container(container) {}
  Lyr_CorrContainer* m_container;
};

class Lyr_CorrRelData : public Lyr_CorrObjectData {
 public:
  Lyr_CorrRelData(Lyr_CorrObjectOwner* owner, const Fen::StringBase<char>& name)
      : Lyr_CorrObjectData(owner), m_name(name) {}
  Fen::StringBase<char> m_name;
};

#endif  // LYR_CORR_OBJECT_DATA_H
