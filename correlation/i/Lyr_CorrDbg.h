// Lyr_CorrDbg: trace records, indented dumps and the diagnostic exception record.
//
// Trace records are switched on without rebuilding through the environment variable
// DRV_LYR_CORR_DBG_TRACE ("BUILD=10;POOL=5", "all=10"), read once when the tracer is created.
// A record is one line on std::clog:
//   LYR_CORR_TRACE:<category>:<level>:<file>(<line>): <message>
// A trace point costs one bool test while tracing is off and builds no text unless the
// record will print (LYR_TRACE below).
//
// Threads: the tracer is process-wide and locked, so managers on different threads may trace
// at once; each record is written whole (head, message, newline) under the output lock, so
// records of different threads never interleave. The two 8192-byte format buffers are per
// thread. Every translation unit that includes this header holds a DbgTracerInitCounter, so
// the tracer exists from the first static initialisation that may trace to the last static
// destruction.
#ifndef LYR_CORR_DBG_H
#define LYR_CORR_DBG_H

#include <atomic>
#include <iostream>  // constructs std::clog before this unit's counter may create the tracer
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>

namespace Lyr_CorrDbg {

class Tracer {
 public:
  Tracer();  // reads and parses DRV_LYR_CORR_DBG_TRACE; messages go to std::clog
  ~Tracer();
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
  bool AllowTrace(const char* category, unsigned level) const;
  // Parses a value in the form of DRV_LYR_CORR_DBG_TRACE and sets the levels it names
  // (the constructor calls it with the variable's value).
  void Parse(const char* value);
  // The steps of a record, for a caller that writes one piece by piece. Each step is locked,
  // but only Record keeps a whole record together against other threads.
  void SetLocation(const char* file, int line) {
    std::lock_guard<std::recursive_mutex> lock(m_outputMutex);
    m_file = file;
    m_line = line;
  }
  void TraceHead(const char* category, unsigned level);
  void TraceFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void TraceTail();
  void SetTraceLevel(const char* category, unsigned level);
  void RemoveTrace(const char* category);
  // The output stream, unlocked: for a single thread, such as a test that reads it back.
  std::ostream& Output() { return *m_output; }
  // Tests redirect the output; the default is std::clog.
  void SetOutput(std::ostream& os) {
    std::lock_guard<std::recursive_mutex> lock(m_outputMutex);
    m_output = &os;
  }

  // One record of a trace point: the message is collected on the calling thread and written,
  // with its head and newline, in one piece when the record ends.
  class Record {
   public:
    Record(Tracer& tracer, const char* category, unsigned level, const char* file, int line)
        : m_tracer(tracer), m_category(category), m_level(level), m_file(file), m_line(line) {}
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    std::ostream& Message() { return m_message; }

   private:
    Tracer& m_tracer;
    const char* m_category;
    unsigned m_level;
    const char* m_file;
    int m_line;
    std::ostringstream m_message;
  };

 private:
  // With m_levelsMutex held.
  void Recompute() { m_enabled.store(!m_levels.empty(), std::memory_order_relaxed); }
  std::atomic<bool> m_enabled{false};
  // Guards m_file, m_line, m_output and writing to the output; recursive so that a record can
  // use the locked steps above.
  std::recursive_mutex m_outputMutex;
  std::string m_file;
  int m_line = 0;
  mutable std::mutex m_levelsMutex;
  std::map<std::string, unsigned> m_levels;
  std::ostream* m_output;
};

extern Tracer* s_Tracer;

class DbgTracerInitCounter {
 public:
  DbgTracerInitCounter();
  ~DbgTracerInitCounter();
};

// Indentation of a dump level: 3 blanks per level, at most 8187 (in this thread's
// Exception::s_dbg).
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
  // One buffer per thread.
  static thread_local char s_dbg[8192];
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
#define LYR_TRACE(category, level, message)                                               \
  do {                                                                                    \
    if (LyrCorrTraceOn() && Lyr_CorrDbg::s_Tracer->AllowTrace(category, level)) {         \
      Lyr_CorrDbg::Tracer::Record lyrTraceRecord(*Lyr_CorrDbg::s_Tracer, category, level, \
                                                 kLyrSourceFile, __LINE__);               \
      lyrTraceRecord.Message() << message;                                                \
    }                                                                                     \
  } while (0)

// True when a record of this category and level would print (for traces that need work
// before their text, such as counting).
#define LYR_TRACE_ON(category, level) \
  (LyrCorrTraceOn() && Lyr_CorrDbg::s_Tracer->AllowTrace(category, level))

#endif  // LYR_CORR_DBG_H
