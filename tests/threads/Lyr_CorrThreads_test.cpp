// Managers on different threads: each thread opens, changes, checks and closes managers of
// its own, while the process-wide parts (default name repository, default container data,
// protected property names, deletion events, tracer and dump buffers) are shared.
//
// Each scenario runs in a forked child, so that a crash fails that test alone; the child
// reports the first failed check through a pipe and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FenTestDir.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrEvent.h"
#include "Lyr_CorrInternal.h"
#include "Lyr_CorrNameRepo_Basic.h"
#include "Lyr_CorrPropertyRegistry.h"

#if defined(__SANITIZE_THREAD__)
#define LYR_CORR_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LYR_CORR_TEST_TSAN 1
#endif
#endif

#ifdef LYR_CORR_TEST_TSAN
// A child ends with _Exit, which skips the sanitizer's exit status: stop at the first report
// instead, whatever TSAN_OPTIONS says, so that a race fails the test.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }
#endif

namespace {

// Unguarded shared state crashes only now and then, so a plain build runs many rounds; the
// thread sanitizer reports a race at its first overlap and needs few.
#ifdef LYR_CORR_TEST_TSAN
constexpr unsigned kRoundScale = 1;
#else
constexpr unsigned kRoundScale = 60;
#endif

constexpr unsigned kThreads = 4;
constexpr unsigned kItemsPerRound = 20;
// Managers opened only to be closed again: the shared parts are touched at opening and closing.
constexpr unsigned kFewItems = 2;
constexpr const char* kProtectedName = "Lyr_CorrMgrTest_Data";

// A check inside a worker: the first failure is kept, later ones are dropped.
class Checks {
 public:
  void Expect(bool condition, const std::string& what) {
    if (!condition && m_failure.empty()) m_failure = what;
  }
  bool Failed() const { return !m_failure.empty(); }
  const std::string& Failure() const { return m_failure; }

