// Lyr_CorrDbg: the tracer, the indented dump printer and the diagnostic record.
//
// The tracer is created by the first DbgTracerInitCounter and deleted by the last one (a
// Schwarz counter): every unit that includes Lyr_CorrDbg.h holds one counter ahead of its own
// static objects, so the tracer outlives every static object that may trace.
//
// Two 8192-byte buffers per thread: Exception::s_dbg (dump indentation, Println and
// Exception::Format share it) and the tracer's own format buffer. Text that does not fit is
// replaced by "ERROR: Formatted string too long.", never cut silently.
//
// Locks: the init counter has its own; the tracer has one for its levels and one (recursive)
// for its output. Parse takes the levels lock inside the output lock; nothing else holds two,
// and no library lock is held while a trace point runs.
#include "Lyr_CorrDbg.h"

#include <cxxabi.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include "Fen_Messages.h"
#include "Fen_String.h"

namespace Lyr_CorrDbg {

Tracer* s_Tracer = nullptr;
thread_local char Exception::s_dbg[8192];

namespace {

constexpr std::size_t kBufferSize = sizeof(Exception::s_dbg);
constexpr const char* kTooLong = "ERROR: Formatted string too long.";
constexpr const char* kAllCategories = "all";
// 3 blanks per level; beyond this level the indentation stops growing (8187 blanks).
constexpr unsigned kMaxIndentLevel = 2730;
constexpr unsigned kCappedIndentLevel = 2729;

unsigned s_initCounter = 0;
thread_local char s_traceBuffer[kBufferSize];

// Guards s_initCounter and the creation and deletion of the tracer. Never destroyed, so that
// it outlives every counter.
std::mutex& InitMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// Formats into one of the two buffers; text that needs the whole buffer or more (or that the
// formatter rejects) becomes the fixed error text instead.
void FormatLimited(char* buffer, const char* format, va_list args) {
  int needed = Fen::vsnprintf(buffer, kBufferSize, format, args);
  if (needed < 0 || static_cast<std::size_t>(needed) >= kBufferSize) {
    std::strcpy(buffer, kTooLong);
  }
}

// Removes one trailing pointer/reference/cv decoration; false when there is none.
bool StripTrailingDecoration(std::string& name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!name.empty() && (name.back() == '*' || name.back() == '&')) {
    name.pop_back();
    return true;
  }
  static const std::string kConst = "const";
  if (name.size() >= kConst.size() &&
      name.compare(name.size() - kConst.size(), kConst.size(), kConst) == 0) {
    std::size_t before = name.size() - kConst.size();
    if (before == 0 || name[before - 1] == ' ' || name[before - 1] == '*') {
      name.erase(before);
      return true;
    }
  }
  return false;
}

}  // namespace

Tracer::Tracer() : m_output(&std::clog) {
  const char* value = Fen_Env::GetEnv("DRV_LYR_CORR_DBG_TRACE");
  Parse(value ? value : "");
}

Tracer::~Tracer() {
  m_levels.clear();
  m_file.clear();
}

// Items are separated by ';' or ':'; each is "category=level". A malformed item is reported
// and skipped so that the remaining items still take effect.
void Tracer::Parse(const char* value) {
  std::lock_guard<std::recursive_mutex> outputLock(m_outputMutex);
  const Fen::String text(value);
  unsigned pos = 0;
  unsigned start = 0;
  unsigned end = 0;
  while (text.NextTokenRange(";:", pos, start, end)) {
    Fen::String item = text.Mid(start, end - start);
    item.Trim();
    int assign = item.GetIndexOfLastChar('=');
    if (assign < 0) {
      Output() << "Format of TRACE init variable is invalid. No trace level specified.\n"
               << "Ignoring item: " << item << "\n"
               << std::flush;
      continue;
    }
    Fen::String category = item.Mid(0, static_cast<unsigned>(assign));
    Fen::String levelText = item.Mid(static_cast<unsigned>(assign) + 1,
                                     item.GetLength() - static_cast<unsigned>(assign) - 1);
    uint32_t level = 0;
    if (!levelText.GetUINT32(level)) {
      Output() << "Format of TRACE init variable is invalid. Invalid level specified.\n"
               << "Ignoring item: " << item << "\n"
               << std::flush;
      continue;
    }
    if (category.Compare(kAllCategories, true) == 0) category = kAllCategories;
    {
      std::lock_guard<std::mutex> levelsLock(m_levelsMutex);
      m_levels[category.str()] = level;
    }
    Output() << "TRACE enabled: " << category << " = " << level << "\n";
  }
  std::lock_guard<std::mutex> levelsLock(m_levelsMutex);
  Recompute();
}

