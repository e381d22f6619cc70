// Lyr_CorrStream_Internal: byte forms of doc/file-format.md over a standard iostream.
//
// A short read leaves the iostream's state cleared again before it throws, so the stream stays
// usable (a caller may seek and read elsewhere); nothing read short is ever returned.
// Opening a file, each write and each flush pass the file layer's fault points, so that tests
// can fail them like the platform streams (Fen::FaultInjection; never armed otherwise).
#include "Lyr_CorrStream_Internal.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <string>

#include "Fen_File.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrStream_Internal");

namespace {
// Strings are read in pieces of this size, so a damaged length cannot make the stream allocate
// much more than it really holds.
constexpr std::size_t kStringChunk = 65536;
}  // namespace

Lyr_CorrStream_Internal::Lyr_CorrStream_Internal(std::iostream* stream,
                                                 const Fen::StringBase<char>& name)
    : m_stream(stream), m_owned(false), m_name(name) {
  if (m_stream == nullptr || m_stream->bad()) LYR_THROW(CannotReadDatabase, "unknown");
}

Lyr_CorrStream_Internal::Lyr_CorrStream_Internal(const Fen::StringBase<char>& path,
                                                 std::ios_base::openmode mode)
    : m_stream(nullptr), m_owned(true), m_name(path) {
  auto* file = new std::fstream(path.c_str(), mode | std::ios_base::binary);
  if (file->bad() || file->fail() || Fen::FaultInjection::ShouldFail(Fen::FaultInjection::OPEN)) {
    delete file;
    LYR_THROW(CannotReadDatabase, path.c_str());
  }
  m_stream = file;
}

Lyr_CorrStream_Internal::~Lyr_CorrStream_Internal() {
  if (m_owned) delete m_stream;
}

unsigned int Lyr_CorrStream_Internal::GetPos() const {
  const std::streampos position = m_stream->tellp();
  return position < 0 ? 0u : static_cast<unsigned int>(static_cast<std::streamoff>(position));
}

void Lyr_CorrStream_Internal::Seek(std::streamoff offset, std::ios_base::seekdir direction) {
  m_stream->clear();
  m_stream->seekp(offset, direction);
  m_stream->seekg(offset, direction);
}

void Lyr_CorrStream_Internal::SeekEnd() { Seek(0, std::ios_base::end); }

void Lyr_CorrStream_Internal::SeekPos(unsigned int position) {
  Seek(static_cast<std::streamoff>(position), std::ios_base::beg);
}

// Reads and writes go straight to the stream buffer: the records are a few bytes each, and the
// iostream layer's sentry and state bookkeeping around every one of them cost more than the
// copy itself. The stream's state is still honoured: a stream that has failed is not used.
void Lyr_CorrStream_Internal::read(char* buffer, unsigned int count) {
  if (count == 0) return;
  const std::streamsize want = static_cast<std::streamsize>(count);
  if (!m_stream->good() || m_stream->rdbuf()->sgetn(buffer, want) != want) {
    m_stream->clear();
    LYR_THROW(InvalidDatabaseFormat, m_name.c_str());
  }
}

void Lyr_CorrStream_Internal::write(const char* buffer, unsigned int count) {
  if (count == 0) return;
  const std::streamsize want = static_cast<std::streamsize>(count);
  if (!m_stream->good() || m_stream->rdbuf()->sputn(buffer, want) != want ||
      Fen::FaultInjection::ShouldFail(Fen::FaultInjection::WRITE)) {
    const int error = errno;
    m_stream->setstate(std::ios_base::badbit);
    LYR_THROW_ERRNO(error, CannotWriteDatabase, m_name.c_str());
  }
}

Fen::StringBase<char> Lyr_CorrStream_Internal::ReadString() {
  const unsigned int length = ReadUINT32();
  std::string text;
  while (text.size() < length) {
    const std::size_t done = text.size();
    const std::size_t piece = std::min<std::size_t>(length - done, kStringChunk);
    text.resize(done + piece);
    read(&text[done], static_cast<unsigned int>(piece));
  }
  return Fen::StringBase<char>(std::move(text));
}

void Lyr_CorrStream_Internal::Flush() {
  m_stream->flush();
  if (m_stream->bad() || Fen::FaultInjection::ShouldFail(Fen::FaultInjection::FLUSH)) {
    LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_name.c_str());
  }
}
