// The library's item.
//
// Record layout (see doc/file-format.md), with the basic repository:
//   0  shared data index   4  name (repository handle, 8 bytes)
//   12 incoming count      16 incoming handle or 0
//   20 outgoing count      24 outgoing handle or 0
// A list of two or more handles writes 0 in its handle slot and lives in the
// item-to-relationship overflow store (side 0 incoming, side 1 outgoing).
#include "Lyr_CorrManagedItem.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "Lyr_CorrDbg.h"
#include "Lyr_CorrItemDataMgr.h"
#include "Lyr_CorrItemRelOverflowMgr.h"
#include "Lyr_CorrObjectContext.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrManagedItem");

namespace {
// Fixed part of the record besides the name: data index and two (count, handle) pairs.
constexpr unsigned int kFixedRecordBytes = 20;
}  // namespace

Lyr_CorrManagedItem::Lyr_CorrManagedItem(const Fen::StringBase<char>& name,
                                         Lyr_CorrObjectOwner* owner, Lyr_CorrContainer* parent)
    : m_data(Lyr_CorrObjectContext::Of(owner).ItemRecords()->GetContainerItemData(parent)),
      m_name(Lyr_CorrObjectContext::Of(owner).NameRepo()->CreateHandle(name)) {}

Lyr_CorrManagedItem::Lyr_CorrManagedItem(Lyr_CorrNameHandle name, Lyr_CorrObjectOwner* owner,
                                         Lyr_CorrContainer* parent)
    : m_data(Lyr_CorrObjectContext::Of(owner).ItemRecords()->GetContainerItemData(parent)),
      m_name(Lyr_CorrObjectContext::Of(owner).NameRepo()->CopyHandle(name)) {}

Lyr_CorrManagedItem::Lyr_CorrManagedItem(Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner) {
  if (storage.GetContext().GetRevision(Lyr_CorrStorageData::ITEM_REVISION) != kRevision) {
    LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  }
  Lyr_CorrObjectContext& context = Lyr_CorrObjectContext::Of(owner);
  m_data = context.ItemRecords()->GetItemData(storage.ReadUINT32());
  // An empty table entry would leave the item without owner or parent.
  if (!m_data) LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  m_name = context.NameRepo()->RestoreHandle(storage);
  try {
    RestoreList(storage, m_incoming, Lyr_CorrItemRelList::INCOMING);
    RestoreList(storage, m_outgoing, Lyr_CorrItemRelList::OUTGOING);
  } catch (...) {
    context.NameRepo()->DiscardHandle(m_name);
    throw;
  }
}

// The item leaves memory while it stays in the database: the stored record still refers to
// the name's text, so the name object goes without freeing its slot.
Lyr_CorrManagedItem::~Lyr_CorrManagedItem() {
  if (!m_name.IsNull()) Repo()->DiscardHandle(m_name);
}

Lyr_CorrObjectContext& Lyr_CorrManagedItem::Context() const {
  return Lyr_CorrObjectContext::Of(m_data->m_owner);
}

Lyr_CorrNameRepository* Lyr_CorrManagedItem::Repo() const { return Context().NameRepo(); }
Lyr_CorrObjectOwner* Lyr_CorrManagedItem::GetOwner() { return m_data->m_owner; }
const Lyr_CorrObjectOwner* Lyr_CorrManagedItem::GetOwner() const { return m_data->m_owner; }

unsigned int Lyr_CorrManagedItem::GetArchiveSize(Lyr_CorrObjectOwner* owner) {
  return Lyr_CorrObjectContext::Of(owner).NameRepo()->GetHandleArchiveSize() + kFixedRecordBytes;
}

const Lyr_CorrObjectData* Lyr_CorrManagedItem::GetObjectData() const { return m_data.get(); }

// Copy on write: the data manager tells a private record from a shared one, whichever
// items are in memory. A shared record is normally a container default without properties;
// one read from a file of an earlier version may hold some, which the copy keeps.
Lyr_CorrObjectData* Lyr_CorrManagedItem::GetWritableObjectData() {
  Lyr_CorrItemDataMgr* records = Context().ItemRecords();
  if (!records->PrepareWrite(m_data)) {
    boost::shared_ptr<Lyr_CorrItemData> own = records->CreateItemData(m_data->m_container);
    own->m_properties = m_data->m_properties;
    m_data = own;
  }
  return m_data.get();
}

