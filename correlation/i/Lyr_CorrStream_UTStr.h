// Lyr_CorrStream_UTStr: a Lyr_CorrStream over a file opened through the platform layer.
//
// The database opens its compressed streams (pool lists, the name table, item lists) through
// this class; the access code and the create flag are those of Fen::File::open. Byte forms are
// the platform's (doc/file-format.md): the same as Lyr_CorrStream_Internal. Reading past the
// end throws InvalidDatabaseFormat with the path; a failed write or flush throws
// CannotWriteDatabase with it.
//
// Ownership: owns its Fen::Stream and closes it when destroyed. Used by one thread at a time;
// no locks.
#ifndef LYR_CORR_STREAM_UTSTR_H
#define LYR_CORR_STREAM_UTSTR_H

#include "Fen_String.h"
#include "Lyr_CorrStream.h"

namespace Fen {
class Stream;
}

class Lyr_CorrStream_UTStr : public Lyr_CorrStream {
 public:
  // Fen::File::open(path, access, create); throws CannotReadDatabase(path) when it fails.
  Lyr_CorrStream_UTStr(const Fen::StringBase<char>& path, int access, bool create);
  ~Lyr_CorrStream_UTStr() override;
  Lyr_CorrStream_UTStr(const Lyr_CorrStream_UTStr&) = delete;
  Lyr_CorrStream_UTStr& operator=(const Lyr_CorrStream_UTStr&) = delete;

  unsigned int GetPos() const override;
  void SeekEnd() override;
  void SeekPos(unsigned int position) override;
  Fen::StringBase<char> ReadString() override;
  void WriteString(const Fen::StringBase<char>& text) override;
  bool ReadBool() override;
  void WriteBool(bool value) override;
  unsigned char ReadUINT8() override;
  void WriteUINT8(unsigned char value) override;
  unsigned int ReadUINT32() override;
  void WriteUINT32(unsigned int value) override;
  void read(char* buffer, unsigned int count) override;
  void write(const char* buffer, unsigned int count) override;
  void Flush() override;

  const Fen::StringBase<char>& GetName() const { return m_path; }

 private:
  [[noreturn]] void ThrowEndOfStream() const;
  [[noreturn]] void ThrowWriteFailed() const;

  Fen::Stream* m_stream;
  Fen::StringBase<char> m_path;
};

#endif  // LYR_CORR_STREAM_UTSTR_H
