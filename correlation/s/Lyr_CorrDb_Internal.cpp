// Lyr_CorrDb_Internal: the database file and its temporary directory of streams.
//
// States:
//   opening   the file's directory is read and checked (names are plain file names, counts
//             and lengths fit the bytes the file holds) before anything else. An uncompressed
//             file is then kept open and its streams recorded where they lie (m_inFile); a
//             compressed one has its streams copied into the directory. A failure removes
//             what was extracted and the private directory, and throws.
//   open      every stream is either in m_inFile, read in place, or a file in the directory,
//             never both. A stream leaves m_inFile for the directory (extraction) when it is
//             written, resized or opened compressed; its streams still read in place move to
//             the extracted file at their position, so all views of a stream stay one.
//   committing the held file is first checked to be still the one at the path, unchanged
//             (Lyr_CorrDbFile). A new file is written beside it under a short unique name,
//             made durable, guarded like the held one, checked once more, renamed over the
//             old one and the directory entry made durable; streams in
//             m_inFile are copied from the old file. Until the rename the old file is
//             untouched; a failure removes the new file and leaves the streams (still open)
//             as they were. After the rename the streams in m_inFile are served by the new
//             file (the replaced one stays open only for streams still reading it).
// The file format is described in doc/file-format.md.
#include "Lyr_CorrDb_Internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <typeinfo>

#include "Fen_File.h"
#include "Lyr_CorrDbFile.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrErrorReason.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStream_InPlace.h"
#include "Lyr_CorrStream_Internal.h"
#include "Lyr_CorrStream_UTStr.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrDb_Internal");

namespace {

constexpr const char* kMagic = "DRAVIK CPD V1.0\n";
// The magic is read into a buffer of this many characters; anything longer is not the magic.
constexpr uint32_t kMagicBuffer = 256;
// The longest file name the directory can hold; a longer stream name cannot be a stream.
constexpr uint32_t kMaxStreamName = 255;
// The fewest bytes one directory entry takes: a name length, one name byte, a stream length.
constexpr uint64_t kMinDirectoryEntry = 4 + 1 + 4;
constexpr uint64_t kMaxStreamLength = 0xFFFFFFFFu;
constexpr std::size_t kCopyChunk = 65536;
constexpr const char* kTooLarge =
    "The correlation data has grown to be larger than 4GB. Lyr is unable to store that much "
    "data.";
constexpr const char* kCompressionVariable = "DRV_LYR_USE_COMPRESSION";

// Access codes of the database file; 0 while undecided. Atomic: managers on several threads
// decide them at once (all to the same value).
std::atomic<int> s_readAccess{0};
std::atomic<int> s_writeAccess{0};

bool CompressionRequested() { return Fen_Env::GetEnv(kCompressionVariable) != nullptr; }

// A platform stream given back with Fen::File::close when its scope ends.
using ClosedOnExit = std::unique_ptr<Fen::Stream, void (*)(Fen::Stream*)>;

// The directory that holds `path`, where a sibling file is written and renamed.
Fen::StringBase<char> DirectoryOf(const Fen::StringBase<char>& path) {
  const int slash = path.GetIndexOfLastChar('/');
  if (slash < 0) return ".";
  if (slash == 0) return "/";
  return path.Mid(0, static_cast<unsigned>(slash));
}

// Gives the new file the permissions of the file it replaces, as rewriting in place did.
void CopyPermissions(const Fen::StringBase<char>& from, const Fen::StringBase<char>& to) {
  struct stat status;
  if (::stat(from.c_str(), &status) == 0) ::chmod(to.c_str(), status.st_mode & 07777);
}

// The open mode of a plain stream file for the Lyr_CorrDb mode bits.
std::ios_base::openmode FileOpenMode(int mode) {
  std::ios_base::openmode openMode = std::ios_base::binary;
  if ((mode & Lyr_CorrDb::STREAM_READ) != 0) openMode |= std::ios_base::in;
  if ((mode & Lyr_CorrDb::STREAM_WRITE) != 0) openMode |= std::ios_base::out;
  if ((mode & Lyr_CorrDb::STREAM_CREATE) != 0) openMode |= std::ios_base::trunc;
  return openMode;
}

// The reason behind a failure of a stream, kept when the failure is reported again for the
// database as a whole.
Lyr_CorrErrorReason ReasonOf(const std::exception& error) {
  const Lyr_CorrErrorReason* reason = Lyr_CorrErrorReason::Of(error);
  return reason ? *reason : Lyr_CorrErrorReason(std::string(), 0);
}

// The bytes a directory entry takes in the file: the name as a string, then the length.
uint64_t DirectoryEntrySize(const Fen::StringBase<char>& name) { return 4 + name.GetLength() + 4; }

}  // namespace

