// Lyr_CorrNamePattern: a wildcard pattern over absolute names.
//
//   *      any run of characters within one name (never "/")
//   **     any run of characters, "/" included; "/**/" also matches a single "/", so
//          /a/**/x matches /a/x as well as /a/b/c/x
//   ?      one character other than "/"
//   [...]  one character of a class other than "/": single characters and ranges (a-z);
//          [!...] (or [^...]) negates it; "]" first in the class stands for itself
//   \c     the character c itself: net names such as data[3] are written data\[3\]
// Every other character stands for itself; a "[" without its "]" and a "\" at the end stand
// for themselves. The whole name must match. Bytes are compared as they are (no case folding,
// no locale).
//
// Besides Matches, a pattern can be matched piece by piece along a tree of names: a State is
// advanced by the pieces of a name (a container's absolute name, then an item's name), so a
// search need not rebuild names, and tells early when no continuation can match
// (IsAlive) and which literal text every continuation must begin with (LiteralAfter), which
// lets a search use sorted name lists. Immutable after construction; one thread at a time.
#ifndef LYR_CORR_NAME_PATTERN_H
#define LYR_CORR_NAME_PATTERN_H

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

class Lyr_CorrNamePattern {
 public:
  explicit Lyr_CorrNamePattern(const std::string& pattern);

  bool Matches(const std::string& name) const;

  // The characters every matching name begins with (escapes resolved).
  std::string GetLiteralPrefix() const;

  // `pattern` with every wildcard character escaped, so that it matches `text` only.
  static std::string Escape(const std::string& text);

  class State {
   private:
    friend class Lyr_CorrNamePattern;
    std::vector<uint8_t> m_active;  // per position: bit 0 "before the token", bit 1 "inside /**/"
    std::vector<uint8_t> m_next;
  };

  // The state before any character.
  State Start() const;
  // Advances `state` over `text`.
  void Feed(State& state, const std::string& text) const;
  // False once no continuation can match.
  bool IsAlive(const State& state) const;
  // True when the text fed so far matches.
  bool Accepts(const State& state) const;
  // The literal text that every matching continuation of `state` begins with; empty when
  // there is none or the state has several ways on.
  std::string LiteralAfter(const State& state) const;

 private:
  enum Kind : uint8_t { LITERAL, ANY, CLASS, STAR, GLOBSTAR, DIRS };
  struct Token {
    Kind kind;
    char literal;
    std::size_t classIndex;
  };

  void Parse(const std::string& pattern);
  std::size_t ParseClass(const std::string& pattern, std::size_t at);
  void Close(std::vector<uint8_t>& active) const;
  bool Step(const Token& token, char c) const;

  std::vector<Token> m_tokens;
  std::vector<std::bitset<256>> m_classes;
};

#endif  // LYR_CORR_NAME_PATTERN_H
