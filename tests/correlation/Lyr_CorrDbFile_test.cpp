// The database file as several programs see it: one writer at a time (across processes and
// within one), readers beside it, a file replaced or rewritten behind a manager, paths that
// are not plain database files, and the caller's temporary directory.
#include "Lyr_CorrDbFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FenTestDir.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrErrorReason.h"

namespace {

using Mode = Lyr_CorrMgr::DB_MODE;

// A child process driven step by step over two pipes: the parent waits for the child's
// signal byte and answers with its own.
class Child {
 public:
  // Creates both pipes and forks. The child closes the ends it does not use, runs body and leaves
  // by _exit: 0 when body returns, 3 when it throws a std::exception. It therefore never returns
  // into the test runner it was copied from and runs none of its exit handlers. The parent closes
  // the other two ends, so a read on either side sees end-of-file once the other side is gone
  // instead of blocking.
  explicit Child(const std::function<void(Child&)>& body) {
    if (::pipe(m_toParent) != 0 || ::pipe(m_toChild) != 0) ADD_FAILURE() << "pipe";
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(m_toParent[0]);
      ::close(m_toChild[1]);
      int status = 0;
      try {
        body(*this);
      } catch (const std::exception& e) {
        status = 3;
      }
      ::_exit(status);
    }
    ::close(m_toParent[1]);
    ::close(m_toChild[0]);
  }
  // Reaps a child the test did not wait for, e.g. when an assertion ended the test early; Wait
  // sets m_pid to -1, so no child is waited for twice.
  ~Child() {
    if (m_pid > 0) Wait();
  }
  // In the child: tell the parent, then wait for its answer (false when the parent is gone).
  bool Signal(char byte = 'r') {
    char answer;
    // True only when the byte went out and one byte came back; after the parent's Wait has closed
    // its writing end the read returns 0 and this gives false.
    return ::write(m_toParent[1], &byte, 1) == 1 && ::read(m_toChild[0], &answer, 1) == 1;
  }
  // In the parent.
  char AwaitChild() {
    char byte = 0;
    // Gives 0 when the child closed its end or exited without sending, which never equals 'r', so
    // the tests' ASSERT_EQ fails rather than hangs.
    return ::read(m_toParent[0], &byte, 1) == 1 ? byte : 0;
  }
  void Answer() {
    // Signal does not look at the value; any single byte releases the child.
    char byte = 'g';
    ASSERT_EQ(::write(m_toChild[1], &byte, 1), 1);
  }
  // SIGKILL cannot be caught: the child ends without running any destructor, as a crashed writer
  // would.
  void Kill() { ::kill(m_pid, SIGKILL); }
  // Closing the parent's writing end first wakes a child blocked in Signal with end-of-file, so
  // waitpid cannot wait forever on it; the result is the raw waitpid status, 0 for a normal exit
  // with code 0.
  int Wait() {
    ::close(m_toChild[1]);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    ::close(m_toParent[0]);
    m_pid = -1;
    return status;
  }

 private:
  // -1 when there is no child left to reap.
  pid_t m_pid = -1;
  int m_toParent[2];
  int m_toChild[2];
};

class DbFileTest : public FenTestDir {
 protected:
  // Every test uses this one database file in its own scratch directory.
  std::string Db() const { return Path("test.cpd"); }

