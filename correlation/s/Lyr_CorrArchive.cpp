// The archive: which streams a database holds, the "info" header, and the order in which
// the graph is read and written (formats in doc/file-format.md).
//
// Tables: entry 0 of the container and implicit-relationship tables is null, so a null
// reference and index 0 coincide. While reading, every object's memory is reserved from the
// "info" sizes before any record is read, so records may refer to objects read later. While
// writing, the tables hold every container and implicit relationship of the tree, sorted by
// address, and stream record i belongs to table entry i.
//
// Everything read from a file is checked before it is trusted: table sizes against the
// records their streams can hold, the container tree (one parent per container, every
// container reachable from the top, child names distinct), and each implicit relationship
// against the lists of its two containers. A failure while opening leaves nothing behind.
#include "Lyr_CorrArchive.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <set>
#include <string>

#include "Lyr_CorrDb_Internal.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrItemDataMgr.h"
#include "Lyr_CorrItemRelOverflowMgr.h"
#include "Lyr_CorrManagedContainer.h"
#include "Lyr_CorrManagedExpRelMgr.h"
#include "Lyr_CorrManagedImplicitRelationship.h"
#include "Lyr_CorrManagedItemMgr.h"
#include "Lyr_CorrNameRepository.h"
#include "Lyr_CorrObjectOwner.h"
#include "Lyr_CorrRelDataMgr.h"
#include "Lyr_CorrRelItemOverflowMgr.h"
#include "Lyr_CorrScopedStream.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStream.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrArchive");

namespace {

constexpr const char* kInfo = "info";
constexpr const char* kTag = "Lyr_Corr_Archive";
constexpr unsigned int kVersion = 1;
constexpr const char* kSharedItemData = "shared_item_data";
constexpr const char* kSharedRelData = "shared_rel_data";
constexpr const char* kItemRelOverflow = "item_rel_overflow";
constexpr const char* kRelItemOverflow = "rel_item_overflow";
constexpr const char* kContainers = "containers";
constexpr const char* kImplicitRelationships = "irels";
constexpr int kRead = Lyr_CorrDb::STREAM_READ;
constexpr int kWrite = Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE;

// The smallest records the two streams can hold, for checking table sizes: a container
// has its data flag, parent, name, stream name length, id and three counts; an implicit
// relationship its data index, two containers, a flag, the direction and a flag.
unsigned int MinContainerRecord(const Lyr_CorrObjectOwner* owner) {
  return 1 + 4 + owner->GetNameRepo()->GetHandleArchiveSize() + 4 + 4 + 3 * 4;
}
constexpr unsigned int kMinImplicitRecord = 4 + 4 + 4 + 1 + 4 + 1;

// The length of a stream, leaving its position where it was.
unsigned int StreamLength(Lyr_CorrStream& stream) {
  unsigned int here = stream.GetPos();
  stream.SeekEnd();
  unsigned int length = stream.GetPos();
  stream.SeekPos(here);
  return length;
}

std::size_t Count(const std::vector<Lyr_CorrImplicitRelationship*>& list,
                  const Lyr_CorrImplicitRelationship* value) {
  return static_cast<std::size_t>(std::count(list.begin(), list.end(), value));
}

}  // namespace

