// The data manager: opens a database, wires its objects together and carries out the
// operations that touch several objects at once.
//
// States after construction (fixed for the manager's life):
//   path empty                      no archive; new root "/" in memory; Commit refuses
//   path given, read-write          archive open; the stored graph, or a new root written at once
//   path given, read-only, file     archive open; the stored graph; Commit refuses
//   path given, read-only, no file  no archive; new root "/" in memory; Commit refuses
// The modified flag is set by every change made through the slots and cleared only by a
// commit that writes.
#include "Lyr_CorrDataMgr.h"

#include <algorithm>
#include <atomic>
#include <iostream>

#include "Fen_File.h"
#include "Lyr_CorrArchive.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrItemDataMgr.h"
#include "Lyr_CorrManagedContainer.h"
#include "Lyr_CorrManagedExpRelMgr.h"
#include "Lyr_CorrManagedImplicitRelationship.h"
#include "Lyr_CorrManagedItemMgr.h"
#include "Lyr_CorrNameRepo_Basic.h"
#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrRelDataMgr.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrDataMgr");

namespace {

// The default repository holds the names of one open database at a time: restoring a
// database replaces its whole table. Managers opened while another one uses it get a
// repository of their own. The claim is atomic, so that of two managers opened on two threads
// at once exactly one takes it; releasing it publishes the repository's state to the next.
std::atomic<bool> g_defaultRepoInUse{false};

Lyr_CorrManagedItem* ManagedItem(Lyr_CorrItem* item) {
  return static_cast<Lyr_CorrManagedItem*>(item);
}

Fen::StringBase<char> AbsoluteName(const Lyr_CorrItem* item) {
  return item ? item->GetAbsoluteName() : Fen::StringBase<char>();
}

}  // namespace

Lyr_CorrDataMgr::Lyr_CorrDataMgr(const Fen::StringBase<char>& path,
                                 const Fen::StringBase<char>& tempDir, bool readOnly,
                                 Lyr_CorrNameRepository* repo)
    : Lyr_CorrObjectOwner(repo), m_path(path), m_tempDir(tempDir), m_readOnly(readOnly) {
  SetContext(this);
  if (!repo) {
    bool expected = false;
    if (g_defaultRepoInUse.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      m_usesDefaultRepo = true;
    } else {
      m_ownRepo.reset(new Lyr_CorrNameRepo_Basic());
      SetNameRepo(m_ownRepo.get());
    }
  }
  try {
    m_itemMgr.reset(new Lyr_CorrManagedItemMgr(Lyr_CorrManagedItem::GetArchiveSize(this)));
    m_expRelMgr.reset(
        new Lyr_CorrManagedExpRelMgr(Lyr_CorrManagedExplicitRelationship::GetArchiveSize(this)));
    m_itemRelOverflow.reset(new Lyr_CorrItemRelOverflowMgr(m_itemMgr->GetNewSwizzler()));
    m_relItemOverflow.reset(new Lyr_CorrRelItemOverflowMgr(m_expRelMgr->GetNewSwizzler()));
    if (!m_path.IsEmpty() && (!m_readOnly || Fen::File::exist(m_path))) OpenArchive();
    if (!m_top) {
      m_top = new Lyr_CorrManagedContainer("/", this, nullptr);
      if (!m_readOnly) {
        m_modified = true;
        if (m_archive) {
          CommitArchive();
          m_modified = false;
        }
      }
    }
  } catch (...) {
    Destroy();
    throw;
  }
}