// A category with its own entry ignores "all", also when "all" is higher.
bool Tracer::AllowTrace(const char* category, unsigned level) const {
  std::lock_guard<std::mutex> lock(m_levelsMutex);
  auto found = category ? m_levels.find(category) : m_levels.end();
  if (found == m_levels.end()) found = m_levels.find(kAllCategories);
  return found != m_levels.end() && level <= found->second;
}

void Tracer::TraceHead(const char* category, unsigned level) {
  std::lock_guard<std::recursive_mutex> lock(m_outputMutex);
  Output() << "LYR_CORR_TRACE:" << (category ? category : " ") << ":" << level << ":" << m_file
           << "(" << m_line << "): ";
}

void Tracer::TraceFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatLimited(s_traceBuffer, format, args);
  va_end(args);
  std::lock_guard<std::recursive_mutex> lock(m_outputMutex);
  Output() << s_traceBuffer;
}

void Tracer::TraceTail() {
  std::lock_guard<std::recursive_mutex> lock(m_outputMutex);
  Output() << "\n" << std::flush;
}

// The same steps as a trace point written by hand, under one hold of the output lock.
Tracer::Record::~Record() {
  std::lock_guard<std::recursive_mutex> lock(m_tracer.m_outputMutex);
  m_tracer.SetLocation(m_file, m_line);
  m_tracer.TraceHead(m_category, m_level);
  m_tracer.Output() << m_message.str();
  m_tracer.TraceTail();
}

void Tracer::SetTraceLevel(const char* category, unsigned level) {
  std::lock_guard<std::mutex> lock(m_levelsMutex);
  m_levels[category] = level;
  Recompute();
}

void Tracer::RemoveTrace(const char* category) {
  std::lock_guard<std::mutex> lock(m_levelsMutex);
  m_levels.erase(category);
  Recompute();
}

DbgTracerInitCounter::DbgTracerInitCounter() {
  std::lock_guard<std::mutex> lock(InitMutex());
  if (s_initCounter++ == 0) s_Tracer = new Tracer();
}

DbgTracerInitCounter::~DbgTracerInitCounter() {
  std::lock_guard<std::mutex> lock(InitMutex());
  if (--s_initCounter == 0) {
    delete s_Tracer;
    s_Tracer = nullptr;
  }
}

const char* GetIndentString(unsigned level) {
  unsigned levels = level > kMaxIndentLevel ? kCappedIndentLevel : level;
  Fen::sprintf(Exception::s_dbg, "%*s", static_cast<int>(3 * levels), "");
  return Exception::s_dbg;
}

// The indentation goes to the stream before the line is formatted into the same buffer.
void Println(std::ostream& os, unsigned level, const char* format, ...) {
  os << GetIndentString(level);
  va_list args;
  va_start(args, format);
  FormatLimited(Exception::s_dbg, format, args);
  va_end(args);
  os << Exception::s_dbg << "\n" << std::flush;
}

void Exception::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatLimited(s_dbg, format, args);
  va_end(args);
}

std::ostream& operator<<(std::ostream& os, const Exception& e) {
  os << "Lyr_CorrDbg::Exception: " << (e.m_file ? e.m_file : "") << "(" << e.m_line << "): ["
     << e.m_code << "] " << Exception::s_dbg << "\n"
     << std::flush;
  return os;
}

std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
  while (StripTrailingDecoration(name)) {
  }
  static const std::string kLeadingConst = "const ";
  if (name.compare(0, kLeadingConst.size(), kLeadingConst) == 0) {
    name.erase(0, kLeadingConst.size());
  }
  return name;
}

}  // namespace Lyr_CorrDbg
