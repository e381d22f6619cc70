// Fen::GzipFileStream: a sequential gzip-compressed stream through zlib.
//
// Internal to libFendral; File::open makes it for access codes 9 (read), 10 and 14
// (write). The stream owns the zlib handle and, through it, the file descriptor. Positions
// count uncompressed bytes. One thread at a time; no locks.
#ifndef FEN_GZIPFILESTREAM_H
#define FEN_GZIPFILESTREAM_H

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "Fen_File.h"

namespace Fen {

class GzipFileStream : public Stream {
 public:
  // Takes ownership of `fd`; returns null (and closes `fd`) when zlib cannot take it.
  static GzipFileStream* Attach(int fd, bool writing, const char* mode);
  // Ends the last gzip member and closes the file.
  ~GzipFileStream() override;
  GzipFileStream(const GzipFileStream&) = delete;
  GzipFileStream& operator=(const GzipFileStream&) = delete;

  std::size_t read(char* buffer, std::size_t count) override;
  bool write(const char* buffer, std::size_t count) override;
  using Stream::read;
  using Stream::write;
  uint64_t getfoffset() const override;
  // Reading: any offset (zlib decompresses again from the start to go back). Writing:
  // forward only, the gap is compressed zero bytes.
  bool setfoffset(uint64_t offset) override;
  // Writing: always at the end already. Reading: the end is unknown without decompressing
  // everything, so this fails.
  bool seekend() override;
  // Writing: ends the current gzip member, so the file on disk is complete gzip at once;
  // later writes start a new member, which gzip and zlib read as one continuous stream.
  bool flush() override;
  // flush, then fsync of the descriptor.
  bool sync() override;

 private:
  GzipFileStream(gzFile file, int fd, bool writing);
  bool Fail();
  bool FinishMember();

  gzFile m_file;
  int m_fd;  // owned by m_file; kept for fsync
  bool m_writing;
  bool m_memberOpen = false;  // bytes written since the last finished member
};

}  // namespace Fen

#endif  // FEN_GZIPFILESTREAM_H