void Lyr_CorrDataMgr::OpenArchive() {
  m_archive.reset(new Lyr_CorrArchive(m_path, m_tempDir, m_itemMgr.get(), m_expRelMgr.get(),
                                      m_itemRelOverflow.get(), m_relItemOverflow.get(), this,
                                      m_readOnly));
  m_top = m_archive->GetTopContainer();
  if (!m_top) return;
  unsigned int count = m_archive->GetNumImplicitRelationships();
  m_implicitRelationships.reserve(count);
  for (unsigned int i = 0; i < count; ++i) {
    if (Lyr_CorrManagedImplicitRelationship* rel = m_archive->GetImplicitRelationship(i)) {
      m_implicitRelationships.push_back(rel);
      if (rel->CanCreateItems()) ++m_creatingImplicitCount;
    }
  }
}

Lyr_CorrDataMgr::~Lyr_CorrDataMgr() { Destroy(); }

void Lyr_CorrDataMgr::Destroy() {
  m_archive.reset();
  m_itemMgr.reset();
  m_expRelMgr.reset();
  m_itemRelOverflow.reset();
  m_relItemOverflow.reset();
  m_defaultContainerRecord.reset();
  for (Lyr_CorrManagedImplicitRelationship* rel : m_implicitRelationships) delete rel;
  m_implicitRelationships.clear();
  m_creatingImplicitCount = 0;
  delete m_top;
  m_top = nullptr;
  if (m_usesDefaultRepo) {
    g_defaultRepoInUse.store(false, std::memory_order_release);
    m_usesDefaultRepo = false;
  }
}

void Lyr_CorrDataMgr::CommitArchive() {
  m_archive->Commit(GetNameRepo(), GetItemDataMgr(), GetRelDataMgr(), m_itemRelOverflow.get(),
                    m_relItemOverflow.get(), m_top, this);
}

void Lyr_CorrDataMgr::Commit() {
  if (m_readOnly) LYR_THROW(DatabaseIsReadonly, m_path.c_str());
  if (m_path.IsEmpty()) LYR_THROW(DatabaseIsReadonly);
  if (!m_modified || !m_archive) return;
  CommitArchive();
  m_modified = false;
}

void Lyr_CorrDataMgr::FlushAll() {
  if (!m_archive) return;
  m_top->FlushAll(false);
  m_itemMgr->FlushAllPools(true);
  m_expRelMgr->FlushAllPools(true);
}

Lyr_CorrDb* Lyr_CorrDataMgr::GetDatabase() { return m_archive ? m_archive->GetDatabase() : nullptr; }

// ---------------------------------------------------------------------------------------
// Relationships

Lyr_CorrManagedExplicitRelationship* Lyr_CorrDataMgr::CreateExplicitRelationship(
    Lyr_CorrItem* src, Lyr_CorrItem* derived) {
  if (src == derived) LYR_THROW(SrcAndDstIdentical);
  Lyr_CorrManagedExplicitRelationship* rel = m_expRelMgr->CreateManagedExpRel(this);
  try {
    if (src) rel->AddSrcItem(src);
    if (derived) rel->AddDstItem(derived);
  } catch (...) {
    rel->Delete();
    throw;
  }
  SetModified();
  LYR_TRACE("BUILD", 10,
            "Created explicit relationship between '" << AbsoluteName(src) << "' --> '"
                                                       << AbsoluteName(derived) << "'");
  return rel;
}

Lyr_CorrManagedImplicitRelationship* Lyr_CorrDataMgr::CreateImplicitRelationship(
    Lyr_CorrContainer* src, Lyr_CorrContainer* dst, bool canCreateItems,
    Lyr_CorrImplicitRelationship::DIRECTION dir, const char* pattern, const char* replacement) {
  auto* managedSrc = dynamic_cast<Lyr_CorrManagedContainer*>(src);
  auto* managedDst = dynamic_cast<Lyr_CorrManagedContainer*>(dst);
  if (!managedSrc) LYR_THROW(InvalidSrcItem, "NULL");
  if (!managedDst) LYR_THROW(InvalidDstItem, "NULL");
  if (managedSrc == managedDst) LYR_THROW(SrcAndDstIdentical);
  Lyr_CorrManagedImplicitRelationship* rel;
  if (pattern) {
    try {
      rel = new Lyr_CorrManagedImplicitRelationship(this, src, dst, canCreateItems, dir, pattern,
                                                    replacement);
    } catch (const boost::regex_error&) {
      LYR_THROW(BadExpression, pattern);
    }
  } else if (replacement) {
    LYR_THROW(BadExpression);
  } else {
    rel = new Lyr_CorrManagedImplicitRelationship(this, src, dst, canCreateItems, dir);
  }
  managedSrc->AddOutgoingRelationship(rel);
  managedDst->AddIncomingRelationship(rel);
  m_implicitRelationships.push_back(rel);
  if (canCreateItems) ++m_creatingImplicitCount;
  SetModified();
  LYR_TRACE("BUILD", 10,
            "Created implicit relationship between '" << src->GetAbsoluteName() << "' --> '"
                                                       << dst->GetAbsoluteName() << "'");
  return rel;
}