Lyr_CorrArchive::Lyr_CorrArchive(const Fen::StringBase<char>& path,
                                 const Fen::StringBase<char>& tempDir,
                                 Lyr_CorrManagedItemMgr* itemMgr,
                                 Lyr_CorrManagedExpRelMgr* expRelMgr,
                                 Lyr_CorrItemRelOverflowMgr* itemRelOverflow,
                                 Lyr_CorrRelItemOverflowMgr* relItemOverflow,
                                 Lyr_CorrObjectOwner* owner, bool readOnly)
    : m_itemMgr(itemMgr), m_expRelMgr(expRelMgr) {
  LYR_TRACE("ARCHIVE", 10, "Opening archive '" << path << "' for reading");
  // The database works in a private temporary directory of its own, made inside the caller's
  // directory when there is one and removed with the database.
  Lyr_CorrDbOpenOptions options;
  options.writer = !readOnly;
  options.temporaryParent = tempDir;
  m_db.reset(new Lyr_CorrDb_Internal(path, options));
  m_context.m_itemSwizzler = itemMgr->GetNewSwizzler();
  m_context.m_expRelSwizzler = expRelMgr->GetNewSwizzler();
  m_context.m_views = Lyr_CorrStorageData::Views{
      [](Lyr_CorrManagedContainer* c) -> Lyr_CorrContainer* { return c; },
      [](Lyr_CorrManagedImplicitRelationship* r) -> Lyr_CorrImplicitRelationship* { return r; },
      [](Lyr_CorrManagedItem* i) -> Lyr_CorrItem* { return i; },
      [](Lyr_CorrManagedExplicitRelationship* r) -> Lyr_CorrExplicitRelationship* { return r; }};
  try {
    ReadInfo(path, owner);
    RestoreStreams(itemRelOverflow, relItemOverflow, owner);
    RestoreContainers(owner);
    RestoreImplicitRelationships(owner);
  } catch (...) {
    ReleaseRestored();
    CloseManagers();
    throw;
  }
}

Lyr_CorrArchive::~Lyr_CorrArchive() { CloseManagers(); }

void Lyr_CorrArchive::CloseManagers() {
  if (m_itemMgr) m_itemMgr->CloseDb();
  if (m_expRelMgr) m_expRelMgr->CloseDb();
  m_itemMgr = nullptr;
  m_expRelMgr = nullptr;
  delete m_context.m_itemSwizzler;
  delete m_context.m_expRelSwizzler;
  m_context.m_itemSwizzler = nullptr;
  m_context.m_expRelSwizzler = nullptr;
  m_db.reset();
}

// ---------------------------------------------------------------------------------------
// Opening

// A stream that exists but cannot be opened (no descriptor left, no permission) is a read
// error, not an absent stream: reading on would silently drop what it holds.
void Lyr_CorrArchive::ThrowIfPresent(const char* stream) const {
  if (m_db->StreamExists(stream)) LYR_THROW(CannotReadDatabase, m_db->GetName().c_str());
}

bool Lyr_CorrArchive::StreamHolds(const char* stream, unsigned int records,
                                  unsigned int minRecord) {
  if (records == 0) return true;
  Lyr_CorrScopedStream s(m_db.get(), m_db->OpenStream(stream, kRead));
  return s && StreamLength(*s) / minRecord >= records;
}