  // Each call makes a manager of its own, and dropping or resetting the pointer closes that
  // database. An empty tempDir leaves the choice of working directory to the manager, which
  // TempDirTest shows to be TMPDIR.
  static std::unique_ptr<Lyr_CorrMgr> Open(const std::string& path, Mode mode = Lyr_CorrMgr::DB_READWRITE,
                                           const std::string& tempDir = "") {
    return std::make_unique<Lyr_CorrMgr>(path, tempDir, mode);
  }
  static void AddItem(Lyr_CorrMgr& mgr, const std::string& name) {
    mgr.GetTopContainer()->CreateItem(name);
  }
  static bool HasItem(const std::string& path, const std::string& name) {
    // The read-only manager lives only for this expression, so the check holds the file no longer
    // than the lookup.
    return Open(path, Lyr_CorrMgr::DB_READONLY)->GetTopContainer()->FindItem(name) != nullptr;
  }
  // The description and cause of the library error `action` throws, "" when it throws none.
  template <class Error>
  static std::string Failure(const std::function<void()>& action) {
    // Only Error is caught; any other exception leaves this function and fails the test. The two
    // parts are joined with '|' so that one EXPECT_EQ checks both message and cause.
    try {
      action();
    } catch (const Error& e) {
      return std::string(e.what()) + "|" + Lyr_CorrException::GetReason(e);
    }
    return "";
  }
  static std::string InUse(const std::string& path) {
    // Expected text for a writer refused because another one holds the file: the write error
    // naming the path, then the in-use reason.
    return "Lyr_CorrException::CannotWriteDatabase. Unable to write '" + path + "'.\n|" +
           Lyr_CorrException::kReasonInUse;
  }
};

// ---------------------------------------------------------------------------------------------
// One writer

TEST_F(DbFileTest, SecondWriterInAnotherProcessIsRefusedWhileTheFirstLivesAndCommits) {
  // Creates the database and closes it at once, so both processes below open an existing file.
  Open(Db()).reset();
  Child child([&](Child& self) {
    auto mgr = Open(Db());
    AddItem(*mgr, "first");
    mgr->Commit();
    // The parent now tries a second writer while this one still lives; when the parent is gone the
    // child stops here.
    if (!self.Signal()) return;
    // A commit replaces the file: the new one is guarded as well.
    AddItem(*mgr, "second");
    mgr->Commit();
    self.Signal();
  });
  // The child has committed once and still holds its manager.
  ASSERT_EQ(child.AwaitChild(), 'r');
  const std::string committed = ReadAll(Db());
  EXPECT_EQ(Failure<Lyr_CorrException::CannotWriteDatabase>([&] { Open(Db()); }), InUse(Db()));
  // The refused opening must not have changed the committed bytes.
  EXPECT_EQ(ReadAll(Db()), committed);
  // Readers are never refused.
  EXPECT_TRUE(HasItem(Db(), "first"));
  // Lets the child commit again; that commit puts a new file in place, and the refusal below shows
  // the guard holds for it as well.
  child.Answer();
  ASSERT_EQ(child.AwaitChild(), 'r');
  EXPECT_EQ(Failure<Lyr_CorrException::CannotWriteDatabase>([&] { Open(Db()); }), InUse(Db()));
  child.Answer();
  // Exit code 0: both commits in the child went through without throwing.
  EXPECT_EQ(child.Wait(), 0);
  // With the child gone, a writer is accepted and sees the second commit.
  auto mgr = Open(Db());
  EXPECT_NE(mgr->GetTopContainer()->FindItem("second"), nullptr);
}

TEST_F(DbFileTest, KilledWriterLeavesNothingThatBlocksTheNextOne) {
  Open(Db()).reset();
  Child child([&](Child& self) {
    auto mgr = Open(Db());
    // No answer ever comes, so the child stays blocked here with its writer open until it is
    // killed.
    self.Signal();
    ::pause();
  });
  ASSERT_EQ(child.AwaitChild(), 'r');
  EXPECT_EQ(Failure<Lyr_CorrException::CannotWriteDatabase>([&] { Open(Db()); }), InUse(Db()));
  // The killed writer's manager is never destroyed, yet the next writer must still be let in.
  child.Kill();
  child.Wait();
  auto mgr = Open(Db());
  AddItem(*mgr, "after");
  mgr->Commit();
  EXPECT_TRUE(HasItem(Db(), "after"));
}

