// The library's container.
//
// Item list states (the list lives in the stream m_itemsStreamName):
//   loaded, stream current      after loading, after Archive or Flush wrote it
//   loaded, stream not current  after creation and after every change of the list
//   not loaded (list empty)     after reading the record, after Flush; the next use loads it
// Invariants:
//  1. While loaded, m_items is sorted by the repository's IsLess on the items' names, and
//     the names are unique.
//  2. Child names are unique (IsEqual); children are in the order they were added.
//  3. m_accepting is false only while the data manager deletes this container's contents;
//     the notifications of the objects being deleted are then ignored, so the lists stay
//     stable while they are walked.
//  4. Holes: while m_holes exists, the entries it names are null and invariant 1 holds for the
//     other entries. Only NotifyItemRemoved makes holes; every other use of the list closes
//     them first (LoadItems, WriteItems, the diagnostics).
#include "Lyr_CorrManagedContainer.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string>
#include <unordered_map>

#include "Fen_Coding.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrEvent.h"
#include "Lyr_CorrImplicitRelationship.h"
#include "Lyr_CorrManagedItem.h"
#include "Lyr_CorrObjectContext.h"
#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrScopedStream.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStream.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrManagedContainer");

namespace {

constexpr unsigned int kContainerRevision = 1;
// Lists at least this long leave holes on single removals instead of moving their tail.
constexpr std::size_t kHolesFrom = 4096;
constexpr const char* kItemsStreamPrefix = "Container_Items";

Lyr_CorrManagedItem* Managed(Lyr_CorrItem* item) { return static_cast<Lyr_CorrManagedItem*>(item); }

// Stream names come from the file: one that could leave the database's directory is damage.
bool IsSafeStreamName(const Fen::StringBase<char>& name) {
  const std::string& s = name.str();
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
         s.find('\0') == std::string::npos;
}

}  // namespace

// A temporary name handle, released on every path out of its scope.
class Lyr_CorrManagedContainer::TempName {
 public:
  TempName(Lyr_CorrNameRepository* repo, const Fen::StringBase<char>& text)
      : m_repo(repo), m_handle(repo->CreateHandle(text)) {}
  ~TempName() { m_repo->ReleaseHandle(m_handle); }
  TempName(const TempName&) = delete;
  TempName& operator=(const TempName&) = delete;
  Lyr_CorrNameHandle Get() const { return m_handle; }

 private:
  Lyr_CorrNameRepository* m_repo;
  Lyr_CorrNameHandle m_handle;
};

Lyr_CorrManagedContainer::Lyr_CorrManagedContainer(const Fen::StringBase<char>& name,
                                                   Lyr_CorrObjectOwner* owner,
                                                   Lyr_CorrManagedContainer* parent)
    : m_data(Lyr_CorrObjectContext::Of(owner).DefaultContainerRecord()),
      m_parent(parent),
      m_name(Lyr_CorrObjectContext::Of(owner).NameRepo()->CreateHandle(name)),
      m_id(Lyr_CorrObjectContext::Of(owner).TakeContainerId()) {
  m_itemsStreamName.Format("%s_%u", kItemsStreamPrefix, m_id);
}

