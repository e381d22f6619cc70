// Kelmor::Stream: one open stream of a storage, held in memory while it is open.
//
// The bytes of the stream are read from the project when it is opened; reads move a cursor
// from the start, writes append to the bytes in memory and mark them pending. Flush (and
// closing, through the storage) stores the pending bytes in the stream's row. A stream as a
// whole must therefore fit in memory and in one SQLite value (1 000 000 000 bytes by default).
#ifndef KELMOR_STREAM_H
#define KELMOR_STREAM_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "Kelmor_Repository.h"

namespace Kelmor {

class Stream : public IStream {
 public:
  Stream(sqlite3* db, int64_t id, std::string bytes, bool readable, bool writable);
  ~Stream() override = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool ReadByte(char* byte) override;
  bool WriteByte(char byte) override;
  bool ReadUINT8(unsigned char* value) override;
  bool WriteUINT8(unsigned char value) override;
  bool ReadUINT32(unsigned int* value) override;
  bool WriteUINT32(unsigned int value) override;
  bool ReadString(Fen::StringBase<char>* text) override;
  bool WriteString(const Fen::StringBase<char>& text) override;
  bool Flush() override;

  int64_t GetId() const { return m_id; }
  bool IsWritable() const { return m_writable; }
  bool HasPending() const { return m_pending; }

 private:
  // Copies the next `count` bytes to `out` and moves past them; false, moving nothing, when
  // fewer remain or the stream is not readable.
  bool Take(char* out, std::size_t count);
  bool Append(const char* bytes, std::size_t count);

  sqlite3* m_db;
  int64_t m_id;
  std::string m_bytes;
  std::size_t m_readPosition = 0;
  bool m_readable;
  bool m_writable;
  bool m_pending = false;
};

}  // namespace Kelmor

#endif  // KELMOR_STREAM_H