TEST_F(DbFileTest, SecondWriterInTheSameProcessIsRefusedAlsoThroughALink) {
  auto writer = Open(Db());
  // A second path to the same file; openings through both paths must be refused.
  ASSERT_EQ(::symlink(Db().c_str(), Path("link.cpd").c_str()), 0);
  EXPECT_EQ(Failure<Lyr_CorrException::CannotWriteDatabase>([&] { Open(Db()); }), InUse(Db()));
  EXPECT_EQ(Failure<Lyr_CorrException::CannotWriteDatabase>([&] { Open(Path("link.cpd")); }),
            InUse(Path("link.cpd")));
  AddItem(*writer, "x");
  // A commit in this process does not lift the refusal either.
  writer->Commit();
  EXPECT_EQ(Failure<Lyr_CorrException::CannotWriteDatabase>([&] { Open(Db()); }), InUse(Db()));
  writer.reset();
  // Only destroying the writer releases the file.
  EXPECT_NE(Open(Db()), nullptr);
}

TEST_F(DbFileTest, ReaderKeepsTheFileItOpenedWhileAWriterCommits) {
  {
    auto mgr = Open(Db());
    Lyr_CorrContainer* c = mgr->GetTopContainer()->CreateContainer("c");
    for (int i = 0; i < 300; ++i) c->CreateItem("old" + std::to_string(i));
    mgr->Commit();
  }
  auto reader = Open(Db(), Lyr_CorrMgr::DB_READONLY);
  // The writer opens after the reader, while the reader's manager is still alive.
  auto writer = Open(Db());
  Lyr_CorrContainer* c = writer->GetTopContainer()->FindContainer("c");
  c->CreateItem("new");
  c->FindItem("old7")->SetProperty_INT32("p", 7);
  // The commit replaces the file the reader opened, and the reader has not yet read c's item list.
  writer->Commit();
  // The reader loads the item list and the pools only now, from the file it opened.
  Lyr_CorrContainer* seen = reader->GetTopContainer()->FindContainer("c");
  // Neither the new item nor the property set on old7 reaches the reader.
  EXPECT_EQ(seen->FindItem("new"), nullptr);
  ASSERT_NE(seen->FindItem("old7"), nullptr);
  EXPECT_FALSE(seen->FindItem("old7")->HasProperty("p"));
}

// ---------------------------------------------------------------------------------------------
// A file replaced or changed behind the manager

struct Tampering {
  const char* name;
  // Changes the file at path after the manager opened it, as another program would.
  std::function<void(const std::string& path)> apply;
};

TEST_F(DbFileTest, CommitRefusesAFileReplacedOrChangedBehindTheManager) {
  {
    auto mgr = Open(Db());
    Lyr_CorrContainer* c = mgr->GetTopContainer()->CreateContainer("c");
    // 20000 items make the file longer than 400000 bytes, so the 300000 zeroed bytes from offset
    // 100 (through 300099) and the byte at 5000 all lie inside it.
    for (int i = 0; i < 20000; ++i) c->CreateItem("item" + std::to_string(i));
    mgr->Commit();
  }
  ASSERT_GT(ReadAll(Db()).size(), 400000u);
  const std::string other = Path("other");
  const std::vector<Tampering> cases = {
      {"replaced by a rename", [&](const std::string& path) {
         WriteAll(other, "another program's file");
         // rename puts a different file at the path in place of the one the manager opened.
         ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
       }},
      {"300 KB zeroed in place", [](const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY);
         const std::string zeros(300000, '\0');
         // Overwrites bytes 100 to 300099 of the same file.
         ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 100), static_cast<ssize_t>(zeros.size()));
         ::close(fd);
       }},
      {"one byte changed in place", [](const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "\x7f", 1, 5000), 1);
         ::close(fd);
       }},
      {"cut short", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 1000), 0); }},
      {"removed", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }},
  };
  const std::string original = ReadAll(Db());
  for (const Tampering& tampering : cases) {
    SCOPED_TRACE(tampering.name);
    // Each case starts from the committed bytes, including the case after the file was removed.
    WriteAll(Db(), original);
    // The manager opens before the tampering and holds a change of its own.
    auto mgr = Open(Db());
    AddItem(*mgr, "mine");
    tampering.apply(Db());
    // Records what the other program left, to compare after the refused commit.
    const bool present = ::access(Db().c_str(), F_OK) == 0;
    const std::string theirs = ReadAll(Db());
    const std::string failure =
        Failure<Lyr_CorrException::CannotWriteDatabase>([&] { mgr->Commit(); });
    EXPECT_NE(failure.find("Unable to write '" + Db() + "'"), std::string::npos) << failure;
    EXPECT_NE(failure.find("by another program"), std::string::npos) << failure;
    // The commit neither brings back a removed file nor touches the other program's bytes.
    EXPECT_EQ(::access(Db().c_str(), F_OK) == 0, present);
    EXPECT_EQ(ReadAll(Db()), theirs);
    // The refused change stays pending in memory, ready for another commit.
    EXPECT_TRUE(mgr->IsModified());
    EXPECT_NE(mgr->GetTopContainer()->FindItem("mine"), nullptr);
    std::vector<std::string> left;
    // The directory must hold only the database, or nothing at all when it was removed.
    for (const auto& name : UT_DIR(m_dir, true)) left.push_back(name.str());
    EXPECT_EQ(left, present ? std::vector<std::string>{"test.cpd"} : std::vector<std::string>{})
        << "no commit file left";
  }
}