void Lyr_CorrArchive::ReadInfo(const Fen::StringBase<char>& path, Lyr_CorrObjectOwner* owner) {
  LYR_TRACE("ARCHIVE", 10, "Reading archive info from " << kInfo << " stream.");
  Lyr_CorrScopedStream info(m_db.get(), m_db->OpenStream(kInfo, kRead));
  if (!info.Get()) {
    ThrowIfPresent(kInfo);
    return;
  }
  Lyr_CorrStorage storage(m_db->GetName(), info.Get(), m_context);
  const char* name = path.c_str();
  if (storage.ReadString() != kTag) LYR_THROW(InvalidDatabaseFormat, name);
  if (storage.ReadUINT32() != kVersion) LYR_THROW(InvalidDatabaseFormat, name);
  unsigned int containers = storage.ReadUINT32();
  unsigned int implicits = storage.ReadUINT32();
  unsigned int revisions[Lyr_CorrStorageData::REVISION_COUNT];
  for (unsigned int& revision : revisions) revision = storage.ReadUINT32();
  unsigned int top = storage.ReadUINT32();
  unsigned int nextContainerId = storage.ReadUINT32();
  info.Close();

  // Damaged sizes are rejected before any memory is reserved for them.
  if (containers < 2 || implicits < 1 || top == 0 || top >= containers ||
      !StreamHolds(kContainers, containers - 1, MinContainerRecord(owner)) ||
      !StreamHolds(kImplicitRelationships, implicits - 1, kMinImplicitRecord)) {
    LYR_THROW(InvalidDatabaseFormat, name);
  }

  LYR_TRACE("ARCHIVE", 10, "Initializing memory for " << containers << " containers");
  m_context.m_containers.assign(containers, nullptr);
  for (unsigned int i = 1; i < containers; ++i) {
    m_context.m_containers[i] = static_cast<Lyr_CorrManagedContainer*>(
        ::operator new(sizeof(Lyr_CorrManagedContainer)));
  }
  LYR_TRACE("ARCHIVE", 10, "Initializing memory for " << implicits << " implicit relationships");
  m_context.m_implicitRelationships.assign(implicits, nullptr);
  for (unsigned int i = 1; i < implicits; ++i) {
    m_context.m_implicitRelationships[i] = static_cast<Lyr_CorrManagedImplicitRelationship*>(
        ::operator new(sizeof(Lyr_CorrManagedImplicitRelationship)));
  }
  std::copy(std::begin(revisions), std::end(revisions), m_context.m_revisions);
  m_topIndex = top;
  owner->SetNextContainerId(nextContainerId);
}

void Lyr_CorrArchive::RestoreStreams(Lyr_CorrItemRelOverflowMgr* itemRelOverflow,
                                     Lyr_CorrRelItemOverflowMgr* relItemOverflow,
                                     Lyr_CorrObjectOwner* owner) {
  Lyr_CorrDb* db = m_db.get();
  LYR_TRACE("ARCHIVE", 10, "Restoring the name repository from archive.");
  owner->GetNameRepo()->Restore(db);
  auto restore = [&](const char* stream, auto&& read) {
    Lyr_CorrScopedStream s(db, db->OpenStream(stream, kRead));
    if (!s.Get()) {
      ThrowIfPresent(stream);
      return false;
    }
    Lyr_CorrStorage storage(db->GetName(), s.Get(), m_context);
    // What these records hold is read from the file: a bad property type or a reference past a
    // table is damage, whichever check found it.
    try {
      read(storage);
    } catch (const Lyr_CorrException::InvalidRequest&) {
      LYR_THROW(InvalidDatabaseFormat, db->GetName().c_str());
    } catch (const Lyr_CorrException::IncorrectPropertyType&) {
      LYR_THROW(InvalidDatabaseFormat, db->GetName().c_str());
    }
    return true;
  };
  restore(kSharedItemData, [&](Lyr_CorrStorage& storage) {
    LYR_TRACE("ARCHIVE", 10,
              "Restoring the shared item data from the " << kSharedItemData << " stream.");
    owner->GetItemDataMgr()->Restore(storage);
  });
  restore(kSharedRelData, [&](Lyr_CorrStorage& storage) {
    LYR_TRACE("ARCHIVE", 10,
              "Restoring the shared relationship data from the " << kSharedRelData << " stream.");
    owner->GetRelDataMgr()->Restore(storage);
  });
  if (itemRelOverflow) {
    restore(kItemRelOverflow, [&](Lyr_CorrStorage& storage) {
      LYR_TRACE("ARCHIVE", 10,
                "Restoring the item->relationship overflow data from the " << kItemRelOverflow
                                                                           << " stream.");
      itemRelOverflow->Restore(storage);
    });
  }
  if (relItemOverflow) {
    restore(kRelItemOverflow, [&](Lyr_CorrStorage& storage) {
      LYR_TRACE("ARCHIVE", 10,
                "Restoring the relationship->item overflow data from the " << kRelItemOverflow
                                                                           << " stream.");
      relItemOverflow->Restore(storage);
    });
  }
  LYR_TRACE("ARCHIVE", 10, "Restoring the explicit relationships data from archive.");
  m_expRelMgr->OpenDb(db, m_context, owner);
  LYR_TRACE("ARCHIVE", 10, "Restoring the item data from archive.");
  m_itemMgr->OpenDb(db, m_context, owner);
}