void Lyr_CorrDataMgr::AddItemRelationship(Lyr_CorrExplicitRelationship* rel, Lyr_CorrItem* item,
                                          unsigned int end) {
  unsigned int handle =
      m_expRelMgr->GetHandle(static_cast<Lyr_CorrManagedExplicitRelationship*>(rel));
  if (end <= StoredSide(Lyr_CorrRelationshipEnd::DERIVED)) {
    ManagedItem(item)->AddRelationshipHandle(ItemListAt(static_cast<Lyr_CorrRelationshipEnd>(end)),
                                             handle);
  }
  SetModified();
}

void Lyr_CorrDataMgr::RemoveItemRelationship(Lyr_CorrExplicitRelationship* rel,
                                             Lyr_CorrItem* item, unsigned int end) {
  unsigned int handle =
      m_expRelMgr->GetHandle(static_cast<Lyr_CorrManagedExplicitRelationship*>(rel));
  if (end <= StoredSide(Lyr_CorrRelationshipEnd::DERIVED)) {
    ManagedItem(item)->RemoveRelationshipHandle(
        ItemListAt(static_cast<Lyr_CorrRelationshipEnd>(end)), handle);
  }
  SetModified();
}

// Both sides change together: should the item's list fail to grow, the relationship's entry
// is taken back.
void Lyr_CorrDataMgr::LinkItem(Lyr_CorrManagedExplicitRelationship* rel,
                               Lyr_CorrRelationshipEnd end, Lyr_CorrItem* item,
                               uint32_t itemHandle) {
  const uint32_t relHandle = m_expRelMgr->GetHandle(rel);
  rel->AddItemHandle(end, itemHandle);
  try {
    ManagedItem(item)->AddRelationshipHandle(ItemListAt(end), relHandle);
  } catch (...) {
    rel->RemoveItemHandle(end, itemHandle);
    throw;
  }
  SetModified();
}

void Lyr_CorrDataMgr::UnlinkItem(Lyr_CorrManagedExplicitRelationship* rel,
                                 Lyr_CorrRelationshipEnd end, Lyr_CorrItem* item,
                                 uint32_t itemHandle) {
  if (!rel->RemoveItemHandle(end, itemHandle)) return;
  // A handle read from a damaged file may name no item; the relationship's side is mended all
  // the same.
  if (item) ManagedItem(item)->RemoveRelationshipHandle(ItemListAt(end), m_expRelMgr->GetHandle(rel));
  SetModified();
}

// ---------------------------------------------------------------------------------------
// Deletion
//
// The owner's slots (DeleteContainer, DeleteItem, DeleteExplicitRelationship,
// DeleteImplicitRelationship) detach and destroy one object; the Remove... operations are the
// objects' Delete: they release the object's shared record and run the whole cascade, ending
// in the slot.