Lyr_CorrManagedContainer::Lyr_CorrManagedContainer(Lyr_CorrStorage& storage,
                                                   Lyr_CorrObjectOwner* owner)
    : m_itemsLoaded(false), m_itemsStreamCurrent(true) {
  const char* name = storage.GetName().c_str();
  if (storage.GetContext().GetRevision(Lyr_CorrStorageData::CONTAINER_REVISION) !=
      kContainerRevision) {
    LYR_THROW(InvalidDatabaseFormat, name);
  }
  m_data = Lyr_CorrObjectData::RestoreContainerData(
      storage, owner, Lyr_CorrObjectContext::Of(owner).DefaultContainerRecord());
  m_parent = storage.ReadManagedContainerPtr();
  Lyr_CorrNameRepository* repo = Lyr_CorrObjectContext::Of(owner).NameRepo();
  m_name = repo->RestoreHandle(storage);
  try {
    m_itemsStreamName = storage.ReadString();
    if (!IsSafeStreamName(m_itemsStreamName)) LYR_THROW(InvalidDatabaseFormat, name);
    m_id = storage.ReadUINT32();
    // Counts come from the file: nothing is reserved for them, and a null entry is damage.
    for (unsigned int n = storage.ReadUINT32(); n > 0; --n) {
      Lyr_CorrManagedContainer* child = storage.ReadManagedContainerPtr();
      if (!child || child == this) LYR_THROW(InvalidDatabaseFormat, name);
      m_children.push_back(child);
    }
    for (auto* list : {&m_outgoing, &m_incoming}) {
      for (unsigned int n = storage.ReadUINT32(); n > 0; --n) {
        Lyr_CorrImplicitRelationship* relationship = storage.ReadImpRelPtr();
        if (!relationship) LYR_THROW(InvalidDatabaseFormat, name);
        list->push_back(relationship);
      }
    }
  } catch (...) {
    repo->DiscardHandle(m_name);
    throw;
  }
}

Lyr_CorrManagedContainer::~Lyr_CorrManagedContainer() {
  if (!m_deletionAnnounced) Lyr_CorrEvent::GetCorrContainerDeletedEmitter().Notify(this);
  // The children go before the name: their listeners may still ask for their absolute
  // names, which pass through this container's name.
  DestroySubtree();
  if (!m_name.IsNull()) Repo()->ReleaseHandle(m_name);
}

// Destroys the descendants in the order a recursive destruction would: each container is
// announced before its children and loses its name after them.
void Lyr_CorrManagedContainer::DestroySubtree() {
  struct Frame {
    Lyr_CorrManagedContainer* container;
    std::size_t next;
  };
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.container->m_children.size()) {
      auto* child = static_cast<Lyr_CorrManagedContainer*>(top.container->m_children[top.next++]);
      Lyr_CorrEvent::GetCorrContainerDeletedEmitter().Notify(child);
      child->m_deletionAnnounced = true;
      stack.push_back({child, 0});
      continue;
    }
    Lyr_CorrManagedContainer* done = top.container;
    stack.pop_back();
    if (done == this) break;
    done->m_children.clear();
    delete done;
  }
  m_children.clear();
}

void Lyr_CorrManagedContainer::DiscardName() {
  if (m_name.IsNull()) return;
  Repo()->DiscardHandle(m_name);
  m_name = Lyr_CorrNameHandle();
}

Lyr_CorrNameRepository* Lyr_CorrManagedContainer::Repo() const {
  return Context().NameRepo();
}

Lyr_CorrObjectContext& Lyr_CorrManagedContainer::Context() const {
  return Lyr_CorrObjectContext::Of(m_data->m_owner);
}

Lyr_CorrObjectOwner* Lyr_CorrManagedContainer::GetOwner() { return m_data->m_owner; }
const Lyr_CorrObjectOwner* Lyr_CorrManagedContainer::GetOwner() const { return m_data->m_owner; }

const Lyr_CorrObjectData* Lyr_CorrManagedContainer::GetObjectData() const { return m_data.get(); }

// A shared record of a container is always its owner's default record, which never receives
// properties: the new empty record loses nothing.
Lyr_CorrObjectData* Lyr_CorrManagedContainer::GetWritableObjectData() {
  if (m_data == Context().DefaultContainerRecord()) {
    m_data = Lyr_CorrObjectData::Create(m_data->m_owner);
  }
  return m_data.get();
}

Fen::StringBase<char> Lyr_CorrManagedContainer::GetName() const { return Repo()->GetString(m_name); }

bool Lyr_CorrManagedContainer::NameMatches(Lyr_CorrNameHandle handle) const {
  return Repo()->IsEqual(handle, m_name);
}