int Lyr_CorrDb_Internal::GetReadAccess() {
  if (s_readAccess == 0) {
    s_readAccess =
        CompressionRequested() ? Fen::File::ACCESS_READ_COMPRESSED : Fen::File::ACCESS_READ;
  }
  return s_readAccess;
}

int Lyr_CorrDb_Internal::GetWriteAccess() {
  if (s_writeAccess == 0) {
    s_writeAccess =
        CompressionRequested() ? Fen::File::ACCESS_WRITE_COMPRESSED : Fen::File::ACCESS_WRITE;
  }
  return s_writeAccess;
}

void Lyr_CorrDb_Internal::ResetCompressionForTesting() {
  s_readAccess = 0;
  s_writeAccess = 0;
}

// ---------------------------------------------------------------------------------------------
// Opening

Lyr_CorrDb_Internal::Lyr_CorrDb_Internal(const Fen::StringBase<char>& path) : m_path(path) {
  Open(Fen::StringBase<char>(), Lyr_CorrDbOpenOptions());
}

Lyr_CorrDb_Internal::Lyr_CorrDb_Internal(const Fen::StringBase<char>& path,
                                         const Fen::StringBase<char>& temporaryDirectory)
    : m_path(path) {
  Open(temporaryDirectory, Lyr_CorrDbOpenOptions());
}

Lyr_CorrDb_Internal::Lyr_CorrDb_Internal(const Fen::StringBase<char>& path,
                                         const Lyr_CorrDbOpenOptions& options)
    : m_path(path) {
  Open(Fen::StringBase<char>(), options);
}

void Lyr_CorrDb_Internal::Open(const Fen::StringBase<char>& temporaryDirectory,
                               const Lyr_CorrDbOpenOptions& options) {
  try {
    // Refuses what is not a regular file, and a second writer, before anything is made.
    m_file.reset(new Lyr_CorrDbFile(
        m_path, options.writer ? Lyr_CorrDbFile::WRITER : Lyr_CorrDbFile::READER));
    const bool isNew = m_file->GetSize() == 0;
    if (isNew) LYR_TRACE("ARCHIVE", 10, "Creating '" << m_path << "' as a new empty archive.");
    // The stream reads the file held open, whatever the path names by now.
    Fen::Stream* opened = Fen::File::openheld(m_file->GetDescriptor(), GetReadAccess());
    if (opened == nullptr) LYR_THROW(CannotWriteDatabase, m_path.c_str());
    const std::shared_ptr<Fen::Stream> file(opened, Fen::File::close);
    PrepareDirectory(temporaryDirectory, options.temporaryParent);
    LYR_TRACE("ARCHIVE", 10,
              "Using directory " << m_directory << " as temporary storage for database " << m_path);
    if (isNew) {
      LYR_TRACE("ARCHIVE", 5, "Database: " << m_path << " contains 0 data streams.");
    } else {
      ReadDatabase(file);
    }
  } catch (...) {
    RemoveExtracted();
    // A file this opening created is not left behind by a failed one.
    if (m_file && m_file->Created()) m_file->RemoveFromPath();
    Cleanup();
    throw;
  }
  m_extracted.clear();
}

