// Fen::Stream: the number and string forms shared by every stream kind.
//
// A 32-bit number is 4 bytes, least significant first; a string is its 32-bit length and
// its bytes, without terminator (see the opening comment of Fen_File.h).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "Fen_File.h"

namespace Fen {

namespace {

// Strings are read in pieces of this size, so a stored length that the file cannot back
// never costs more memory than the bytes that really arrived.
constexpr std::size_t kStringChunk = 64 * 1024;

void EncodeUint32(uint32_t value, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t DecodeUint32(const unsigned char* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// The string form: the 32-bit length, then the bytes. A text longer than the length field
// can say is refused rather than written in a form that would not read back.
bool WriteCounted(Stream& stream, const char* bytes, std::size_t length) {
  if (length > UINT32_MAX) return false;
  if (!stream.writeuint32(static_cast<uint32_t>(length))) return false;
  return length == 0 || stream.write(bytes, length);
}

}  // namespace

bool Stream::Fail(int errorNumber) {
  m_failed = true;
  if (m_error == 0) m_error = errorNumber != 0 ? errorNumber : EIO;
  return false;
}

bool Stream::readuint32(uint32_t& value) {
  unsigned char bytes[4];
  if (read(reinterpret_cast<char*>(bytes), sizeof bytes) != sizeof bytes) return false;
  value = DecodeUint32(bytes);
  return true;
}

bool Stream::writeuint32(uint32_t value) {
  unsigned char bytes[4];
  EncodeUint32(value, bytes);
  return write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

bool Stream::readstring(StringBase<char>* text, uint32_t maxLength) {
  uint32_t length = 0;
  if (!readuint32(length) || length > maxLength) return false;
  std::string bytes;
  while (bytes.size() < length) {
    const std::size_t have = bytes.size();
    const std::size_t piece = std::min<std::size_t>(kStringChunk, length - have);
    bytes.resize(have + piece);
    if (read(&bytes[have], piece) != piece) return false;
  }
  if (text) *text = StringBase<char>(std::move(bytes));
  return true;
}

bool Stream::writestring(const char* text) {
  return WriteCounted(*this, text, text ? std::strlen(text) : 0);
}

bool Stream::writestring(const StringBase<char>& text) {
  return WriteCounted(*this, text.data(), text.str().size());
}

}  // namespace Fen
