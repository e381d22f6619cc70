// Fen::Stream: the number and string forms shared by every stream kind.
//
// A 32-bit number is 4 bytes, least significant first; a string is its 32-bit length and
// its bytes, without terminator (see the opening comment of Fen_File.h).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "Fen_Coding.h"
#include "Fen_File.h"

namespace Fen {

namespace {

// Strings are read in pieces of this size, so a stored length that the file cannot back
// never costs more memory than the bytes that really arrived.
constexpr std::size_t kStringChunk = 64 * 1024;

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
  char bytes[kFixed32Size];
  if (read(bytes, sizeof bytes) != sizeof bytes) return false;
  value = DecodeFixed32(bytes);
  return true;
}

bool Stream::writeuint32(uint32_t value) {
  char bytes[kFixed32Size];
  EncodeFixed32(bytes, value);
  return write(bytes, sizeof bytes);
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
