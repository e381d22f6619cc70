// Lyr_CorrDbFile: opening the database file, the one-writer guard and the replaced-file check.
//
// Invariants while a WRITER lives:
//   1. m_held.fd is open for reading and writing on the file the path named when it was
//      locked, holds the exclusive lock on it and its (device, inode) is in the process table.
//   2. During a commit, m_next is the same for the new file, taken before the rename; after
//      the rename m_next becomes m_held and the old file is let go. So the file at the path is
//      locked by this writer at every moment (invariant of the guard).
//   3. m_held's size and modification time are those of the last opening or replacement
//      (CheckUnchanged).
// A contender opens the path, tries the lock without waiting and, once it holds it, checks
// that the path still names the file it locked; otherwise the file was replaced meanwhile and
// it lets it go and tries again.
#include "Lyr_CorrDbFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "Lyr_CorrErrorReason.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrDbFile");

namespace {

constexpr const char* kInUse = Lyr_CorrException::kReasonInUse;
constexpr const char* kReplaced =
    "the database file was replaced or removed by another program since it was opened or last "
    "committed";
constexpr const char* kChanged =
    "the database file was changed by another program since it was opened or last committed";
constexpr const char* kNotRegular = "not a regular file";
// A path replaced this many times in a row while a writer opens it is left alone.
constexpr int kOpenAttempts = 8;

// The files held by writers of this process, by (device, inode).
std::mutex& HeldFilesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::pair<dev_t, ino_t>>& HeldFiles() {
  static std::set<std::pair<dev_t, ino_t>> files;
  return files;
}

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string SystemError(int error) { return std::strerror(error); }

}  // namespace

Lyr_CorrDbFile::Lyr_CorrDbFile(const Fen::StringBase<char>& path, Mode mode)
    : m_path(path), m_filePath(path), m_mode(mode) {
  Resolve();
  if (m_mode == WRITER) {
    OpenWriter();
  } else {
    OpenReader();
  }
}

Lyr_CorrDbFile::~Lyr_CorrDbFile() {
  Release(m_next);
  Release(m_held);
}

void Lyr_CorrDbFile::Resolve() {
  struct stat status;
  if (::lstat(m_path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    char* resolved = ::realpath(m_path.c_str(), nullptr);
    // A link to nothing (or a loop) names no database file.
    if (resolved == nullptr) ThrowRead(SystemError(errno).c_str());
    m_filePath = resolved;
    std::free(resolved);
  }
  // Opening a FIFO would block and a device is no database: refuse before opening either.
  if (::stat(m_filePath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) ThrowRead(kNotRegular);
}

void Lyr_CorrDbFile::OpenReader() {
  int fd = OpenRetrying(m_filePath.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    const int made = OpenRetrying(m_filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (made >= 0) {
      m_created = true;
      ::close(made);
    } else if (errno != EEXIST) {
      ThrowWrite(SystemError(errno).c_str());
    }
    fd = OpenRetrying(m_filePath.c_str(), O_RDONLY | O_NONBLOCK);
  }
  if (fd < 0) ThrowWrite(SystemError(errno).c_str());
  m_held.fd = fd;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    Release(m_held);
    ThrowRead(kNotRegular);
  }
  Record(m_held);
}

void Lyr_CorrDbFile::OpenWriter() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    bool created = false;
    int fd = OpenRetrying(m_filePath.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = OpenRetrying(m_filePath.c_str(), O_RDWR | O_CREAT | O_EXCL);
      if (fd < 0 && errno == EEXIST) continue;
      created = fd >= 0;
    }
    // A file its user may not write is refused here, as a read-only file system is.
    if (fd < 0) ThrowWrite(SystemError(errno).c_str());
    m_held.fd = fd;
    try {
      struct stat status;
      if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) ThrowRead(kNotRegular);
      Record(m_held);
      if (!Guard(m_held, m_filePath)) ThrowWrite(kInUse);
    } catch (...) {
      Release(m_held);
      throw;
    }
    struct stat atPath;
    if (::stat(m_filePath.c_str(), &atPath) == 0 && atPath.st_dev == m_held.device &&
        atPath.st_ino == m_held.inode) {
      m_created = created;
      return;
    }
    // Locked a file that was replaced (or removed) meanwhile: open the path again.
    Release(m_held);
  }
  ThrowWrite(kInUse);
}

