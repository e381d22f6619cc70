// shapes: the library at the sizes and shapes that real designs and scripts reach. Each case
// runs in a child process of its own (so that a crash ends only that case and the peak
// resident size is the case's own) and prints one line per measured step:
//
//   shapes [CASE[=SIZE] ...]
//
//   deep_tree[=DEPTH]      a chain of DEPTH nested containers (default 100000): create, commit,
//                          reopen, absolute name of the deepest, validate, delete
//   chain[=ITEMS]          ITEMS items (default 1000000), each derived from the one before, and
//                          one implicit relationship that can create items in containers of
//                          their own: the upstream query from the last item
//   chain_reaching[=ITEMS]  the same chain with the implicit relationship feeding its first
//                          item, so that the query must take the path-by-path walk
//   many_sources[=ITEMS]   one item derived from ITEMS sources (default 100000): adding the
//                          sources one by one, validating
//   deletes[=ITEMS]        a container of ITEMS items (default 1000000): deleting every fifth
//                          item one by one, then reading the list again
//
// Without arguments every case runs with its default size. A line reads
//   <case>.<step> : <time> ms; <what was done>; peak <n> MB
// where peak is the resident high-water mark of the step (reset before it), and a case that
// dies prints "<case> : died (<reason>)".
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "Lyr_Corr.h"

namespace {

using Clock = std::chrono::steady_clock;

// The resident high-water mark of the process in MB, and its reset (Linux 4.0 and later).
double PeakMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs one step and prints its line.
void Step(const char* name, const std::function<std::string()>& step) {
  ResetPeak();
  auto start = Clock::now();
  std::string what = step();
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%-30s : %11.1f ms; %s; peak %.0f MB\n", name, ms, what.c_str(), PeakMB());
  std::fflush(stdout);
}

std::string Count(std::size_t n, const char* what) { return std::to_string(n) + " " + what; }

// A scratch directory for the database file, removed with the case.
struct Scratch {
  Scratch() : dir(Fen::File::tmpnam(nullptr)) {}
  ~Scratch() { Fen::File::remove_r(dir); }
  std::string Path(const char* file) const { return std::string(dir.c_str()) + "/" + file; }
  Fen::String dir;
};

void DeepTree(std::size_t depth) {
  Scratch scratch;
  const std::string path = scratch.Path("deep.cpd");
  {
    Lyr_CorrMgr mgr(path, "");
    Step("deep_tree.create", [&] {
      Lyr_CorrContainer* c = mgr.GetTopContainer();
      for (std::size_t i = 0; i < depth; ++i) c = c->CreateContainer("d");
      c->CreateItem("leaf");
      return Count(depth, "levels");
    });
    Step("deep_tree.commit", [&] {
      mgr.Commit();
      return Count(depth, "levels");
    });
  }
  Lyr_CorrMgr mgr(path, "");
  Lyr_CorrContainer* deepest = nullptr;
  Step("deep_tree.reopen", [&] {
    deepest = mgr.GetTopContainer();
    while (!deepest->GetContainers().empty()) deepest = deepest->GetContainers().front();
    return Count(depth, "levels");
  });
  Step("deep_tree.absolute_name", [&] {
    std::size_t length = deepest->FindItem("leaf")->GetAbsoluteName().GetLength();
    return Count(length, "characters");
  });
  Step("deep_tree.validate", [&] {
    return std::string(mgr.DbgValidateState() ? "valid" : "INVALID");
  });
  Step("deep_tree.delete", [&] {
    mgr.GetTopContainer()->GetContainers().front()->Delete(
        Lyr_CorrContainer::KEEP_RELATIONSHIPS);
    return std::string(mgr.GetTopContainer()->GetContainers().empty() ? "deleted" : "LEFT");
  });
}

// A chain of `items` items, each derived from the one before, and an implicit relationship
// that can create items: elsewhere, or (`reaching`) mapping the first item of the chain.
void RunChain(const char* name, std::size_t items, bool reaching) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  Lyr_CorrItem* last = nullptr;
  const std::string step = name;
  Step((step + ".build").c_str(), [&] {
    Lyr_CorrContainer* c = top->CreateContainer("chain");
    char text[32];
    std::snprintf(text, sizeof text, "i%09zu", std::size_t(0));
    last = c->CreateItem(text);
    for (std::size_t i = 1; i < items; ++i) {
      std::snprintf(text, sizeof text, "i%09zu", i);
      Lyr_CorrItem* next = c->CreateItem(text);
      mgr.CreateExplicitRelationship(last, next);
      last = next;
    }
    Lyr_CorrContainer* from = top->CreateContainer("from");
    from->CreateItem("x");
    if (reaching) {
      mgr.CreateImplicitRelationship(from, c, true, Lyr_CorrImplicitRelationship::DST_TO_SRC);
    } else {
      mgr.CreateImplicitRelationship(from, top->CreateContainer("to"), true,
                                     Lyr_CorrImplicitRelationship::SRC_TO_DST);
    }
    return Count(items, "items");
  });
  Step((step + ".upstream_query").c_str(), [&] {
    std::size_t found = Lyr_CorrAlgo::FindSourcesBeneathContainer(last, top).size();
    std::size_t expected = reaching ? items : items - 1;
    return Count(found, "sources") + (found == expected ? "" : " (WRONG)");
  });
}