// ---------------------------------------------------------------------------------------------
// Paths that are not plain database files

TEST_F(DbFileTest, CommitThroughALinkWritesTheFileItNames) {
  Open(Db()).reset();
  const std::string link = Path("link.cpd");
  // A relative target, resolved from the link's own directory.
  ASSERT_EQ(::symlink("test.cpd", link.c_str()), 0);
  {
    auto mgr = Open(link);
    AddItem(*mgr, "through-link");
    mgr->Commit();
  }
  struct stat status;
  // lstat does not follow the link, so this shows that the commit wrote through the link and left
  // the link itself in place.
  ASSERT_EQ(::lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_TRUE(HasItem(Db(), "through-link"));
}

TEST_F(DbFileTest, PathsThatAreNotRegularFilesAreRefusedWithoutBlocking) {
  const std::string fifo = Path("fifo"), directory = Path("dir"), device = Path("null");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  std::vector<std::string> paths = {fifo, directory};
  // Making a device node usually needs privilege; when that fails, the case is left out.
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) paths.push_back(device);
  ASSERT_EQ(::symlink(fifo.c_str(), Path("fifo-link").c_str()), 0);
  paths.push_back(Path("fifo-link"));
  for (const std::string& path : paths) {
    for (Mode mode : {Lyr_CorrMgr::DB_READONLY, Lyr_CorrMgr::DB_READWRITE}) {
      SCOPED_TRACE(path + (mode == Lyr_CorrMgr::DB_READONLY ? " read-only" : " read-write"));
      struct stat before;
      // Taken before each attempt: the refused opening must neither replace the path nor change
      // its type.
      ASSERT_EQ(::lstat(path.c_str(), &before), 0);
      // A child, so that a blocking open fails this case instead of hanging the suite.
      Child child([&](Child&) {
        ::alarm(20);
        // The child exits 0 only for the exact message and 4 for any other; a blocked open is
        // ended by the alarm's signal, so the child does not exit normally.
        const std::string failure =
            Failure<Lyr_CorrException::CannotReadDatabase>([&] { Open(path, mode); });
        const std::string expected = "Lyr_CorrException::CannotReadDatabase. Unable to read '" +
                                     path + "'.\n|not a regular file";
        ::_exit(failure == expected ? 0 : 4);
      });
      const int status = child.Wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      struct stat after;
      ASSERT_EQ(::lstat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
  }
}

TEST_F(DbFileTest, ReadWriteOpenOfAFileItsUserMayNotWriteIsRefused) {
  Open(Db()).reset();
  // The directory is open to everyone, so the unprivileged user can still reach the file; the file
  // itself is read-only for all.
  ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(Db().c_str(), 0444), 0);
  const std::string before = ReadAll(Db());
  Child child([&](Child&) {
    // The superuser may write anything: the refusal is seen as an ordinary user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(5);
    const std::string failure =
        Failure<Lyr_CorrException::CannotWriteDatabase>([&] { Open(Db()); });
    const bool refused = failure == "Lyr_CorrException::CannotWriteDatabase. Unable to write '" +
                                        Db() + "'.\n|Permission denied";
    // True when a read-only opening of the same file still works; an opening that throws ends in
    // Child's catch with status 3.
    const bool readable = HasItem(Db(), "none") == false;
    ::_exit(refused && readable ? 0 : 4);
  });
  const int status = child.Wait();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 5) GTEST_SKIP() << "cannot become another user";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadAll(Db()), before);
}

