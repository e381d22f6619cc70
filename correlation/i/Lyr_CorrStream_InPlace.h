// Lyr_CorrStream_InPlace: a stream of the internal database read straight from the database
// file, at the stream's offset in it, until it is first written.
//
// The database hands these out for plain streams that have not been extracted into its
// temporary directory. Reads are served from the database file (through a read buffer of the
// stream's own); the first write that changes a byte (a write of the bytes already there only
// moves the position) asks the database to extract the stream, after which the
// stream continues, at the same position, on the extracted file and forwards every operation
// to it. A stream opened without write access refuses writes (CannotWriteDatabase) and is
// never extracted by its own doing. Reading past the stream's end throws
// InvalidDatabaseFormat with the stream's path, as Lyr_CorrStream_Internal does.
//
// Ownership: shares the database file with the database and the other streams read from it;
// owns the extracted stream it adopts. One thread at a time.
#ifndef LYR_CORR_STREAM_IN_PLACE_H
#define LYR_CORR_STREAM_IN_PLACE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Fen_String.h"
#include "Lyr_CorrByteStream.h"

namespace Fen {
class Stream;
}

class Lyr_CorrStream_InPlace : public Lyr_CorrByteStream {
 public:
  // Called on the first write; it must extract the stream and make it Adopt the result.
  using Extractor = std::function<void(Lyr_CorrStream_InPlace&)>;

  // `source` holds the stream's `length` bytes at `offset`; `name` is the stream's name in
  // the database, `path` its file in the temporary directory (used in errors).
  Lyr_CorrStream_InPlace(std::shared_ptr<Fen::Stream> source, uint64_t offset, uint32_t length,
                         const Fen::StringBase<char>& name, const Fen::StringBase<char>& path,
                         int mode, Extractor extractor);
  ~Lyr_CorrStream_InPlace() override;
  Lyr_CorrStream_InPlace(const Lyr_CorrStream_InPlace&) = delete;
  Lyr_CorrStream_InPlace& operator=(const Lyr_CorrStream_InPlace&) = delete;

  // Continues on `file` (the extracted stream) at the current position.
  void Adopt(std::unique_ptr<Lyr_CorrStream> file);
  // True while the stream is still read from the database file.
  bool IsInPlace() const { return m_file == nullptr; }
  const Fen::StringBase<char>& GetStreamName() const { return m_streamName; }
  // The Lyr_CorrDb open-mode bits the stream was opened with.
  int GetMode() const { return m_mode; }

  unsigned int GetPos() const override;
  void SeekEnd() override;
  void SeekPos(unsigned int position) override;
  Fen::StringBase<char> ReadString() override;
  void read(char* buffer, unsigned int count) override;
  void write(const char* buffer, unsigned int count) override;
  void Flush() override;

 private:
  void ReadInPlace(char* buffer, unsigned int count);
  // True when the stream holds exactly these bytes at the position.
  bool MatchesInPlace(const char* buffer, unsigned int count);
  void Fill(uint64_t position);

  std::shared_ptr<Fen::Stream> m_source;
  uint64_t m_offset;
  uint32_t m_length;
  Fen::StringBase<char> m_streamName;
  Fen::StringBase<char> m_path;
  int m_mode;
  Extractor m_extractor;
  // The position while in place; past the end is allowed, reading there is not.
  uint64_t m_position = 0;
  // Bytes of the stream [m_bufferStart, m_bufferStart + m_buffer.size()).
  std::vector<char> m_buffer;
  uint64_t m_bufferStart = 0;
  // The size of the last fill of m_buffer.
  std::size_t m_window = 0;
  std::unique_ptr<Lyr_CorrStream> m_file;
};

#endif  // LYR_CORR_STREAM_IN_PLACE_H
