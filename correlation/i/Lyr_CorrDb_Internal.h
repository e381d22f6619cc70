// Lyr_CorrDb_Internal: a database kept in one file of the library's own format.
//
// Each stream is either still in the database file, a gzip member in the pack (one unnamed
// file of small compressed streams), or an ordinary file in a temporary directory, opened with
// random access. An uncompressed database file is kept open and its streams are read in
// place; a stream is copied into the directory when it is first written or resized. A
// compressed stream (item lists, the name table) is made in memory (Lyr_CorrStream_Gzip) and,
// while it is small, kept as one gzip member in the pack; a large one goes to a file in the
// directory. Small compressed streams are read by expanding them in memory. A compressed
// database file is read sequentially, so all its streams are copied into the directory on
// opening. Commit writes a new database file from all of them beside the old one and renames
// it over it, so the old file stays intact until the new one is complete and durable. The
// file format is described in doc/file-format.md. The file is gzip-compressed when DRV_LYR_USE_COMPRESSION
// is set (decided once per process for reading and once for writing).
//
// The file is held open through a Lyr_CorrDbFile: a symbolic link at the path is resolved at
// opening and commits rename over the file it names; a path that is not a regular file is
// refused; a database opened as the writer keeps every other writer away until it is
// destroyed; and Commit refuses to replace a file that another program replaced or changed
// since it was opened or last committed. The commit's new file has a short name of its own,
// so any database name the file system holds can be committed.
//
// Ownership: the database owns the streams it hands out until CloseStream, and the temporary
// directory when it made it (removed on destruction, with everything in it). Used by one
// thread at a time; no locks.
#ifndef LYR_CORR_DB_INTERNAL_H
#define LYR_CORR_DB_INTERNAL_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Fen_String.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrDbOpenOptions.h"

namespace Fen {
class Stream;
}
class Lyr_CorrDbFile;
class Lyr_CorrGzip;
class Lyr_CorrStream_Gzip;

class Lyr_CorrDb_Internal : public Lyr_CorrDb {
 public:
  // Opens the database at `path` in a fresh private temporary directory; a missing or empty
  // file is a new database (an empty file is created). Throws CannotWriteDatabase when the
  // file or the directory cannot be made or opened, InvalidDatabaseFormat when the file is not
  // a database, ends early or names a stream that is not a plain file name.
  explicit Lyr_CorrDb_Internal(const Fen::StringBase<char>& path);
  // The same with the caller's temporary directory, which is left in place (with the stream
  // files written into it) on destruction; an empty `temporaryDirectory` selects a private one.
  Lyr_CorrDb_Internal(const Fen::StringBase<char>& path,
                      const Fen::StringBase<char>& temporaryDirectory);
  // Opens as `options` say: as the file's one writer (CannotWriteDatabase, with the cause
  // "the database is in use by another writer", while another one holds it; also for a file
  // its user may not write), and with the private directory made inside a given parent.
  Lyr_CorrDb_Internal(const Fen::StringBase<char>& path, const Lyr_CorrDbOpenOptions& options);
  // Deletes the open streams and removes a private directory. Nothing is written.
  ~Lyr_CorrDb_Internal() override;
  Lyr_CorrDb_Internal(const Lyr_CorrDb_Internal&) = delete;
  Lyr_CorrDb_Internal& operator=(const Lyr_CorrDb_Internal&) = delete;

  Fen::StringBase<char> GetName() const override { return m_path; }
  bool StreamExists(const Fen::StringBase<char>& name) const override;
  void DeleteStream(const Fen::StringBase<char>& name) override;
  // Null when the stream cannot be opened, or for STREAM_COMPRESSED with both STREAM_READ and
  // STREAM_WRITE. The database owns the result until CloseStream.
  Lyr_CorrStream* OpenStream(const Fen::StringBase<char>& name, int mode) override;
  void CloseStream(Lyr_CorrStream* stream) override;
  // Cuts or zero-extends the stream's file, creating it when missing; a file that cannot be
  // opened (or a negative size) is left alone.
  void SetStreamSize(const Fen::StringBase<char>& name, int size) override;
  // Flushes the open streams (which stay open) and replaces the database file by one holding
  // every stream. On failure the old file is left as it was, no partial file remains and the
  // streams stay usable; throws CannotWriteDatabase(path) (also when the file at the path was
  // replaced or changed behind the database, see above, or when a compressed stream closed
  // earlier lost bytes it could not write),
  // CannotReadDatabase(file) for a stream file that cannot be read, or Fen::Exception for a
  // stream of 4 GiB or more.
  void Commit() const override;
  // Throws CannotWriteDatabase(path), with the cause, when the file at the path is no longer
  // the one this database opened or last committed, or was changed since (Commit checks this
  // itself; the archive checks it before it writes its streams).
  void CheckFileUnchanged() const;
  bool DbgValidateState() const override { return true; }
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  // The names of every stream, wherever it lies, in the order Commit writes them.
  std::vector<Fen::StringBase<char>> GetStreamNames() const;
  // The directory holding the streams taken out of the database file, ending in "/".
  const Fen::StringBase<char>& GetTemporaryDirectory() const { return m_directory; }

