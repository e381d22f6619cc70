// Lyr_CorrStream_Internal: a Lyr_CorrStream over a standard iostream in binary mode.
//
// The random-access streams of the internal database (the archive's streams and the pool
// streams) are files in the database's temporary directory opened through this class.
// Byte forms: numbers are little-endian; a string is its 32-bit length and its bytes, without
// terminator (doc/file-format.md). Reading past the end throws InvalidDatabaseFormat with the
// stream's name; a write or flush that fails throws CannotWriteDatabase with it.
//
// Ownership: a stream made from a path owns its file stream; one made from an iostream does
// not. Used by one thread at a time; no locks.
#ifndef LYR_CORR_STREAM_INTERNAL_H
#define LYR_CORR_STREAM_INTERNAL_H

#include <ios>
#include <iosfwd>

#include "Fen_String.h"
#include "Lyr_CorrByteStream.h"

class Lyr_CorrStream_Internal : public Lyr_CorrByteStream {
 public:
  // Wraps `stream` without owning it; `name` appears in format errors.
  // Throws CannotReadDatabase("unknown") when `stream` is null or its bad bit is set.
  explicit Lyr_CorrStream_Internal(std::iostream* stream,
                                   const Fen::StringBase<char>& name = "unknown");
  // Opens and owns a file stream on `path` with `mode` (std::ios_base bits; binary is added).
  // Throws CannotReadDatabase(path) when the file cannot be opened.
  Lyr_CorrStream_Internal(const Fen::StringBase<char>& path, std::ios_base::openmode mode);
  ~Lyr_CorrStream_Internal() override;
  Lyr_CorrStream_Internal(const Lyr_CorrStream_Internal&) = delete;
  Lyr_CorrStream_Internal& operator=(const Lyr_CorrStream_Internal&) = delete;

  // The put position. A file stream has one position for reading and writing; for other
  // iostreams SeekPos and SeekEnd move the get and the put position together.
  unsigned int GetPos() const override;
  void SeekEnd() override;
  void SeekPos(unsigned int position) override;
  Fen::StringBase<char> ReadString() override;
  void read(char* buffer, unsigned int count) override;
  void write(const char* buffer, unsigned int count) override;
  void Flush() override;

  const Fen::StringBase<char>& GetName() const { return m_name; }

 private:
  void Seek(std::streamoff offset, std::ios_base::seekdir direction);

  std::iostream* m_stream;
  bool m_owned;
  Fen::StringBase<char> m_name;
};

#endif  // LYR_CORR_STREAM_INTERNAL_H
