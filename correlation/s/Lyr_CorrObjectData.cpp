// Object data records: the per-owner default record and the stored form of property maps.
#include "Lyr_CorrObjectData.h"

#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrObjectData");

namespace {

// ArchiveContainerData sets this revision in the storage context, and RestoreContainerData rejects
// any other value.
constexpr unsigned int kObjectDataRevision = 1;

}  // namespace

boost::shared_ptr<Lyr_CorrObjectData> Lyr_CorrObjectData::Create(Lyr_CorrObjectOwner* owner) {
  return boost::shared_ptr<Lyr_CorrObjectData>(new Lyr_CorrObjectData(owner));
}

// The format is a count, then for each entry its name, type tag and value. An unknown type throws
// after earlier entries are already written.
void Lyr_CorrObjectData::ArchiveProperties(Lyr_CorrStorage& storage,
                                           const Lyr_CorrPropertyMap& map) {
  storage.WriteUINT32(static_cast<unsigned int>(map.size()));
  for (const auto& [name, value] : map) {
    storage.WriteString(name);
    storage.WriteUINT32(value.GetType());
    switch (value.GetType()) {
      case Lyr_CorrPropertyValue::PROPERTY_INT32:
        // The cast keeps the bit pattern: -1 is written as 4294967295 and turned back into -1 by
        // the cast on restore.
        storage.WriteUINT32(static_cast<unsigned int>(value.GetINT32()));
        break;
      case Lyr_CorrPropertyValue::PROPERTY_STRING:
        storage.WriteString(value.GetString());
        break;
      default:
        LYR_THROW(IncorrectPropertyType);
    }
  }
}

// Entries are added to the map without clearing it; a name read twice keeps its last value.
void Lyr_CorrObjectData::RestoreProperties(Lyr_CorrStorage& storage, Lyr_CorrPropertyMap& map) {
  unsigned int count = storage.ReadUINT32();
  for (unsigned int i = 0; i < count; ++i) {
    Fen::StringBase<char> name = storage.ReadString();
    unsigned int type = storage.ReadUINT32();
    Lyr_CorrPropertyValue& value = map[name];
    switch (type) {
      case Lyr_CorrPropertyValue::PROPERTY_INT32:
        value.SetINT32(static_cast<int>(storage.ReadUINT32()));
        break;
      case Lyr_CorrPropertyValue::PROPERTY_STRING:
        value.SetString(storage.ReadString());
        break;
      default:
        // This drops the default entry that map[name] just made, so no untyped value is left
        // behind. Earlier entries stay in the map.
        map.erase(name);
        LYR_THROW(IncorrectPropertyType);
    }
  }
}

void Lyr_CorrObjectData::ArchiveContainerData(Lyr_CorrStorage& storage,
                                              const boost::shared_ptr<Lyr_CorrObjectData>& data,
                                              const boost::shared_ptr<Lyr_CorrObjectData>& shared) {
  storage.GetContext().SetRevision(Lyr_CorrStorageData::OBJECT_DATA_REVISION, kObjectDataRevision);
  // This compares pointers, not contents. A record that is the shared one is stored as a single
  // false flag with no properties.
  bool own = data != shared;
  storage.WriteBool(own);
  if (own) ArchiveProperties(storage, data->m_properties);
}

boost::shared_ptr<Lyr_CorrObjectData> Lyr_CorrObjectData::RestoreContainerData(
    Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner,
    const boost::shared_ptr<Lyr_CorrObjectData>& shared) {
  // The revision is checked before any byte of this record is read.
  if (storage.GetContext().GetRevision(Lyr_CorrStorageData::OBJECT_DATA_REVISION) !=
      kObjectDataRevision) {
    LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  }
  // A false flag returns the shared record itself, so the caller gets the same object, not a copy.
  if (!storage.ReadBool()) return shared;
  boost::shared_ptr<Lyr_CorrObjectData> data = Create(owner);
  RestoreProperties(storage, data->m_properties);
  return data;
}
