// Fen::Exception: the exception of the platform layer and the base of every library error.
//
// Keeps the component, the source file, a revision text, the line and a description, either
// given at construction or formatted later with setDescription. Thrown by value, caught by
// reference. Immutable once thrown; safe to copy between threads.
#ifndef FEN_EXCEPTION_H
#define FEN_EXCEPTION_H

#include <exception>
#include <string>

namespace Fen {

class Exception : public std::exception {
 public:
  Exception(const char* component, const char* file, const char* revision, int line);
  Exception(const char* component, const char* file, const char* revision, int line,
            const char* description);
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override = default;

  // printf-style; replaces the description.
  void setDescription(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const char* what() const noexcept override { return m_description.c_str(); }
  const std::string& getComponent() const { return m_component; }
  const std::string& getFile() const { return m_file; }
  const std::string& getRevision() const { return m_revision; }
  int getLine() const { return m_line; }
  const std::string& getDescription() const { return m_description; }

 private:
  std::string m_component;
  std::string m_file;
  std::string m_revision;
  int m_line;
  std::string m_description;
};

}  // namespace Fen

#endif  // FEN_EXCEPTION_H