void Chain(std::size_t items) { RunChain("chain", items, false); }
void ChainReaching(std::size_t items) { RunChain("chain_reaching", items, true); }

void ManySources(std::size_t sources) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("fan");
  std::vector<Lyr_CorrItem*> items;
  char name[32];
  for (std::size_t i = 0; i < sources; ++i) {
    std::snprintf(name, sizeof name, "s%09zu", i);
    items.push_back(c->CreateItem(name));
  }
  Lyr_CorrItem* derived = c->CreateItem("derived");
  Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(items[0], derived);
  Step("many_sources.add", [&] {
    for (std::size_t i = 1; i < sources; ++i) rel->AddSrcItem(items[i]);
    return Count(rel->GetSrcItems().size(), "sources");
  });
  Step("many_sources.validate", [&] {
    return std::string(mgr.DbgValidateState() ? "valid" : "INVALID");
  });
}

void Deletes(std::size_t count) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("big");
  std::vector<Lyr_CorrItem*> items;
  char name[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "n%09zu", i);
    items.push_back(c->CreateItem(name));
  }
  std::size_t deleted = 0;
  Step("deletes.delete", [&] {
    for (std::size_t i = 0; i < count; i += 5, ++deleted) {
      items[i]->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
    }
    return Count(deleted, "single deletions");
  });
  Step("deletes.read_list", [&] {
    std::size_t left = c->GetItems().size();
    return Count(left, "items left") + (left + deleted == count ? "" : " (WRONG)");
  });
}

struct Case {
  const char* name;
  std::size_t defaultSize;
  void (*run)(std::size_t);
};

const Case kCases[] = {
    {"deep_tree", 100000, DeepTree},
    {"chain", 1000000, Chain},
    {"chain_reaching", 1000000, ChainReaching},
    {"many_sources", 100000, ManySources},
    {"deletes", 1000000, Deletes},
};

// Runs one case in a child process; false when it died.
bool RunCase(const Case& c, std::size_t size) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    c.run(size);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::printf("%-30s : died (%s)\n", c.name,
              WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit status");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("shapes: one child process per case; times are wall clock\n");
  bool ok = true;
  if (argc == 1) {
    for (const Case& c : kCases) ok = RunCase(c, c.defaultSize) && ok;
    return ok ? 0 : 1;
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    const Case* found = nullptr;
    for (const Case& c : kCases) {
      if (name == c.name) found = &c;
    }
    if (!found) {
      std::fprintf(stderr, "shapes: unknown case '%s'\n", name.c_str());
      return 2;
    }
    std::size_t size =
        eq == std::string::npos ? found->defaultSize : std::strtoull(arg.c_str() + eq + 1, 0, 10);
    ok = RunCase(*found, size) && ok;
  }
  return ok ? 0 : 1;
}