Fen::StringBase<char> Lyr_CorrManagedContainer::GetAbsoluteName() const {
  std::vector<const Lyr_CorrManagedContainer*> path;
  for (const Lyr_CorrManagedContainer* c = this; c->m_parent; c = c->m_parent) path.push_back(c);
  std::string name("/");
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    name += (*it)->GetName().str();
    name += '/';
  }
  return Fen::StringBase<char>(std::move(name));
}

// ---------------------------------------------------------------------------------------
// Item list

// The holes of the item list: each hole's index maps to an index at or before the next entry
// that is not a hole (shortened on every search, as in a union-find forest).
struct Lyr_CorrManagedContainer::PendingRemovals {
  std::unordered_map<std::size_t, std::size_t> next;
};

void Lyr_CorrManagedContainer::LoadItems() const {
  CloseHoles();
  LoadItemList();
}

void Lyr_CorrManagedContainer::CloseHoles() const {
  if (!m_holes) return;
  std::vector<std::size_t> holes;
  holes.reserve(m_holes->next.size());
  for (const auto& hole : m_holes->next) holes.push_back(hole.first);
  std::sort(holes.begin(), holes.end());
  std::size_t kept = holes.front();
  auto hole = holes.begin();
  for (std::size_t i = holes.front(); i < m_items.size(); ++i) {
    if (hole != holes.end() && *hole == i) {
      ++hole;
      continue;
    }
    m_items[kept++] = m_items[i];
  }
  m_items.resize(kept);
  m_holes.reset();
}

std::size_t Lyr_CorrManagedContainer::LiveFrom(std::size_t index) const {
  if (!m_holes) return index;
  auto& next = m_holes->next;
  std::size_t live = index;
  for (auto it = next.find(live); it != next.end(); it = next.find(live)) live = it->second;
  while (index != live) {
    auto it = next.find(index);
    index = it->second;
    it->second = live;
  }
  return live;
}

void Lyr_CorrManagedContainer::RemoveLeavingHole(Lyr_CorrNameHandle name) {
  Lyr_CorrNameRepository* repo = Repo();
  const std::size_t size = m_items.size();
  // The first index whose next entry is not less than `name`: the entries that are not holes
  // are sorted, so "the next entry is less" holds for a prefix of the indexes.
  std::size_t low = 0;
  std::size_t high = size;
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    std::size_t live = LiveFrom(mid);
    if (live < size && repo->IsLess(Managed(m_items[live])->GetNameHandle(), name)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  std::size_t at = LiveFrom(low);
  if (at == size || !Managed(m_items[at])->NameMatches(name)) return;
  if (!m_holes) m_holes.reset(new PendingRemovals);
  m_holes->next[at] = at + 1;
  m_items[at] = nullptr;
}

void Lyr_CorrManagedContainer::LoadItemList() const {
  if (m_itemsLoaded) return;
  LYR_TRACE("POOL", 10,
            "Performing delayed loading of items for container " << GetAbsoluteName() << " (ID: "
                                                                 << m_itemsStreamName << ")");
  Lyr_CorrObjectContext& context = Context();
  Lyr_CorrDb* db = context.Database();
  if (!db) return;
  Lyr_CorrStream* stream =
      db->OpenStream(m_itemsStreamName, Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_COMPRESSED);
  if (!stream) {
    // A list that exists but cannot be opened is not an empty list.
    if (db->StreamExists(m_itemsStreamName)) LYR_THROW(CannotReadDatabase, db->GetName().c_str());
    return;
  }
  Lyr_CorrScopedStream guard(db, stream);
  std::vector<Lyr_CorrItem*> items;
  unsigned int count = stream->ReadUINT32();
  items.reserve(std::min(count, 1u << 16));
  for (unsigned int i = 0; i < count; ++i) {
    char bytes[Fen::kFixed32Size];
    stream->read(bytes, Fen::kFixed32Size);
    unsigned int handle = Fen::DecodeFixed32(bytes);
    Lyr_CorrItem* item = context.ResolveItem(handle);
    // A list entry that names no item of this container would crash a later walk.
    if (!item || item->GetParent() != this) {
      LYR_THROW(InvalidDatabaseFormat, db->GetName().c_str());
    }
    items.push_back(item);
  }
  m_items.swap(items);
  m_itemsStreamCurrent = true;
  m_itemsLoaded = true;
}

void Lyr_CorrManagedContainer::WriteItems() const {
  CloseHoles();
  Lyr_CorrObjectContext& context = Context();
  Lyr_CorrDb* db = context.Database();
  Lyr_CorrStream* stream =
      db->OpenStream(m_itemsStreamName, Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE |
                                            Lyr_CorrDb::STREAM_COMPRESSED);
  if (!stream) LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_itemsStreamName.c_str());
  Lyr_CorrScopedStream guard(db, stream);
  stream->WriteUINT32(static_cast<unsigned int>(m_items.size()));
  std::vector<char> bytes(m_items.size() * Fen::kFixed32Size);
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    Fen::EncodeFixed32(&bytes[i * Fen::kFixed32Size], context.ItemHandle(m_items[i]));
  }
  if (!bytes.empty()) stream->write(bytes.data(), static_cast<unsigned int>(bytes.size()));
  m_itemsStreamCurrent = true;
}

