// Lyr_CorrDbFile: the database file that one Lyr_CorrDb_Internal holds open, with the guard
// that keeps a second writer away and the check that the file was not replaced behind it.
//
// Opening resolves a symbolic link at the path once, so that the database works on (and a
// commit renames over) the file the link names, and refuses every existing path that is not a
// regular file before opening it (no blocking on a FIFO, no device taken for a database).
//
// One writer per file. A WRITER opens the file for reading and writing (a file its user may
// not write is refused) and holds an exclusive lock on it for its whole life: an open file
// description lock (fcntl F_OFD_SETLK; flock where those are missing), which conflicts with
// every other open of the file, in this process or another, and which the kernel drops when
// the holder closes the file or dies, so a killed writer blocks nobody. Both lock kinds are
// carried by NFS as whole-file POSIX locks. A process-wide table of the (device, inode) pairs
// held by writers refuses a second writer in the same process even where the file system
// lock is per process. A commit writes a new file and renames it over the path; the writer
// locks the new file before the rename and drops the old one after it, so whichever file the
// path names is always locked while the writer lives. A contender that locked a file the path
// no longer names lets it go and opens the path again. READERs take no lock and are never
// refused; they keep reading the file they opened while a writer replaces it.
//
// Replaced-file check: the held descriptor keeps the file's identity (device, inode) and its
// size and modification time (nanoseconds) as of opening or the last replacement.
// CheckUnchanged refuses when the path names another file (replaced or removed), or when the
// held file's size or modification time moved: every write or truncation, in place or not,
// sets the modification time, and on kernels with fine-grained timestamps (Linux 6.13 and
// later on ext4, xfs, btrfs and tmpfs) a change made after the time was read always gets a
// later one. Not seen: a program that rewrites bytes in place and then sets the modification
// time back on purpose, and, on older kernels, a same-size rewrite within one clock tick of the
// opening or commit. A change of permissions is not a change of the database.
//
// Errors carry their cause (Lyr_CorrErrorReason.h). Used by one thread at a time; the
// process-wide table has its own lock.
#ifndef LYR_CORR_DB_FILE_H
#define LYR_CORR_DB_FILE_H

#include <sys/types.h>

#include <cstdint>

#include "Fen_String.h"

class Lyr_CorrDbFile {
 public:
  enum Mode {
    // No lock; a missing file is created empty (the reading side of a database, and the
    // database object used on its own).
    READER,
    // The writer guard; a missing file is created empty.
    WRITER,
  };

  // Throws CannotReadDatabase(path) for a path that is not a regular file (or a link to
  // one) or cannot be opened, CannotWriteDatabase(path) for a WRITER refused because the
  // file may not be written, cannot be created or is in use by another writer.
  Lyr_CorrDbFile(const Fen::StringBase<char>& path, Mode mode);
  // Drops the guard and closes the file.
  ~Lyr_CorrDbFile();
  Lyr_CorrDbFile(const Lyr_CorrDbFile&) = delete;
  Lyr_CorrDbFile& operator=(const Lyr_CorrDbFile&) = delete;

  // The path as given, for messages.
  const Fen::StringBase<char>& GetPath() const { return m_path; }
  // The file the path named at opening, links resolved: where commits go.
  const Fen::StringBase<char>& GetFilePath() const { return m_filePath; }
  // The descriptor of the held file; the object keeps it.
  int GetDescriptor() const { return m_held.fd; }
  // Size of the held file as last recorded.
  uint64_t GetSize() const { return m_held.size; }
  // True when this object created the file.
  bool Created() const { return m_created; }

  // Throws CannotWriteDatabase(path) with the cause when the path no longer names the held
  // file, or the held file changed since opening or the last replacement.
  void CheckUnchanged() const;
  // Opens (and for a WRITER locks) `newFile`, written to replace the held one, before it is
  // renamed over the path. Throws CannotWriteDatabase(path).
  void PrepareReplacement(const Fen::StringBase<char>& newFile);
  // After the rename: the prepared file becomes the held one, its times are recorded and the
  // old one is let go.
  void CompleteReplacement();
  // The rename did not happen: the prepared file is let go.
  void AbandonReplacement();
  // Removes the file from the path while it is still held (a database created by this open
  // that is not to be kept); nothing when the path names another file by now.
  void RemoveFromPath();

 private:
  struct Held {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds
    bool registered = false;
  };

  void Resolve();
  void OpenReader();
  void OpenWriter();
  bool Guard(Held& held, const Fen::StringBase<char>& path);
  void Record(Held& held) const;
  void Release(Held& held);
  [[noreturn]] void ThrowWrite(const char* reason) const;
  [[noreturn]] void ThrowRead(const char* reason) const;

  Fen::StringBase<char> m_path;
  Fen::StringBase<char> m_filePath;
  Mode m_mode;
  bool m_created = false;
  Held m_held;
  Held m_next;
};

#endif  // LYR_CORR_DB_FILE_H