 private:
  std::string m_failure;
};

// Runs `work(thread, checks)` on kThreads threads at once and returns the first failure of
// any of them ("" when every check held).
std::string RunThreads(const std::function<void(unsigned, Checks&)>& work) {
  std::vector<Checks> checks(kThreads);
  std::vector<std::thread> threads;
  std::atomic<unsigned> ready{0};
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();  // start together
      try {
        work(t, checks[t]);
      } catch (const std::exception& e) {
        checks[t].Expect(false, "thread " + std::to_string(t) + " threw: " + e.what());
      } catch (...) {
        checks[t].Expect(false, "thread " + std::to_string(t) + " threw");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Checks& c : checks) {
    if (c.Failed()) return c.Failure();
  }
  return "";
}

// Runs `body` in a forked child. The child's verdict ("" for success) comes back through a
// pipe; a crash shows as the signal that ended the child.
::testing::AssertionResult InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
  if (child == 0) {
    ::close(fds[0]);
    std::string verdict;
    try {
      verdict = body();
    } catch (const std::exception& e) {
      verdict = std::string("threw: ") + e.what();
    }
    if (!verdict.empty()) {
      [[maybe_unused]] ssize_t written = ::write(fds[1], verdict.data(), verdict.size());
    }
    ::close(fds[1]);
    std::_Exit(verdict.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string verdict;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) verdict.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid";
  if (WIFSIGNALED(status)) {
    return ::testing::AssertionFailure() << "the child crashed: " << strsignal(WTERMSIG(status));
  }
  if (WEXITSTATUS(status) != 0) {
    return ::testing::AssertionFailure()
           << "the child failed (exit status " << WEXITSTATUS(status) << "): " << verdict;
  }
  return ::testing::AssertionSuccess();
}

std::string ItemName(unsigned thread, unsigned round, unsigned k) {
  return "item" + std::to_string(thread) + "_" + std::to_string(round) + "_" + std::to_string(k);
}

// Builds and checks a small graph in a manager: a container of the thread with items,
// properties on both, a protected property, and a container without properties.
void BuildAndCheck(Lyr_CorrMgr& mgr, unsigned thread, unsigned round, unsigned items,
                   Checks& checks) {
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  const std::string containerName = "c" + std::to_string(thread);
  Lyr_CorrContainer* container = top->FindContainer(containerName);
  if (!container) container = top->CreateContainer(containerName);
  Lyr_CorrContainer* bare = top->FindContainer("bare");
  if (!bare) bare = top->CreateContainer("bare");
  container->SetProperty_INT32("round", static_cast<int>(round), nullptr);
  for (unsigned k = 0; k < items; ++k) {
    Lyr_CorrItem* item = container->CreateItem(ItemName(thread, round, k));
    item->SetProperty_INT32("k", static_cast<int>(k), nullptr);
  }
  for (unsigned k = 0; k < items; ++k) {
    const std::string name = ItemName(thread, round, k);
    Lyr_CorrItem* item = container->FindItem(name);
    checks.Expect(item != nullptr, "item not found: " + name);
    if (!item) return;
    checks.Expect(item->GetName().str() == name,
                  "item name " + item->GetName().str() + " != " + name);
    checks.Expect(item->GetAbsoluteName().str() == "/" + containerName + "/" + name,
                  "absolute name " + item->GetAbsoluteName().str());
    checks.Expect(item->GetProperty_INT32("k", nullptr) == static_cast<int>(k), "property k");
  }
  checks.Expect(container->GetName().str() == containerName, "container name");
  checks.Expect(container->GetProperty_INT32("round", nullptr) == static_cast<int>(round),
                "container property");
  checks.Expect(!bare->HasProperty("round"), "a property leaked onto a container without any");
  // The protected name wants its key: without one, every access is refused.
  checks.Expect(!Lyr_CorrPropertyRegistry::Get().IsProperAccessor(kProtectedName, nullptr),
                "protected property accepted without a key");
  checks.Expect(Lyr_CorrPropertyRegistry::Get().IsProperAccessor("k", nullptr),
                "ordinary property refused without a key");
  bool refused = false;
  try {
    container->SetProperty_INT32(kProtectedName, 1, nullptr);
  } catch (const Lyr_CorrException::IncorrectPropertyAccessor&) {
    refused = true;
  }
  checks.Expect(refused, "protected property written without a key");
}

// Counts, per thread, the deletion events it was told about; the events of a thread's own
// managers must arrive on that thread.
thread_local const Lyr_CorrMgr* t_closing = nullptr;
thread_local unsigned t_managerEvents = 0;
thread_local unsigned t_containerEvents = 0;
thread_local bool t_foreignEvent = false;

class ManagerListener : public Lyr_CorrEvent::Listener1<Lyr_CorrMgr*> {
 public:
  void Notify(Lyr_CorrMgr* mgr) override {
    if (mgr != t_closing) t_foreignEvent = true;
    ++t_managerEvents;
  }
};

class ContainerListener : public Lyr_CorrEvent::Listener1<Lyr_CorrContainer*> {
 public:
  void Notify(Lyr_CorrContainer* container) override {
    if (t_closing == nullptr || container == nullptr) t_foreignEvent = true;
    ++t_containerEvents;
  }
};

// A listener of one thread, added and removed around each of its managers while the other
// threads notify: it counts only the events that reach it on its own thread.
class OwnThreadListener : public Lyr_CorrEvent::Listener1<Lyr_CorrMgr*> {
 public:
  void Notify(Lyr_CorrMgr*) override {
    if (std::this_thread::get_id() == m_thread) ++m_calls;
  }
  const std::thread::id m_thread = std::this_thread::get_id();
  unsigned m_calls = 0;
};

void Close(std::unique_ptr<Lyr_CorrMgr>& mgr) {
  t_closing = mgr.get();
  mgr.reset();
  t_closing = nullptr;
}

// The in-memory round of a thread: open, build, check, close, with a listener of its own.
void InMemoryRounds(unsigned thread, unsigned rounds, Checks& checks) {
  OwnThreadListener own;
  for (unsigned round = 0; round < rounds && !checks.Failed(); ++round) {
    Lyr_CorrEvent::GetCorrMgrDeletedEmitter().AddListener(&own);
    auto mgr = std::make_unique<Lyr_CorrMgr>("", "");
    BuildAndCheck(*mgr, thread, round, kFewItems, checks);
    checks.Expect(mgr->DbgValidateState(), "the manager does not validate");
    Close(mgr);
    Lyr_CorrEvent::GetCorrMgrDeletedEmitter().RemoveListener(&own);
  }
  checks.Expect(own.m_calls == rounds, "own listener saw " + std::to_string(own.m_calls) + " of " +
                                           std::to_string(rounds) + " closings");
}

// Runs the in-memory rounds on every thread with the process-wide listeners registered.
std::string InMemoryScenario(unsigned rounds) {
  ManagerListener managers;
  ContainerListener containers;
  Lyr_CorrEvent::GetCorrMgrDeletedEmitter().AddListener(&managers);
  Lyr_CorrEvent::GetCorrContainerDeletedEmitter().AddListener(&containers);
  std::string failure = RunThreads([rounds](unsigned thread, Checks& checks) {
    InMemoryRounds(thread, rounds, checks);
    checks.Expect(!t_foreignEvent, "a deletion event arrived on another thread");
    checks.Expect(t_managerEvents == rounds, "manager events: " + std::to_string(t_managerEvents));
    // "/", the thread's container and "bare" per manager.
    checks.Expect(t_containerEvents == 3 * rounds,
                  "container events: " + std::to_string(t_containerEvents));
  });
  Lyr_CorrEvent::GetCorrMgrDeletedEmitter().RemoveListener(&managers);
  Lyr_CorrEvent::GetCorrContainerDeletedEmitter().RemoveListener(&containers);
  return failure;
}

class ManagersOnThreads : public FenTestDir {};

TEST_F(ManagersOnThreads, InMemoryManagersOpenBuildAndClose) {
  EXPECT_TRUE(InChild([] { return InMemoryScenario(200 * kRoundScale); }));
}

// Each thread commits to and reopens a database file of its own; managers that share the
// default name repository with no other open manager and managers that do not both occur.
TEST_F(ManagersOnThreads, DatabaseFilesCommitAndReopen) {
  const std::string dir = m_dir;
  EXPECT_TRUE(InChild([dir] {
    return RunThreads([&dir](unsigned thread, Checks& checks) {
      const std::string path = dir + "/t" + std::to_string(thread) + ".lcdb";
      constexpr unsigned kRounds = 6;
      for (unsigned round = 0; round < kRounds && !checks.Failed(); ++round) {
        {
          auto writer = std::make_unique<Lyr_CorrMgr>(path, "");
          BuildAndCheck(*writer, thread, round, kItemsPerRound, checks);
          // Scratch managers in memory beside the open database, as a tool keeps them.
          for (unsigned scratch = 0; scratch < 5 * kRoundScale; ++scratch) {
            auto inMemory = std::make_unique<Lyr_CorrMgr>("", "");
            BuildAndCheck(*inMemory, thread, round, kFewItems, checks);
            Close(inMemory);
          }
          writer->Commit();
          Close(writer);
        }
        auto reader = std::make_unique<Lyr_CorrMgr>(path, "", Lyr_CorrMgr::DB_READONLY);
        const Lyr_CorrContainer* container =
            reader->GetTopContainer()->FindContainer("c" + std::to_string(thread));
        checks.Expect(container != nullptr, "container lost in " + path);
        if (!container) return;
        checks.Expect(container->GetItems().size() == (round + 1) * kItemsPerRound,
                      "item count " + std::to_string(container->GetItems().size()));
        for (unsigned r = 0; r <= round; ++r) {
          const std::string name = ItemName(thread, r, kItemsPerRound - 1);
          const Lyr_CorrItem* item = container->FindItem(name);
          checks.Expect(item && item->GetName().str() == name, "stored item lost: " + name);
        }
        checks.Expect(container->GetProperty_INT32("round", nullptr) == static_cast<int>(round),
                      "stored container property");
        checks.Expect(reader->DbgValidateState(), "the reopened database does not validate");
        Close(reader);
      }
    });
  }));
}

// Tracing and dumping from several threads: each trace record is whole, none is lost, and
// every thread's dumps are what one thread alone would print.
TEST_F(ManagersOnThreads, TraceRecordsAndDumpsStayWhole) {
  EXPECT_TRUE(InChild([] {
    auto dumpOf = [] {
      Lyr_CorrMgr mgr("", "");
      Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("c");
      for (unsigned k = 0; k < 5; ++k) c->CreateItem("item" + std::to_string(k));
      std::ostringstream dump;
      mgr.DbgDump(dump, 2);
      return dump.str();
    };
    const std::string expectedDump = dumpOf();
    std::ostringstream sink;
    Lyr_CorrDbg::s_Tracer->SetOutput(sink);
    Lyr_CorrDbg::s_Tracer->SetTraceLevel("BUILD", 10);
    constexpr unsigned kRounds = 4 * kRoundScale;
    std::string failure = RunThreads([&](unsigned thread, Checks& checks) {
      for (unsigned round = 0; round < kRounds && !checks.Failed(); ++round) {
        auto mgr = std::make_unique<Lyr_CorrMgr>("", "");
        BuildAndCheck(*mgr, thread, round, kItemsPerRound, checks);
        Close(mgr);
        checks.Expect(dumpOf() == expectedDump, "a dump changed under another thread");
      }
    });
    Lyr_CorrDbg::s_Tracer->RemoveTrace("BUILD");
    Lyr_CorrDbg::s_Tracer->SetOutput(std::clog);
    if (!failure.empty()) return failure;
    std::istringstream lines(sink.str());
    unsigned created = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("LYR_CORR_TRACE:BUILD:10:../s/", 0) != 0) return "broken record: " + line;
      if (line.find("Created item: /c") != std::string::npos) ++created;
    }
    // The dumps' managers trace their items too.
    const unsigned expected = kThreads * kRounds * (kItemsPerRound + 5);
    if (created != expected) {
      return "created-item records: " + std::to_string(created) + " of " + std::to_string(expected);
    }
    return std::string();
  }));
}