  // The platform access codes of the database file, decided from DRV_LYR_USE_COMPRESSION the
  // first time each is needed and then kept for the process.
  static int GetReadAccess();
  static int GetWriteAccess();
  // Forgets both decisions, so that tests can switch compression within one process.
  static void ResetCompressionForTesting();

 private:
  // Where a stream lies: a file in the directory, or a region of a file (m_inFile).
  enum class Place { kDirectory, kFile };
  struct StreamEntry {
    Fen::StringBase<char> name;
    uint32_t length;
    Place place = Place::kDirectory;
  };
  // Where a stream not yet extracted lies.
  struct FileRegion {
    std::shared_ptr<Fen::Stream> file;
    uint64_t offset;
    uint32_t length;
  };

  // The database as the Lyr_CorrStream_Gzip::Sink of its compressed writers, forwarding to
  // the three functions below.
  class GzipSink;
  void KeepSmall(Lyr_CorrStream_Gzip& stream, std::string&& member);
  Fen::Stream* OpenLarge(Lyr_CorrStream_Gzip& stream);
  void LostWrite(Lyr_CorrStream_Gzip& stream);

  void Open(const Fen::StringBase<char>& temporaryDirectory, const Lyr_CorrDbOpenOptions& options);
  void PrepareDirectory(const Fen::StringBase<char>& temporaryDirectory,
                        const Fen::StringBase<char>& temporaryParent);
  void ReadDatabase(const std::shared_ptr<Fen::Stream>& file);
  void KeepInFile(const std::shared_ptr<Fen::Stream>& file,
                  const std::vector<StreamEntry>& entries);
  void ExtractFromFile(const Fen::StringBase<char>& name);
  Lyr_CorrStream* OpenInFile(const Fen::StringBase<char>& name, int mode, const FileRegion& region);
  bool HasInPlaceReaders(const Fen::StringBase<char>& name) const;
  Lyr_CorrStream* OpenCompressedWriter(const Fen::StringBase<char>& name);
  Lyr_CorrStream* OpenExpanded(const Fen::StringBase<char>& name);
  void ForgetWriter(const Fen::StringBase<char>& name);
  void OpenPack() const;
  Lyr_CorrGzip& Gzip();
  void ReadRegion(const FileRegion& region, const Fen::StringBase<char>& name,
                  const std::function<void(const char*, std::size_t)>& consume) const;
  void ReopenInFile(const std::vector<StreamEntry>& entries,
                    const std::shared_ptr<Fen::Stream>& file) const;
  std::vector<StreamEntry> ReadDirectory(Fen::Stream& file) const;
  void CheckStreamName(const Fen::StringBase<char>& name) const;
  void ExtractStream(Fen::Stream& file, const StreamEntry& entry);
  void RemoveExtracted();
  void Cleanup();

  std::vector<StreamEntry> ListStreams() const;
  void WriteDatabase(Fen::Stream& file, const std::vector<StreamEntry>& entries) const;
  void CopyStream(Fen::Stream& file, const StreamEntry& entry) const;
  Fen::StringBase<char> NewSiblingFile() const;

  Fen::StringBase<char> m_path;
  // The database file held open; also where commits go.
  std::unique_ptr<Lyr_CorrDbFile> m_file;
  Fen::StringBase<char> m_directory;
  std::vector<Lyr_CorrStream*> m_streams;
  // True when the database made the directory; it then removes it when destroyed.
  bool m_privateDirectory = false;
  // Streams still in a database file (the current one, or the one replaced by a commit when
  // the new one cannot serve them) or in the pack, by name. A name is never both here and in
  // the directory.
  mutable std::map<std::string, FileRegion> m_inFile;
  // Stream files written while opening, removed again when opening fails.
  std::vector<Fen::StringBase<char>> m_extracted;
  // The pack: small compressed streams, one gzip member each, which m_inFile points into;
  // null until the first one. m_packEnd is where the next member goes.
  mutable std::shared_ptr<Fen::Stream> m_pack;
  mutable uint64_t m_packEnd = 0;
  // The open compressed writers, by name: detached when their stream is deleted or replaced.
  std::map<std::string, Lyr_CorrStream_Gzip*> m_writers;
  // Compressed streams that lost bytes when their writer was closed; Commit refuses while a
  // name is here (a new writer or deleting the stream clears it).
  std::set<std::string> m_lostWrites;
  std::unique_ptr<Lyr_CorrGzip> m_gzip;
  std::unique_ptr<GzipSink> m_gzipSink;
};

#endif  // LYR_CORR_DB_INTERNAL_H
