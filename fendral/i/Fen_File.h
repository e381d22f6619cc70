// Files, byte streams (plain and gzip-compressed) and directory listing of the platform layer.
//
// Byte forms of Fen::Stream: a 32-bit number is 4 bytes little-endian; a string is its
// 32-bit little-endian length followed by its bytes, without terminator. Compressed access
// reads and writes gzip files through zlib, so `zcat` reads them.
//
// Every operation reports failure by its result (null, false, a short count); nothing here
// throws. A stream is used by one thread at a time; no locks.
#ifndef FEN_FILE_H
#define FEN_FILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fen_String.h"

namespace Fen {

class Stream {
 public:
  virtual ~Stream() = default;

  // Raw bytes. read returns the number of bytes read (short at the end of the file).
  virtual std::size_t read(char* buffer, std::size_t count) = 0;
  virtual bool write(const char* buffer, std::size_t count) = 0;
  bool read(unsigned char& byte) { return read(reinterpret_cast<char*>(&byte), 1) == 1; }
  bool write(unsigned char byte) { return write(reinterpret_cast<const char*>(&byte), 1); }

  bool readuint32(uint32_t& value);
  bool writeuint32(uint32_t value);
  // Reads a string; false at the end of the file, on a short string, or when the stored
  // length exceeds maxLength (nothing is allocated for a length the file cannot hold).
  bool readstring(StringBase<char>* text, uint32_t maxLength = 0xFFFFFFFFu);
  bool writestring(const char* text);
  bool writestring(const StringBase<char>& text);

  virtual uint64_t getfoffset() const = 0;
  virtual bool setfoffset(uint64_t offset) = 0;
  virtual bool seekend() = 0;
  // flush hands buffered bytes to the operating system; sync also makes them durable.
  // Both report false once the stream has failed, so a lost write surfaces at the end.
  virtual bool flush() = 0;
  virtual bool sync() = 0;
  // True once any operation on the stream failed (sticky): an error of the operating system
  // or of zlib, an injected fault, or a refused request such as a write to a read stream.
  // Reaching the end of the file is not a failure.
  bool failed() const { return m_failed; }

 protected:
  bool m_failed = false;
};

namespace File {

// Access codes of open().
enum Access : int {
  ACCESS_READ = 1,             // read, random access
  ACCESS_WRITE = 2,            // read and write, random access; `create` creates or empties
  ACCESS_READ_COMPRESSED = 9,  // read a gzip file sequentially
  ACCESS_WRITE_COMPRESSED = 10,   // write a new gzip file sequentially
  ACCESS_APPEND_COMPRESSED = 14,  // append a gzip member; `create` starts a new file
};

// Opens `path`; null when it cannot be opened. For ACCESS_WRITE without `create` the file
// must exist. The caller owns the stream and gives it back with close().
Stream* open(const StringBase<char>& path, int access, bool create);
void close(Stream* stream);
// Opens a stream for reading on a duplicate of the open descriptor `fd` (ACCESS_READ or
// ACCESS_READ_COMPRESSED), so that it reads exactly the file the caller holds, whatever
// the path names by now; null when it cannot. The caller keeps `fd`.
Stream* openheld(int fd, int access);

bool exist(const StringBase<char>& path);
bool isdir(const StringBase<char>& path);
bool canwrite_dir(const StringBase<char>& path);
// Size in bytes, 0 when the file does not exist.
uint64_t getsize_noopen(const StringBase<char>& path);
bool mkdir(const StringBase<char>& path, bool parents);
// Creates an empty file when none exists (an existing file is left as it is).
bool touchfile(const StringBase<char>& path);
bool remove_f(const StringBase<char>& path);
// Removes a directory and everything below it (symbolic links are removed, not followed).
bool remove_r(const StringBase<char>& path);
// Creates a fresh private directory (mode 0700, unguessable name) below `parent`, or below
// TMPDIR or /tmp when `parent` is null or empty, and returns its path without trailing '/'.
// Returns the empty string when no directory could be created.
StringBase<char> tmpnam(const char* parent);
// Forgets a name handed out by tmpnam; the directory itself is removed with remove_r.
void remtmpnam(const StringBase<char>& name);
// Atomically replaces `to` by `from` (same file system).
bool rename(const StringBase<char>& from, const StringBase<char>& to);
// Sets a file's length (cut or zero-extend), creating it (mode 0600) when missing.
bool truncate(const StringBase<char>& path, uint64_t length);
// Makes a directory's entries (a rename into it) durable.
bool syncdir(const StringBase<char>& path);

}  // namespace File

// Test-only fault injection: makes the Nth call of a kind of file operation fail. Counting
// starts when a fault is armed; Disarm stops it. Never armed outside tests.
namespace FaultInjection {
// OPEN counts File::open; WRITE each write of a stream (writeuint32 is one write, writestring
// one for the length and one for non-empty bytes); FLUSH Stream::flush and Stream::sync;
// RENAME File::rename. A failing call fails as the real error would: null, false.
enum Kind { OPEN = 0, WRITE = 1, FLUSH = 2, RENAME = 3, KIND_COUNT = 4 };
// The n-th call from now (1 = the next) fails, once; 0 only counts the calls.
void Arm(Kind kind, unsigned n);
void Disarm();
unsigned Calls(Kind kind);        // calls of that kind counted since the last Arm/Reset
void Reset();
bool ShouldFail(Kind kind);       // used by the file layer itself
}  // namespace FaultInjection

}  // namespace Fen

// The file names of a directory, sorted byte-wise; "." and ".." are left out.
class UT_DIR {
 public:
  UT_DIR(const Fen::StringBase<char>& directory, bool filesOnly);
  bool ok() const { return m_ok; }
  using const_iterator = std::vector<Fen::StringBase<char>>::const_iterator;
  const_iterator begin() const { return m_names.begin(); }
  const_iterator end() const { return m_names.end(); }
  std::size_t size() const { return m_names.size(); }

 private:
  bool m_ok = false;
  std::vector<Fen::StringBase<char>> m_names;
};

#endif  // FEN_FILE_H
