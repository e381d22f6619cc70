// Lyr_CorrDbg: trace records, indented dumps and the diagnostic exception record.
//
// Trace records are switched on without rebuilding through the environment variable
// DRV_LYR_CORR_DBG_TRACE ("BUILD=10;POOL=5", "all=10"), read once when the tracer is created.
// A record is one line on std::clog:
//   LYR_CORR_TRACE:<category>:<level>:<file>(<line>): <message>
// A trace point costs one bool test while tracing is off and builds no text unless the
// record will print (LYR_TRACE below).
//
// Process-wide and unlocked: the tracer and the two 8192-byte format buffers are used by one
// thread at a time. Every translation unit that includes this header holds a
// DbgTracerInitCounter, so the tracer exists from the first static initialisation that may
// trace to the last static destruction.
#ifndef LYR_CORR_DBG_H
#define LYR_CORR_DBG_H

#include <iostream>  // constructs std::clog before this unit's counter may create the tracer
#include <map>
#include <ostream>
#include <string>
#include <typeinfo>

namespace Lyr_CorrDbg {

class Tracer {
 public:
  Tracer();  // reads and parses DRV_LYR_CORR_DBG_TRACE; messages go to std::clog
  ~Tracer();
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  bool IsEnabled() const { return m_enabled; }
  bool AllowTrace(const char* category, unsigned level) const;
  // Parses a value in the form of DRV_LYR_CORR_DBG_TRACE and sets the levels it names
  // (the constructor calls it with the variable's value).
  void Parse(const char* value);
  void SetLocation(const char* file, int line) {
    m_file = file;
    m_line = line;
  }
  void TraceHead(const char* category, unsigned level);
  void TraceFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void TraceTail();
  void SetTraceLevel(const char* category, unsigned level);
  void RemoveTrace(const char* category);
  std::ostream& Output() { return *m_output; }
  // Tests redirect the output; the default is std::clog.
  void SetOutput(std::ostream& os) { m_output = &os; }

 private:
  void Recompute() { m_enabled = !m_levels.empty(); }
  bool m_enabled = false;
  std::string m_file;
  int m_line = 0;
  std::map<std::string, unsigned> m_levels;
  std::ostream* m_output;
};

extern Tracer* s_Tracer;

class DbgTracerInitCounter {
 public:
  DbgTracerInitCounter();
  ~DbgTracerInitCounter();
};

// Indentation of a dump level: 3 blanks per level, at most 8187 (in Exception::s_dbg).
const char* GetIndentString(unsigned level);
// One dump line: indentation, formatted text (at most 8191 characters, else
// "ERROR: Formatted string too long."), newline; flushes.
void Println(std::ostream& os, unsigned level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A diagnostic record: where it comes from, a code, and a text formatted into s_dbg.
class Exception {
 public:
  Exception(const char* file, unsigned line, int code) : m_file(file), m_line(line), m_code(code) {}
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* m_file;
  unsigned m_line;
  int m_code;
  static char s_dbg[8192];
};
std::ostream& operator<<(std::ostream& os, const Exception& e);

// The readable class name of an object's dynamic type (demangled, without "const *").
std::string TypeName(const std::type_info& type);

}  // namespace Lyr_CorrDbg

namespace {
// One per translation unit, ahead of the unit's other static objects.
[[maybe_unused]] Lyr_CorrDbg::DbgTracerInitCounter s_lyrCorrDbgTracerInit;
}  // namespace

inline bool LyrCorrTraceOn() { return Lyr_CorrDbg::s_Tracer->IsEnabled(); }

// LYR_TRACE("BUILD", 10, "Created container: " << name);
// The message is a stream insertion chain; it is evaluated only when the record prints.
// The source file is the unit's LYR_CORR_SOURCE_FILE name.
#define LYR_TRACE(category, level, message)                                        \
  do {                                                                             \
    if (LyrCorrTraceOn() && Lyr_CorrDbg::s_Tracer->AllowTrace(category, level)) {  \
      Lyr_CorrDbg::s_Tracer->SetLocation(kLyrSourceFile, __LINE__);                \
      Lyr_CorrDbg::s_Tracer->TraceHead(category, level);                           \
      Lyr_CorrDbg::s_Tracer->Output() << message;                                  \
      Lyr_CorrDbg::s_Tracer->TraceTail();                                          \
    }                                                                              \
  } while (0)

// True when a record of this category and level would print (for traces that need work
// before their text, such as counting).
#define LYR_TRACE_ON(category, level) \
  (LyrCorrTraceOn() && Lyr_CorrDbg::s_Tracer->AllowTrace(category, level))

#endif  // LYR_CORR_DBG_H
