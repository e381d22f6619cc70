// Lyr_CorrStream_Memory: byte forms of doc/file-format.md over a byte buffer.
#include "Lyr_CorrStream_Memory.h"

#include <cstring>

#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrStream_Memory");

void Lyr_CorrStream_Memory::ThrowEndOfStream() const {
  LYR_THROW(InvalidDatabaseFormat, m_name.c_str());
}

// The first test keeps the subtraction from wrapping when m_position lies past the end. With 10
// bytes, position 8 and count 4, 2 < 4 throws before anything is copied and m_position stays 8.
void Lyr_CorrStream_Memory::read(char* buffer, unsigned int count) {
  if (count == 0) return;
  if (m_position > m_bytes.size() || m_bytes.size() - m_position < count) ThrowEndOfStream();
  std::memcpy(buffer, m_bytes.data() + m_position, count);
  m_position += count;
}

// At the end the bytes are appended; elsewhere they overwrite, growing the buffer with zero bytes
// as needed. With 10 bytes, position 8 and count 4 the buffer becomes 12 bytes.
void Lyr_CorrStream_Memory::write(const char* buffer, unsigned int count) {
  if (count == 0) return;
  if (m_position == m_bytes.size()) {
    m_bytes.append(buffer, count);
  } else {
    if (m_bytes.size() < static_cast<std::size_t>(m_position) + count) {
      m_bytes.resize(static_cast<std::size_t>(m_position) + count, '\0');
    }
    std::memcpy(&m_bytes[m_position], buffer, count);
  }
  m_position += count;
}

// The stored length is checked against the bytes left before the string is built, so a damaged
// length allocates nothing.
Fen::StringBase<char> Lyr_CorrStream_Memory::ReadString() {
  const unsigned int length = ReadUINT32();
  if (m_position > m_bytes.size() || m_bytes.size() - m_position < length) ThrowEndOfStream();
  std::string text(m_bytes.data() + m_position, length);
  m_position += length;
  return Fen::StringBase<char>(std::move(text));
}

unsigned char Lyr_CorrStream_Memory::ReadUINT8() {
  if (m_position >= m_bytes.size()) ThrowEndOfStream();
  return static_cast<unsigned char>(m_bytes[m_position++]);
}

void Lyr_CorrStream_Memory::WriteUINT8(unsigned char value) {
  const char byte = static_cast<char>(value);
  if (m_position == m_bytes.size()) {
    m_bytes.push_back(byte);
    ++m_position;
    return;
  }
  write(&byte, 1);
}
