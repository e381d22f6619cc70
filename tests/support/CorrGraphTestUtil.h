// Helpers for tests that build correlation graphs through a Lyr_CorrMgr: a scratch directory
// for database files, trace capture, and short names for item lists.
// Used by one thread at a time.
#ifndef LYR_CORR_TESTS_CORR_GRAPH_TEST_UTIL_H
#define LYR_CORR_TESTS_CORR_GRAPH_TEST_UTIL_H

#include <sstream>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "Lyr_CorrContainer.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrExplicitRelationship.h"
#include "Lyr_CorrItem.h"
#include "Lyr_SingleOptContainerT.h"

// A fresh directory, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir() : m_dir(Fen::File::tmpnam(nullptr)) {}
  ~ScratchDir() { Fen::File::remove_r(m_dir); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  Fen::String Path(const char* file) const { return m_dir + "/" + file; }

 private:
  Fen::String m_dir;
};

// Switches one trace category on and collects its records while alive.
class TraceCapture {
 public:
  TraceCapture(const char* category, unsigned level) : m_category(category) {
    Lyr_CorrDbg::s_Tracer->SetOutput(m_text);
    Lyr_CorrDbg::s_Tracer->SetTraceLevel(category, level);
  }
  ~TraceCapture() {
    Lyr_CorrDbg::s_Tracer->RemoveTrace(m_category.c_str());
    Lyr_CorrDbg::s_Tracer->SetOutput(std::clog);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::string Text() const { return m_text.str(); }
  // How many records contain `fragment`.
  int Count(const std::string& fragment) const {
    std::istringstream lines(m_text.str());
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(fragment) != std::string::npos) ++count;
    }
    return count;
  }

 private:
  std::string m_category;
  std::ostringstream m_text;
};

// Absolute names of items, in order; "<null>" for a null entry.
template <class Items>
std::vector<std::string> Names(const Items& items) {
  std::vector<std::string> names;
  for (const Lyr_CorrItem* item : items) {
    names.push_back(item ? item->GetAbsoluteName().str() : std::string("<null>"));
  }
  return names;
}

inline std::vector<std::string> SrcNames(const Lyr_CorrExplicitRelationship* rel) {
  return Names(rel->GetSrcItems());
}
inline std::vector<std::string> DstNames(const Lyr_CorrExplicitRelationship* rel) {
  return Names(rel->GetDstItems());
}

// The item at an absolute path such as "/a/b/x", or null.
inline Lyr_CorrItem* ItemAt(Lyr_CorrContainer* top, const std::string& path) {
  Lyr_CorrContainer* container = top;
  std::size_t start = 1;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    container = container->FindContainer(path.substr(start, slash - start));
    if (!container) return nullptr;
  }
  return container->FindItem(path.substr(start));
}

// Creates the item at an absolute path such as "/a/b/x", with the containers it needs.
inline Lyr_CorrItem* MakeItemAt(Lyr_CorrContainer* top, const std::string& path) {
  Lyr_CorrContainer* container = top;
  std::size_t start = 1;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    std::string name = path.substr(start, slash - start);
    Lyr_CorrContainer* next = container->FindContainer(name);
    container = next ? next : container->CreateContainer(name);
  }
  return container->CreateItem(path.substr(start));
}

// The container at an absolute path such as "/a/b" ("/" for the top), or null.
inline Lyr_CorrContainer* ContainerAt(Lyr_CorrContainer* top, const std::string& path) {
  Lyr_CorrContainer* container = top;
  std::size_t start = 1;
  while (container && start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    container = container->FindContainer(path.substr(start, slash - start));
    start = slash + 1;
  }
  return container;
}

#endif  // LYR_CORR_TESTS_CORR_GRAPH_TEST_UTIL_H
