#include "Text.h"

#include <cstdio>

#include "Lyr_Corr.h"

namespace lyrcorr {

namespace {

std::string HexEscape(const char* prefix, unsigned char byte, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*X", prefix, digits, byte);
  return buffer;
}

// Length of the valid UTF-8 sequence starting at `pos`, 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  std::size_t length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return length;
}

// The two-character escapes that the import format and JSON share; false for any other byte.
bool AppendShortEscape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"':
      out += "\\\"";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\r':
      out += "\\r";
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string QuoteToken(std::string_view text) {
  bool plain = !text.empty() && text[0] != '"' && text[0] != '#';
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F || c == '\\') plain = false;
  }
  if (plain) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (AppendShortEscape(out, byte)) continue;
    if (byte < ' ' || byte == 0x7F) {
      out += HexEscape("\\x", byte, 2);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      std::size_t length = Utf8Length(text, i);
      if (length == 0) {
        out += HexEscape("\\u", byte, 4);
        ++i;
      } else {
        out.append(text.data() + i, length);
        i += length;
      }
      continue;
    }
    if (!AppendShortEscape(out, byte)) {
      if (byte < 0x20 || byte == 0x7F) {
        out += HexEscape("\\u", byte, 4);
      } else {
        out += static_cast<char>(byte);
      }
    }
    ++i;
  }
  return out + "\"";
}

std::string DotString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < ' ' || byte == 0x7F) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* DirectionName(uint32_t direction) {
  switch (direction) {
    case Lyr_CorrImplicitRelationship::SRC_TO_DST:
      return "src-to-dst";
    case Lyr_CorrImplicitRelationship::DST_TO_SRC:
      return "dst-to-src";
    default:
      return "both";
  }
}

std::string DescribeImplicit(const Lyr_CorrImplicitRelationship& relationship) {
  std::string text = "implicit " +
                     QuoteToken(relationship.GetSrcContainer()->GetAbsoluteName().str()) + " " +
                     QuoteToken(relationship.GetDstContainer()->GetAbsoluteName().str()) + " " +
                     DirectionName(relationship.GetDirection()) +
                     (relationship.CanCreateItems() ? " create" : " no-create");
  if (const char* pattern = relationship.GetSrcExpression()) {
    const char* format = relationship.GetDstExpression();
    text += " " + QuoteToken(pattern) + " " + QuoteToken(format ? format : "");
  }
  return text;
}

}  // namespace lyrcorr
