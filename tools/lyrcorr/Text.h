// Text forms shared by the commands: tokens of the import line format, JSON and DOT string
// literals, and the names of implicit-relationship directions.
#ifndef LYRCORR_TEXT_H
#define LYRCORR_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

class Lyr_CorrImplicitRelationship;

namespace lyrcorr {

// A token of the import format: the text itself when it needs no quoting, otherwise a
// double-quoted form with \" \\ \n \t \r and \xHH escapes (see doc/lyrcorr.md).
std::string QuoteToken(std::string_view text);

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
