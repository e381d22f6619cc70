// Captures what a standard stream (std::clog, std::cerr) receives while alive.
#ifndef LYR_CORR_TESTS_STREAM_CAPTURE_H
#define LYR_CORR_TESTS_STREAM_CAPTURE_H

#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& stream)
      : m_stream(stream), m_old(stream.rdbuf(m_text.rdbuf())) {}
  ~StreamCapture() { m_stream.rdbuf(m_old); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string Text() const { return m_text.str(); }
  void Clear() { m_text.str(""); }
  // The text split at newlines (a last line without newline counts).
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(m_text.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::ostream& m_stream;
  std::ostringstream m_text;
  std::streambuf* m_old;
};

// Trace records with the line number replaced by "#", so expectations survive edits of the
// library source: "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrDataMgr(#): Deleting item '/x'".
inline std::vector<std::string> WithoutLineNumbers(const std::vector<std::string>& lines) {
  static const std::regex line("^(LYR_CORR_TRACE:[^:]*:[0-9]+:[^(]*)\\([0-9]+\\): ");
  std::vector<std::string> result;
  for (const std::string& l : lines) result.push_back(std::regex_replace(l, line, "$1(#): "));
  return result;
}

#endif  // LYR_CORR_TESTS_STREAM_CAPTURE_H
