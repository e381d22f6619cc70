// Fen::StringBase<char>: the 8-bit string of every Fendral and Lyr_Corr interface.
//
// A value type over std::string. Texts may hold any byte, 0x00 and 0xFF included; the
// comparison operators order byte-wise as unsigned bytes, a prefix before the longer text.
// Used by one thread at a time; no locks.
#ifndef FEN_STRING_H
#define FEN_STRING_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace Fen {

template <class C>
class StringBase;

template <>
class StringBase<char> {
 public:
  StringBase() = default;
  StringBase(const char* text) : m_text(text ? text : "") {}  // NOLINT: implicit by design
  StringBase(const char* text, std::size_t length) : m_text(text, length) {}
  StringBase(const std::string& text) : m_text(text) {}  // NOLINT: implicit by design
  StringBase(std::string&& text) : m_text(std::move(text)) {}  // NOLINT: implicit by design

  const char* c_str() const { return m_text.c_str(); }
  const char* data() const { return m_text.data(); }
  unsigned GetLength() const { return static_cast<unsigned>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  char operator[](std::size_t i) const { return m_text[i]; }
  const std::string& str() const { return m_text; }

  // Compare: <0, 0, >0. Exact comparison is byte-wise unsigned; ignoreCase folds ASCII letters.
  int Compare(const StringBase& other, bool ignoreCase = false) const;

  // Replaces every occurrence of `from` by `to`; returns the number of replacements.
  unsigned Replace(const StringBase& from, const StringBase& to);
  // printf-style formatting; replaces the contents. Returns the new length.
  unsigned Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Removes blanks and tabs at both ends.
  StringBase& Trim();
  // Keeps the first `length` characters.
  void Truncate(unsigned length);
  StringBase& Append(const StringBase& text);
  StringBase& Append(const char* text, std::size_t length);
  StringBase& Append(char c);

  // Splits at any character of `separators`. Scans from `pos`; on success stores the
  // token's range [start, end) and moves `pos` past the separator that ended it, and
  // returns true. Empty tokens between adjacent separators are returned. Returns false
  // once `pos` has reached the end of the text, so the empty text has no token and a
  // trailing separator adds no empty token.
  bool NextTokenRange(const char* separators, unsigned& pos, unsigned& start,
                      unsigned& end) const;
  StringBase Mid(unsigned start, unsigned count) const;
  // Index of the last occurrence of `c`, or -1.
  int GetIndexOfLastChar(char c) const;
  // Reads the whole text as an unsigned decimal number that fits 32 bits.
  bool GetUINT32(uint32_t& value) const;

  // Gives write access to `length` characters in place; UnlockBuffer fixes the length.
  char* LockBuffer(unsigned length);
  void UnlockBuffer(unsigned length);

  StringBase& operator+=(const StringBase& text) { return Append(text); }
  StringBase& operator+=(const char* text) { return Append(StringBase(text)); }
  StringBase& operator+=(char c) { return Append(c); }

  friend bool operator==(const StringBase& a, const StringBase& b) { return a.m_text == b.m_text; }
  friend bool operator!=(const StringBase& a, const StringBase& b) { return a.m_text != b.m_text; }
  friend bool operator<(const StringBase& a, const StringBase& b) { return a.Compare(b) < 0; }
  friend bool operator>(const StringBase& a, const StringBase& b) { return b < a; }
  friend bool operator<=(const StringBase& a, const StringBase& b) { return !(b < a); }
  friend bool operator>=(const StringBase& a, const StringBase& b) { return !(a < b); }
  friend bool operator==(const StringBase& a, const char* b) { return a == StringBase(b); }
  friend bool operator!=(const StringBase& a, const char* b) { return a != StringBase(b); }
  friend StringBase operator+(StringBase a, const StringBase& b) { return a.Append(b); }
  friend StringBase operator+(StringBase a, const char* b) { return a.Append(StringBase(b)); }
  friend StringBase operator+(const char* a, const StringBase& b) { return StringBase(a).Append(b); }
  friend std::ostream& operator<<(std::ostream& os, const StringBase& s) {
    return os.write(s.m_text.data(), static_cast<std::streamsize>(s.m_text.size()));
  }

 private:
  std::string m_text;
};

using String = StringBase<char>;

}  // namespace Fen

#endif  // FEN_STRING_H