// Record errors of any kind become CannotReadDatabase; the objects read so far are counted
// so that a failure destroys exactly those.
void Lyr_CorrArchive::RestoreContainers(Lyr_CorrObjectOwner* owner) {
  LYR_TRACE("ARCHIVE", 10, "Restoring the container data from the " << kContainers << " stream.");
  if (m_context.m_containers.empty()) return;
  Lyr_CorrScopedStream s(m_db.get(), m_db->OpenStream(kContainers, kRead));
  if (!s.Get()) LYR_THROW(CannotReadDatabase, m_db->GetName().c_str());
  Lyr_CorrStorage storage(m_db->GetName(), s.Get(), m_context);
  try {
    for (std::size_t i = 1; i < m_context.m_containers.size(); ++i) {
      new (m_context.m_containers[i]) Lyr_CorrManagedContainer(storage, owner);
      ++m_constructedContainers;
    }
  } catch (const std::exception&) {
    LYR_THROW(CannotReadDatabase, m_db->GetName().c_str());
  }
}

void Lyr_CorrArchive::RestoreImplicitRelationships(Lyr_CorrObjectOwner* owner) {
  LYR_TRACE("ARCHIVE", 10,
            "Restoring the implicit data from the " << kImplicitRelationships << " stream.");
  if (m_context.m_implicitRelationships.size() > 1) {
    Lyr_CorrScopedStream s(m_db.get(), m_db->OpenStream(kImplicitRelationships, kRead));
    if (!s.Get()) LYR_THROW(CannotReadDatabase, m_db->GetName().c_str());
    Lyr_CorrStorage storage(m_db->GetName(), s.Get(), m_context);
    try {
      for (std::size_t i = 1; i < m_context.m_implicitRelationships.size(); ++i) {
        new (m_context.m_implicitRelationships[i]) Lyr_CorrManagedImplicitRelationship(storage, owner);
        ++m_constructedImplicits;
      }
    } catch (const std::exception&) {
      LYR_THROW(CannotReadDatabase, m_db->GetName().c_str());
    }
  }
  if (!m_context.m_containers.empty()) CheckGraph();
}

// The stored references must form one tree under the top container, and every implicit
// relationship must stand exactly once in the lists of its two containers: anything else
// would make a later walk loop, or a deletion free an object twice.
void Lyr_CorrArchive::CheckGraph() const {
  // GetName returns a copy: keep it alive while its text is used.
  const Fen::StringBase<char> dbName = m_db->GetName();
  const char* name = dbName.c_str();
  const auto& containers = m_context.m_containers;
  const Lyr_CorrManagedContainer* top = containers[m_topIndex];
  if (top->GetParent()) LYR_THROW(InvalidDatabaseFormat, name);
  std::set<const Lyr_CorrContainer*> reached{top};
  std::vector<const Lyr_CorrManagedContainer*> pending{top};
  while (!pending.empty()) {
    const Lyr_CorrManagedContainer* c = pending.back();
    pending.pop_back();
    // Two children of one name (a damaged name slot) could never be told apart by a lookup.
    std::set<std::string> childNames;
    for (const Lyr_CorrContainer* child : c->GetContainers()) {
      if (child->GetParent() != c || !reached.insert(child).second ||
          !childNames.insert(child->GetName().str()).second) {
        LYR_THROW(InvalidDatabaseFormat, name);
      }
      pending.push_back(static_cast<const Lyr_CorrManagedContainer*>(child));
    }
  }
  if (reached.size() != containers.size() - 1) LYR_THROW(InvalidDatabaseFormat, name);
  std::size_t listed = 0;
  for (std::size_t i = 1; i < containers.size(); ++i) {
    for (const Lyr_CorrImplicitRelationship* rel : containers[i]->GetOutgoingRelationships()) {
      if (rel->GetSrcContainer() != containers[i]) LYR_THROW(InvalidDatabaseFormat, name);
    }
    for (const Lyr_CorrImplicitRelationship* rel : containers[i]->GetIncomingRelationships()) {
      if (rel->GetDstContainer() != containers[i]) LYR_THROW(InvalidDatabaseFormat, name);
    }
    listed += containers[i]->GetOutgoingRelationships().size();
  }
  const auto& implicits = m_context.m_implicitRelationships;
  for (std::size_t i = 1; i < implicits.size(); ++i) {
    const Lyr_CorrManagedImplicitRelationship* rel = implicits[i];
    if (Count(rel->GetSrcContainer()->GetOutgoingRelationships(), rel) != 1 ||
        Count(rel->GetDstContainer()->GetIncomingRelationships(), rel) != 1) {
      LYR_THROW(InvalidDatabaseFormat, name);
    }
  }
  if (listed != implicits.size() - 1) LYR_THROW(InvalidDatabaseFormat, name);
}