std::vector<Lyr_CorrItem*>::iterator Lyr_CorrManagedContainer::LowerBound(
    Lyr_CorrNameHandle name) const {
  Lyr_CorrNameRepository* repo = Repo();
  // Items are mostly created in name order: a name after the last one goes at the end
  // without a search.
  if (m_items.empty() || repo->IsLess(Managed(m_items.back())->GetNameHandle(), name)) {
    return m_items.end();
  }
  return std::lower_bound(m_items.begin(), m_items.end(), name,
                          [repo](Lyr_CorrItem* item, Lyr_CorrNameHandle key) {
                            return repo->IsLess(Managed(item)->GetNameHandle(), key);
                          });
}

Lyr_CorrItem* Lyr_CorrManagedContainer::FindItemByHandle(Lyr_CorrNameHandle name) const {
  LoadItems();
  auto it = LowerBound(name);
  if (it != m_items.end() && Managed(*it)->NameMatches(name)) return *it;
  return nullptr;
}

Lyr_CorrItem* Lyr_CorrManagedContainer::CreateItemAt(Lyr_CorrNameHandle name,
                                                     std::vector<Lyr_CorrItem*>::iterator at) {
  Lyr_CorrObjectContext& context = Context();
  std::size_t position = static_cast<std::size_t>(at - m_items.begin());
  Lyr_CorrItem* item = context.NewItem(name, this);
  if (!item) return nullptr;
  if (m_items.empty() && m_items.capacity() < 128) m_items.reserve(128);
  m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(position), item);
  m_itemsStreamCurrent = false;
  // Creation marks the database modified: otherwise a Commit would lose the new item.
  context.MarkModified();
  LYR_TRACE("BUILD", 10, "Created item: " << item->GetAbsoluteName());
  return item;
}

Lyr_CorrItem* Lyr_CorrManagedContainer::CreateItem(const Fen::StringBase<char>& name) {
  LoadItems();
  TempName temp(Repo(), name);
  auto at = LowerBound(temp.Get());
  if (at != m_items.end() && Managed(*at)->NameMatches(temp.Get())) {
    LYR_THROW(DuplicateObjectFound, GetName().c_str(), name.c_str());
  }
  return CreateItemAt(temp.Get(), at);
}

// A handle from outside may be shared with an object that later discards it; the item gets
// a name object of its own, made from the text.
Lyr_CorrItem* Lyr_CorrManagedContainer::FindOrCreateItem(const Lyr_CorrNameHandle& name) {
  return FindOrCreateItem(Repo()->GetString(name));
}

Lyr_CorrItem* Lyr_CorrManagedContainer::FindOrCreateItem(const Fen::StringBase<char>& name) {
  LoadItems();
  TempName temp(Repo(), name);
  auto at = LowerBound(temp.Get());
  if (at != m_items.end() && Managed(*at)->NameMatches(temp.Get())) return *at;
  return CreateItemAt(temp.Get(), at);
}

