// Fen::StringBase<char>: ordering, editing, tokenising and number parsing.
#include "Fen_String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Fen::String;

// Reduces a comparison result to -1, 0 or 1, so only its sign is checked.
int Sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
  std::string a;
  std::string b;
  bool ignoreCase;
  int expected;  // sign of a.Compare(b)
};

TEST(FenString, CompareOrdersUnsignedBytesAndPrefixesFirst) {
  const CompareCase cases[] = {
      {"ab", "abc", false, -1},
      {"abc", "abd", false, -1},
      {"abc", "abc", false, 0},
      {"abd", "abc", false, 1},
      {"", "a", false, -1},
      {"\xE9", "z", false, 1},  // a byte above 0x7F sorts after every ASCII letter
      {"a\xFF", "a\x01", false, 1},
      {std::string("a\0b", 3), std::string("a\0c", 3), false, -1},
      {std::string("a\0", 2), "a", false, 1},
      {"B", "a", false, -1},
      {"B", "a", true, 1},
      {"ABC", "abc", true, 0},
      {"abc", "ABD", true, -1},
      {"\xC9", "\xE9", true, -1},  // only ASCII letters fold
  };
  // Each case is checked in both orders, the swapped one giving the opposite sign, and operator<
  // must agree with the case-sensitive Compare.
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(c.expected, Sign(String(c.a).Compare(String(c.b), c.ignoreCase)));
    EXPECT_EQ(-c.expected, Sign(String(c.b).Compare(String(c.a), c.ignoreCase)));
    if (!c.ignoreCase) {
      EXPECT_EQ(c.expected < 0, String(c.a) < String(c.b));
    }
  }
}

TEST(FenString, ReplaceCountsNonOverlappingOccurrences) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    unsigned count;
    const char* result;
  } cases[] = {
      {"a.b.c", ".", "::", 2, "a::b::c"}, {"aaaa", "aa", "b", 2, "bb"},
      {"aaa", "aa", "", 1, "a"},          {"abc", "x", "y", 0, "abc"},
      {"abc", "", "y", 0, "abc"},         {"xx", "x", "xx", 2, "xxxx"},
  };
  // Matches are replaced left to right without overlap and without rescanning inserted text:
  // "aaaa" gives 2, and "xx" with x replaced by xx gives "xxxx"; an empty pattern replaces
  // nothing.
  for (const Case& c : cases) {
    String s(c.text);
    EXPECT_EQ(c.count, s.Replace(c.from, c.to)) << c.text;
    EXPECT_EQ(String(c.result), s) << c.text;
  }
}

TEST(FenString, FormatProducesResultsOfAnyLength) {
  String s("old contents");
  EXPECT_EQ(5u, s.Format("%d-%s", 12, "ab"));
  EXPECT_EQ(String("12-ab"), s);

  const std::string big(100000, 'q');
  // The result is 1 + 100000 + 1 + 2 = 100004 bytes, and Format returns that as the new length.
  EXPECT_EQ(100004u, s.Format("<%s>%02d", big.c_str(), 7));
  EXPECT_EQ(String("<" + big + ">07"), s);

  EXPECT_EQ(0u, s.Format("%s", ""));
  EXPECT_TRUE(s.IsEmpty());
}

TEST(FenString, TrimRemovesBlanksAndTabsAtBothEndsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"  a b \t", "a b"}, {"\t\tx", "x"}, {"x  ", "x"}, {" \t ", ""}, {"", ""}, {"\na\n", "\na\n"},
  };
  // Only spaces and tabs are stripped; the newlines around "a" stay.
  for (const auto& c : cases) {
    String s(c.first);
    EXPECT_EQ(String(c.second), s.Trim()) << '"' << c.first << '"';
  }
}

TEST(FenString, TruncateMidAndLastChar) {
  String s("abcdef");
  // Truncating to more than the length changes nothing.
  s.Truncate(10);
  EXPECT_EQ(String("abcdef"), s);
  s.Truncate(3);
  EXPECT_EQ(String("abc"), s);

  const String path("a/b/c");
  EXPECT_EQ(String("b/c"), path.Mid(2, 100));
  EXPECT_EQ(String("b"), path.Mid(2, 1));
  // Mid clips the count at the end of the string and gives empty when the start is past it;
  // GetIndexOfLastChar returns -1 when the character is absent.
  EXPECT_EQ(String(""), path.Mid(9, 1));
  EXPECT_EQ(3, path.GetIndexOfLastChar('/'));
  EXPECT_EQ(-1, path.GetIndexOfLastChar('x'));
}