// A listener that stays in its Notify until released.
class BlockingListener : public Lyr_CorrEvent::Listener1<Lyr_CorrMgr*> {
 public:
  void Notify(Lyr_CorrMgr*) override {
    m_entered = true;
    while (!m_release) std::this_thread::yield();
    m_returned = true;
  }
  std::atomic<bool> m_entered{false};
  std::atomic<bool> m_release{false};
  std::atomic<bool> m_returned{false};
};

// A listener removed on one thread while another thread is inside it: the removal returns
// only after that call has returned, so the listener may be destroyed right after it.
TEST(DeletionEventsOnThreads, RemovingWaitsForACallUnderWayOnAnotherThread) {
  EXPECT_TRUE(InChild([] {
    auto& emitter = Lyr_CorrEvent::GetCorrMgrDeletedEmitter();
    BlockingListener listener;
    emitter.AddListener(&listener);
    std::thread closer([] { Lyr_CorrMgr mgr("", ""); });
    while (!listener.m_entered) std::this_thread::yield();
    std::atomic<bool> removed{false};
    bool returnedBeforeRemoval = false;
    std::thread remover([&] {
      emitter.RemoveListener(&listener);
      returnedBeforeRemoval = listener.m_returned;
      removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool removedWhileInside = removed;
    listener.m_release = true;
    remover.join();
    closer.join();
    if (removedWhileInside) return std::string("RemoveListener returned while the listener ran");
    if (!returnedBeforeRemoval) return std::string("RemoveListener returned before the call");
    if (!emitter.GetListeners().empty()) return std::string("the listener is still registered");
    return std::string();
  }));
}

}  // namespace