Fen::StringBase<char> Lyr_CorrManagedItem::GetName() const { return Repo()->GetString(m_name); }

bool Lyr_CorrManagedItem::NameMatches(Lyr_CorrNameHandle handle) const {
  return Repo()->IsEqual(handle, m_name);
}

const Lyr_CorrContainer* Lyr_CorrManagedItem::GetParent() const { return m_data->m_container; }
Lyr_CorrContainer* Lyr_CorrManagedItem::GetParent() { return m_data->m_container; }

Fen::StringBase<char> Lyr_CorrManagedItem::GetAbsoluteName() const {
  Fen::StringBase<char> name = m_data->m_container ? m_data->m_container->GetAbsoluteName()
                                                   : Fen::StringBase<char>();
  name += GetName();
  return name;
}

template <class R>
Lyr_SingleOptContainerT<R> Lyr_CorrManagedItem::Resolve(
    const Lyr_SingleOptContainerT<uint32_t>& handles) const {
  Lyr_CorrObjectContext& context = Context();
  Lyr_SingleOptContainerT<R> result;
  if (handles.size() > 1) result.reserve(handles.size());
  for (uint32_t handle : handles) {
    // An entry that names no relationship (damage read from a file) is left out.
    if (R rel = context.ResolveExplicitRelationship(handle)) result.push_back(rel);
  }
  return result;
}

Lyr_SingleOptContainerT<const Lyr_CorrExplicitRelationship*>
Lyr_CorrManagedItem::GetOutgoingRelationships() const {
  return Resolve<const Lyr_CorrExplicitRelationship*>(m_outgoing);
}

Lyr_SingleOptContainerT<Lyr_CorrExplicitRelationship*>
Lyr_CorrManagedItem::GetOutgoingRelationships() {
  return Resolve<Lyr_CorrExplicitRelationship*>(m_outgoing);
}

Lyr_SingleOptContainerT<const Lyr_CorrExplicitRelationship*>
Lyr_CorrManagedItem::GetIncomingRelationships() const {
  return Resolve<const Lyr_CorrExplicitRelationship*>(m_incoming);
}

Lyr_SingleOptContainerT<Lyr_CorrExplicitRelationship*>
Lyr_CorrManagedItem::GetIncomingRelationships() {
  return Resolve<Lyr_CorrExplicitRelationship*>(m_incoming);
}

void Lyr_CorrManagedItem::SetName(const Fen::StringBase<char>& name) {
  Lyr_CorrNameRepository* repo = Repo();
  repo->ReleaseHandle(m_name);
  m_name = repo->CreateHandle(name);
  Fen::StringBase<char> stored = repo->GetString(m_name);
  if (stored != name) {
    // The text the suite has always printed, byte for byte: readers of its logs match it.
    Fen_MsgManData::debugStub("eek RenameItem failed %s %s\n", name.c_str(), stored.c_str());
  }
}

// The data manager deletes the relationships the mode selects, takes the item out of its
// container and its remaining relationships, gives back its shared record and destroys it.
void Lyr_CorrManagedItem::Delete(DELETE_MODE mode) { Context().RemoveItem(this, mode); }

void Lyr_CorrManagedItem::AddRelationshipHandle(Lyr_CorrItemRelList list, uint32_t handle) {
  (list == Lyr_CorrItemRelList::INCOMING ? m_incoming : m_outgoing).push_back(handle);
}

bool Lyr_CorrManagedItem::RemoveRelationshipHandle(Lyr_CorrItemRelList list, uint32_t handle) {
  return (list == Lyr_CorrItemRelList::INCOMING ? m_incoming : m_outgoing).Remove(handle);
}

void Lyr_CorrManagedItem::ReleaseName() {
  Repo()->ReleaseHandle(m_name);
  m_name = Lyr_CorrNameHandle();
}

