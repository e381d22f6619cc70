// Message manager, environment and bounded formatting of the platform layer.
//
// Fen_MsgManData writes each report as one text through std::cerr, so a caller (or a test)
// may redirect it with rdbuf. Process-wide, unlocked: one thread at a time.
#ifndef FEN_MESSAGES_H
#define FEN_MESSAGES_H

#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>

class Fen_MsgManData {
 public:
  // One message object per report. The report names where it comes from.
  static std::unique_ptr<Fen_MsgManData> createObject(const char* component, const char* file,
                                                      int line, const char* revision);
  // Writes "<component> error (<file>:<line> <revision>): <text>" as one text on std::cerr.
  void issueError(const char* text);
  // A short report without origin: "<formatted text>" on std::cerr.
  static void debugStub(const char* format, ...) __attribute__((format(printf, 1, 2)));

 private:
  Fen_MsgManData(const char* component, const char* file, int line, const char* revision);
  std::string m_component;
  std::string m_file;
  int m_line;
  std::string m_revision;
};

namespace Fen_Env {
// The value of an environment variable, or null when it is not set.
const char* GetEnv(const char* name);
}  // namespace Fen_Env

namespace Fen {
// Like the C functions; vsnprintf returns the length that the whole text needs.
int sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args);
}  // namespace Fen

#endif  // FEN_MESSAGES_H
