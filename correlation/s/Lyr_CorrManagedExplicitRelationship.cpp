// The library's explicit relationship.
//
// Record layout (28 bytes): shared data index; source count, two source handle slots;
// derived count, two derived handle slots. A list of three or more handles writes 0 in both
// slots and lives in the relationship-to-item overflow store (side 0 sources, 1 derived).
// Invariants: no handle twice in one list; no handle in both lists; every source item lists
// this relationship as outgoing, every derived item as incoming.
#include "Lyr_CorrManagedExplicitRelationship.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "Lyr_CorrDbg.h"
#include "Lyr_CorrHandleIndex.h"
#include "Lyr_CorrItem.h"
#include "Lyr_CorrObjectContext.h"
#include "Lyr_CorrRelDataMgr.h"
#include "Lyr_CorrRelItemOverflowMgr.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrManagedExplicitRelationship");

namespace {
constexpr Lyr_CorrRelationshipEnd kSource = Lyr_CorrRelationshipEnd::SOURCE;
constexpr Lyr_CorrRelationshipEnd kDerived = Lyr_CorrRelationshipEnd::DERIVED;
constexpr unsigned int kInlineHandles = 2;
// Lists at least this long are searched through an index.
constexpr std::size_t kIndexedLength = 32;

// The first handle (the smallest, when several) that occurs twice in a list, or none.
bool SmallestDuplicate(const Lyr_SingleOptContainerT<uint32_t>& list, uint32_t* duplicate) {
  Lyr_CorrHandleIndex seen;
  bool found = false;
  for (uint32_t handle : list) {
    if (seen.Add(handle) != 0 && (!found || handle < *duplicate)) {
      *duplicate = handle;
      found = true;
    }
  }
  return found;
}
}  // namespace

struct Lyr_CorrManagedExplicitRelationship::HandleIndexes {
  std::unique_ptr<Lyr_CorrHandleIndex> side[2];
};

Lyr_CorrManagedExplicitRelationship::~Lyr_CorrManagedExplicitRelationship() = default;

bool Lyr_CorrManagedExplicitRelationship::Has(const Lyr_SingleOptContainerT<uint32_t>& list,
                                              Lyr_CorrRelationshipEnd end, uint32_t handle) const {
  if (list.size() < kIndexedLength) return list.Contains(handle);
  if (!m_indexes) m_indexes.reset(new HandleIndexes);
  std::unique_ptr<Lyr_CorrHandleIndex>& index = m_indexes->side[StoredSide(end)];
  if (!index) index.reset(new Lyr_CorrHandleIndex(list.begin(), list.end()));
  return index->Contains(handle);
}

bool Lyr_CorrManagedExplicitRelationship::HasSrcHandle(uint32_t handle) const {
  return Has(m_sources, kSource, handle);
}

bool Lyr_CorrManagedExplicitRelationship::HasDstHandle(uint32_t handle) const {
  return Has(m_derived, kDerived, handle);
}

// An index that exists follows its list; one that does not is built from the list when next
// needed.
void Lyr_CorrManagedExplicitRelationship::AddItemHandle(Lyr_CorrRelationshipEnd end,
                                                        uint32_t handle) {
  (end == kSource ? m_sources : m_derived).push_back(handle);
  const unsigned int side = StoredSide(end);
  if (m_indexes && m_indexes->side[side]) m_indexes->side[side]->Add(handle);
}

bool Lyr_CorrManagedExplicitRelationship::RemoveItemHandle(Lyr_CorrRelationshipEnd end,
                                                           uint32_t handle) {
  if (!(end == kSource ? m_sources : m_derived).Remove(handle)) return false;
  const unsigned int side = StoredSide(end);
  if (m_indexes && m_indexes->side[side]) m_indexes->side[side]->Remove(handle);
  return true;
}

Lyr_CorrObjectContext& Lyr_CorrManagedExplicitRelationship::Context() const {
  return Lyr_CorrObjectContext::Of(m_data->m_owner);
}

Lyr_CorrManagedExplicitRelationship::Lyr_CorrManagedExplicitRelationship(Lyr_CorrObjectOwner* owner)
    : m_data(Lyr_CorrObjectContext::Of(owner).RelRecords()->GetDefaultRelData()) {}

Lyr_CorrManagedExplicitRelationship::Lyr_CorrManagedExplicitRelationship(
    Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner) {
  if (storage.GetContext().GetRevision(Lyr_CorrStorageData::EXPLICIT_REL_REVISION) != kRevision) {
    LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  }
  m_data = Lyr_CorrObjectContext::Of(owner).RelRecords()->GetRelData(storage.ReadUINT32());
  if (!m_data) LYR_THROW(InvalidDatabaseFormat, storage.GetName().c_str());
  RestoreList(storage, m_sources, kSource);
  RestoreList(storage, m_derived, kDerived);
}