void Lyr_CorrDataMgr::DeleteContainer(Lyr_CorrContainer* container) {
  auto* managed = static_cast<Lyr_CorrManagedContainer*>(container);
  if (auto* parent = static_cast<Lyr_CorrManagedContainer*>(managed->GetParent())) {
    parent->NotifyContainerRemoved(managed);
  }
  GetItemDataMgr()->RemoveContainer(container);
  SetModified();
  LYR_TRACE("BUILD", 10, "Deleting container '" << container->GetAbsoluteName() << "'");
}

void Lyr_CorrDataMgr::DeleteItem(Lyr_CorrItem* item) {
  Lyr_CorrManagedItem* managed = ManagedItem(item);
  SetModified();
  const uint32_t itemHandle = m_itemMgr->GetHandle(managed);
  std::vector<uint32_t> outgoing(managed->GetOutgoingHandles().begin(),
                                 managed->GetOutgoingHandles().end());
  for (uint32_t handle : outgoing) {
    if (Lyr_CorrManagedExplicitRelationship* rel = m_expRelMgr->GetPtr(handle)) {
      UnlinkItem(rel, Lyr_CorrRelationshipEnd::SOURCE, item, itemHandle);
    }
  }
  std::vector<uint32_t> incoming(managed->GetIncomingHandles().begin(),
                                 managed->GetIncomingHandles().end());
  for (uint32_t handle : incoming) {
    if (Lyr_CorrManagedExplicitRelationship* rel = m_expRelMgr->GetPtr(handle)) {
      UnlinkItem(rel, Lyr_CorrRelationshipEnd::DERIVED, item, itemHandle);
    }
  }
  LYR_TRACE("BUILD", 10, "Deleting item '" << item->GetAbsoluteName() << "'");
  managed->ReleaseName();
  m_itemRelOverflow->RemoveLists(item);
  m_itemMgr->Destroy(managed);
}

void Lyr_CorrDataMgr::DeleteExplicitRelationship(Lyr_CorrExplicitRelationship* rel) {
  SetModified();
  auto* managed = static_cast<Lyr_CorrManagedExplicitRelationship*>(rel);
  unsigned int handle = m_expRelMgr->GetHandle(managed);
  for (uint32_t itemHandle : managed->GetSrcHandles()) {
    if (Lyr_CorrManagedItem* item = m_itemMgr->GetPtr(itemHandle)) {
      item->RemoveRelationshipHandle(Lyr_CorrItemRelList::OUTGOING, handle);
    }
  }
  for (uint32_t itemHandle : managed->GetDstHandles()) {
    if (Lyr_CorrManagedItem* item = m_itemMgr->GetPtr(itemHandle)) {
      item->RemoveRelationshipHandle(Lyr_CorrItemRelList::INCOMING, handle);
    }
  }
  m_relItemOverflow->RemoveLists(rel);
  m_expRelMgr->Destroy(managed);
}

void Lyr_CorrDataMgr::DeleteImplicitRelationship(Lyr_CorrImplicitRelationship* rel) {
  auto* managed = static_cast<Lyr_CorrManagedImplicitRelationship*>(rel);
  static_cast<Lyr_CorrManagedContainer*>(managed->GetSrcContainer())->RemoveOutgoingRelationship(rel);
  static_cast<Lyr_CorrManagedContainer*>(managed->GetDstContainer())->RemoveIncomingRelationship(rel);
  auto it = std::find(m_implicitRelationships.begin(), m_implicitRelationships.end(), managed);
  if (it != m_implicitRelationships.end()) m_implicitRelationships.erase(it);
  if (managed->CanCreateItems()) --m_creatingImplicitCount;
  SetModified();
  delete managed;
}