void Lyr_CorrDb_Internal::PrepareDirectory(const Fen::StringBase<char>& temporaryDirectory,
                                           const Fen::StringBase<char>& temporaryParent) {
  m_directory = temporaryDirectory;
  if (m_directory.IsEmpty()) {
    if (!temporaryParent.IsEmpty() && !Fen::File::canwrite_dir(temporaryParent)) {
      const int error = Fen::File::isdir(temporaryParent) ? EACCES : ENOTDIR;
      LYR_THROW_ERRNO(Fen::File::exist(temporaryParent) ? error : ENOENT, CannotWriteDatabase,
                      temporaryParent.c_str());
    }
    m_directory = Fen::File::tmpnam(temporaryParent.c_str());
    // Without a fresh directory the streams would land wherever "" + "/" points.
    if (m_directory.IsEmpty()) {
      LYR_THROW_ERRNO(errno, CannotWriteDatabase,
                      temporaryParent.IsEmpty() ? m_path.c_str() : temporaryParent.c_str());
    }
    m_privateDirectory = true;
  }
  if (m_directory[m_directory.GetLength() - 1] != '/') m_directory += "/";
  const bool made = Fen::File::isdir(m_directory) || Fen::File::mkdir(m_directory, false);
  const int makeError = errno;
  if (!Fen::File::isdir(m_directory)) {
    LYR_THROW_ERRNO(made ? ENOTDIR : makeError, CannotWriteDatabase, m_directory.c_str());
  }
  if (!Fen::File::canwrite_dir(m_directory)) {
    LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_directory.c_str());
  }
}

void Lyr_CorrDb_Internal::ReadDatabase(const std::shared_ptr<Fen::Stream>& file) {
  Fen::StringBase<char> magic;
  if (!file->readstring(&magic, kMagicBuffer) || magic != kMagic) {
    LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
  }
  const std::vector<StreamEntry> entries = ReadDirectory(*file);
  LYR_TRACE("ARCHIVE", 5,
            "Database: " << m_path << " contains " << entries.size() << " data streams.");
  // Only a plain file can be read at the streams' offsets.
  if (GetReadAccess() == Fen::File::ACCESS_READ) return KeepInFile(file, entries);
  for (const StreamEntry& entry : entries) {
    LYR_TRACE(
        "ARCHIVE", 10,
        "Extracting stream '" << entry.name << "' (length " << entry.length << ") from archive");
    ExtractStream(*file, entry);
  }
}

void Lyr_CorrDb_Internal::KeepInFile(const std::shared_ptr<Fen::Stream>& file,
                                     const std::vector<StreamEntry>& entries) {
  // ReadDirectory checked that the contents fit the file.
  uint64_t offset = file->getfoffset();
  for (const StreamEntry& entry : entries) {
    // A file of that name left in a caller's directory is not the stream: the database's
    // copy replaces it, as extracting it would have.
    if (!m_privateDirectory) Fen::File::remove_f(m_directory + entry.name);
    m_inFile[entry.name.str()] = FileRegion{file, offset, entry.length};
    offset += entry.length;
  }
}

std::vector<Lyr_CorrDb_Internal::StreamEntry> Lyr_CorrDb_Internal::ReadDirectory(
    Fen::Stream& file) const {
  uint32_t count = 0;
  if (!file.readuint32(count)) LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
  // A plain file's size bounds the directory and the contents before anything is allocated or
  // extracted. A compressed file's size says nothing about its contents: there the entries are
  // read one by one and the extraction stops with an error where the data ends.
  const bool sized = GetReadAccess() == Fen::File::ACCESS_READ;
  const uint64_t size = m_file->GetSize();
  uint64_t available = size > file.getfoffset() ? size - file.getfoffset() : 0;
  if (sized && count > available / kMinDirectoryEntry) {
    LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
  }
  std::vector<StreamEntry> entries;
  std::set<std::string> names;
  uint64_t contents = 0;
  for (uint32_t i = 0; i < count; ++i) {
    StreamEntry entry;
    if (!file.readstring(&entry.name, kMaxStreamName) || !file.readuint32(entry.length)) {
      LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
    }
    CheckStreamName(entry.name);
    // Two entries of one name would silently overwrite each other's file.
    if (!names.insert(entry.name.str()).second) LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
    contents += entry.length;
    entries.push_back(entry);
  }
  available = size > file.getfoffset() ? size - file.getfoffset() : 0;
  if (sized && contents > available) LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
  return entries;
}