const Lyr_CorrItem* Lyr_CorrManagedContainer::FindItem(const Fen::StringBase<char>& name) const {
  LoadItems();
  TempName temp(Repo(), name);
  return FindItemByHandle(temp.Get());
}

Lyr_CorrItem* Lyr_CorrManagedContainer::FindItem(const Fen::StringBase<char>& name) {
  return const_cast<Lyr_CorrItem*>(static_cast<const Lyr_CorrManagedContainer*>(this)->FindItem(name));
}

const std::vector<Lyr_CorrItem*>& Lyr_CorrManagedContainer::GetItems() const {
  LoadItems();
  return m_items;
}

std::vector<Lyr_CorrItem*>& Lyr_CorrManagedContainer::GetItems() {
  LoadItems();
  return m_items;
}

// The "eek, ..." reports of CheckSorted and RenameItem keep the texts the suite has always
// printed, byte for byte: readers of its logs match them.
void Lyr_CorrManagedContainer::CheckSorted(const char* tag) const {
  Lyr_CorrNameRepository* repo = Repo();
  for (std::size_t i = 1; i < m_items.size(); ++i) {
    if (repo->IsLess(Managed(m_items[i])->GetNameHandle(),
                     Managed(m_items[i - 1])->GetNameHandle())) {
      Fen_MsgManData::debugStub("eek, ITEM NOT SORTED %s %s %s\n", tag,
                                m_items[i - 1]->GetName().c_str(), m_items[i]->GetName().c_str());
      return;
    }
  }
}

Lyr_CorrItem* Lyr_CorrManagedContainer::RenameItem(const Fen::StringBase<char>& oldName,
                                                   const Fen::StringBase<char>& newName) {
  LoadItems();
  CheckSorted("RI");
  Lyr_CorrNameRepository* repo = Repo();
  TempName newTemp(repo, newName);
  Lyr_CorrItem* holder = FindItemByHandle(newTemp.Get());
  if (holder) Fen_MsgManData::debugStub("eek, RenameItem, already has item newname %s\n", newName.c_str());
  TempName oldTemp(repo, oldName);
  auto at = LowerBound(oldTemp.Get());
  if (at == m_items.end() || !Managed(*at)->NameMatches(oldTemp.Get())) return nullptr;
  Lyr_CorrItem* item = *at;
  if (holder && holder != item) {
    Fen_MsgManData::debugStub("RenameItem Dup Obj\n");
    LYR_THROW(DuplicateObjectFound, GetName().c_str(), newName.c_str());
  }
  if (item->GetName() != oldName) {
    Fen_MsgManData::debugStub("eek, itemname %s != oldname %s\n", item->GetName().c_str(),
                              oldName.c_str());
  }
  m_items.erase(at);
  CheckSorted("BAD");
  item->SetName(newName);
  m_items.insert(LowerBound(newTemp.Get()), item);
  m_itemsStreamCurrent = false;
  // Renaming marks the database modified: otherwise a Commit would lose the new name.
  Context().MarkModified();
  CheckSorted("RenameItem done");
  Lyr_CorrItem* underOld = FindItemByHandle(oldTemp.Get());
  Lyr_CorrItem* underNew = FindItemByHandle(newTemp.Get());
  if (underOld && underOld != item) {
    Fen_MsgManData::debugStub("eek, oldname %s still has item\n", oldName.c_str());
  } else if (!underNew) {
    Fen_MsgManData::debugStub("eek, can't find renamed item %s\n", newName.c_str());
  } else if (underNew != item) {
    Fen_MsgManData::debugStub("eek, renamed item diff %s\n", newName.c_str());
  } else {
    // Success is traced, never printed: tools keep the error stream for errors.
    LYR_TRACE("BUILD", 10,
              "Renamed item '" << GetAbsoluteName() << oldName << "' to '" << newName << "'.");
  }
  return item;
}

