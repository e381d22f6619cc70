/*
 * Builds Fen::Exception records of where an error arose, storing any null text as empty, and fills
 * the description by printf-style formatting sized exactly by a measuring pass.
 */
#include "Fen_Exception.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Fen {

Exception::Exception(const char* component, const char* file, const char* revision, int line)
    : m_component(component ? component : ""),
      m_file(file ? file : ""),
      m_revision(revision ? revision : ""),
      m_line(line) {}

Exception::Exception(const char* component, const char* file, const char* revision, int line,
                     const char* description)
    : Exception(component, file, revision, line) {
  m_description = description ? description : "";
}

void Exception::setDescription(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // A null buffer only measures; the copy is consumed here so args stays usable for the real
  // write. If formatting fails, the raw format text is kept.
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) {
    m_description = format;
  } else {
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    m_description.assign(buffer.data(), static_cast<std::size_t>(needed));
  }
  va_end(args);
}

}  // namespace Fen
