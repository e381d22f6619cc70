// Lyr_CorrStream_Memory: a Lyr_CorrStream over a byte buffer in memory.
//
// The paging managers build one pool record in it and hand the record to the pool stream in
// one write (and read a record back in one read), so the many small fields of a record do
// not each pass through the file stream's layers. Same byte forms as every stream
// (doc/file-format.md): little-endian numbers, a string as its 32-bit length and its bytes.
// Reading past the end throws InvalidDatabaseFormat with the stream's name. Writing at a
// position before the end overwrites; writing past it grows the buffer. One thread at a time.
#ifndef LYR_CORR_STREAM_MEMORY_H
#define LYR_CORR_STREAM_MEMORY_H

#include <string>

#include "Fen_String.h"
#include "Lyr_CorrByteStream.h"

class Lyr_CorrStream_Memory : public Lyr_CorrByteStream {
 public:
  explicit Lyr_CorrStream_Memory(const Fen::StringBase<char>& name) : m_name(name) {}
  Lyr_CorrStream_Memory(const Lyr_CorrStream_Memory&) = delete;
  Lyr_CorrStream_Memory& operator=(const Lyr_CorrStream_Memory&) = delete;

  // Empties the buffer (keeping its capacity) and moves to position 0.
  void Clear() {
    m_bytes.clear();
    m_position = 0;
  }
  // Makes the buffer `count` bytes whose values the caller then fills through Data(), and
  // moves to position 0.
  char* Reset(unsigned int count) {
    m_bytes.assign(count, '\0');
    m_position = 0;
    return &m_bytes[0];
  }
  const char* Data() const { return m_bytes.data(); }
  unsigned int GetSize() const { return static_cast<unsigned int>(m_bytes.size()); }

  unsigned int GetPos() const override { return m_position; }
  void SeekEnd() override { m_position = GetSize(); }
  void SeekPos(unsigned int position) override { m_position = position; }
  Fen::StringBase<char> ReadString() override;
  unsigned char ReadUINT8() override;
  void WriteUINT8(unsigned char value) override;
  void read(char* buffer, unsigned int count) override;
  void write(const char* buffer, unsigned int count) override;
  void Flush() override {}

 private:
  void ThrowEndOfStream() const;

  Fen::StringBase<char> m_name;
  std::string m_bytes;
  unsigned int m_position = 0;
};

#endif  // LYR_CORR_STREAM_MEMORY_H