void Lyr_CorrManagedContainer::NotifyItemRemoved(Lyr_CorrManagedItem* item) {
  if (!m_accepting) return;
  LoadItemList();
  m_itemsStreamCurrent = false;
  if (m_holes || m_items.size() >= kHolesFrom) {
    RemoveLeavingHole(item->GetNameHandle());
    return;
  }
  auto it = LowerBound(item->GetNameHandle());
  if (it != m_items.end() && Managed(*it)->NameMatches(item->GetNameHandle())) m_items.erase(it);
}

// ---------------------------------------------------------------------------------------
// Child containers

Lyr_CorrContainer* Lyr_CorrManagedContainer::CreateContainer(const Fen::StringBase<char>& name) {
  TempName temp(Repo(), name);
  for (Lyr_CorrContainer* child : m_children) {
    if (static_cast<Lyr_CorrManagedContainer*>(child)->NameMatches(temp.Get())) {
      LYR_THROW(DuplicateObjectFound, GetName().c_str(), name.c_str());
    }
  }
  auto* child = new Lyr_CorrManagedContainer(name, m_data->m_owner, this);
  m_children.push_back(child);
  // Creation marks the database modified: otherwise a Commit would lose the new container.
  Context().MarkModified();
  LYR_TRACE("BUILD", 10, "Created container: " << child->GetAbsoluteName());
  return child;
}

const Lyr_CorrContainer* Lyr_CorrManagedContainer::FindContainer(
    const Fen::StringBase<char>& name) const {
  TempName temp(Repo(), name);
  for (Lyr_CorrContainer* child : m_children) {
    if (static_cast<Lyr_CorrManagedContainer*>(child)->NameMatches(temp.Get())) return child;
  }
  return nullptr;
}

Lyr_CorrContainer* Lyr_CorrManagedContainer::FindContainer(const Fen::StringBase<char>& name) {
  return const_cast<Lyr_CorrContainer*>(
      static_cast<const Lyr_CorrManagedContainer*>(this)->FindContainer(name));
}

void Lyr_CorrManagedContainer::NotifyContainerRemoved(Lyr_CorrManagedContainer* child) {
  if (!m_accepting) return;
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it != m_children.end()) m_children.erase(it);
}

void Lyr_CorrManagedContainer::MoveUp() {
  if (!m_parent || !m_parent->m_parent) LYR_THROW(InvalidRequest);
  Lyr_CorrManagedContainer* grandparent = m_parent->m_parent;
  TempName temp(Repo(), GetName());
  for (Lyr_CorrContainer* child : grandparent->m_children) {
    if (static_cast<Lyr_CorrManagedContainer*>(child)->NameMatches(temp.Get())) {
      LYR_THROW(InvalidRequest);
    }
  }
  m_parent->NotifyContainerRemoved(this);
  m_parent = grandparent;
  grandparent->m_children.push_back(this);
  Context().MarkModified();
}

// ---------------------------------------------------------------------------------------
// Implicit relationships

void Lyr_CorrManagedContainer::AddOutgoingRelationship(Lyr_CorrImplicitRelationship* rel) {
  m_outgoing.push_back(rel);
}

void Lyr_CorrManagedContainer::AddIncomingRelationship(Lyr_CorrImplicitRelationship* rel) {
  m_incoming.push_back(rel);
}

void Lyr_CorrManagedContainer::RemoveOutgoingRelationship(Lyr_CorrImplicitRelationship* rel) {
  auto it = std::find(m_outgoing.begin(), m_outgoing.end(), rel);
  if (it != m_outgoing.end()) m_outgoing.erase(it);
}

void Lyr_CorrManagedContainer::RemoveIncomingRelationship(Lyr_CorrImplicitRelationship* rel) {
  auto it = std::find(m_incoming.begin(), m_incoming.end(), rel);
  if (it != m_incoming.end()) m_incoming.erase(it);
}

