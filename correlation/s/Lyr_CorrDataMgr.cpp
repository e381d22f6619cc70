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
#include <iostream>

#include "Fen_File.h"
#include "Lyr_CorrArchive.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrItemDataMgr.h"
#include "Lyr_CorrManagedContainer.h"
#include "Lyr_CorrManagedExpRelMgr.h"
#include "Lyr_CorrManagedImplicitRelationship.h"
#include "Lyr_CorrManagedItemMgr.h"
#include "Lyr_CorrNameRepo_Basic.h"
#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrDataMgr");

namespace {

// The default repository holds the names of one open database at a time: restoring a
// database replaces its whole table. Managers opened while another one uses it get a
// repository of their own.
unsigned int g_defaultRepoUsers = 0;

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
  if (!repo) {
    if (g_defaultRepoUsers == 0) {
      m_usesDefaultRepo = true;
      ++g_defaultRepoUsers;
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
  Lyr_CorrObjectData::RemoveDefault(this);
  for (Lyr_CorrManagedImplicitRelationship* rel : m_implicitRelationships) delete rel;
  m_implicitRelationships.clear();
  m_creatingImplicitCount = 0;
  delete m_top;
  m_top = nullptr;
  if (m_usesDefaultRepo) {
    --g_defaultRepoUsers;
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
  if (end == 0) {
    ManagedItem(item)->AddOutgoingRelationship(handle);
  } else if (end == 1) {
    ManagedItem(item)->AddIncomingRelationship(handle);
  }
  SetModified();
}

void Lyr_CorrDataMgr::RemoveItemRelationship(Lyr_CorrExplicitRelationship* rel,
                                             Lyr_CorrItem* item, unsigned int end) {
  unsigned int handle =
      m_expRelMgr->GetHandle(static_cast<Lyr_CorrManagedExplicitRelationship*>(rel));
  if (end == 0) {
    ManagedItem(item)->RemoveOutgoingRelationship(handle);
  } else if (end == 1) {
    ManagedItem(item)->RemoveIncomingRelationship(handle);
  }
  SetModified();
}

// ---------------------------------------------------------------------------------------
// Deletion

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
  std::vector<uint32_t> outgoing(managed->GetOutgoingHandles().begin(),
                                 managed->GetOutgoingHandles().end());
  for (uint32_t handle : outgoing) {
    if (Lyr_CorrExplicitRelationship* rel = GetExplicitRelationship(handle)) rel->RemoveSrcItem(item);
  }
  std::vector<uint32_t> incoming(managed->GetIncomingHandles().begin(),
                                 managed->GetIncomingHandles().end());
  for (uint32_t handle : incoming) {
    if (Lyr_CorrExplicitRelationship* rel = GetExplicitRelationship(handle)) rel->RemoveDstItem(item);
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
    if (Lyr_CorrItem* item = GetItem(itemHandle)) {
      ManagedItem(item)->RemoveOutgoingRelationship(handle);
    }
  }
  for (uint32_t itemHandle : managed->GetDstHandles()) {
    if (Lyr_CorrItem* item = GetItem(itemHandle)) {
      ManagedItem(item)->RemoveIncomingRelationship(handle);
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

// ---------------------------------------------------------------------------------------
// Handles

Lyr_CorrItem* Lyr_CorrDataMgr::CreateItem(Lyr_CorrNameHandle name, Lyr_CorrContainer* parent,
                                          unsigned int containerId) {
  return m_itemMgr->CreateManagedItem(name, this, parent, containerId);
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