TEST(FenString, AppendKeepsEveryByte) {
  String s;
  // NUL and 0xFF pass through Append when the length is given explicitly, so the result is 6 bytes
  // long.
  s.Append(String("ab")).Append("\0\xFF", 2).Append('c');
  s += "d";
  EXPECT_EQ(String(std::string("ab\0\xFF"
                               "cd",
                               6)),
            s);
  EXPECT_EQ(6u, s.GetLength());
}

// Collects each token as Mid(start, end - start), where end is one past the token's last byte.
std::vector<std::string> Tokens(const char* text, const char* separators) {
  const String s(text);
  std::vector<std::string> out;
  unsigned pos = 0, start = 0, end = 0;
  while (s.NextTokenRange(separators, pos, start, end)) {
    out.push_back(s.Mid(start, end - start).str());
  }
  return out;
}

TEST(FenString, NextTokenRangeSplitsAtEverySeparator) {
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"a=1", "b", "c"}), Tokens("a=1;b:c", ";:"));
  EXPECT_EQ((V{"BUILD=10", "POOL=5"}), Tokens("BUILD=10;POOL=5", ";:"));
  // Adjacent separators and a leading separator yield empty tokens, a trailing separator does not,
  // and an empty string yields none.
  EXPECT_EQ((V{"a", "", "b"}), Tokens("a;;b", ";:"));
  EXPECT_EQ((V{"", "a"}), Tokens(";a", ";"));
  EXPECT_EQ((V{"a"}), Tokens("a;", ";"));
  EXPECT_EQ((V{}), Tokens("", ";"));
  EXPECT_EQ((V{"abc"}), Tokens("abc", ";"));
}

TEST(FenString, NextTokenRangeReportsRangesAndAdvancesPastSeparator) {
  const String s("ab;cd");
  unsigned pos = 0, start = 99, end = 99;
  ASSERT_TRUE(s.NextTokenRange(";", pos, start, end));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(2u, end);
  // pos lands one past the separator, at 3; the last token ends at the string's end, 5, and the
  // next call returns false.
  EXPECT_EQ(3u, pos);
  ASSERT_TRUE(s.NextTokenRange(";", pos, start, end));
  EXPECT_EQ(3u, start);
  EXPECT_EQ(5u, end);
  EXPECT_FALSE(s.NextTokenRange(";", pos, start, end));
}

TEST(FenString, GetUINT32AcceptsOnlyWholeUnsignedDecimals) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"10", true, 10},         {"0", true, 0},
      {"007", true, 7},         {"4294967295", true, 0xFFFFFFFFu},
      {"4294967296", false, 0}, {"99999999999999999999999", false, 0},
      {"", false, 0},           {"1x", false, 0},
      {" 1", false, 0},         {"1 ", false, 0},
      {"-1", false, 0},         {"+1", false, 0},
  };
  for (const Case& c : cases) {
    // 12345 is a sentinel: a rejected text must leave value unchanged. Leading zeros are accepted,
    // but signs, blanks, trailing text, empty input and anything above 4294967295 are rejected.
    uint32_t value = 12345;
    EXPECT_EQ(c.ok, String(c.text).GetUINT32(value)) << '"' << c.text << '"';
    EXPECT_EQ(c.ok ? c.value : 12345u, value) << '"' << c.text << '"';
  }
}

TEST(FenString, LockBufferWritesInPlace) {
  String s("keep");
  // The locked buffer of 8 already holds "keep"; UnlockBuffer(6) sets the length to the bytes now
  // in use, 4 + 2.
  char* buffer = s.LockBuffer(8);
  EXPECT_EQ(0, std::string(buffer, 4).compare("keep"));
  buffer[4] = '-';
  buffer[5] = 'x';
  s.UnlockBuffer(6);
  EXPECT_EQ(String("keep-x"), s);
  EXPECT_EQ(6u, s.GetLength());
}

}  // namespace