void Lyr_CorrManagedItem::ArchiveList(Lyr_CorrStorage& storage,
                                      const Lyr_SingleOptContainerT<uint32_t>& list,
                                      Lyr_CorrItemRelList side) const {
  storage.WriteUINT32(static_cast<unsigned int>(list.size()));
  if (list.size() == 1) {
    storage.WriteHandle(list[0]);
    return;
  }
  if (list.size() >= 2) {
    std::vector<uint32_t> copy(list.begin(), list.end());
    Context().ItemRelOverflow()->SetList(this, StoredSide(side), copy);
  }
  storage.WriteHandle(0);
}

void Lyr_CorrManagedItem::RestoreList(Lyr_CorrStorage& storage,
                                      Lyr_SingleOptContainerT<uint32_t>& list,
                                      Lyr_CorrItemRelList side) {
  unsigned int count = storage.ReadUINT32();
  unsigned int handle = storage.ReadHandle();
  if (count == 1) {
    list.push_back(handle);
  } else if (count >= 2) {
    std::vector<uint32_t> stored = Context().ItemRelOverflow()->GetList(this, StoredSide(side));
    list.reserve(stored.size());
    for (uint32_t h : stored) list.push_back(h);
  }
}

void Lyr_CorrManagedItem::Archive(Lyr_CorrStorage& storage) const {
  storage.GetContext().SetRevision(Lyr_CorrStorageData::ITEM_REVISION, kRevision);
  Lyr_CorrObjectContext& context = Context();
  storage.WriteUINT32(context.ItemRecords()->GetIndex(m_data));
  context.NameRepo()->ArchiveHandle(storage, m_name);
  ArchiveList(storage, m_incoming, Lyr_CorrItemRelList::INCOMING);
  ArchiveList(storage, m_outgoing, Lyr_CorrItemRelList::OUTGOING);
}

// Each relationship answers whether it lists this item through its handle index, so that
// validating every item of a relationship with many items stays linear.
bool Lyr_CorrManagedItem::DbgValidateState() const {
  Lyr_CorrObjectContext& context = Context();
  const Lyr_CorrItem* self = this;
  const uint32_t selfHandle = context.ItemHandle(self);
  auto lists = [&](const Lyr_SingleOptContainerT<uint32_t>& handles, bool incoming) -> bool {
    for (uint32_t handle : handles) {
      const Lyr_CorrExplicitRelationship* rel = context.ResolveExplicitRelationship(handle);
      if (!rel) {
        // The getters leave such an entry out; it is damage all the same.
        Fen_MsgManData::debugStub(incoming ? "Item '%s' lists an incoming relationship (handle "
                                             "%u) that names no relationship.\n"
                                           : "Item '%s' lists an outgoing relationship (handle "
                                             "%u) that names no relationship.\n",
                                  GetAbsoluteName().c_str(), static_cast<unsigned int>(handle));
        return false;
      }
      const bool listed = context.HoldsItem(
          handle, incoming ? Lyr_CorrRelationshipEnd::DERIVED : Lyr_CorrRelationshipEnd::SOURCE,
          selfHandle);
      if (!listed) {
        Fen_MsgManData::debugStub(
            incoming ? "Item '%s' thinks it is a destination for a relationship but the "
                       "relationship does not have it listed.\n"
                     : "Item '%s' thinks it is a source for a relationship but the relationship "
                       "does not have itlisted.\n",
            GetAbsoluteName().c_str());
        return false;
      }
    }
    std::vector<uint32_t> sorted(handles.begin(), handles.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      Fen_MsgManData::debugStub(
          incoming ? "Item '%s' has an individual incoming relationship in its list more than "
                     "once.\n"
                   : "Item '%s' has an individual outgoing relationship in its list more than "
                     "once.\n",
          GetAbsoluteName().c_str());
      return false;
    }
    return true;
  };
  if (!lists(m_incoming, true) || !lists(m_outgoing, false)) return false;
  return Lyr_CorrItem::DbgValidateState();
}

void Lyr_CorrManagedItem::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s: '%s'", Lyr_CorrDbg::TypeName(typeid(*this)).c_str(),
                       GetName().c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrItem::DbgDump(os, indent + 1);
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrManagedItem::DbgDump() const { DbgDump(std::cerr, 0); }
