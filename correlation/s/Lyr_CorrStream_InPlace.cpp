// Lyr_CorrStream_InPlace: reads from the database file until the first write, then forwards
// to the extracted stream.
//
// The database file is shared with other streams: every refill positions it before reading,
// so the streams never disturb one another. The stream's own buffer holds one window of its
// bytes; it is never written, so it cannot go stale before the stream is extracted, and after
// that it is no longer used. A write of the very bytes the stream holds at that place only
// moves the position: the stream is extracted by the first write that changes it.
#include "Lyr_CorrStream_InPlace.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "Fen_File.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrStream_InPlace");

namespace {
// Bytes read from the database file at a time: kFirstWindow after a jump (a pool record of a
// few KiB at a computed offset), doubling up to kWindow while reads stay sequential (a whole
// stream read record by record).
constexpr std::size_t kFirstWindow = 8192;
constexpr std::size_t kWindow = 65536;
}  // namespace

Lyr_CorrStream_InPlace::Lyr_CorrStream_InPlace(std::shared_ptr<Fen::Stream> source, uint64_t offset,
                                               uint32_t length, const Fen::StringBase<char>& name,
                                               const Fen::StringBase<char>& path, int mode,
                                               Extractor extractor)
    : m_source(std::move(source)),
      m_offset(offset),
      m_length(length),
      m_streamName(name),
      m_path(path),
      m_mode(mode),
      m_extractor(std::move(extractor)) {}

Lyr_CorrStream_InPlace::~Lyr_CorrStream_InPlace() = default;

void Lyr_CorrStream_InPlace::Adopt(std::unique_ptr<Lyr_CorrStream> file) {
  file->SeekPos(static_cast<unsigned int>(m_position));
  m_file = std::move(file);
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_source.reset();
}

unsigned int Lyr_CorrStream_InPlace::GetPos() const {
  return m_file ? m_file->GetPos() : static_cast<unsigned int>(m_position);
}

void Lyr_CorrStream_InPlace::SeekEnd() {
  if (m_file) return m_file->SeekEnd();
  m_position = m_length;
}

void Lyr_CorrStream_InPlace::SeekPos(unsigned int position) {
  if (m_file) return m_file->SeekPos(position);
  m_position = position;
}

void Lyr_CorrStream_InPlace::Fill(uint64_t position) {
  const bool sequential = !m_buffer.empty() && position == m_bufferStart + m_buffer.size();
  m_window = sequential ? std::min(2 * m_window, kWindow) : kFirstWindow;
  const std::size_t size =
      static_cast<std::size_t>(std::min<uint64_t>(m_window, m_length - position));
  m_buffer.resize(size);
  m_bufferStart = position;
  // The database file was checked to hold every stream when it was opened; a file cut short
  // since is a damaged database, not a shorter stream.
  if (!m_source->setfoffset(m_offset + position) || m_source->read(m_buffer.data(), size) != size) {
    m_buffer.clear();
    LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
  }
}

void Lyr_CorrStream_InPlace::ReadInPlace(char* buffer, unsigned int count) {
  if (m_position > m_length || m_length - m_position < count) {
    LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
  }
  while (count != 0) {
    if (m_position < m_bufferStart || m_position >= m_bufferStart + m_buffer.size()) {
      Fill(m_position);
    }
    const std::size_t at = static_cast<std::size_t>(m_position - m_bufferStart);
    const unsigned int piece =
        static_cast<unsigned int>(std::min<std::size_t>(count, m_buffer.size() - at));
    std::memcpy(buffer, m_buffer.data() + at, piece);
    buffer += piece;
    count -= piece;
    m_position += piece;
  }
}

bool Lyr_CorrStream_InPlace::MatchesInPlace(const char* buffer, unsigned int count) {
  if (m_position > m_length || m_length - m_position < count) return false;
  uint64_t position = m_position;
  while (count != 0) {
    if (position < m_bufferStart || position >= m_bufferStart + m_buffer.size()) Fill(position);
    const std::size_t at = static_cast<std::size_t>(position - m_bufferStart);
    const unsigned int piece =
        static_cast<unsigned int>(std::min<std::size_t>(count, m_buffer.size() - at));
    if (std::memcmp(buffer, m_buffer.data() + at, piece) != 0) return false;
    buffer += piece;
    count -= piece;
    position += piece;
  }
  return true;
}

void Lyr_CorrStream_InPlace::read(char* buffer, unsigned int count) {
  if (m_file) return m_file->read(buffer, count);
  if (count != 0) ReadInPlace(buffer, count);
}

void Lyr_CorrStream_InPlace::write(const char* buffer, unsigned int count) {
  if (!m_file) {
    if ((m_mode & Lyr_CorrDb::STREAM_WRITE) == 0) LYR_THROW(CannotWriteDatabase, m_path.c_str());
    // Writing back the bytes the stream already holds (pools written out unchanged) changes
    // nothing: no need to extract the stream for that.
    if (MatchesInPlace(buffer, count)) {
      m_position += count;
      return;
    }
    m_extractor(*this);
    if (!m_file) LYR_THROW(CannotWriteDatabase, m_path.c_str());
  }
  m_file->write(buffer, count);
}

Fen::StringBase<char> Lyr_CorrStream_InPlace::ReadString() {
  if (m_file) return m_file->ReadString();
  const unsigned int length = ReadUINT32();
  // Checked before allocating: a damaged length cannot ask for more than the stream holds.
  if (m_position > m_length || m_length - m_position < length) {
    LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
  }
  std::string text(length, '\0');
  ReadInPlace(&text[0], length);
  return Fen::StringBase<char>(std::move(text));
}

void Lyr_CorrStream_InPlace::Flush() {
  if (m_file) m_file->Flush();
}