void Lyr_CorrDb_Internal::CheckStreamName(const Fen::StringBase<char>& name) const {
  // A stream becomes the file directory + name: anything but a plain file name could create
  // or overwrite files outside the directory.
  const std::string& text = name.str();
  if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos ||
      text.find('\0') != std::string::npos) {
    LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
  }
}

void Lyr_CorrDb_Internal::ExtractStream(Fen::Stream& file, const StreamEntry& entry) {
  const Fen::StringBase<char> path = m_directory + entry.name;
  Fen::Stream* out = Fen::File::open(path, Fen::File::ACCESS_WRITE, true);
  if (out == nullptr) LYR_THROW_ERRNO(errno, CannotWriteDatabase, path.c_str());
  m_extracted.push_back(path);
  const ClosedOnExit closer(out, Fen::File::close);
  std::vector<char> buffer(std::min<std::size_t>(entry.length, kCopyChunk));
  for (uint32_t left = entry.length; left != 0;) {
    const std::size_t piece = std::min<std::size_t>(left, kCopyChunk);
    if (file.read(buffer.data(), piece) != piece) LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
    if (!out->write(buffer.data(), piece)) {
      LYR_THROW_ERRNO(out->error(), CannotWriteDatabase, path.c_str());
    }
    left -= static_cast<uint32_t>(piece);
  }
  if (!out->flush()) LYR_THROW_ERRNO(out->error(), CannotWriteDatabase, path.c_str());
}

void Lyr_CorrDb_Internal::RemoveExtracted() {
  for (const Fen::StringBase<char>& path : m_extracted) Fen::File::remove_f(path);
  m_extracted.clear();
}

void Lyr_CorrDb_Internal::Cleanup() {
  for (Lyr_CorrStream* stream : m_streams) delete stream;
  m_streams.clear();
  m_inFile.clear();
  m_file.reset();
  if (!m_privateDirectory) return;
  Fen::StringBase<char> directory = m_directory;
  if (!directory.IsEmpty() && directory[directory.GetLength() - 1] == '/') {
    directory.Truncate(directory.GetLength() - 1);
  }
  Fen::File::remtmpnam(directory);
  Fen::File::remove_r(directory);
  m_privateDirectory = false;
}

Lyr_CorrDb_Internal::~Lyr_CorrDb_Internal() { Cleanup(); }

// ---------------------------------------------------------------------------------------------
// Streams

bool Lyr_CorrDb_Internal::StreamExists(const Fen::StringBase<char>& name) const {
  return m_inFile.count(name.str()) != 0 || Fen::File::exist(m_directory + name);
}

void Lyr_CorrDb_Internal::DeleteStream(const Fen::StringBase<char>& name) {
  // Streams still reading it in place keep their bytes, as an open file that is removed does.
  m_inFile.erase(name.str());
  Fen::File::remove_f(m_directory + name);
}

Lyr_CorrStream* Lyr_CorrDb_Internal::OpenStream(const Fen::StringBase<char>& name, int mode) {
  const Fen::StringBase<char> path = m_directory + name;
  const bool read = (mode & STREAM_READ) != 0;
  const bool write = (mode & STREAM_WRITE) != 0;
  const bool create = (mode & STREAM_CREATE) != 0;
  const bool compressed = (mode & STREAM_COMPRESSED) != 0;
  // A compressed file is read or written sequentially, never both.
  if (compressed && read && write) return nullptr;
  const auto inFile = m_inFile.find(name.str());
  if (inFile != m_inFile.end()) {
    if (!compressed && !create) return OpenInFile(name, mode, inFile->second);
    // A stream emptied by the open needs no copy, unless someone still reads it in place.
    if (!create || HasInPlaceReaders(name)) ExtractFromFile(name);
  }
  Lyr_CorrStream* stream = nullptr;
  try {
    if (compressed) {
      const int access = read              ? Fen::File::ACCESS_READ_COMPRESSED
                         : write && create ? Fen::File::ACCESS_WRITE_COMPRESSED
                                           : Fen::File::ACCESS_APPEND_COMPRESSED;
      stream = new Lyr_CorrStream_UTStr(path, access, create);
    } else {
      stream = new Lyr_CorrStream_Internal(path, FileOpenMode(mode));
    }
  } catch (const Fen::Exception&) {
    return nullptr;
  }
  // The new, empty file is the stream now.
  if (create) m_inFile.erase(name.str());
  m_streams.push_back(stream);
  return stream;
}