// ---------------------------------------------------------------------------------------
// Deletion: the data manager runs the cascades (Lyr_CorrObjectContext); the container keeps
// its lists consistent while they are taken apart.

void Lyr_CorrManagedContainer::Delete(DELETE_MODE mode) {
  if (!m_parent) LYR_THROW(CannotDeleteTopContainer);
  Context().RemoveContainer(this, mode);
}

void Lyr_CorrManagedContainer::DeleteContainers(DELETE_MODE mode) {
  Context().RemoveChildContainers(this, mode);
}

void Lyr_CorrManagedContainer::DeleteItems(DELETE_MODE mode) { Context().RemoveItems(this, mode); }

bool Lyr_CorrManagedContainer::SetAccepting(bool accepting) {
  bool was = m_accepting;
  m_accepting = accepting;
  return was;
}

std::vector<Lyr_CorrContainer*> Lyr_CorrManagedContainer::TakeChildren() {
  std::vector<Lyr_CorrContainer*> children;
  children.swap(m_children);
  return children;
}

void Lyr_CorrManagedContainer::GiveBackChildren(std::vector<Lyr_CorrContainer*> children) {
  m_children = std::move(children);
}

std::vector<Lyr_CorrItem*> Lyr_CorrManagedContainer::TakeItems() {
  LoadItems();
  std::vector<Lyr_CorrItem*> items;
  items.swap(m_items);
  m_itemsStreamCurrent = false;
  return items;
}

// ---------------------------------------------------------------------------------------
// Persistence

void Lyr_CorrManagedContainer::Archive(Lyr_CorrStorage& storage) const {
  storage.GetContext().SetRevision(Lyr_CorrStorageData::CONTAINER_REVISION, kContainerRevision);
  Lyr_CorrObjectData::ArchiveContainerData(storage, m_data, Context().DefaultContainerRecord());
  storage.WriteContainerPtr(m_parent);
  Repo()->ArchiveHandle(storage, m_name);
  storage.WriteString(m_itemsStreamName);
  storage.WriteUINT32(m_id);
  storage.WriteUINT32(static_cast<unsigned int>(m_children.size()));
  for (Lyr_CorrContainer* child : m_children) {
    storage.WriteContainerPtr(static_cast<const Lyr_CorrManagedContainer*>(child));
  }
  for (const auto* list : {&m_outgoing, &m_incoming}) {
    storage.WriteUINT32(static_cast<unsigned int>(list->size()));
    for (Lyr_CorrImplicitRelationship* relationship : *list) {
      // The storage takes the managed object's address, which is the most derived one.
      storage.WriteImpRelPtr(dynamic_cast<const void*>(relationship));
    }
  }
  if (!m_itemsStreamCurrent) WriteItems();
}

void Lyr_CorrManagedContainer::Flush(bool flushPools) const {
  Lyr_CorrObjectContext& context = Context();
  if (!m_itemsLoaded || !context.Database()) return;
  LYR_TRACE("POOL", 10, "Flushing out items for container '" << GetAbsoluteName() << "'");
  if (!m_itemsStreamCurrent) WriteItems();
  if (flushPools) context.FlushItemPools(m_id);
  std::vector<Lyr_CorrItem*>().swap(m_items);
  m_itemsLoaded = false;
}

