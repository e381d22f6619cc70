// Kelmor::Stream: the byte forms of the stream operations and the store of pending bytes.
//
// Invariants: m_readPosition <= m_bytes.size(); m_pending only when m_writable; while nothing
// is pending, m_bytes equals the data of the stream's row as this stream last stored it.
#include "Kelmor_Stream.h"

#include <utility>

#include "Fen_Coding.h"
#include "Kelmor_Sql.h"

namespace Kelmor {

Stream::Stream(sqlite3* db, int64_t id, std::string bytes, bool readable, bool writable)
    : m_db(db), m_id(id), m_bytes(std::move(bytes)), m_readable(readable), m_writable(writable) {}

bool Stream::Take(char* out, std::size_t count) {
  if (!m_readable || m_bytes.size() - m_readPosition < count) return false;
  m_bytes.copy(out, count, m_readPosition);
  m_readPosition += count;
  return true;
}

bool Stream::Append(const char* bytes, std::size_t count) {
  if (!m_writable) return false;
  m_bytes.append(bytes, count);
  m_pending = true;
  return true;
}

bool Stream::ReadByte(char* byte) { return Take(byte, 1); }

bool Stream::WriteByte(char byte) { return Append(&byte, 1); }

bool Stream::ReadUINT8(unsigned char* value) {
  char byte = 0;
  if (!Take(&byte, 1)) return false;
  *value = static_cast<unsigned char>(byte);
  return true;
}

bool Stream::WriteUINT8(unsigned char value) {
  const char byte = static_cast<char>(value);
  return Append(&byte, 1);
}

bool Stream::ReadUINT32(unsigned int* value) {
  char bytes[Fen::kFixed32Size];
  if (!Take(bytes, Fen::kFixed32Size)) return false;
  *value = Fen::DecodeFixed32(bytes);
  return true;
}

bool Stream::WriteUINT32(unsigned int value) {
  char bytes[Fen::kFixed32Size];
  Fen::EncodeFixed32(bytes, value);
  return Append(bytes, Fen::kFixed32Size);
}

bool Stream::ReadString(Fen::StringBase<char>* text) {
  const std::size_t start = m_readPosition;
  unsigned int length = 0;
  if (!ReadUINT32(&length)) return false;
  // The length is checked against the bytes held before anything is allocated.
  if (m_bytes.size() - m_readPosition < length) {
    m_readPosition = start;
    return false;
  }
  *text = Fen::StringBase<char>(m_bytes.data() + m_readPosition, length);
  m_readPosition += length;
  return true;
}

bool Stream::WriteString(const Fen::StringBase<char>& text) {
  if (!m_writable) return false;
  return WriteUINT32(text.GetLength()) && Append(text.data(), text.GetLength());
}

bool Stream::Flush() {
  if (!m_pending) return true;
  Sql::Statement update(m_db, "UPDATE kelmor_stream SET data = ?2 WHERE id = ?1");
  update.BindInt64(1, m_id).BindBlob(2, m_bytes);
  if (!update.Run() || sqlite3_changes(m_db) != 1) return false;
  m_pending = false;
  return true;
}

}  // namespace Kelmor
