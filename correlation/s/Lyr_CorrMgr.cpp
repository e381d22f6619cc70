// The client facade: one manager per database.
#include "Lyr_CorrMgr.h"

#include <iostream>

#include "Lyr_CorrDataMgr.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrEvent.h"
#include "Lyr_CorrManagedContainer.h"
#include "Lyr_CorrManagedExplicitRelationship.h"
#include "Lyr_CorrManagedImplicitRelationship.h"
#include "Lyr_CorrManagedItem.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrMgr");

// Only DB_READONLY opens the data manager read-only; every other mode opens it writable.
Lyr_CorrMgr::Lyr_CorrMgr(const Fen::StringBase<char>& path, const Fen::StringBase<char>& tempDir,
                         DB_MODE mode, Lyr_CorrNameRepository* repo)
    : m_dataMgr(new Lyr_CorrDataMgr(path, tempDir, mode == DB_READONLY, repo)) {
  // The back-pointer lets GetCorrMgrForObject go from an object's owner to this manager.
  m_dataMgr->SetCorrMgr(this);
}

Lyr_CorrMgr::~Lyr_CorrMgr() {
  // Listeners are told first, while the data manager and everything it holds still exist; the
  // reset below destroys them.
  Lyr_CorrEvent::GetCorrMgrDeletedEmitter().Notify(this);
  m_dataMgr.reset();
}

Lyr_CorrContainer* Lyr_CorrMgr::GetTopContainer() { return m_dataMgr->GetTopContainer(); }

const Lyr_CorrContainer* Lyr_CorrMgr::GetTopContainer() const {
  return m_dataMgr->GetTopContainer();
}

Lyr_CorrExplicitRelationship* Lyr_CorrMgr::CreateExplicitRelationship(Lyr_CorrItem* src,
                                                                      Lyr_CorrItem* derived) {
  return m_dataMgr->CreateExplicitRelationship(src, derived);
}

Lyr_CorrImplicitRelationship* Lyr_CorrMgr::CreateImplicitRelationship(
    Lyr_CorrContainer* src, Lyr_CorrContainer* dst, bool canCreateItems,
    Lyr_CorrImplicitRelationship::DIRECTION dir) {
  // Without a pattern, nullptr goes for both the pattern and its replacement.
  return m_dataMgr->CreateImplicitRelationship(src, dst, canCreateItems, dir, nullptr, nullptr);
}

Lyr_CorrImplicitRelationship* Lyr_CorrMgr::CreateImplicitRelationship(
    Lyr_CorrContainer* src, Lyr_CorrContainer* dst, bool canCreateItems,
    Lyr_CorrImplicitRelationship::DIRECTION dir, const char* pattern, const char* replacement) {
  return m_dataMgr->CreateImplicitRelationship(src, dst, canCreateItems, dir, pattern,
                                               replacement);
}

bool Lyr_CorrMgr::IsModified() const { return m_dataMgr->IsModified(); }
bool Lyr_CorrMgr::CanCommit() const { return m_dataMgr->CanCommit(); }
void Lyr_CorrMgr::Commit() const { m_dataMgr->Commit(); }
void Lyr_CorrMgr::FlushAll() const { m_dataMgr->FlushAll(); }

namespace {

// Tries one concrete type for the chain in GetCorrMgrForObject. Once `matched` is set, every later
// call returns nullptr at once, so the first type that fits decides the owner. A type that fails
// leaves `matched` false and yields nullptr.
template <class T>
const Lyr_CorrObjectOwner* OwnerOf(const Lyr_CorrObject* object, bool& matched) {
  if (matched) return nullptr;
  auto* typed = dynamic_cast<const T*>(object);
  if (!typed) return nullptr;
  matched = true;
  return typed->GetOwner();
}

}  // namespace

// Tries the four managed types in order. A null object, an object of none of them, or an owner
// that is not a Lyr_CorrDataMgr gives nullptr. For example, a managed container whose owner is a
// data manager skips the item test, matches on the second, and returns that data manager's
// manager.
const Lyr_CorrMgr* Lyr_CorrMgr::GetCorrMgrForObject(const Lyr_CorrObject* object) {
  if (!object) return nullptr;
  bool matched = false;
  const Lyr_CorrObjectOwner* owner = OwnerOf<Lyr_CorrManagedItem>(object, matched);
  if (!matched) owner = OwnerOf<Lyr_CorrManagedContainer>(object, matched);
  if (!matched) owner = OwnerOf<Lyr_CorrManagedExplicitRelationship>(object, matched);
  if (!matched) owner = OwnerOf<Lyr_CorrManagedImplicitRelationship>(object, matched);
  auto* dataMgr = dynamic_cast<const Lyr_CorrDataMgr*>(owner);
  return dataMgr ? dataMgr->GetCorrMgr() : nullptr;
}

Lyr_CorrMgr* Lyr_CorrMgr::GetCorrMgrForObject(Lyr_CorrObject* object) {
  // Shares the const lookup; the const_cast only restores the constness the caller's object
  // already lacked.
  return const_cast<Lyr_CorrMgr*>(
      GetCorrMgrForObject(static_cast<const Lyr_CorrObject*>(object)));
}

bool Lyr_CorrMgr::DbgValidateState() const {
  // A manager without its data manager fails validation with a report instead of dereferencing
  // null.
  if (!m_dataMgr) {
    LYR_REPORT("Lyr_CorrMgr implemenation object is NULL.\n");
    return false;
  }
  return m_dataMgr->DbgValidateState();
}

void Lyr_CorrMgr::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  // Without a data manager the braces are still printed, enclosing nothing.
  if (m_dataMgr) m_dataMgr->DbgDump(os, indent + 1);
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrMgr::DbgDump() const { DbgDump(std::cerr, 0); }