// Undoes a failed opening: destroys the objects constructed so far (without letting a
// container delete children that may not exist) and frees the reserved memory.
void Lyr_CorrArchive::ReleaseRestored() {
  auto& containers = m_context.m_containers;
  auto& implicits = m_context.m_implicitRelationships;
  for (unsigned int i = 1; i <= m_constructedImplicits; ++i) implicits[i]->~Lyr_CorrManagedImplicitRelationship();
  for (unsigned int i = 1; i <= m_constructedContainers; ++i) {
    containers[i]->GetContainers().clear();
    containers[i]->DiscardName();
  }
  for (unsigned int i = 1; i <= m_constructedContainers; ++i) containers[i]->~Lyr_CorrManagedContainer();
  for (std::size_t i = 1; i < implicits.size(); ++i) ::operator delete(implicits[i]);
  for (std::size_t i = 1; i < containers.size(); ++i) ::operator delete(containers[i]);
  implicits.clear();
  containers.clear();
  m_constructedContainers = 0;
  m_constructedImplicits = 0;
}

Lyr_CorrManagedContainer* Lyr_CorrArchive::GetTopContainer() {
  return m_context.m_containers.empty() ? nullptr : m_context.m_containers[m_topIndex];
}

unsigned int Lyr_CorrArchive::GetNumImplicitRelationships() const {
  return static_cast<unsigned int>(m_context.m_implicitRelationships.size());
}

Lyr_CorrManagedImplicitRelationship* Lyr_CorrArchive::GetImplicitRelationship(unsigned int index) {
  const auto& table = m_context.m_implicitRelationships;
  return index < table.size() ? table[index] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Committing

void Lyr_CorrArchive::BuildTables(const Lyr_CorrManagedContainer* top) {
  std::vector<Lyr_CorrManagedContainer*> containers{nullptr};
  std::vector<Lyr_CorrManagedImplicitRelationship*> implicits{nullptr};
  std::vector<const Lyr_CorrManagedContainer*> pending{top};
  while (!pending.empty()) {
    const Lyr_CorrManagedContainer* c = pending.back();
    pending.pop_back();
    containers.push_back(const_cast<Lyr_CorrManagedContainer*>(c));
    for (const auto* list : {&c->GetOutgoingRelationships(), &c->GetIncomingRelationships()}) {
      for (Lyr_CorrImplicitRelationship* rel : *list) {
        implicits.push_back(static_cast<Lyr_CorrManagedImplicitRelationship*>(rel));
      }
    }
    const auto& children = c->GetContainers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      pending.push_back(static_cast<const Lyr_CorrManagedContainer*>(*it));
    }
  }
  auto sortUnique = [](auto& table) {
    std::sort(table.begin(), table.end(), std::less<>());
    table.erase(std::unique(table.begin(), table.end()), table.end());
  };
  sortUnique(containers);
  sortUnique(implicits);
  m_topIndex = static_cast<unsigned int>(
      std::lower_bound(containers.begin(), containers.end(), top, std::less<>()) -
      containers.begin());
  m_context.m_containers.swap(containers);
  m_context.m_implicitRelationships.swap(implicits);
}

