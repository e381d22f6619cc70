// Lyr_CorrMgr: the library's front door, one per database.
//
// Construct it with a database path (or an empty path for a database held in memory), a
// temporary directory, an access mode and optionally a name repository of your own; reach
// the top container "/" and work through the objects it hands out; Commit to save.
// Destroying the manager does not commit. Objects handed out become invalid when their
// manager is destroyed.
//
// Threads: one thread at a time per manager and its objects (containers, items,
// relationships); the caller serialises calls on one manager. Different managers may be used
// on different threads freely: the state they share in the process (default name repository,
// default container records, protected property names, deletion events, tracer) is safe for
// that. A name repository of your own serves one manager at a time. Deletion listeners are
// called on the thread that deletes the container or destroys the manager.
//
// Opening throws InvalidDatabaseFormat or CannotReadDatabase for a damaged file, and
// CannotWriteDatabase when a new database file cannot be written; no manager then exists.
#ifndef LYR_CORR_MGR_H
#define LYR_CORR_MGR_H

#include <memory>
#include <ostream>

#include "Fen_String.h"
#include "Lyr_CorrImplicitRelationship.h"

class Lyr_CorrContainer;
class Lyr_CorrDataMgr;
class Lyr_CorrExplicitRelationship;
class Lyr_CorrItem;
class Lyr_CorrNameRepository;
class Lyr_CorrObject;

class Lyr_CorrMgr {
 public:
  // Only DB_READONLY opens the database read-only; every other value opens it read-write.
  enum DB_MODE { DB_READWRITE = 0, DB_READONLY = 1 };

  // `tempDir`: the directory in which the database makes its private working directory (with
  // mkdtemp; it holds the streams taken out of the file and is removed when the manager is
  // destroyed). The directory must exist and is left in place; an empty `tempDir` selects
  // TMPDIR, else /tmp. When it cannot be used the constructor throws CannotWriteDatabase
  // naming it. A path given in DB_READWRITE mode makes this manager the file's one writer:
  // while another manager (in this process or another) holds it, CannotWriteDatabase is
  // thrown with the cause Lyr_CorrException::kReasonInUse (Lyr_CorrErrorReason.h).
  Lyr_CorrMgr(const Fen::StringBase<char>& path, const Fen::StringBase<char>& tempDir,
              DB_MODE mode = DB_READWRITE, Lyr_CorrNameRepository* repo = nullptr);
  virtual ~Lyr_CorrMgr();
  Lyr_CorrMgr(const Lyr_CorrMgr&) = delete;
  Lyr_CorrMgr& operator=(const Lyr_CorrMgr&) = delete;

  Lyr_CorrContainer* GetTopContainer();
  const Lyr_CorrContainer* GetTopContainer() const;
  // One side may be null (a one-sided relationship). Throws SrcAndDstIdentical when both
  // are the same item (or both null), InvalidSrcItem / InvalidDstItem for unsuitable items.
  Lyr_CorrExplicitRelationship* CreateExplicitRelationship(Lyr_CorrItem* src,
                                                           Lyr_CorrItem* derived);
  // Throws InvalidSrcItem / InvalidDstItem ("NULL") for a missing container,
  // SrcAndDstIdentical for one container on both sides, BadExpression for a pattern that
  // does not compile or a replacement without a pattern.
  Lyr_CorrImplicitRelationship* CreateImplicitRelationship(
      Lyr_CorrContainer* src, Lyr_CorrContainer* dst, bool canCreateItems,
      Lyr_CorrImplicitRelationship::DIRECTION dir);
  Lyr_CorrImplicitRelationship* CreateImplicitRelationship(
      Lyr_CorrContainer* src, Lyr_CorrContainer* dst, bool canCreateItems,
      Lyr_CorrImplicitRelationship::DIRECTION dir, const char* pattern, const char* replacement);

  bool IsModified() const;
  // True when the database is not read-only and has a path.
  bool CanCommit() const;
  // Saves a modified database. Throws DatabaseIsReadonly for a read-only database (with its
  // path) or one without a path; CannotWriteDatabase when writing fails (the previous file
  // stays intact and the manager keeps its changes).
  void Commit() const;
  // Writes item lists and pools back and drops them from memory, without committing.
  void FlushAll() const;

  // The manager that owns an object, or null.
  static Lyr_CorrMgr* GetCorrMgrForObject(Lyr_CorrObject* object);
  static const Lyr_CorrMgr* GetCorrMgrForObject(const Lyr_CorrObject* object);

  bool DbgValidateState() const;
  void DbgDump(std::ostream& os, unsigned int indent) const;
  void DbgDump() const;

  Lyr_CorrDataMgr* GetDataMgr() const { return m_dataMgr.get(); }

 private:
  std::unique_ptr<Lyr_CorrDataMgr> m_dataMgr;
};

#endif  // LYR_CORR_MGR_H
