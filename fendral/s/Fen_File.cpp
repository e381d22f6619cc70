// Fen::File: opening streams by access code, and the file-system operations around them.
//
// Everything is plain POSIX. Descriptors are opened close-on-exec. Nothing here follows a
// symbolic link when it removes, and temporary directories come from mkdtemp only.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "Fen_FaultPoint.h"
#include "Fen_GzipFileStream.h"
#include "Fen_Messages.h"
#include "Fen_PlainFileStream.h"

namespace Fen {
namespace File {

namespace {

// Files and directories are created with these modes; the umask narrows them.
constexpr mode_t kFileMode = 0666;
constexpr mode_t kDirectoryMode = 0777;

int OpenDescriptor(const StringBase<char>& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, kFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Streams are made for files; a directory opens read-only but cannot be read.
bool IsDirectoryDescriptor(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

Stream* OpenPlain(const StringBase<char>& path, bool writable, bool create) {
  int flags = writable ? O_RDWR : O_RDONLY;
  if (writable && create) flags |= O_CREAT | O_TRUNC;
  const int fd = OpenDescriptor(path, flags);
  if (fd < 0) return nullptr;
  if (IsDirectoryDescriptor(fd)) {
    ::close(fd);
    return nullptr;
  }
  return new PlainFileStream(fd, writable);
}

Stream* OpenGzip(const StringBase<char>& path, int flags, bool writing, const char* mode) {
  const int fd = OpenDescriptor(path, flags);
  if (fd < 0) return nullptr;
  if (IsDirectoryDescriptor(fd)) {
    ::close(fd);
    return nullptr;
  }
  return GzipFileStream::Attach(fd, writing, mode);
}

bool StatPath(const StringBase<char>& path, struct stat* status) {
  return !path.IsEmpty() && ::stat(path.c_str(), status) == 0;
}

// Removes every entry below the open directory `fd`, depth first, without following links:
// entries are examined with fstatat(AT_SYMLINK_NOFOLLOW) and subdirectories are opened
// relative to their parent with O_NOFOLLOW, so a link swapped in meanwhile is not entered.
// Takes ownership of `fd`. Returns false when anything could not be removed.
bool RemoveEntriesBelow(int fd) {
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    ::close(fd);
    return false;
  }
  bool removedAll = true;
  while (struct dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      removedAll = false;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const bool emptied = child >= 0 && RemoveEntriesBelow(child);
      removedAll = emptied && ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && removedAll;
    } else {
      removedAll = ::unlinkat(fd, name.c_str(), 0) == 0 && removedAll;
    }
  }
  ::closedir(directory);
  return removedAll;
}

std::string TemporaryParent(const char* parent) {
  std::string base = parent && *parent ? parent : "";
  if (base.empty()) {
    const char* fromEnvironment = Fen_Env::GetEnv("TMPDIR");
    base = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

Stream* open(const StringBase<char>& path, int access, bool create) {
  if (FaultInjection::Hit(FaultInjection::OPEN)) return nullptr;
  switch (access) {
    case ACCESS_READ:
      return OpenPlain(path, false, false);
    case ACCESS_WRITE:
      return OpenPlain(path, true, create);
    case ACCESS_READ_COMPRESSED:
      return OpenGzip(path, O_RDONLY, false, "rb");
    case ACCESS_WRITE_COMPRESSED:
      return OpenGzip(path, O_WRONLY | O_CREAT | O_TRUNC, true, "wb");
    case ACCESS_APPEND_COMPRESSED:
      return create ? OpenGzip(path, O_WRONLY | O_CREAT | O_TRUNC, true, "wb")
                    : OpenGzip(path, O_WRONLY | O_APPEND, true, "ab");
    default:
      return nullptr;
  }
}

void close(Stream* stream) { delete stream; }

Stream* openheld(int fd, int access) {
  if (FaultInjection::Hit(FaultInjection::OPEN)) return nullptr;
  if (access != ACCESS_READ && access != ACCESS_READ_COMPRESSED) return nullptr;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  if (IsDirectoryDescriptor(copy)) {
    ::close(copy);
    return nullptr;
  }
  if (access == ACCESS_READ) return new PlainFileStream(copy, false);
  // A compressed file is read from its start; the duplicate shares the caller's offset.
  if (::lseek(copy, 0, SEEK_SET) != 0) {
    ::close(copy);
    return nullptr;
  }
  return GzipFileStream::Attach(copy, false, "rb");
}

bool exist(const StringBase<char>& path) {
  struct stat status;
  return StatPath(path, &status);
}

bool isdir(const StringBase<char>& path) {
  struct stat status;
  return StatPath(path, &status) && S_ISDIR(status.st_mode);
}

bool canwrite_dir(const StringBase<char>& path) {
  // Creating an entry needs search permission as well as write permission.
  return isdir(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

uint64_t getsize_noopen(const StringBase<char>& path) {
  struct stat status;
  if (!StatPath(path, &status) || !S_ISREG(status.st_mode)) return 0;
  return static_cast<uint64_t>(status.st_size);
}

bool mkdir(const StringBase<char>& path, bool parents) {
  if (path.IsEmpty()) return false;
  if (!parents) return ::mkdir(path.c_str(), kDirectoryMode) == 0;
  const std::string& text = path.str();
  // Create each ancestor in turn; one that exists already (as a directory) is fine.
  std::size_t slash = 0;
  do {
    slash = text.find('/', slash + 1);
    const std::string prefix = text.substr(0, slash);
    if (::mkdir(prefix.c_str(), kDirectoryMode) != 0 && !isdir(prefix)) return false;
  } while (slash != std::string::npos);
  return true;
}

bool touchfile(const StringBase<char>& path) {
  const int fd = OpenDescriptor(path, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool remove_f(const StringBase<char>& path) {
  return !path.IsEmpty() && ::unlink(path.c_str()) == 0;
}

bool remove_r(const StringBase<char>& path) {
  struct stat status;
  if (path.IsEmpty() || ::lstat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) return ::unlink(path.c_str()) == 0;
  const int fd = OpenDescriptor(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  const bool emptied = fd >= 0 && RemoveEntriesBelow(fd);
  return emptied && ::rmdir(path.c_str()) == 0;
}

StringBase<char> tmpnam(const char* parent) {
  std::string pattern = TemporaryParent(parent);
  if (pattern != "/") pattern += '/';
  pattern += "fen-XXXXXX";
  // mkdtemp picks an unguessable name and creates the directory with mode 0700 atomically.
  if (::mkdtemp(&pattern[0]) == nullptr) return StringBase<char>();
  return StringBase<char>(pattern);
}

// mkdtemp never hands out a name twice while the directory exists, so nothing is reserved
// and there is nothing to forget; the function stays for the callers' symmetry.
void remtmpnam(const StringBase<char>&) {}

bool rename(const StringBase<char>& from, const StringBase<char>& to) {
  if (FaultInjection::Hit(FaultInjection::RENAME)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool truncate(const StringBase<char>& path, uint64_t length) {
  if (length > static_cast<uint64_t>(INT64_MAX)) return false;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
  return ::close(fd) == 0 && sized;
}

bool syncdir(const StringBase<char>& path) {
  const int fd = OpenDescriptor(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace File
}  // namespace Fen