bool Lyr_CorrDbFile::Guard(Held& held, const Fen::StringBase<char>& path) {
  {
    std::lock_guard<std::mutex> lock(HeldFilesMutex());
    if (!HeldFiles().insert({held.device, held.inode}).second) return false;
    held.registered = true;
  }
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (::fcntl(held.fd, F_OFD_SETLK, &whole) == 0) return true;
  int error = errno;
  if (error == EINVAL) {
    // No open file description locks here: flock has the same owner and lifetime.
    if (::flock(held.fd, LOCK_EX | LOCK_NB) == 0) return true;
    error = errno;
  }
  if (error == EAGAIN || error == EACCES || error == EWOULDBLOCK) return false;
  const std::string reason = "cannot lock " + path.str() + ": " + SystemError(error);
  ThrowWrite(reason.c_str());
}

void Lyr_CorrDbFile::Record(Held& held) const {
  struct stat status;
  if (::fstat(held.fd, &status) != 0) ThrowWrite(SystemError(errno).c_str());
  held.device = status.st_dev;
  held.inode = status.st_ino;
  held.size = static_cast<uint64_t>(status.st_size);
  held.modified = Nanoseconds(status.st_mtim);
}

void Lyr_CorrDbFile::Release(Held& held) {
  if (held.registered) {
    std::lock_guard<std::mutex> lock(HeldFilesMutex());
    HeldFiles().erase({held.device, held.inode});
  }
  // Closing the only descriptor of the open file description drops its lock.
  if (held.fd >= 0) ::close(held.fd);
  held = Held();
}

void Lyr_CorrDbFile::CheckUnchanged() const {
  struct stat atPath;
  if (::stat(m_filePath.c_str(), &atPath) != 0 || atPath.st_dev != m_held.device ||
      atPath.st_ino != m_held.inode) {
    ThrowWrite(kReplaced);
  }
  Held now = m_held;
  Record(now);
  // The change time is left out: a chmod of the file moves it and changes no byte.
  if (now.size != m_held.size || now.modified != m_held.modified) {
    ThrowWrite(kChanged);
  }
}

void Lyr_CorrDbFile::PrepareReplacement(const Fen::StringBase<char>& newFile) {
  Release(m_next);
  const int fd = OpenRetrying(newFile.c_str(), m_mode == WRITER ? O_RDWR : O_RDONLY);
  if (fd < 0) ThrowWrite(SystemError(errno).c_str());
  m_next.fd = fd;
  try {
    Record(m_next);
    // Nobody else knows the new file yet: only a failing lock call can refuse it.
    if (m_mode == WRITER && !Guard(m_next, newFile)) ThrowWrite(kInUse);
  } catch (...) {
    Release(m_next);
    throw;
  }
}

void Lyr_CorrDbFile::CompleteReplacement() {
  // Recorded once the file is complete and in place.
  Record(m_next);
  Release(m_held);
  m_held = m_next;
  m_next = Held();
}

void Lyr_CorrDbFile::AbandonReplacement() { Release(m_next); }

void Lyr_CorrDbFile::RemoveFromPath() {
  struct stat atPath;
  if (::stat(m_filePath.c_str(), &atPath) == 0 && atPath.st_dev == m_held.device &&
      atPath.st_ino == m_held.inode) {
    ::unlink(m_filePath.c_str());
  }
}

void Lyr_CorrDbFile::ThrowWrite(const char* reason) const {
  LYR_THROW_REASON(reason, CannotWriteDatabase, m_path.c_str());
}

void Lyr_CorrDbFile::ThrowRead(const char* reason) const {
  LYR_THROW_REASON(reason, CannotReadDatabase, m_path.c_str());
}
