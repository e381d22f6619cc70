// Fen::GzipFileStream: gzip files through zlib's gz* functions.
//
// A written file is a sequence of gzip members: flush and sync end the current member, so
// whatever a caller flushed is a complete gzip file on disk (a database commit copies such
// files while their streams stay open). Reading goes through all members as one stream;
// zlib also reads a file that is not gzip at all as its plain bytes. A truncated or damaged
// file reads up to the damage and marks the stream failed.
#include "Fen_GzipFileStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "Fen_FaultPoint.h"

namespace Fen {

namespace {

// zlib counts in int; larger requests are split.
constexpr std::size_t kMaxPiece = 1u << 30;
constexpr unsigned kZlibBuffer = 64 * 1024;

}  // namespace

GzipFileStream* GzipFileStream::Attach(int fd, bool writing, const char* mode) {
  gzFile file = gzdopen(fd, mode);
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  gzbuffer(file, kZlibBuffer);
  return new GzipFileStream(file, fd, writing);
}

GzipFileStream::GzipFileStream(gzFile file, int fd, bool writing)
    : m_file(file), m_fd(fd), m_writing(writing) {}

GzipFileStream::~GzipFileStream() { gzclose(m_file); }

// zlib keeps errno for its own system calls (Z_ERRNO); its other errors have none.
bool GzipFileStream::Fail() {
  int error = Z_OK;
  if (m_file) gzerror(m_file, &error);
  return Stream::Fail(error == Z_OK || error == Z_ERRNO ? errno : EIO);
}

std::size_t GzipFileStream::read(char* buffer, std::size_t count) {
  if (m_writing) {
    Fail();
    return 0;
  }
  std::size_t done = 0;
  while (done < count) {
    const unsigned piece = static_cast<unsigned>(std::min(count - done, kMaxPiece));
    const int got = gzread(m_file, buffer + done, piece);
    if (got < 0) {
      Fail();
      break;
    }
    done += static_cast<std::size_t>(got);
    if (static_cast<unsigned>(got) < piece) {
      // gzread stops short only at the end or at damage; a truncated member shows only here.
      int error = Z_OK;
      gzerror(m_file, &error);
      if (error != Z_OK) Fail();
      break;
    }
  }
  return done;
}

bool GzipFileStream::write(const char* buffer, std::size_t count) {
  if (FaultInjection::Hit(FaultInjection::WRITE) || !m_writing) return Fail();
  while (count > 0) {
    const unsigned piece = static_cast<unsigned>(std::min(count, kMaxPiece));
    if (gzwrite(m_file, buffer, piece) != static_cast<int>(piece)) return Fail();
    m_memberOpen = true;
    buffer += piece;
    count -= piece;
  }
  return true;
}

uint64_t GzipFileStream::getfoffset() const {
  const z_off_t position = gztell(m_file);
  return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool GzipFileStream::setfoffset(uint64_t offset) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<z_off_t>::max())) return Fail();
  const z_off_t target = static_cast<z_off_t>(offset);
  if (gzseek(m_file, target, SEEK_SET) != target) return Fail();
  if (m_writing) m_memberOpen = true;
  return true;
}

bool GzipFileStream::seekend() { return m_writing || Fail(); }

bool GzipFileStream::FinishMember() {
  if (!m_writing || !m_memberOpen) return true;
  m_memberOpen = false;
  return gzflush(m_file, Z_FINISH) == Z_OK || Fail();
}

bool GzipFileStream::flush() {
  if (FaultInjection::Hit(FaultInjection::FLUSH)) return Fail();
  FinishMember();
  return !m_failed;
}

bool GzipFileStream::sync() {
  if (FaultInjection::Hit(FaultInjection::FLUSH)) return Fail();
  if (FinishMember() && m_writing && ::fsync(m_fd) != 0) Fail();
  return !m_failed;
}

}  // namespace Fen
