// Fen::XUID: parsing and printing of the GUID text.
#include "Fen_XUID.h"

#include <cstring>

namespace Fen {

namespace {

// Digits per group of the GUID text: 8-4-4-4-12.
constexpr int kGroupDigits[] = {8, 4, 4, 4, 12};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the 32 digits and 4 dashes of a GUID (no braces) into `bytes`; false when `text`
// is anything else.
bool ParseGroups(const char* text, std::size_t length, std::array<uint8_t, 16>& bytes) {
  if (length != 36) return false;
  std::size_t pos = 0;
  std::size_t byte = 0;
  for (int group = 0; group < 5; ++group) {
    if (group > 0 && text[pos++] != '-') return false;
    for (int digit = 0; digit < kGroupDigits[group]; digit += 2) {
      const int high = HexValue(text[pos]);
      const int low = HexValue(text[pos + 1]);
      if (high < 0 || low < 0) return false;
      bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
      pos += 2;
    }
  }
  return true;
}

}  // namespace

XUID::XUID(const char* text) : m_bytes{} {
  if (text == nullptr) return;
  std::size_t length = std::strlen(text);
  if (length >= 2 && text[0] == '{' && text[length - 1] == '}') {
    ++text;
    length -= 2;
  }
  std::array<uint8_t, 16> bytes{};
  if (ParseGroups(text, length, bytes)) m_bytes = bytes;
}

bool XUID::IsNull() const { return *this == XUID(); }

StringBase<char> XUID::ToString() const {
  static const char kDigits[] = "0123456789ABCDEF";
  StringBase<char> text("{");
  std::size_t byte = 0;
  for (int group = 0; group < 5; ++group) {
    if (group > 0) text += '-';
    for (int digit = 0; digit < kGroupDigits[group]; digit += 2) {
      text += kDigits[m_bytes[byte] >> 4];
      text += kDigits[m_bytes[byte] & 0x0F];
      ++byte;
    }
  }
  text += '}';
  return text;
}

}  // namespace Fen