// The relationships that die with an item are chosen before any of them goes: outgoing ones
// first, then incoming ones, each side in list order, each relationship once.
void Lyr_CorrDataMgr::RemoveItem(Lyr_CorrManagedItem* item, Lyr_CorrItem::DELETE_MODE mode) {
  std::vector<uint32_t> doomed;
  if (mode == Lyr_CorrItem::DELETE_ORPHANED_RELATIONSHIPS ||
      mode == Lyr_CorrItem::DELETE_ORPHANED_OUTGOING) {
    for (uint32_t handle : item->GetOutgoingHandles()) {
      Lyr_CorrManagedExplicitRelationship* rel = m_expRelMgr->GetPtr(handle);
      if (rel && rel->GetSrcHandles().size() == 1) doomed.push_back(handle);
    }
  }
  if (mode == Lyr_CorrItem::DELETE_ORPHANED_RELATIONSHIPS ||
      mode == Lyr_CorrItem::DELETE_ORPHANED_INCOMING) {
    for (uint32_t handle : item->GetIncomingHandles()) {
      Lyr_CorrManagedExplicitRelationship* rel = m_expRelMgr->GetPtr(handle);
      if (rel && rel->GetDstHandles().size() == 1 &&
          std::find(doomed.begin(), doomed.end(), handle) == doomed.end()) {
        doomed.push_back(handle);
      }
    }
  }
  for (uint32_t handle : doomed) {
    if (Lyr_CorrManagedExplicitRelationship* rel = m_expRelMgr->GetPtr(handle)) {
      RemoveExplicitRelationship(rel);
    }
  }
  // Out of the container's list while the item still has its name.
  if (auto* parent = static_cast<Lyr_CorrManagedContainer*>(item->GetParent())) {
    parent->NotifyItemRemoved(item);
  }
  GetItemDataMgr()->ReleaseItemData(item->GetItemData());
  // The remaining relationships keep an empty side; the deletion trace carries the full name,
  // which the item then releases.
  DeleteItem(item);
}

void Lyr_CorrDataMgr::RemoveExplicitRelationship(Lyr_CorrManagedExplicitRelationship* rel) {
  GetRelDataMgr()->ReleaseRelData(rel->GetRelData());
  DeleteExplicitRelationship(rel);
}

void Lyr_CorrDataMgr::RemoveImplicitRelationship(Lyr_CorrManagedImplicitRelationship* rel) {
  GetRelDataMgr()->ReleaseRelData(rel->GetRelData());
  DeleteImplicitRelationship(rel);
}

namespace {

Lyr_CorrItem::DELETE_MODE ItemMode(Lyr_CorrContainer::DELETE_MODE mode) {
  switch (mode) {
    case Lyr_CorrContainer::DELETE_ORPHANED_RELATIONSHIPS:
      return Lyr_CorrItem::DELETE_ORPHANED_RELATIONSHIPS;
    case Lyr_CorrContainer::DELETE_ORPHANED_OUTGOING:
      return Lyr_CorrItem::DELETE_ORPHANED_OUTGOING;
    case Lyr_CorrContainer::DELETE_ORPHANED_INCOMING:
      return Lyr_CorrItem::DELETE_ORPHANED_INCOMING;
    default:
      return Lyr_CorrItem::KEEP_RELATIONSHIPS;
  }
}

// While a container's contents are being deleted it ignores the notifications of the objects
// that go, so the lists being walked stay as they are; the flag comes back on every way out.
class NotAccepting {
 public:
  explicit NotAccepting(Lyr_CorrManagedContainer* container)
      : m_container(container), m_was(container->SetAccepting(false)) {}
  ~NotAccepting() { m_container->SetAccepting(m_was); }
  NotAccepting(const NotAccepting&) = delete;
  NotAccepting& operator=(const NotAccepting&) = delete;

 private:
  Lyr_CorrManagedContainer* m_container;
  bool m_was;
};

}  // namespace

// Should the items or the subtree fail to go, the container stays in the tree, listening to
// its remaining contents again.
void Lyr_CorrDataMgr::RemoveContainer(Lyr_CorrManagedContainer* container,
                                      Lyr_CorrContainer::DELETE_MODE mode) {
  const bool accepting = container->SetAccepting(false);
  try {
    RemoveItems(container, mode);
    DeleteSubtree(container, mode);
  } catch (...) {
    container->SetAccepting(accepting);
    throw;
  }
  FinishContainerDeletion(container);
}

