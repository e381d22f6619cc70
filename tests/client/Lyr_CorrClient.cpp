// A client of the installed interface: it includes only Lyr_Corr.h and links only the shared
// library. It builds, searches, moves and deletes containers of a database held in memory,
// checks the errors and the manager's state, and compares what the tracer printed on
// std::clog with the records expected for the environment it runs in.
//
//   lyr_corr_client                       DRV_LYR_CORR_DBG_TRACE must be unset: no records
//   lyr_corr_client --expect-build-trace  run with DRV_LYR_CORR_DBG_TRACE=BUILD=10
//
// Exit status 0 when every check holds; each failed check is printed on std::cerr.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Lyr_Corr.h"

// The client header brings the client interface alone; the classes behind it come with
// Lyr_CorrInternal.h.
#if defined(LYR_CORR_DATA_MGR_H) || defined(LYR_CORR_OBJECT_OWNER_H) ||    \
    defined(LYR_CORR_MANAGED_ITEM_H) || defined(LYR_CORR_OBJ_MGR_T_H) ||   \
    defined(LYR_CORR_STORAGE_H) || defined(LYR_CORR_ARCHIVE_H) ||          \
    defined(LYR_CORR_BYTE_STREAM_H) || defined(LYR_CORR_STREAM_UTSTR_H) || \
    defined(LYR_CORR_DBG_H) || defined(LYR_CORR_OBJECT_CONTEXT_H)
#error "Lyr_Corr.h brings internal classes"
#endif

namespace {

// Counts failed checks over the whole run; main turns it into the exit status.
int g_failures = 0;

// Records a failure without stopping, so every later check still runs and reports.
void Check(bool ok, const std::string& what) {
  if (ok) return;
  ++g_failures;
  std::cerr << "FAILED: " << what << "\n";
}

// Both strings are quoted in the message, so a stray trailing newline or space in a mismatch shows
// up.
void CheckEqual(const std::string& actual, const std::string& expected, const std::string& what) {
  Check(actual == expected,
        what + "\n  actual:   '" + actual + "'\n  expected: '" + expected + "'");
}

// Takes each container's short name, not its absolute one, and keeps the order of the input.
std::vector<std::string> Names(const std::vector<Lyr_CorrContainer*>& containers) {
  std::vector<std::string> names;
  for (Lyr_CorrContainer* c : containers) names.push_back(c->GetName().c_str());
  return names;
}

// Every part is followed by ";", so {"a", "c"} gives "a;c;" and an empty vector gives "".
std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& p : parts) text += p + ";";
  return text;
}

// Collects the absolute name of each container it is notified about, in the order the emitter
// calls it.
class CountingListener : public Lyr_CorrEvent::Listener1<Lyr_CorrContainer*> {
 public:
  void Notify(Lyr_CorrContainer* container) override {
    m_names.push_back(container->GetAbsoluteName().c_str());
  }
  std::vector<std::string> m_names;
};

// Returns the description of an E thrown by f, "unexpected: " plus what() for another
// std::exception, or "nothing thrown", so each outcome compares differently against the expected
// text; anything not derived from std::exception propagates.
template <class E, class F>
std::string Thrown(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.getDescription();
  } catch (const std::exception& e) {
    return std::string("unexpected: ") + e.what();
  }
  return "nothing thrown";
}

