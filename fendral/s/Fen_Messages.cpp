// Message manager, environment access and bounded formatting.
#include "Fen_Messages.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

// Formats in two passes: the measuring call on a copy gives the exact length (42 with "%d"
// measures 2, so a 3-byte buffer holds it and the terminator), then the second call consumes args.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error returns the raw format text, or empty for a null format.
  if (needed < 0) return format ? format : "";
  std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<std::size_t>(needed));
}

}  // namespace

Fen_MsgManData::Fen_MsgManData(const char* component, const char* file, int line,
                               const char* revision)
    : m_component(component ? component : ""),
      m_file(file ? file : ""),
      m_line(line),
      m_revision(revision ? revision : "") {}

std::unique_ptr<Fen_MsgManData> Fen_MsgManData::createObject(const char* component,
                                                             const char* file, int line,
                                                             const char* revision) {
  return std::unique_ptr<Fen_MsgManData>(new Fen_MsgManData(component, file, line, revision));
}

// Writes one line-free report to standard error: component, file, line and revision, then the
// text; a null text leaves nothing after the colon.
void Fen_MsgManData::issueError(const char* text) {
  std::ostringstream report;
  report << m_component << " error (" << m_file << ":" << m_line << " " << m_revision
         << "): " << (text ? text : "");
  std::cerr << report.str() << std::flush;
}

void Fen_MsgManData::debugStub(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  std::cerr << text << std::flush;
}

namespace Fen_Env {
// A null name gives null without reaching getenv; an unset variable gives null too.
const char* GetEnv(const char* name) { return name ? std::getenv(name) : nullptr; }
}  // namespace Fen_Env

namespace Fen {

int sprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vsprintf(buffer, format, args);
  va_end(args);
  return result;
}

// Passes straight to the standard vsnprintf, so a result of size or more means the text was cut
// short.
int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

}  // namespace Fen