Lyr_CorrObjectOwner* Lyr_CorrManagedExplicitRelationship::GetOwner() { return m_data->m_owner; }
const Lyr_CorrObjectOwner* Lyr_CorrManagedExplicitRelationship::GetOwner() const {
  return m_data->m_owner;
}

unsigned int Lyr_CorrManagedExplicitRelationship::GetArchiveSize(Lyr_CorrObjectOwner*) {
  return kArchiveSize;
}

const Lyr_CorrObjectData* Lyr_CorrManagedExplicitRelationship::GetObjectData() const {
  return m_data.get();
}

// Copy on write: the data manager tells a private record from the shared default; the new
// record keeps the name.
Lyr_CorrObjectData* Lyr_CorrManagedExplicitRelationship::GetWritableObjectData() {
  Lyr_CorrRelDataMgr* records = Context().RelRecords();
  if (!records->PrepareWrite(m_data)) m_data = records->CreateRelData(m_data->m_name);
  return m_data.get();
}

Fen::StringBase<char> Lyr_CorrManagedExplicitRelationship::GetName() const {
  return m_data->m_name;
}

template <class P>
Lyr_SingleOptContainerT<P> Lyr_CorrManagedExplicitRelationship::Resolve(
    const Lyr_SingleOptContainerT<uint32_t>& handles) const {
  Lyr_CorrObjectContext& context = Context();
  Lyr_SingleOptContainerT<P> result;
  if (handles.size() > 1) result.reserve(handles.size());
  for (uint32_t handle : handles) {
    // An entry that names no item (damage read from a file) is left out.
    if (P item = context.ResolveItem(handle)) result.push_back(item);
  }
  return result;
}

Lyr_SingleOptContainerT<const Lyr_CorrItem*> Lyr_CorrManagedExplicitRelationship::GetSrcItems()
    const {
  return Resolve<const Lyr_CorrItem*>(m_sources);
}

Lyr_SingleOptContainerT<Lyr_CorrItem*> Lyr_CorrManagedExplicitRelationship::GetSrcItems() {
  return Resolve<Lyr_CorrItem*>(m_sources);
}

Lyr_SingleOptContainerT<const Lyr_CorrItem*> Lyr_CorrManagedExplicitRelationship::GetDstItems()
    const {
  return Resolve<const Lyr_CorrItem*>(m_derived);
}

Lyr_SingleOptContainerT<Lyr_CorrItem*> Lyr_CorrManagedExplicitRelationship::GetDstItems() {
  return Resolve<Lyr_CorrItem*>(m_derived);
}

// The relationship checks the item; the data manager links both sides.
void Lyr_CorrManagedExplicitRelationship::AddSrcItem(Lyr_CorrItem* item) {
  if (!item) LYR_THROW(InvalidSrcItem);
  Lyr_CorrObjectContext& context = Context();
  uint32_t handle = context.ItemHandle(item);
  // Handle 0: an item of another database or of none. Stored, it would name no item here.
  if (handle == 0) LYR_THROW(InvalidSrcItem, item->GetAbsoluteName().c_str());
  if (HasDstHandle(handle)) LYR_THROW(SrcAndDstIdentical);
  if (HasSrcHandle(handle)) return;
  LYR_TRACE("BUILD", 10,
            "Adding item '" << item->GetAbsoluteName() << "' to explicit relationship.");
  context.LinkItem(this, kSource, item, handle);
}

void Lyr_CorrManagedExplicitRelationship::AddDstItem(Lyr_CorrItem* item) {
  if (!item) LYR_THROW(InvalidDstItem);
  Lyr_CorrObjectContext& context = Context();
  uint32_t handle = context.ItemHandle(item);
  if (handle == 0) LYR_THROW(InvalidDstItem, item->GetAbsoluteName().c_str());
  if (HasSrcHandle(handle)) LYR_THROW(SrcAndDstIdentical);
  if (HasDstHandle(handle)) return;
  context.LinkItem(this, kDerived, item, handle);
}

void Lyr_CorrManagedExplicitRelationship::RemoveSrcItem(Lyr_CorrItem* item) {
  Lyr_CorrObjectContext& context = Context();
  context.UnlinkItem(this, kSource, item, context.ItemHandle(item));
}

void Lyr_CorrManagedExplicitRelationship::RemoveDstItem(Lyr_CorrItem* item) {
  Lyr_CorrObjectContext& context = Context();
  context.UnlinkItem(this, kDerived, item, context.ItemHandle(item));
}

// The data manager gives back the shared record, takes the relationship out of its items'
// lists and the overflow store, and destroys it.
void Lyr_CorrManagedExplicitRelationship::Delete() { Context().RemoveExplicitRelationship(this); }