Lyr_CorrStream* Lyr_CorrDb_Internal::OpenInFile(const Fen::StringBase<char>& name, int mode,
                                                const FileRegion& region) {
  auto* stream = new Lyr_CorrStream_InPlace(
      region.file, region.offset, region.length, name, m_directory + name, mode,
      [this](Lyr_CorrStream_InPlace& self) { ExtractFromFile(self.GetStreamName()); });
  m_streams.push_back(stream);
  return stream;
}

bool Lyr_CorrDb_Internal::HasInPlaceReaders(const Fen::StringBase<char>& name) const {
  for (Lyr_CorrStream* stream : m_streams) {
    const auto* inPlace = dynamic_cast<const Lyr_CorrStream_InPlace*>(stream);
    if (inPlace && inPlace->IsInPlace() && inPlace->GetStreamName() == name) return true;
  }
  return false;
}

void Lyr_CorrDb_Internal::ReadRegion(
    const FileRegion& region, const Fen::StringBase<char>& name,
    const std::function<void(const char*, std::size_t)>& consume) const {
  std::vector<char> buffer(std::min<std::size_t>(region.length, kCopyChunk));
  uint64_t offset = region.offset;
  for (uint32_t left = region.length; left != 0;) {
    const std::size_t piece = std::min<std::size_t>(left, kCopyChunk);
    // The file held every stream when it was opened: one cut short since is damaged.
    if (!region.file->setfoffset(offset) || region.file->read(buffer.data(), piece) != piece) {
      LYR_THROW(InvalidDatabaseFormat, (m_directory + name).c_str());
    }
    consume(buffer.data(), piece);
    offset += piece;
    left -= static_cast<uint32_t>(piece);
  }
}

void Lyr_CorrDb_Internal::ExtractFromFile(const Fen::StringBase<char>& name) {
  const auto found = m_inFile.find(name.str());
  if (found == m_inFile.end()) return;
  const FileRegion region = found->second;
  LYR_TRACE("ARCHIVE", 10,
            "Extracting stream '" << name << "' (length " << region.length << ") from archive");
  const Fen::StringBase<char> path = m_directory + name;
  Fen::Stream* out = Fen::File::open(path, Fen::File::ACCESS_WRITE, true);
  if (out == nullptr) LYR_THROW_ERRNO(errno, CannotWriteDatabase, path.c_str());
  try {
    const ClosedOnExit closer(out, Fen::File::close);
    ReadRegion(region, name, [&](const char* bytes, std::size_t count) {
      if (!out->write(bytes, count)) {
        LYR_THROW_ERRNO(out->error(), CannotWriteDatabase, path.c_str());
      }
    });
    if (!out->flush()) LYR_THROW_ERRNO(out->error(), CannotWriteDatabase, path.c_str());
  } catch (...) {
    // The stream stays where it was; no partial copy takes its place.
    Fen::File::remove_f(path);
    throw;
  }
  m_inFile.erase(found);
  // Every view of the stream continues on the extracted file.
  for (Lyr_CorrStream* stream : m_streams) {
    auto* inPlace = dynamic_cast<Lyr_CorrStream_InPlace*>(stream);
    if (inPlace == nullptr || !inPlace->IsInPlace() || inPlace->GetStreamName() != name) continue;
    std::unique_ptr<Lyr_CorrStream> file;
    try {
      file.reset(new Lyr_CorrStream_Internal(path, FileOpenMode(inPlace->GetMode())));
    } catch (const Fen::Exception& error) {
      LYR_THROW_WITH(ReasonOf(error), CannotWriteDatabase, path.c_str());
    }
    inPlace->Adopt(std::move(file));
  }
}

