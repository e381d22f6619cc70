// Lyr_CorrStream_Gzip: a compressed stream of the internal database being written.
//
// The bytes written gather in memory. While the stream is small, every Flush (and closing
// it) hands the whole content to the database as one gzip member, which the database keeps
// (in its pack) and later copies into the database file as it is: no file is made for the
// stream. Once
// the content passes kMemberSize bytes, the database gives the stream a file, and the stream
// writes its content there as a sequence of gzip members of kMemberSize bytes each, so that a
// large stream never sits in memory whole. Either way the result is gzip that zlib reads as
// one stream (doc/file-format.md).
//
// Writes go at the end only: SeekPos forward writes zero bytes (as the platform's gzip writer
// does), backward throws CannotWriteDatabase; reading throws InvalidDatabaseFormat. A failed
// write throws CannotWriteDatabase with the stream's path, and so does every Flush after it;
// bytes lost by a failed write, or a failure while the stream is destroyed, are reported to the
// database (LostWrite), which then refuses to commit until the stream is written anew.
//
// Ownership: owned by the database (Lyr_CorrDb::OpenStream and CloseStream), which outlives it
// and is its Sink; owns its file once it has one. One thread at a time; no locks.
#ifndef LYR_CORR_STREAM_GZIP_H
#define LYR_CORR_STREAM_GZIP_H

#include <cstddef>
#include <string>

#include "Fen_String.h"
#include "Lyr_CorrByteStream.h"

namespace Fen {
class Stream;
}
class Lyr_CorrGzip;

class Lyr_CorrStream_Gzip : public Lyr_CorrByteStream {
 public:
  // Content bytes per gzip member of a large stream; a stream up to this size stays in memory.
  static constexpr std::size_t kMemberSize = 1u << 20;

  // What the database does with the stream's bytes.
  class Sink {
   public:
    // The whole content so far as one gzip member (the stream is still small).
    virtual void KeepSmall(Lyr_CorrStream_Gzip& stream, std::string&& member) = 0;
    // The stream outgrew memory: the file its members go to from now on (owned by the
    // stream), or null with errno set.
    virtual Fen::Stream* OpenLarge(Lyr_CorrStream_Gzip& stream) = 0;
    // Bytes written could not be stored while the stream was being destroyed.
    virtual void LostWrite(Lyr_CorrStream_Gzip& stream) = 0;

   protected:
    ~Sink() = default;
  };

  // `name`: the stream's name in the database; `path`: its file in the temporary directory
  // (used in errors, and for the file of a large stream).
  Lyr_CorrStream_Gzip(const Fen::StringBase<char>& name, const Fen::StringBase<char>& path,
                      Sink& sink, Lyr_CorrGzip& gzip);
  // Stores what was written since the last Flush, as Flush does, without throwing.
  ~Lyr_CorrStream_Gzip() override;
  Lyr_CorrStream_Gzip(const Lyr_CorrStream_Gzip&) = delete;
  Lyr_CorrStream_Gzip& operator=(const Lyr_CorrStream_Gzip&) = delete;

  // From now on the stream stores nothing: the database deleted or replaced it.
  void Detach();
  const Fen::StringBase<char>& GetStreamName() const { return m_name; }
  const Fen::StringBase<char>& GetPath() const { return m_path; }

  unsigned int GetPos() const override { return static_cast<unsigned int>(m_position); }
  void SeekEnd() override {}
  void SeekPos(unsigned int position) override;
  Fen::StringBase<char> ReadString() override;
  unsigned char ReadUINT8() override;
  void WriteUINT8(unsigned char value) override;
  void read(char* buffer, unsigned int count) override;
  void write(const char* buffer, unsigned int count) override;
  // Hands a small stream's content to the database, or writes a large stream's pending
  // bytes as a member and flushes its file.
  void Flush() override;

 private:
  void Store(bool finish);
  void WriteMembers(bool all);
  [[noreturn]] void ThrowWriteFailed(int error) const;

  Fen::StringBase<char> m_name;
  Fen::StringBase<char> m_path;
  Sink* m_sink;
  Lyr_CorrGzip* m_gzip;
  // The content not yet in the file: everything written, while the stream is small.
  std::string m_pending;
  // The file of a large stream; null while the stream is small.
  Fen::Stream* m_file = nullptr;
  uint64_t m_position = 0;
  // False when something was written since the content was last stored.
  bool m_stored = false;
  bool m_detached = false;
  // A write or Flush failed: every later Flush fails too.
  bool m_failed = false;
  // A write failed: bytes are missing from the content.
  bool m_lost = false;
};

#endif  // LYR_CORR_STREAM_GZIP_H
