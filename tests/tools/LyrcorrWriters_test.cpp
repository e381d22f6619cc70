// lyrcorr import beside other programs: a database held by another writer, and SIGINT or
// SIGTERM arriving while the import waits for its input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Lyr_Corr.h"
#include "LyrcorrRunner.h"

namespace {

// Adds to LyrcorrTest a fixed database path and Entries, which counts what UT_DIR lists for a
// directory. The signal test uses Entries on the tool's TMPDIR to watch its working directory
// appear and go away.
class LyrcorrWritersTest : public LyrcorrTest {
 protected:
  std::string Db() const { return Path("flow.cpd"); }
  static std::size_t Entries(const std::string& directory) {
    return UT_DIR(directory, false).size();
  }
};

TEST_F(LyrcorrWritersTest, ImportIntoADatabaseInUseSaysSoAndChangesNothing) {
  ASSERT_EQ(Run({"import", Db(), "-"}, "item /a/x\n").status, 0);
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  // The child holds the database open read-write, and the two pipes set the order: it writes one
  // byte once the manager is open, then blocks until the parent closes its end of toChild.
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(toParent[0]);
    ::close(toChild[1]);
    char byte = 'r';
    {
      // The inner scope destroys the manager before _exit, which runs no destructors.
      Lyr_CorrMgr mgr(Db(), "", Lyr_CorrMgr::DB_READWRITE);
      if (::write(toParent[1], &byte, 1) != 1) ::_exit(2);
      if (::read(toChild[0], &byte, 1) < 0) ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(toParent[1]);
  ::close(toChild[0]);
  char byte = 0;
  // Waiting for the byte means the import below always meets a database that is already held.
  ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
  const std::string before = ReadAll(Db());
  ToolResult result = Run({"import", Db(), "-"}, "item /a/y\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "lyrcorr: " + Db() + ": the database is in use by another writer\n");
  EXPECT_EQ(ReadAll(Db()), before);
  ::close(toChild[1]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  ::close(toParent[0]);
  // Once the holder is reaped, the same import succeeds, so the refusal came from the holder
  // alone.
  EXPECT_EQ(Run({"import", Db(), "-"}, "item /a/y\n").status, 0);
}

struct InterruptCase {
  int signal;
  bool existing;
};

TEST_F(LyrcorrWritersTest, SignalDuringImportEndsCleanly) {
  const InterruptCase cases[] = {
      {SIGINT, false}, {SIGTERM, false}, {SIGINT, true}, {SIGTERM, true}};
  int n = 0;
  for (const InterruptCase& test : cases) {
    // Each case gets its own database, FIFO and TMPDIR, so nothing one case leaves behind affects
    // the next.
    const std::string suffix = std::to_string(n++);
    SCOPED_TRACE("signal " + std::to_string(test.signal) + (test.existing ? " existing" : " new"));
    const std::string db = Path("db" + suffix + ".cpd"), fifo = Path("in" + suffix);
    const std::string tmp = Path("tmp" + suffix);
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    // The tool's open of the FIFO blocks until the parent opens it for writing. Reading past the
    // first line blocks while the writer stays open, so the tool stays in the middle of its
    // import.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    if (test.existing) {
      ASSERT_EQ(Run({"import", db, "-"}, "item /a/x\n").status, 0);
    }
    const std::string before = test.existing ? ReadAll(db) : "";
    const pid_t tool = ::fork();
    if (tool == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      const int quiet = ::open("/dev/null", O_WRONLY);
      // The error file sits beside tmp, not inside it, so it never counts as an entry.
      const int err = ::open((tmp + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(quiet, 1);
      ::dup2(err, 2);
      ::execl(LYRCORR_PATH, LYRCORR_PATH, "import", db.c_str(), fifo.c_str(), nullptr);
      ::_exit(127);
    }
    // The tool opens its input first, then the database in its working directory, and then
    // waits on the FIFO for the rest of its lines.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string line = "item /n/x\n";
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // Polls at most 1000 times every 10 ms, about ten seconds, for the working directory to
    // appear.
    for (int i = 0; i < 1000 && Entries(tmp) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Entries(tmp), 1u);
    ::kill(tool, test.signal);
    int status = 0;
    ::waitpid(tool, &status, 0);
    ::close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == test.signal) << status;
    EXPECT_EQ(Entries(tmp), 0u) << "the working directory is gone";
    EXPECT_NE(ReadAll(tmp + ".err").find("lyrcorr: interrupted; " + db), std::string::npos);
    if (test.existing) {
      EXPECT_EQ(ReadAll(db), before);
    } else {
      EXPECT_FALSE(Exists(db));
    }
  }
}

}  // namespace