void Lyr_CorrManagedContainer::FlushAll(bool flushPools) const {
  // Depth first, children in list order, as a recursive walk would.
  std::vector<const Lyr_CorrManagedContainer*> pending{this};
  while (!pending.empty()) {
    const Lyr_CorrManagedContainer* c = pending.back();
    pending.pop_back();
    c->Flush(flushPools);
    for (auto it = c->m_children.rbegin(); it != c->m_children.rend(); ++it) {
      pending.push_back(static_cast<const Lyr_CorrManagedContainer*>(*it));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Diagnostics

namespace {

// The first name that occurs twice in a list, or null.
const Fen::StringBase<char>* FirstDuplicate(std::vector<Fen::StringBase<char>>& names) {
  std::sort(names.begin(), names.end());
  auto it = std::adjacent_find(names.begin(), names.end());
  return it == names.end() ? nullptr : &*it;
}

}  // namespace

bool Lyr_CorrManagedContainer::ValidateOwnNames() const {
  CloseHoles();
  Fen::StringBase<char> text;
  std::vector<Fen::StringBase<char>> names;
  for (Lyr_CorrContainer* child : m_children) names.push_back(child->GetName());
  if (const Fen::StringBase<char>* dup = FirstDuplicate(names)) {
    text.Format("Container '%s' has containers with duplicate name (%s).\n", GetName().c_str(),
                dup->c_str());
    LYR_REPORT(text.c_str());
    return false;
  }
  if (m_itemsLoaded) {
    names.clear();
    for (Lyr_CorrItem* item : m_items) names.push_back(item->GetName());
    if (const Fen::StringBase<char>* dup = FirstDuplicate(names)) {
      text.Format("Container '%s' has items with duplicate name (%s).\n", GetName().c_str(),
                  dup->c_str());
      LYR_REPORT(text.c_str());
      return false;
    }
  }
  return true;
}

bool Lyr_CorrManagedContainer::ValidateOwnItems() const {
  if (m_itemsLoaded) {
    for (Lyr_CorrItem* item : m_items) {
      if (!item->DbgValidateState()) {
        Fen::StringBase<char> text;
        text.Format("Item '%s' is invalid\n", item->GetName().c_str());
        LYR_REPORT(text.c_str());
        return false;
      }
    }
  }
  return Lyr_CorrContainer::DbgValidateState();
}

// Checks the subtree depth first: a container's own names, its children in list order, then
// its items. A failure is reported where it is found and then once by each container above
// it, as "Container '<child>' is invalid", up to this one.
bool Lyr_CorrManagedContainer::DbgValidateState() const {
  if (!ValidateOwnNames()) return false;
  struct Frame {
    const Lyr_CorrManagedContainer* container;
    std::size_t next;
  };
  std::vector<Frame> stack{{this, 0}};
  const Lyr_CorrManagedContainer* failed = nullptr;
  while (!stack.empty() && !failed) {
    Frame& top = stack.back();
    if (top.next < top.container->m_children.size()) {
      auto* child =
          static_cast<const Lyr_CorrManagedContainer*>(top.container->m_children[top.next++]);
      if (child->ValidateOwnNames()) {
        stack.push_back({child, 0});
      } else {
        failed = child;
      }
      continue;
    }
    if (!top.container->ValidateOwnItems()) failed = top.container;
    stack.pop_back();
  }
  if (!failed) return true;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    Fen::StringBase<char> text;
    text.Format("Container '%s' is invalid\n", failed->GetName().c_str());
    LYR_REPORT(text.c_str());
    failed = it->container;
  }
  return false;
}

void Lyr_CorrManagedContainer::DbgDump(std::ostream& os, unsigned int indent) const {
  CloseHoles();
  using Lyr_CorrDbg::Println;
  Println(os, indent, "%s: '%s'", Lyr_CorrDbg::TypeName(typeid(*this)).c_str(), GetName().c_str());
  Println(os, indent, "{");
  Lyr_CorrContainer::DbgDump(os, indent + 1);
  if (m_itemsLoaded) {
    Println(os, indent + 1, "Contains %d items", static_cast<int>(m_items.size()));
    for (Lyr_CorrItem* item : m_items) Println(os, indent + 2, "%s", item->GetName().c_str());
  } else {
    Println(os, indent + 1, "Items not currently loaded.");
  }
  Println(os, indent + 1, "Contains %d containers", static_cast<int>(m_children.size()));
  for (Lyr_CorrContainer* child : m_children) {
    Println(os, indent + 2, "%s", child->GetName().c_str());
  }
  Println(os, indent, "}");
}

void Lyr_CorrManagedContainer::DbgDump() const { DbgDump(std::cerr, 0); }
