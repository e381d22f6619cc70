// Wildcard patterns: a table of names each pattern must and must not match, the literal
// leading part, escaping, and matching piece by piece.
#include "Lyr_CorrNamePattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

const MatchCase kMatchCases[] = {
    // Literal text must match whole.
    {"/a/b", "/a/b", true},
    {"/a/b", "/a/bc", false},
    {"/a/b", "/a/", false},
    {"", "", true},
    {"", "/", false},
    // * stays within one name.
    {"/a/*", "/a/x", true},
    {"/a/*", "/a/", true},
    {"/a/*", "/a/x/y", false},
    {"/*/x", "/a/b/x", false},
    {"/a/*b*c", "/a/xbyc", true},
    {"/a/*b*c", "/a/xbyd", false},
    {"/a/n_1*", "/a/n_10", true},
    {"/a/n_1*", "/a/n_2", false},
    {"/a/*/", "/a/b/", true},
    {"/a/*/", "/a/b/c/", false},
    // ** crosses "/"; /**/ also stands for a single "/".
    {"/a/**", "/a/x/y", true},
    {"/a/**", "/b/x", false},
    {"/a/**/y", "/a/y", true},
    {"/a/**/y", "/a/x/z/y", true},
    {"/a/**/y", "/a/xy", false},
    {"/a/**/y", "/a/x/yz", false},
    {"**/y", "y", true},
    {"**/y", "/a/b/y", true},
    {"/a/x**", "/a/xb/c", true},
    {"/a/***/y", "/a/y", true},
    // ? is one character, never "/".
    {"/a/?", "/a/x", true},
    {"/a/?", "/a/", false},
    {"/a/?", "/a//", false},
    {"/a/??", "/a/x", false},
    {"/a?b", "/a/b", false},
    // Character classes, negated classes, ranges; never "/".
    {"/a/[abc]", "/a/b", true},
    {"/a/[abc]", "/a/d", false},
    {"/a/[!abc]", "/a/b", false},
    {"/a/[!abc]", "/a/d", true},
    {"/a/[^abc]", "/a/d", true},
    {"/a/[a-c]x", "/a/bx", true},
    {"/a/[a-c]x", "/a/dx", false},
    {"/a/[]]", "/a/]", true},
    {"/a/[!]]", "/a/x", true},
    {"/a[/]b", "/a/b", false},
    {"/a[!x]b", "/a/b", false},
    {"/n/data[34]", "/n/data3", true},
    {"/n/data[34]", "/n/data[3]", false},
    {"/n/x[\\]]", "/n/x]", true},
    // Escapes: net names with brackets, a literal star.
    {"/n/data\\[3\\]", "/n/data[3]", true},
    {"/n/data\\[3\\]", "/n/data3", false},
    {"/n/a\\*", "/n/a*", true},
    {"/n/a\\*", "/n/ab", false},
    {"/n/a\\?", "/n/a?", true},
    {"/n/a\\\\b", "/n/a\\b", true},
    // Names with spaces and other bytes are plain text.
    {"/s p/my net*", "/s p/my net 1", true},
    {"/s p/my net*", "/s p/my_net 1", false},
    {"/u/\xc3\xa9*", "/u/\xc3\xa9t\xc3\xa9", true},
    // A "[" without "]" and a "\" at the end stand for themselves.
    {"/a/[x", "/a/[x", true},
    {"/a/[!", "/a/[!", true},
    {"/a\\", "/a\\", true},
};

TEST(NamePatternTest, MatchesWholeNamesByTheWildcardRules) {
  for (const MatchCase& c : kMatchCases) {
    EXPECT_EQ(Lyr_CorrNamePattern(c.pattern).Matches(c.name), c.matches)
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
  }
}

// Feeding a name in pieces gives the same answer as matching it whole, at every split point.
TEST(NamePatternTest, PiecewiseMatchingAgreesWithWholeMatching) {
  for (const MatchCase& c : kMatchCases) {
    Lyr_CorrNamePattern pattern(c.pattern);
    std::string name = c.name;
    for (std::size_t split = 0; split <= name.size(); ++split) {
      Lyr_CorrNamePattern::State state = pattern.Start();
      pattern.Feed(state, name.substr(0, split));
      if (!pattern.IsAlive(state)) {
        EXPECT_FALSE(c.matches) << c.pattern << " dead after '" << name.substr(0, split) << "'";
        continue;
      }
      std::string literal = pattern.LiteralAfter(state);
      if (c.matches) {
        EXPECT_EQ(name.compare(split, literal.size(), literal), 0)
            << c.pattern << " after '" << name.substr(0, split) << "' wants '" << literal << "'";
      }
      pattern.Feed(state, name.substr(split));
      EXPECT_EQ(pattern.Accepts(state), c.matches) << c.pattern << " split at " << split;
    }
  }
}

TEST(NamePatternTest, LiteralPrefixAndEscape) {
  EXPECT_EQ(Lyr_CorrNamePattern("/route/top/n_1*").GetLiteralPrefix(), "/route/top/n_1");
  EXPECT_EQ(Lyr_CorrNamePattern("/a/data\\[3\\]").GetLiteralPrefix(), "/a/data[3]");
  EXPECT_EQ(Lyr_CorrNamePattern("/a/[xy]z").GetLiteralPrefix(), "/a/");
  EXPECT_EQ(Lyr_CorrNamePattern("**/n").GetLiteralPrefix(), "");

  for (const char* text : {"/w*[1]?\\x/", "/plain/", "/a b/[!c]/"}) {
    std::string escaped = Lyr_CorrNamePattern::Escape(text);
    Lyr_CorrNamePattern pattern(escaped);
    EXPECT_TRUE(pattern.Matches(text)) << escaped;
    EXPECT_EQ(pattern.GetLiteralPrefix(), text);
    EXPECT_FALSE(pattern.Matches(std::string(text) + "x")) << escaped;
  }
}

}  // namespace