void Lyr_CorrDb_Internal::CloseStream(Lyr_CorrStream* stream) {
  const auto found = std::find(m_streams.begin(), m_streams.end(), stream);
  if (found == m_streams.end()) return;
  m_streams.erase(found);
  delete stream;
}

void Lyr_CorrDb_Internal::SetStreamSize(const Fen::StringBase<char>& name, int size) {
  if (size < 0) return;
  const auto inFile = m_inFile.find(name.str());
  if (inFile != m_inFile.end()) {
    if (inFile->second.length == static_cast<uint32_t>(size)) return;
    ExtractFromFile(name);
  }
  Fen::File::truncate(m_directory + name, static_cast<uint64_t>(size));
}

// ---------------------------------------------------------------------------------------------
// Committing

void Lyr_CorrDb_Internal::CheckFileUnchanged() const { m_file->CheckUnchanged(); }

void Lyr_CorrDb_Internal::Commit() const {
  // Another program's file at the path is never overwritten, nor one it changed.
  m_file->CheckUnchanged();
  try {
    for (Lyr_CorrStream* stream : m_streams) stream->Flush();
  } catch (const Lyr_CorrException::Base& error) {
    LYR_THROW_WITH(ReasonOf(error), CannotWriteDatabase, m_path.c_str());
  }
  const std::vector<StreamEntry> entries = ListStreams();
  LYR_TRACE("ARCHIVE", 5, "Saving " << entries.size() << " streams in database '" << m_path << "'");
  const Fen::StringBase<char>& target = m_file->GetFilePath();
  const Fen::StringBase<char> newPath = NewSiblingFile();
  try {
    Fen::Stream* file = Fen::File::open(newPath, GetWriteAccess(), true);
    if (file == nullptr) LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_path.c_str());
    {
      const ClosedOnExit closer(file, Fen::File::close);
      WriteDatabase(*file, entries);
      if (!file->flush() || !file->sync() || file->failed()) {
        LYR_THROW_ERRNO(file->error(), CannotWriteDatabase, m_path.c_str());
      }
    }
    CopyPermissions(target, newPath);
    m_file->PrepareReplacement(newPath);
    m_file->CheckUnchanged();
    if (!Fen::File::rename(newPath, target)) LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_path.c_str());
  } catch (...) {
    m_file->AbandonReplacement();
    Fen::File::remove_f(newPath);
    throw;
  }
  m_file->CompleteReplacement();
  if (!Fen::File::syncdir(DirectoryOf(target))) {
    LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_path.c_str());
  }
  ReopenInFile(entries);
}

void Lyr_CorrDb_Internal::ReopenInFile(const std::vector<StreamEntry>& entries) const {
  // A compressed file cannot serve reads at offsets: the replaced file, still open, goes on
  // serving the streams in m_inFile.
  if (m_inFile.empty() || GetWriteAccess() != Fen::File::ACCESS_WRITE) return;
  Fen::Stream* opened = Fen::File::openheld(m_file->GetDescriptor(), Fen::File::ACCESS_READ);
  if (opened == nullptr) return;
  const std::shared_ptr<Fen::Stream> file(opened, Fen::File::close);
  uint64_t offset = 4 + std::char_traits<char>::length(kMagic) + 4;
  for (const StreamEntry& entry : entries) offset += DirectoryEntrySize(entry.name);
  for (const StreamEntry& entry : entries) {
    if (entry.inFile) m_inFile[entry.name.str()] = FileRegion{file, offset, entry.length};
    offset += entry.length;
  }
}

