// Lyr_CorrArchive: lays the whole correlation graph out over the named streams of one
// database file and reads it back.
//
// Opening restores, in order, the "info" header, the name table, the shared data, the
// overflow lists, the pool managers' headers and lists, the containers ("containers") and
// the implicit relationships ("irels"); Commit writes them all, "info" last, and then the
// database file. The archive owns the database and the translation context; the containers
// and implicit relationships it restores are handed to the data manager. Stream formats:
// doc/file-format.md. Owned by the data manager. One thread at a time.
#ifndef LYR_CORR_ARCHIVE_H
#define LYR_CORR_ARCHIVE_H

#include <memory>

#include "Fen_String.h"
#include "Lyr_CorrStorageData.h"

class Lyr_CorrDb;
class Lyr_CorrItemDataMgr;
class Lyr_CorrItemRelOverflowMgr;
class Lyr_CorrManagedContainer;
class Lyr_CorrManagedExpRelMgr;
class Lyr_CorrManagedImplicitRelationship;
class Lyr_CorrManagedItemMgr;
class Lyr_CorrNameRepository;
class Lyr_CorrObjectOwner;
class Lyr_CorrRelDataMgr;
class Lyr_CorrRelItemOverflowMgr;

class Lyr_CorrArchive {
 public:
  // Opens or creates the database at `path` and restores everything. Throws
  // InvalidDatabaseFormat or CannotReadDatabase for a damaged file; nothing is left behind.
  // The database's private working directory is made inside `tempDir` when it is not empty
  // (else in TMPDIR) and removed with the archive. Opens as the file's one writer (refused
  // with CannotWriteDatabase while another writer holds it) unless `readOnly`.
  Lyr_CorrArchive(const Fen::StringBase<char>& path, const Fen::StringBase<char>& tempDir,
                  Lyr_CorrManagedItemMgr* itemMgr, Lyr_CorrManagedExpRelMgr* expRelMgr,
                  Lyr_CorrItemRelOverflowMgr* itemRelOverflow,
                  Lyr_CorrRelItemOverflowMgr* relItemOverflow, Lyr_CorrObjectOwner* owner,
                  bool readOnly = false);
  ~Lyr_CorrArchive();
  Lyr_CorrArchive(const Lyr_CorrArchive&) = delete;
  Lyr_CorrArchive& operator=(const Lyr_CorrArchive&) = delete;

  void Commit(const Lyr_CorrNameRepository* repo, const Lyr_CorrItemDataMgr* itemData,
              const Lyr_CorrRelDataMgr* relData, const Lyr_CorrItemRelOverflowMgr* itemRelOverflow,
              const Lyr_CorrRelItemOverflowMgr* relItemOverflow,
              const Lyr_CorrManagedContainer* top, const Lyr_CorrObjectOwner* owner);
  // Null when the database held no graph.
  Lyr_CorrManagedContainer* GetTopContainer();
  // The implicit-relationship table size, null entry included.
  unsigned int GetNumImplicitRelationships() const;
  Lyr_CorrManagedImplicitRelationship* GetImplicitRelationship(unsigned int index);
  Lyr_CorrDb* GetDatabase() const { return m_db.get(); }
  const Lyr_CorrStorageData& GetContext() const { return m_context; }

 private:
  void ReadInfo(const Fen::StringBase<char>& path, Lyr_CorrObjectOwner* owner);
  void ThrowIfPresent(const char* stream) const;
  bool StreamHolds(const char* stream, unsigned int records, unsigned int minRecord);
  void RestoreStreams(Lyr_CorrItemRelOverflowMgr* itemRelOverflow,
                      Lyr_CorrRelItemOverflowMgr* relItemOverflow, Lyr_CorrObjectOwner* owner);
  void RestoreContainers(Lyr_CorrObjectOwner* owner);
  void RestoreImplicitRelationships(Lyr_CorrObjectOwner* owner);
  void CheckGraph() const;
  void ReleaseRestored();
  void CloseManagers();
  void BuildTables(const Lyr_CorrManagedContainer* top);
  template <class Table>
  void WriteRecords(const char* stream, const Table& table);
  template <class Store>
  void WriteStore(const char* stream, const Store* store);
  void WriteInfo(const Lyr_CorrObjectOwner* owner);

  std::unique_ptr<Lyr_CorrDb> m_db;
  unsigned int m_topIndex = 0;
  // How many table entries (from 1) hold constructed objects while opening.
  unsigned int m_constructedContainers = 0;
  unsigned int m_constructedImplicits = 0;
  Lyr_CorrManagedItemMgr* m_itemMgr;
  Lyr_CorrManagedExpRelMgr* m_expRelMgr;
  Lyr_CorrStorageData m_context;
};

#endif  // LYR_CORR_ARCHIVE_H
