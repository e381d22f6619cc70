// Lyr_CorrStream_Kelmor: a Lyr_CorrStream over one stream of a project-repository storage.
//
// Repository streams are sequential: they are read from the start and written at the end and
// cannot report or change a position, so GetPos, SeekEnd and SeekPos throw InvalidRequest.
// Byte forms are the repository's (doc/repository.md). Reading past the end throws
// InvalidDatabaseFormat with the stream's name; a refused write or flush throws
// CannotWriteDatabase with it.
//
// Ownership: the repository stream belongs to the storage, which is not owned; the stream is
// closed through the storage when this object is destroyed. Used by one thread at a time;
// no locks.
#ifndef LYR_CORR_STREAM_KELMOR_H
#define LYR_CORR_STREAM_KELMOR_H

#include "Fen_String.h"
#include "Kelmor_Repository.h"
#include "Lyr_CorrStream.h"

class Lyr_CorrStream_Kelmor : public Lyr_CorrStream {
 public:
  // Opens the stream `name` of `storage` with `access`. Throws InvalidRequest (with the name)
  // when the storage is null or does not open the stream.
  Lyr_CorrStream_Kelmor(Kelmor::IStorage* storage, const Fen::StringBase<char>& name,
                        Kelmor::AccessMode access);
  // Closes the stream through the storage, which stores what is pending.
  ~Lyr_CorrStream_Kelmor() override;
  Lyr_CorrStream_Kelmor(const Lyr_CorrStream_Kelmor&) = delete;
  Lyr_CorrStream_Kelmor& operator=(const Lyr_CorrStream_Kelmor&) = delete;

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
  // `count` single-byte operations of the repository stream, in order.
  void read(char* buffer, unsigned int count) override;
  void write(const char* buffer, unsigned int count) override;
  void Flush() override;

  const Fen::StringBase<char>& GetName() const { return m_name; }

 private:
  [[noreturn]] void ThrowEndOfStream() const;
  [[noreturn]] void ThrowWriteFailed() const;

  Kelmor::IStorage* m_storage;
  Kelmor::IStream* m_stream;
  Fen::StringBase<char> m_name;
};

#endif  // LYR_CORR_STREAM_KELMOR_H