void Lyr_CorrDataMgr::RemoveChildContainers(Lyr_CorrManagedContainer* container,
                                            Lyr_CorrContainer::DELETE_MODE mode) {
  NotAccepting guard(container);
  DeleteSubtree(container, mode);
}

void Lyr_CorrDataMgr::RemoveItems(Lyr_CorrManagedContainer* container,
                                  Lyr_CorrContainer::DELETE_MODE mode) {
  NotAccepting guard(container);
  const Lyr_CorrItem::DELETE_MODE itemMode = ItemMode(mode);
  for (Lyr_CorrItem* item : container->TakeItems()) RemoveItem(ManagedItem(item), itemMode);
}

// The end of one container's deletion, once its items and children are gone.
void Lyr_CorrDataMgr::FinishContainerDeletion(Lyr_CorrManagedContainer* container) {
  // No implicit relationship may be left pointing at a destroyed container.
  const auto& outgoing = container->GetOutgoingRelationships();
  const auto& incoming = container->GetIncomingRelationships();
  std::vector<Lyr_CorrImplicitRelationship*> relationships(outgoing);
  relationships.insert(relationships.end(), incoming.begin(), incoming.end());
  for (Lyr_CorrImplicitRelationship* relationship : relationships) {
    if (std::find(outgoing.begin(), outgoing.end(), relationship) != outgoing.end() ||
        std::find(incoming.begin(), incoming.end(), relationship) != incoming.end()) {
      RemoveImplicitRelationship(static_cast<Lyr_CorrManagedImplicitRelationship*>(relationship));
    }
  }
  if (Lyr_CorrDb* db = GetDatabase()) db->DeleteStream(container->GetItemsStreamName());
  DeleteContainer(container);
  delete container;
}

// Deletes every descendant of `root` in the order of a recursive deletion: a container's
// items, then its children one after the other, then the container itself. The walk keeps its
// own stack on the heap, so the depth of the tree is bounded by memory only. Should a deletion
// fail, the containers not yet deleted go back into their parents' lists, so the tree stays
// whole.
void Lyr_CorrDataMgr::DeleteSubtree(Lyr_CorrManagedContainer* root,
                                    Lyr_CorrContainer::DELETE_MODE mode) {
  struct Frame {
    Lyr_CorrManagedContainer* container;
    std::vector<Lyr_CorrContainer*> children;
    std::size_t deleted;
  };
  std::vector<Frame> stack;
  stack.push_back({root, root->TakeChildren(), 0});
  try {
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.deleted == top.children.size()) {
        Lyr_CorrManagedContainer* done = top.container;
        stack.pop_back();
        if (done == root) break;
        FinishContainerDeletion(done);
        ++stack.back().deleted;
        continue;
      }
      auto* child = static_cast<Lyr_CorrManagedContainer*>(top.children[top.deleted]);
      child->SetAccepting(false);
      Frame frame{child, child->TakeChildren(), 0};
      stack.push_back(std::move(frame));
      RemoveItems(child, mode);
    }
  } catch (...) {
    for (Frame& frame : stack) {
      frame.container->GiveBackChildren(std::vector<Lyr_CorrContainer*>(
          frame.children.begin() + static_cast<std::ptrdiff_t>(frame.deleted),
          frame.children.end()));
      if (frame.container != root) frame.container->SetAccepting(true);
    }
    throw;
  }
}

// ---------------------------------------------------------------------------------------
// Handles

Lyr_CorrItem* Lyr_CorrDataMgr::CreateItem(Lyr_CorrNameHandle name, Lyr_CorrContainer* parent,
                                          unsigned int containerId) {
  return m_itemMgr->CreateManagedItem(name, this, parent, containerId);
}

