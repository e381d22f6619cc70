// UT_DIR: a directory's names, read once at construction and sorted byte-wise.
//
// Sorting makes the order independent of the file system, so a database written from a
// directory's files lists its streams in the same order on every machine.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Fen_File.h"

namespace {

// Regular files only; a symbolic link counts as what it is, not as what it points to.
bool IsRegularFile(DIR* directory, const struct dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
  struct stat status;
  return ::fstatat(::dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode);
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

UT_DIR::UT_DIR(const Fen::StringBase<char>& directory, bool filesOnly) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  errno = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    if (!IsDotEntry(entry->d_name) && (!filesOnly || IsRegularFile(listing, *entry))) {
      m_names.emplace_back(entry->d_name);
    }
    errno = 0;
  }
  // readdir reports an error only through errno; a listing cut short is not ok.
  m_ok = errno == 0;
  ::closedir(listing);
  std::sort(m_names.begin(), m_names.end());
}
