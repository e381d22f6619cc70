// Lyr_CorrStream: the byte-stream interface under every storage.
//
// Numbers are little-endian; a string is a 32-bit length and its bytes. Reading past the end
// of a stream throws Lyr_CorrException::InvalidDatabaseFormat with the stream's name; it
// never returns made-up values. Owned by the database that opened it (Lyr_CorrDb::OpenStream
// and CloseStream). One thread at a time.
#ifndef LYR_CORR_STREAM_H
#define LYR_CORR_STREAM_H

#include "Fen_String.h"

class Lyr_CorrStream {
 public:
  virtual ~Lyr_CorrStream() = default;
  virtual unsigned int GetPos() const = 0;
  virtual void SeekEnd() = 0;
  virtual void SeekPos(unsigned int position) = 0;
  virtual Fen::StringBase<char> ReadString() = 0;
  virtual void WriteString(const Fen::StringBase<char>& text) = 0;
  virtual bool ReadBool() = 0;
  virtual void WriteBool(bool value) = 0;
  virtual unsigned char ReadUINT8() = 0;
  virtual void WriteUINT8(unsigned char value) = 0;
  virtual unsigned int ReadUINT32() = 0;
  virtual void WriteUINT32(unsigned int value) = 0;
  virtual void read(char* buffer, unsigned int count) = 0;
  virtual void write(const char* buffer, unsigned int count) = 0;
  virtual void Flush() = 0;
};

#endif  // LYR_CORR_STREAM_H