void Work() {
  // Two empty strings give a read-write database held only in memory.
  Lyr_CorrMgr mgr("", "");
  Check(mgr.IsModified(), "a new read-write database in memory is modified");
  Check(!mgr.CanCommit(), "a database in memory cannot commit");
  CheckEqual(Thrown<Lyr_CorrException::DatabaseIsReadonly>([&] { mgr.Commit(); }),
             "Lyr_CorrException::DatabaseIsReadonly\n", "Commit without a path");

  Lyr_CorrContainer* top = mgr.GetTopContainer();
  CheckEqual(top->GetAbsoluteName().c_str(), "/", "top container name");
  Lyr_CorrContainer* a = top->CreateContainer("a");
  Lyr_CorrContainer* b = a->CreateContainer("b");
  top->CreateContainer("c");
  CheckEqual(b->GetAbsoluteName().c_str(), "/a/b/", "absolute name");
  Check(top->FindContainer("a") == a && a->FindContainer("b") == b, "FindContainer");
  Check(top->FindContainer("b") == nullptr, "FindContainer is not recursive");
  CheckEqual(Join(Names(top->GetContainers())), "a;c;", "children in creation order");
  CheckEqual(Thrown<Lyr_CorrException::DuplicateObjectFound>([&] { top->CreateContainer("c"); }),
             "Lyr_CorrException::DuplicateObjectFound. Container '/' already contains an item or "
             "container named 'c'.\n",
             "duplicate container");
  CheckEqual(Thrown<Lyr_CorrException::InvalidRequest>([&] { a->MoveUp(); }),
             "Lyr_CorrException::InvalidRequest\n", "MoveUp of a child of the top container");

  // Registered only after the duplicate and MoveUp checks, so the events come from the deletions
  // below; it is removed again before this local goes out of scope.
  CountingListener listener;
  Lyr_CorrEvent::GetCorrContainerDeletedEmitter().AddListener(&listener);
  // b moves from /a/ to the top container and is appended after c, which is what the next two
  // checks expect.
  b->MoveUp();
  CheckEqual(Join(Names(top->GetContainers())), "a;c;b;", "MoveUp appends to the grandparent");
  CheckEqual(b->GetAbsoluteName().c_str(), "/b/", "absolute name after MoveUp");
  b->CreateContainer("d");
  // b's child d is reported before b itself, both in the events and in the trace records.
  b->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  CheckEqual(Join(Names(top->GetContainers())), "a;c;", "Delete");
  CheckEqual(Join(listener.m_names), "/b/d/;/b/;", "container-deleted events");
  CheckEqual(Thrown<Lyr_CorrException::CannotDeleteTopContainer>(
                 [&] { top->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS); }),
             "Lyr_CorrException::CannotDeleteTopContainer. The top level container may not be "
             "deleted.\n",
             "deleting the top container");
  // Deletes a and c in list order, giving the last two "Deleting container" records.
  top->DeleteContainers(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
  Check(top->GetContainers().empty(), "DeleteContainers");
  Lyr_CorrEvent::GetCorrContainerDeletedEmitter().RemoveListener(&listener);
  Check(Lyr_CorrMgr::GetCorrMgrForObject(top) == &mgr, "GetCorrMgrForObject");
  Check(mgr.DbgValidateState(), "DbgValidateState");
}

// Trace records with the line numbers left out: "...Lyr_CorrDataMgr(#): ...".
std::string WithoutLineNumbers(const std::string& text) {
  // Example: "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrDataMgr(57): x" becomes "...Lyr_CorrDataMgr(#):
  // x". Only lines with the prefix change, and only when the first "(" comes before the first "):
  // ". Every line gets a "\n" appended, and an empty capture stays empty.
  std::istringstream in(text);
  std::string result;
  for (std::string line; std::getline(in, line);) {
    std::size_t open = line.find('(');
    std::size_t close = line.find("): ");
    if (line.rfind("LYR_CORR_TRACE:", 0) == 0 && open != std::string::npos &&
        close != std::string::npos && open < close) {
      line.replace(open + 1, close - open - 1, "#");
    }
    result += line + "\n";
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is looked at; any other argument runs the checks that expect no
  // records.
  bool expectTrace = argc > 1 && std::string(argv[1]) == "--expect-build-trace";
  std::ostringstream captured;
  // Swaps std::clog's buffer so the tracer's output lands in captured. It must be restored before
  // captured is destroyed, or std::clog would point at a dead buffer.
  std::streambuf* old = std::clog.rdbuf(captured.rdbuf());
  Work();
  std::clog.rdbuf(old);

  std::string expected;
  if (expectTrace) {
    const std::string container = "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrManagedContainer(#): ";
    const std::string data = "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrDataMgr(#): ";
    // Follows the order of Work: four creations, then the deletions of /b/d/, /b/, /a/ and /c/.
    expected = container + "Created container: /a/\n" +    //
               container + "Created container: /a/b/\n" +  //
               container + "Created container: /c/\n" +    //
               container + "Created container: /b/d/\n" +  //
               data + "Deleting container '/b/d/'\n" +     //
               data + "Deleting container '/b/'\n" +       //
               data + "Deleting container '/a/'\n" +       //
               data + "Deleting container '/c/'\n";
  }
  // Without --expect-build-trace the expected text is empty, so any record on std::clog counts as
  // a failure.
  CheckEqual(WithoutLineNumbers(captured.str()), expected, "trace records on std::clog");
  if (g_failures == 0) std::cout << "all checks passed\n";
  return g_failures == 0 ? 0 : 1;
}
