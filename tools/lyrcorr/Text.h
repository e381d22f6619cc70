// Text forms shared by the commands: tokens of the import line format, JSON and DOT string
// literals, and the names of implicit-relationship directions.
#ifndef LYRCORR_TEXT_H
#define LYRCORR_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Lyr_CorrContainer;
class Lyr_CorrImplicitRelationship;
class Lyr_CorrItem;

namespace lyrcorr {

// A token of the import format: the text itself when it needs no quoting, otherwise a
// double-quoted form with \" \\ \n \t \r and \xHH escapes (see doc/lyrcorr.md).
std::string QuoteToken(std::string_view text);

// Names in text output and in the import format. One name (of a container or an item) is
// written with "/" as \/, a backslash as \\, a newline as \n, a tab as \t and any other
// control byte as \xNN, so that the "/" between names cannot be mistaken for part of one.
std::string EscapeName(std::string_view name);
// The absolute name of an object with each of its names escaped: "/a\/b/x".
std::string EscapedPath(const Lyr_CorrContainer* container);
std::string EscapedPath(const Lyr_CorrItem* item);
// An escaped absolute name as a token of the import format: double-quoted (with " written
// as \") when it holds a blank, starts with '"' or '#', or is empty; otherwise as it is.
std::string PathToken(std::string_view escapedPath);

// Reads an escaped absolute name back: "/a\/b/x" is the item "x" of container "a/b" of the
// top container, "/a\/b/" that container, "/" the top container. False for a name that
// does not start with "/", has an empty name in it, or an unknown escape (\" and \r are
// read as well).
struct ParsedPath {
  std::vector<std::string> containers;  // the names from the top container down
  std::string item;                     // empty for a container
  bool isContainer = false;
};
bool ParsePath(std::string_view text, ParsedPath& path);

// The length of the valid UTF-8 sequence that starts at `pos` of `text`, 0 when none does.
std::size_t Utf8Length(std::string_view text, std::size_t pos);

// A JSON string literal. Bytes that do not form valid UTF-8 are written as \u00XX.
std::string JsonString(std::string_view text);

// A Graphviz DOT double-quoted string.
std::string DotString(std::string_view text);

// "src-to-dst", "dst-to-src", "both"; the import format's spelling of a direction.
const char* DirectionName(uint32_t direction);

// One implicit relationship in the import format:
// "implicit SRC DST DIRECTION create|no-create [PATTERN FORMAT]".
std::string DescribeImplicit(const Lyr_CorrImplicitRelationship& relationship);

}  // namespace lyrcorr

#endif  // LYRCORR_TEXT_H