void Lyr_CorrManagedExplicitRelationship::ArchiveList(Lyr_CorrStorage& storage,
                                                      const Lyr_SingleOptContainerT<uint32_t>& list,
                                                      Lyr_CorrRelationshipEnd end) const {
  storage.WriteUINT32(static_cast<unsigned int>(list.size()));
  if (list.size() <= kInlineHandles) {
    unsigned int written = 0;
    for (uint32_t handle : list) {
      storage.WriteUINT32(handle);
      ++written;
    }
    for (; written < kInlineHandles; ++written) storage.WriteUINT32(0);
    return;
  }
  std::vector<uint32_t> copy(list.begin(), list.end());
  Context().RelItemOverflow()->SetList(this, StoredSide(end), copy);
  storage.WriteUINT32(0);
  storage.WriteUINT32(0);
}

void Lyr_CorrManagedExplicitRelationship::RestoreList(Lyr_CorrStorage& storage,
                                                      Lyr_SingleOptContainerT<uint32_t>& list,
                                                      Lyr_CorrRelationshipEnd end) {
  unsigned int count = storage.ReadUINT32();
  if (count <= kInlineHandles) {
    unsigned int read = 0;
    for (; read < count; ++read) list.push_back(storage.ReadUINT32());
    for (; read < kInlineHandles; ++read) storage.ReadUINT32();
    return;
  }
  std::vector<uint32_t> stored = Context().RelItemOverflow()->GetList(this, StoredSide(end));
  list.reserve(stored.size());
  for (uint32_t handle : stored) list.push_back(handle);
  storage.ReadUINT32();
  storage.ReadUINT32();
}

void Lyr_CorrManagedExplicitRelationship::Archive(Lyr_CorrStorage& storage) const {
  storage.GetContext().SetRevision(Lyr_CorrStorageData::EXPLICIT_REL_REVISION, kRevision);
  storage.WriteUINT32(Context().RelRecords()->GetIndex(m_data));
  ArchiveList(storage, m_sources, kSource);
  ArchiveList(storage, m_derived, kDerived);
}

// Linear in the lengths of the lists (hash indexes, no sorting, no list searched per entry),
// besides each listed item's own relationship list.
bool Lyr_CorrManagedExplicitRelationship::DbgValidateState() const {
  Lyr_CorrObjectContext& context = Context();
  auto name = [&context](uint32_t handle) {
    const Lyr_CorrItem* item = context.ResolveItem(handle);
    return item ? item->GetAbsoluteName() : Fen::StringBase<char>();
  };
  uint32_t dup = 0;
  if (SmallestDuplicate(m_sources, &dup)) {
    Fen_MsgManData::debugStub("Relationship contains source item '%s' multiple times\n",
                              name(dup).c_str());
    return false;
  }
  if (SmallestDuplicate(m_derived, &dup)) {
    Fen_MsgManData::debugStub("Relationship contains destination item '%s' multiple times\n",
                              name(dup).c_str());
    return false;
  }
  const bool sourcesShorter = m_sources.size() <= m_derived.size();
  const Lyr_SingleOptContainerT<uint32_t>& shorter = sourcesShorter ? m_sources : m_derived;
  Lyr_CorrHandleIndex longer(sourcesShorter ? m_derived.begin() : m_sources.begin(),
                             sourcesShorter ? m_derived.end() : m_sources.end());
  for (uint32_t handle : shorter) {
    if (longer.Contains(handle)) {
      Fen_MsgManData::debugStub("Relationship contains duplicate source and destination items.\n");
      return false;
    }
  }
  const Lyr_CorrExplicitRelationship* self = this;
  auto lists = [&](const Lyr_SingleOptContainerT<uint32_t>& handles, bool source) {
    for (uint32_t handle : handles) {
      const Lyr_CorrItem* item = context.ResolveItem(handle);
      if (!item) {
        // The getters leave such an entry out; it is damage all the same.
        Fen_MsgManData::debugStub(source ? "Relationship has a source entry (handle %u) that "
                                           "names no item.\n"
                                         : "Relationship has a destination entry (handle %u) "
                                           "that names no item.\n",
                                  static_cast<unsigned int>(handle));
        return false;
      }
      auto rels = source ? item->GetOutgoingRelationships() : item->GetIncomingRelationships();
      if (std::find(rels.begin(), rels.end(), self) == rels.end()) {
        Fen_MsgManData::debugStub(
            source ? "Relationship has item '%s' as a source but the item does not list this "
                     "relationship.\n"
                   : "Relationship has item '%s' as a destination but the item does not list "
                     "this relationship.\n",
            name(handle).c_str());
        return false;
      }
    }
    return true;
  };
  if (!lists(m_sources, true) || !lists(m_derived, false)) return false;
  return Lyr_CorrExplicitRelationship::DbgValidateState();
}

void Lyr_CorrManagedExplicitRelationship::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s:", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrExplicitRelationship::DbgDump(os, indent + 1);
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrManagedExplicitRelationship::DbgDump() const { DbgDump(std::cerr, 0); }
