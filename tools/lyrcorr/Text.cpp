/*
 * Converts names and paths to and from the escaped forms used by the import format, JSON and
 * Graphviz DOT. EscapeName escapes "/" and control bytes inside a name, and EscapedPath joins such
 * names with "/". ParsePath reverses that escaping. QuoteToken and PathToken put a token in quotes
 * only when it would otherwise split or be misread. JsonString copies valid UTF-8 sequences,
 * checked by Utf8Length, and escapes every other byte on its own.
 */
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Length of the valid UTF-8 sequence starting at `pos`, 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t pos) {
  // Precondition: pos < text.size(), since the lead byte is read without a check.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  std::size_t length;
  uint32_t code;
  // C0 and C1 are excluded because they could only start overlong two-byte forms. F5 and above
  // would go beyond U+10FFFF.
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
  // The length is checked against the text before any continuation byte is read.
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    // Example: E2 82 AC gives 2, then (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC. That is at
    // least 0x800, so the sequence is valid with length 3.
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  // Two-byte overlongs were already excluded by the lead-byte range. Surrogates (ED A0..BF) and F4
  // 90 and above are refused.
  bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return length;
}

namespace {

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
  // Plain means non-empty, not starting with a quote or '#', and free of spaces, control bytes,
  // DEL and backslashes. Bytes from 0x80 up stay plain. An empty text becomes "".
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
    // Control bytes without a short escape become \xNN, so 0x01 becomes \x01.
    if (byte < ' ' || byte == 0x7F) {
      out += HexEscape("\\x", byte, 2);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string EscapeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    // "/" is escaped so that a name cannot be read as a separator. '\r' is not a short escape
    // here, so it falls through to \x0D; ParsePath accepts that form as well as \r.
    if (c == '/') {
      out += "\\/";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < ' ' || byte == 0x7F) {
      out += HexEscape("\\x", byte, 2);
    } else {
      out += c;
    }
  }
  return out;
}

// Without recursion: a tree may be deeper than the stack.
std::string EscapedPath(const Lyr_CorrContainer* container) {
  std::vector<std::string> names;
  // The walk stops at the container with no parent, whose name is left out, so that container's
  // path is "/". Names are gathered leaf first and then reversed, so a container "b" inside "a"
  // gives "/a/b/".
  for (const Lyr_CorrContainer* c = container; c->GetParent(); c = c->GetParent()) {
    names.push_back(EscapeName(c->GetName().str()));
  }
  std::string path = "/";
  for (auto name = names.rbegin(); name != names.rend(); ++name) path += *name + "/";
  return path;
}

std::string EscapedPath(const Lyr_CorrItem* item) {
  // An item's path is its container's path plus its own escaped name, with no trailing "/".
  return EscapedPath(item->GetParent()) + EscapeName(item->GetName().str());
}

std::string PathToken(std::string_view escapedPath) {
  // Only a space, or a leading quote or '#', forces quotes. Quotes inside a name are not escaped
  // by EscapeName, so they get their backslash here.
  bool plain = !escapedPath.empty() && escapedPath[0] != '"' && escapedPath[0] != '#';
  for (char c : escapedPath) {
    if (c == ' ') plain = false;
  }
  if (plain) return std::string(escapedPath);
  // Control bytes and backslashes are escaped already; only the quote remains.
  std::string out = "\"";
  for (char c : escapedPath) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// "/a/b" gives containers {a} and item b. "/a/" and "/" give container paths. An empty name, as in
// "//", fails. `path` is reset even when parsing fails.
bool ParsePath(std::string_view text, ParsedPath& path) {
  path = ParsedPath();
  if (text.empty() || text[0] != '/') return false;
  std::string name;
  bool any = false;  // a name has been started after the last "/"
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/') {
      if (!any) return false;
      path.containers.push_back(std::move(name));
      name.clear();
      any = false;
      continue;
    }
    any = true;
    if (c != '\\') {
      name += c;
      continue;
    }
    // A trailing backslash fails. \x needs exactly two hex digits, so "\x2F" gives '/'.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '/':
      case '\\':
      case '"':
        name += text[i];
        break;
      case 'n':
        name += '\n';
        break;
      case 't':
        name += '\t';
        break;
      case 'r':
        name += '\r';
        break;
      case 'x': {
        int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        name += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  path.isContainer = !any;
  if (any) path.item = std::move(name);
  return true;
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
    // Any value other than the two single directions, unknown ones included, is named "both".
    default:
      return "both";
  }
}

std::string DescribeImplicit(const Lyr_CorrImplicitRelationship& relationship) {
  std::string text = "implicit " + PathToken(EscapedPath(relationship.GetSrcContainer())) + " " +
                     PathToken(EscapedPath(relationship.GetDstContainer())) + " " +
                     DirectionName(relationship.GetDirection()) +
                     (relationship.CanCreateItems() ? " create" : " no-create");
  // The two expressions are written only when a source expression exists. A null destination
  // expression is then written as "", which QuoteToken gives for an empty text.
  if (const char* pattern = relationship.GetSrcExpression()) {
    const char* format = relationship.GetDstExpression();
    text += " " + QuoteToken(pattern) + " " + QuoteToken(format ? format : "");
  }
  return text;
}

}  // namespace lyrcorr
