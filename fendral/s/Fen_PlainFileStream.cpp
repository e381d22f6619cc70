// Fen::PlainFileStream: buffered random access with pread/pwrite at the stream's position.
//
// The buffer is in one of three states (m_buffered):
//   kNothing        it holds nothing;
//   kFileBytes      it holds the file's bytes [m_bufferStart, BufferEnd()) as last read, and
//                   reads inside that range are served from it;
//   kPendingWrites  it holds bytes written at [m_bufferStart, BufferEnd()) that the file
//                   has not received yet; a write that continues at BufferEnd() appends.
// Invariants: the position moves independently of the buffer (a seek costs nothing);
// pending writes reach the file before any read, a write elsewhere, seekend, flush, sync
// and destruction; any write first drops read bytes, so they can never be stale. Requests
// of a buffer's size or more bypass it. Reading ahead starts small after a jump and grows
// while reads stay sequential, so records of a few KiB at computed offsets (the pool
// streams) cost one small system call each, and a whole-file pass one per 64 KiB.
#include "Fen_PlainFileStream.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Fen_FaultPoint.h"

namespace Fen {

namespace {

// Reads until `count` bytes or the end of the file; -1 on an error.
ssize_t PreadFully(int fd, char* buffer, std::size_t count, uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool PwriteFully(int fd, const char* buffer, std::size_t count, uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put =
        ::pwrite(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = EIO;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

PlainFileStream::PlainFileStream(int fd, bool writable)
    : m_fd(fd), m_writable(writable), m_buffer(new char[kBufferSize]) {}

PlainFileStream::~PlainFileStream() {
  WritePending();
  ::close(m_fd);
}

bool PlainFileStream::Fail() { return Stream::Fail(errno); }

bool PlainFileStream::WritePending() {
  if (m_buffered != Buffered::kPendingWrites) return true;
  const bool written = PwriteFully(m_fd, m_buffer.get(), m_bufferLength, m_bufferStart);
  m_buffered = Buffered::kNothing;
  m_bufferLength = 0;
  return written || Fail();
}

bool PlainFileStream::FillAt(uint64_t offset, std::size_t wanted) {
  m_fillSize = offset == m_lastFillEnd ? std::min(2 * m_fillSize, kBufferSize) : kFirstFill;
  const std::size_t size = std::max(m_fillSize, wanted);
  m_lastFillEnd = offset + size;
  const ssize_t got = PreadFully(m_fd, m_buffer.get(), size, offset);
  m_buffered = got > 0 ? Buffered::kFileBytes : Buffered::kNothing;
  m_bufferStart = offset;
  m_bufferLength = got > 0 ? static_cast<std::size_t>(got) : 0;
  if (got < 0) return Fail();
  return got > 0;
}

std::size_t PlainFileStream::CopyBuffered(char* buffer, std::size_t count) {
  if (m_buffered != Buffered::kFileBytes || m_position < m_bufferStart ||
      m_position >= BufferEnd()) {
    return 0;
  }
  const std::size_t offset = static_cast<std::size_t>(m_position - m_bufferStart);
  const std::size_t copied = std::min(count, m_bufferLength - offset);
  std::memcpy(buffer, m_buffer.get() + offset, copied);
  m_position += copied;
  return copied;
}

std::size_t PlainFileStream::read(char* buffer, std::size_t count) {
  if (!WritePending()) return 0;
  std::size_t done = 0;
  while (done < count) {
    done += CopyBuffered(buffer + done, count - done);
    if (done == count) break;
    if (count - done >= kBufferSize) {
      const ssize_t got = PreadFully(m_fd, buffer + done, count - done, m_position);
      if (got < 0) {
        Fail();
        break;
      }
      done += static_cast<std::size_t>(got);
      m_position += static_cast<uint64_t>(got);
      break;
    }
    if (!FillAt(m_position, count - done)) break;
  }
  return done;
}

bool PlainFileStream::write(const char* buffer, std::size_t count) {
  if (FaultInjection::Hit(FaultInjection::WRITE)) return Fail();
  if (!m_writable) return Stream::Fail(EBADF);
  if (count == 0) return true;
  if (m_buffered == Buffered::kFileBytes) m_buffered = Buffered::kNothing;
  if (m_buffered == Buffered::kPendingWrites &&
      (m_position != BufferEnd() || m_bufferLength + count > kBufferSize) && !WritePending()) {
    return false;
  }
  if (count >= kBufferSize) {
    if (!PwriteFully(m_fd, buffer, count, m_position)) return Fail();
    m_position += count;
    return true;
  }
  if (m_buffered == Buffered::kNothing) {
    m_buffered = Buffered::kPendingWrites;
    m_bufferStart = m_position;
    m_bufferLength = 0;
  }
  std::memcpy(m_buffer.get() + m_bufferLength, buffer, count);
  m_bufferLength += count;
  m_position += count;
  return true;
}

bool PlainFileStream::setfoffset(uint64_t offset) {
  // Offsets beyond what off_t can hold would wrap to negative positions.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return Fail();
  m_position = offset;
  return true;
}

bool PlainFileStream::seekend() {
  struct stat status;
  if (!WritePending()) return false;
  if (::fstat(m_fd, &status) != 0) return Fail();
  m_position = static_cast<uint64_t>(status.st_size);
  return true;
}

bool PlainFileStream::flush() {
  if (FaultInjection::Hit(FaultInjection::FLUSH)) return Fail();
  WritePending();
  return !m_failed;
}

bool PlainFileStream::sync() {
  if (FaultInjection::Hit(FaultInjection::FLUSH)) return Fail();
  if (WritePending() && m_writable && ::fsync(m_fd) != 0) Fail();
  return !m_failed;
}

}  // namespace Fen