std::vector<Lyr_CorrDb_Internal::StreamEntry> Lyr_CorrDb_Internal::ListStreams() const {
  const UT_DIR directory(m_directory, true);
  if (!directory.ok()) LYR_THROW(CannotReadDatabase, m_directory.c_str());
  std::vector<StreamEntry> entries;
  for (const Fen::StringBase<char>& name : directory) {
    // A name is never in both places; should a file appear beside a stream still in the
    // database file, the stream wins, as extracting it would have overwritten the file.
    if (m_inFile.count(name.str()) != 0) continue;
    const uint64_t length = Fen::File::getsize_noopen(m_directory + name);
    if (length > kMaxStreamLength) {
      throw Fen::Exception(LYR_CORR_COMPONENT, kLyrSourceFile, LYR_CORR_REVISION, __LINE__,
                           kTooLarge);
    }
    entries.push_back(StreamEntry{name, static_cast<uint32_t>(length), false});
  }
  for (const auto& [name, region] : m_inFile) {
    entries.push_back(StreamEntry{Fen::StringBase<char>(name), region.length, true});
  }
  // The order of a directory listing, as if every stream were a file there.
  std::sort(entries.begin(), entries.end(),
            [](const StreamEntry& a, const StreamEntry& b) { return a.name < b.name; });
  return entries;
}

std::vector<Fen::StringBase<char>> Lyr_CorrDb_Internal::GetStreamNames() const {
  std::vector<Fen::StringBase<char>> names;
  for (const StreamEntry& entry : ListStreams()) names.push_back(entry.name);
  return names;
}

void Lyr_CorrDb_Internal::WriteDatabase(Fen::Stream& file,
                                        const std::vector<StreamEntry>& entries) const {
  bool written =
      file.writestring(kMagic) && file.writeuint32(static_cast<uint32_t>(entries.size()));
  for (const StreamEntry& entry : entries) {
    written = written && file.writestring(entry.name) && file.writeuint32(entry.length);
  }
  if (!written) LYR_THROW_ERRNO(file.error(), CannotWriteDatabase, m_path.c_str());
  for (const StreamEntry& entry : entries) {
    LYR_TRACE("ARCHIVE", 10,
              "Saving stream '" << entry.name << "' (length " << entry.length << ") to database.");
    CopyStream(file, entry);
  }
}

void Lyr_CorrDb_Internal::CopyStream(Fen::Stream& file, const StreamEntry& entry) const {
  if (entry.inFile) {
    ReadRegion(m_inFile.at(entry.name.str()), entry.name,
               [&](const char* bytes, std::size_t count) {
                 if (!file.write(bytes, count)) {
                   LYR_THROW_ERRNO(file.error(), CannotWriteDatabase, m_path.c_str());
                 }
               });
    return;
  }
  const Fen::StringBase<char> path = m_directory + entry.name;
  Fen::Stream* in = Fen::File::open(path, Fen::File::ACCESS_READ, false);
  if (in == nullptr) LYR_THROW_ERRNO(errno, CannotReadDatabase, path.c_str());
  const ClosedOnExit closer(in, Fen::File::close);
  std::vector<char> buffer(std::min<std::size_t>(entry.length, kCopyChunk));
  for (uint32_t left = entry.length; left != 0;) {
    const std::size_t piece = std::min<std::size_t>(left, kCopyChunk);
    // The directory already gave this length: a file that shrank meanwhile cannot be read.
    if (in->read(buffer.data(), piece) != piece) LYR_THROW(CannotReadDatabase, path.c_str());
    if (!file.write(buffer.data(), piece)) {
      LYR_THROW_ERRNO(file.error(), CannotWriteDatabase, m_path.c_str());
    }
    left -= static_cast<uint32_t>(piece);
  }
}

Fen::StringBase<char> Lyr_CorrDb_Internal::NewSiblingFile() const {
  // Beside the database, so that the rename stays within one file system, and short, so that
  // it fits wherever the database's own name does.
  std::string name = DirectoryOf(m_file->GetFilePath()).str();
  if (name.back() != '/') name += '/';
  name += ".lyrcorr-XXXXXX";
  const int fd = ::mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_path.c_str());
  ::close(fd);
  return Fen::StringBase<char>(name);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

void Lyr_CorrDb_Internal::DbgDump(std::ostream& os, unsigned int indent) const {
  Lyr_CorrDbg::Println(os, indent, "%s: '%s'", Lyr_CorrDbg::TypeName(typeid(*this)).c_str(),
                       m_path.c_str());
  Lyr_CorrDbg::Println(os, indent, "{");
  Lyr_CorrDbg::Println(os, indent, "}");
}

void Lyr_CorrDb_Internal::DbgDump() const { DbgDump(std::cerr, 0); }
