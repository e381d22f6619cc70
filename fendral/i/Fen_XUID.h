// Fen::XUID: a 128-bit identifier of a component class or of an interface.
//
// Made from the usual GUID text, "{6B29FC40-CA47-1067-B31D-00DD010662DA}" (the braces may be
// left out, hex digits in either case). The 16 bytes are kept in the order of the text. A text
// that is not a GUID gives the null identifier (all bytes 0), which names nothing. A value type;
// used by one thread at a time.
#ifndef FEN_XUID_H
#define FEN_XUID_H

#include <array>
#include <cstdint>

#include "Fen_String.h"

namespace Fen {

class XUID {
 public:
  XUID() : m_bytes{} {}
  explicit XUID(const char* text);

  bool IsNull() const;
  // The canonical text: upper-case hex digits in braces.
  StringBase<char> ToString() const;
  const std::array<uint8_t, 16>& GetBytes() const { return m_bytes; }

  friend bool operator==(const XUID& a, const XUID& b) { return a.m_bytes == b.m_bytes; }
  friend bool operator!=(const XUID& a, const XUID& b) { return a.m_bytes != b.m_bytes; }
  friend bool operator<(const XUID& a, const XUID& b) { return a.m_bytes < b.m_bytes; }

 private:
  std::array<uint8_t, 16> m_bytes;
};

}  // namespace Fen

#endif  // FEN_XUID_H
