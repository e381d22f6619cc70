// Fen::PlainFileStream: a random-access stream over a POSIX file descriptor.
//
// Internal to libFendral; File::open makes it for access codes 1 and 2 and owns nothing
// but the descriptor, which the stream closes. One 64 KiB buffer serves either reads or
// writes (see the state comment in the source). One thread at a time; no locks.
#ifndef FEN_PLAINFILESTREAM_H
#define FEN_PLAINFILESTREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Fen_File.h"

namespace Fen {

class PlainFileStream : public Stream {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  // Read-ahead after a jump; it doubles up to kBufferSize while reads stay sequential.
  static constexpr std::size_t kFirstFill = 8 * 1024;

  // Takes ownership of `fd`. A stream that is not `writable` refuses every write.
  PlainFileStream(int fd, bool writable);
  // Writes what is still buffered and closes the descriptor.
  ~PlainFileStream() override;
  PlainFileStream(const PlainFileStream&) = delete;
  PlainFileStream& operator=(const PlainFileStream&) = delete;

  std::size_t read(char* buffer, std::size_t count) override;
  bool write(const char* buffer, std::size_t count) override;
  using Stream::read;
  using Stream::write;
  uint64_t getfoffset() const override { return m_position; }
  bool setfoffset(uint64_t offset) override;
  bool seekend() override;
  bool flush() override;
  bool sync() override;

 private:
  enum class Buffered { kNothing, kFileBytes, kPendingWrites };

  bool Fail();
  bool WritePending();
  bool FillAt(uint64_t offset, std::size_t wanted);
  uint64_t BufferEnd() const { return m_bufferStart + m_bufferLength; }
  std::size_t CopyBuffered(char* buffer, std::size_t count);

  int m_fd;
  bool m_writable;
  uint64_t m_position = 0;
  std::unique_ptr<char[]> m_buffer;
  Buffered m_buffered = Buffered::kNothing;
  uint64_t m_bufferStart = 0;
  std::size_t m_bufferLength = 0;
  std::size_t m_fillSize = kFirstFill;
  uint64_t m_lastFillEnd = UINT64_MAX;
};

}  // namespace Fen

#endif  // FEN_PLAINFILESTREAM_H
