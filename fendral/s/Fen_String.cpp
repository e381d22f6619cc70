// Fen::StringBase<char>: the text operations beyond what std::string offers directly.
//
// Every operation treats the text as raw 8-bit bytes: only ASCII letters fold under
// ignoreCase, only blanks and tabs are trimmed, and comparisons order unsigned bytes.
#include "Fen_String.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Fen {

namespace {

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int CompareLengths(std::size_t a, std::size_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareFolded(const std::string& a, const std::string& b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return CompareLengths(a.size(), b.size());
}

}  // namespace

int StringBase<char>::Compare(const StringBase& other, bool ignoreCase) const {
  if (ignoreCase) return CompareFolded(m_text, other.m_text);
  const std::size_t common =
      m_text.size() < other.m_text.size() ? m_text.size() : other.m_text.size();
  // memcmp compares as unsigned char, so 0xE9 sorts after 'z' whatever char's signedness.
  const int bytes = common == 0 ? 0 : std::memcmp(m_text.data(), other.m_text.data(), common);
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  return CompareLengths(m_text.size(), other.m_text.size());
}

unsigned StringBase<char>::Replace(const StringBase& from, const StringBase& to) {
  if (from.m_text.empty()) return 0;
  std::string result;
  unsigned count = 0;
  std::size_t done = 0;
  for (std::size_t hit = m_text.find(from.m_text); hit != std::string::npos;
       hit = m_text.find(from.m_text, done)) {
    result.append(m_text, done, hit - done).append(to.m_text);
    done = hit + from.m_text.size();
    ++count;
  }
  if (count == 0) return 0;
  result.append(m_text, done, std::string::npos);
  m_text.swap(result);
  return count;
}

unsigned StringBase<char>::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed < 0) {
    m_text.clear();
  } else {
    // vsnprintf writes a terminator, so format into one extra byte and cut it off again.
    m_text.assign(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(&m_text[0], m_text.size(), format, args);
    m_text.resize(static_cast<std::size_t>(needed));
  }
  va_end(args);
  return GetLength();
}

StringBase<char>& StringBase<char>::Trim() {
  std::size_t end = m_text.size();
  while (end > 0 && IsBlank(m_text[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && IsBlank(m_text[start])) ++start;
  m_text.erase(end);
  m_text.erase(0, start);
  return *this;
}

void StringBase<char>::Truncate(unsigned length) {
  if (length < m_text.size()) m_text.resize(length);
}

StringBase<char>& StringBase<char>::Append(const StringBase& text) {
  m_text.append(text.m_text);
  return *this;
}

StringBase<char>& StringBase<char>::Append(const char* text, std::size_t length) {
  if (length > 0) m_text.append(text, length);
  return *this;
}

StringBase<char>& StringBase<char>::Append(char c) {
  m_text.push_back(c);
  return *this;
}

bool StringBase<char>::NextTokenRange(const char* separators, unsigned& pos, unsigned& start,
                                      unsigned& end) const {
  if (pos >= m_text.size()) return false;
  const std::size_t stop = m_text.find_first_of(separators ? separators : "", pos);
  start = pos;
  end = stop == std::string::npos ? GetLength() : static_cast<unsigned>(stop);
  // Step over the separator; after the last token pos lies beyond the text.
  pos = end + 1;
  return true;
}

StringBase<char> StringBase<char>::Mid(unsigned start, unsigned count) const {
  if (start >= m_text.size()) return StringBase();
  return StringBase(m_text.substr(start, count));
}

int StringBase<char>::GetIndexOfLastChar(char c) const {
  const std::size_t at = m_text.rfind(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool StringBase<char>::GetUINT32(uint32_t& value) const {
  if (m_text.empty()) return false;
  uint64_t number = 0;
  for (char c : m_text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
    // Checked per digit, so a long run of digits cannot overflow the 64-bit accumulator.
    if (number > std::numeric_limits<uint32_t>::max()) return false;
  }
  value = static_cast<uint32_t>(number);
  return true;
}

char* StringBase<char>::LockBuffer(unsigned length) {
  m_text.resize(length);
  return &m_text[0];
}

void StringBase<char>::UnlockBuffer(unsigned length) { m_text.resize(length); }

}  // namespace Fen