template <class Table>
void Lyr_CorrArchive::WriteRecords(const char* stream, const Table& table) {
  // GetName returns a copy: keep it alive while its text is used.
  const Fen::StringBase<char> dbName = m_db->GetName();
  const char* name = dbName.c_str();
  Lyr_CorrScopedStream s(m_db.get(), m_db->OpenStream(stream, kWrite));
  if (!s.Get()) LYR_THROW_ERRNO(errno, CannotWriteDatabase, name);
  try {
    Lyr_CorrStorage storage(m_db->GetName(), s.Get(), m_context);
    for (const auto* object : table) {
      if (object) object->Archive(storage);
    }
  } catch (const Lyr_CorrException::CannotWriteDatabase&) {
    throw;
  } catch (const std::exception&) {
    LYR_THROW(CannotWriteDatabase, name);
  }
}

template <class Store>
void Lyr_CorrArchive::WriteStore(const char* stream, const Store* store) {
  if (!store) return;
  Lyr_CorrScopedStream s(m_db.get(), m_db->OpenStream(stream, kWrite));
  if (!s.Get()) LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_db->GetName().c_str());
  Lyr_CorrStorage storage(m_db->GetName(), s.Get(), m_context);
  store->Archive(storage);
}

void Lyr_CorrArchive::WriteInfo(const Lyr_CorrObjectOwner* owner) {
  Lyr_CorrScopedStream s(m_db.get(), m_db->OpenStream(kInfo, kWrite));
  if (!s.Get()) LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_db->GetName().c_str());
  Lyr_CorrStorage storage(m_db->GetName(), s.Get(), m_context);
  storage.WriteString(kTag);
  storage.WriteUINT32(kVersion);
  storage.WriteUINT32(static_cast<unsigned int>(m_context.m_containers.size()));
  storage.WriteUINT32(static_cast<unsigned int>(m_context.m_implicitRelationships.size()));
  for (unsigned int revision : m_context.m_revisions) storage.WriteUINT32(revision);
  storage.WriteUINT32(m_topIndex);
  storage.WriteUINT32(owner->GetLastContainerId());
}

void Lyr_CorrArchive::Commit(const Lyr_CorrNameRepository* repo,
                             const Lyr_CorrItemDataMgr* itemData,
                             const Lyr_CorrRelDataMgr* relData,
                             const Lyr_CorrItemRelOverflowMgr* itemRelOverflow,
                             const Lyr_CorrRelItemOverflowMgr* relItemOverflow,
                             const Lyr_CorrManagedContainer* top,
                             const Lyr_CorrObjectOwner* owner) {
  if (!top) return;
  BuildTables(top);
  if (!m_db) return;
  // Before any stream is written, and before pools still in the file are read for writing:
  // a file replaced or changed by another program is refused, and the manager keeps its
  // changes.
  if (const auto* internal = dynamic_cast<const Lyr_CorrDb_Internal*>(m_db.get())) {
    internal->CheckFileUnchanged();
  }
  if (repo) repo->Archive(m_db.get());
  WriteStore(kSharedItemData, itemData);
  WriteStore(kSharedRelData, relData);
  WriteRecords(kContainers, m_context.m_containers);
  WriteRecords(kImplicitRelationships, m_context.m_implicitRelationships);
  m_expRelMgr->Commit();
  m_itemMgr->Commit();
  WriteStore(kItemRelOverflow, itemRelOverflow);
  WriteStore(kRelItemOverflow, relItemOverflow);
  // "info" last, after every class has set its record revision.
  WriteInfo(owner);
  m_db->Commit();
}