TEST_F(DbFileTest, DatabaseWithTheLongestNameCanBeCommitted) {
  // 250 letters plus ".cpd" make a name of 254 bytes.
  const std::string path = Path(std::string(250, 'n') + ".cpd");
  {
    auto mgr = Open(path);
    AddItem(*mgr, "x");
    mgr->Commit();
  }
  EXPECT_TRUE(HasItem(path, "x"));
}

// ---------------------------------------------------------------------------------------------
// The caller's temporary directory

class TempDirTest : public DbFileTest {
 protected:
  // Saves TMPDIR so TearDown can restore it, or remove it if it was unset, and points it at an
  // empty directory of the test's own.
  void SetUp() override {
    DbFileTest::SetUp();
    const char* old = ::getenv("TMPDIR");
    m_hadTmp = old != nullptr;
    if (old) m_oldTmp = old;
    ASSERT_EQ(::mkdir(Path("tmpdir").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("scratch").c_str(), 0700), 0);
    ::setenv("TMPDIR", Path("tmpdir").c_str(), 1);
  }
  // Restores TMPDIR before the base class removes the scratch directories.
  void TearDown() override {
    if (m_hadTmp) {
      ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    DbFileTest::TearDown();
  }
  static std::size_t Entries(const std::string& directory) {
    return UT_DIR(directory, false).size();
  }

  bool m_hadTmp = false;
  std::string m_oldTmp;
};

TEST_F(TempDirTest, WorkingDirectoryIsMadeInTheCallersDirectoryAndRemovedFromIt) {
  for (Mode mode : {Lyr_CorrMgr::DB_READWRITE, Lyr_CorrMgr::DB_READONLY}) {
    {
      auto mgr = Open(Db(), mode, Path("scratch"));
      // Exactly one entry, the manager's own, appears in the given directory, and none in TMPDIR.
      EXPECT_EQ(Entries(Path("scratch")), 1u);
      EXPECT_EQ(Entries(Path("tmpdir")), 0u);
      if (mode == Lyr_CorrMgr::DB_READWRITE) {
        AddItem(*mgr, "x");
        mgr->Commit();
      }
    }
    // Destroying the manager removes its entry but keeps the caller's directory.
    EXPECT_TRUE(Fen::File::isdir(Path("scratch")));
    EXPECT_EQ(Entries(Path("scratch")), 0u);
  }
  {
    // Without a directory of its own the database works in TMPDIR, as before.
    auto mgr = Open(Db());
    EXPECT_EQ(Entries(Path("tmpdir")), 1u);
  }
  EXPECT_EQ(Entries(Path("tmpdir")), 0u);
}

TEST_F(TempDirTest, MissingTemporaryDirectoryIsNamedWithItsCause) {
  const std::string missing = Path("missing");
  // The error names the missing directory, not the database, with the system's text for the
  // failure.
  EXPECT_EQ(Failure<Lyr_CorrException::CannotWriteDatabase>([&] { Open(Db(), Lyr_CorrMgr::DB_READWRITE, missing); }),
            "Lyr_CorrException::CannotWriteDatabase. Unable to write '" + missing +
                "'.\n|No such file or directory");
  // The failed opening leaves no new database behind.
  EXPECT_FALSE(Fen::File::exist(Db()));
}

}  // namespace