Lyr_CorrManagedItem* Lyr_CorrDataMgr::NewItem(Lyr_CorrNameHandle name,
                                              Lyr_CorrManagedContainer* parent) {
  return m_itemMgr->CreateManagedItem(name, this, parent, parent->GetContainerId());
}

void Lyr_CorrDataMgr::FlushItemPools(unsigned int containerId) {
  m_itemMgr->FlushPools(containerId, true);
}

const boost::shared_ptr<Lyr_CorrObjectData>& Lyr_CorrDataMgr::DefaultContainerRecord() {
  if (!m_defaultContainerRecord) m_defaultContainerRecord = Lyr_CorrObjectData::Create(this);
  return m_defaultContainerRecord;
}

Lyr_CorrItem* Lyr_CorrDataMgr::ResolveItem(uint32_t handle) { return m_itemMgr->GetPtr(handle); }

Lyr_CorrExplicitRelationship* Lyr_CorrDataMgr::ResolveExplicitRelationship(uint32_t handle) {
  return m_expRelMgr->GetPtr(handle);
}

bool Lyr_CorrDataMgr::HoldsItem(uint32_t relHandle, Lyr_CorrRelationshipEnd end,
                                uint32_t itemHandle) {
  const Lyr_CorrManagedExplicitRelationship* rel = m_expRelMgr->GetPtr(relHandle);
  if (!rel || itemHandle == 0) return false;
  return end == Lyr_CorrRelationshipEnd::SOURCE ? rel->HasSrcHandle(itemHandle)
                                                 : rel->HasDstHandle(itemHandle);
}

const Lyr_CorrItem* Lyr_CorrDataMgr::GetItem(unsigned int handle) const {
  return m_itemMgr->GetPtr(handle);
}

Lyr_CorrItem* Lyr_CorrDataMgr::GetItem(unsigned int handle) { return m_itemMgr->GetPtr(handle); }

unsigned int Lyr_CorrDataMgr::GetItemHandle(const Lyr_CorrItem* item) {
  return m_itemMgr->GetHandle(static_cast<const Lyr_CorrManagedItem*>(item));
}

const Lyr_CorrExplicitRelationship* Lyr_CorrDataMgr::GetExplicitRelationship(
    unsigned int handle) const {
  return m_expRelMgr->GetPtr(handle);
}

Lyr_CorrExplicitRelationship* Lyr_CorrDataMgr::GetExplicitRelationship(unsigned int handle) {
  return m_expRelMgr->GetPtr(handle);
}

Lyr_CorrItemRelOverflowMgrI* Lyr_CorrDataMgr::GetItemRelOverflowMgr() {
  return m_itemRelOverflow.get();
}

Lyr_CorrRelItemOverflowMgrI* Lyr_CorrDataMgr::GetRelItemOverflowMgr() {
  return m_relItemOverflow.get();
}

// ---------------------------------------------------------------------------------------
// Diagnostics

bool Lyr_CorrDataMgr::DbgValidateState() const {
  if (!m_top) {
    LYR_REPORT("Lyr_CorrDataMgr top level container is NULL.\n");
    return false;
  }
  bool ok = true;
  if (!m_itemMgr) {
    LYR_REPORT("Lyr_CorrDataMgr item manager is NULL.\n");
    ok = false;
  }
  if (!m_expRelMgr) {
    LYR_REPORT("Lyr_CorrDataMgr rel manager is NULL.\n");
    ok = false;
  }
  if (!ok) return false;
  return m_top->DbgValidateState() && m_itemMgr->DbgValidateState() &&
         m_expRelMgr->DbgValidateState();
}

void Lyr_CorrDataMgr::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  if (m_itemMgr) m_itemMgr->DbgDump(os, indent + 1);
  if (m_expRelMgr) m_expRelMgr->DbgDump(os, indent + 1);
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrDataMgr::DbgDump() const { DbgDump(std::cerr, 0); }
