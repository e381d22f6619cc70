// The repository component on its own: project files, storages, streams, access rules and
// the refusal of files that are not projects.
#include "Kelmor_Repository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "KelmorTestSupport.h"

namespace {

using Fen::String;
using Kelmor::AccessMode;

// Turns raw bits into the AccessMode enumeration; being constexpr, it lets the mode constants
// below be fixed at compile time.
constexpr AccessMode Access(unsigned int bits) { return static_cast<AccessMode>(bits); }

// What Lyr_CorrDb_Kelmor asks for projects and storages.
constexpr AccessMode kOpenAlways = Access(43);
constexpr AccessMode kRead = Kelmor::ACCESS_READ;
constexpr AccessMode kWrite = Kelmor::ACCESS_WRITE;
// Write plus create: in the tests below such a stream is made when missing and emptied when it
// exists.
constexpr AccessMode kCreate = Access(Kelmor::ACCESS_WRITE + Kelmor::ACCESS_CREATE);
// The same value Lyr_CorrDb_Kelmor::ToAccessMode gives for read, write and create together in the
// database tests.
constexpr AccessMode kReadWriteCreate = Access(19);

// The component member is built with the fixture, before SetUp runs, and its destructor releases
// the interface and then the component when the test object goes away.
class RepositoryTest : public KelmorTestDir {
 protected:
  void SetUp() override {
    KelmorTestDir::SetUp();
    // The component converts to true only when the factory library loaded and the repository
    // interface was obtained, so every test stops here otherwise.
    ASSERT_TRUE(m_repository);
    m_path = Path("project.kelmor");
  }

  Kelmor::IProject* OpenProject(const std::string& path, AccessMode access = kOpenAlways) {
    // The out-parameter starts as a non-null value that is not a project, so the check below also
    // catches a failing call that leaves it unchanged instead of setting it to null.
    Kelmor::IProject* project = reinterpret_cast<Kelmor::IProject*>(this);
    const bool opened = m_repository->OpenProject("test", path, access, &project, 0);
    EXPECT_EQ(opened, project != nullptr);
    return project;
  }
  Kelmor::IStorage* OpenStorage(const std::string& name, AccessMode access = kOpenAlways,
                                const std::string& path = std::string()) {
    // Only requests with the write bit get a project opened with kOpenAlways, which may create the
    // file; the others use kRead, so a read-only storage request never creates a project.
    Kelmor::IProject* project =
        OpenProject(path.empty() ? m_path : path, (access & kWrite) ? kOpenAlways : kRead);
    if (project == nullptr) return nullptr;
    Kelmor::IStorage* storage = nullptr;
    project->OpenStorage(name, access, &storage);
    return storage;
  }
  static Kelmor::IStream* OpenStream(Kelmor::IStorage* storage, const std::string& name,
                                     AccessMode access) {
    Kelmor::IStream* stream = nullptr;
    // The return value and the out-pointer must agree; a mismatch is reported, but the pointer is
    // still returned.
    const bool opened = storage->OpenStream(name, access, &stream);
    EXPECT_EQ(opened, stream != nullptr);
    return stream;
  }
  // Writes `text` as one string into a new stream and closes it.
  static void Put(Kelmor::IStorage* storage, const std::string& name, const std::string& text) {
    Kelmor::IStream* stream = OpenStream(storage, name, kCreate);
    // ASSERT_NE in a void helper returns only from Put, and the calling test goes on.
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->WriteString(text));
    storage->CloseStream(stream);
  }
  // The string a stream holds, or "<missing>".
  static std::string Get(Kelmor::IStorage* storage, const std::string& name) {
    Kelmor::IStream* stream = OpenStream(storage, name, kRead);
    if (stream == nullptr) return "<missing>";
    String text;
    EXPECT_TRUE(stream->ReadString(&text));
    storage->CloseStream(stream);
    return text.str();
  }

  RepositoryComponent m_repository;
  std::string m_path;
};

// ---------------------------------------------------------------------------------------------
// Project files

TEST_F(RepositoryTest, NewProjectIsAnSQLiteFileMarkedAsProject) {
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Put(storage, "info", "hello");
  m_repository->ReleaseStorage(storage);

  // Every SQLite 3 database begins with this 16-byte header string, its terminating zero included.
  EXPECT_EQ(ReadAll(m_path).substr(0, 16), std::string("SQLite format 3\0", 16));
  // The repository stamps this value into SQLite's application_id header field; the later project
  // tests check the same value.
  EXPECT_EQ(QueryNumber(m_path, "PRAGMA application_id"), 0x4B6C6D72);
  EXPECT_EQ(QueryNumber(m_path, "SELECT count(*) FROM kelmor_storage"), 1);
  // 4 bytes of length and 5 of text.
  EXPECT_EQ(QueryNumber(m_path, "SELECT length(data) FROM kelmor_stream"), 9);
}

TEST_F(RepositoryTest, ZeroLengthFileBecomesAProject) {
  // An empty file is accepted and made into a project, unlike the non-empty foreign files below.
  WriteAll(m_path, "");
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Put(storage, "s", "x");
  m_repository->ReleaseStorage(storage);
  EXPECT_EQ(QueryNumber(m_path, "PRAGMA application_id"), 0x4B6C6D72);
}

TEST_F(RepositoryTest, FilesThatAreNotProjectsAreRefusedUnchanged) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Plain text, another format's header padded with zeros, and the 16 SQLite header bytes with
  // nothing after them.
  const std::vector<Case> cases = {
      {"text", "not a database at all\n"},
      {"header of another format", std::string("DRAVIK CPD V1.0\n") + std::string(64, '\0')},
      {"truncated SQLite header", std::string("SQLite format 3\0", 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(m_path, c.bytes);
    // Both the creating mode and read-only access must refuse.
    EXPECT_EQ(OpenProject(m_path), nullptr);
    EXPECT_EQ(OpenProject(m_path, kRead), nullptr);
    // The byte-for-byte comparison shows the refusal wrote nothing to the file.
    EXPECT_EQ(ReadAll(m_path), c.bytes);
  }
}

TEST_F(RepositoryTest, SQLiteDatabaseOfSomethingElseIsRefused) {
  sqlite3* db = nullptr;
  // A real SQLite database with its own table and no application_id: valid as a database, yet
  // still not a project.
  ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(OpenProject(m_path), nullptr);
  // The foreign table is still the only schema entry and application_id is still 0, so the refused
  // open added no tables and set no marker.
  EXPECT_EQ(QueryNumber(m_path, "SELECT count(*) FROM sqlite_master"), 1);
  EXPECT_EQ(QueryNumber(m_path, "PRAGMA application_id"), 0);
}

TEST_F(RepositoryTest, PathsThatCannotBeProjectsFail) {
  EXPECT_EQ(OpenProject(Path("missing/project.kelmor")), nullptr);
  // m_dir is a directory (the chdir below enters it), so it cannot be a project file.
  EXPECT_EQ(OpenProject(m_dir), nullptr);
  EXPECT_EQ(OpenProject(""), nullptr);
  // Without write access nothing is created.
  EXPECT_EQ(OpenProject(m_path, kRead), nullptr);
  EXPECT_FALSE(Fen::File::exist(m_path));
  // Without ACCESS_OPEN_ALWAYS a missing project is not created either.
  EXPECT_EQ(OpenProject(m_path, Access(Kelmor::ACCESS_READ + Kelmor::ACCESS_WRITE)), nullptr);
  EXPECT_FALSE(Fen::File::exist(m_path));
  // A name SQLite would read as a database in memory or a URI is an ordinary file name.
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  // The relative names below resolve against the working directory, so the test moves into m_dir;
  // the directory getcwd returned in malloc'd memory is restored and freed further down.
  ASSERT_EQ(chdir(m_dir.c_str()), 0);
  Kelmor::IStorage* storage = nullptr;
  for (const char* name : {":memory:", "file:project?mode=memory"}) {
    Kelmor::IProject* named = OpenProject(name);
    ASSERT_NE(named, nullptr);
    EXPECT_TRUE(named->OpenStorage("corr", kOpenAlways, &storage));
    m_repository->ReleaseStorage(storage);
    // The name was taken as a file name: a file of exactly that name now exists in m_dir.
    EXPECT_TRUE(Fen::File::exist(Path(name))) << name;
  }
  EXPECT_EQ(chdir(previous), 0);
  free(previous);

  Kelmor::IProject* project = nullptr;
  // A null first argument and a nonzero last argument are each refused, and the out-pointer stays
  // null.
  EXPECT_FALSE(m_repository->OpenProject(nullptr, m_path, kOpenAlways, &project, 0));
  EXPECT_FALSE(m_repository->OpenProject("test", m_path, kOpenAlways, &project, 1));
  EXPECT_EQ(project, nullptr);
}

TEST_F(RepositoryTest, ProjectWithoutSharedAccessLocksOthersOut) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "not shared");
    const std::string path = Path(shared ? "shared.kelmor" : "alone.kelmor");
    // The two cases differ only in the bit of value 8, which the trace calls shared.
    const unsigned int access = 1 + 2 + 32 + (shared ? 8 : 0);
    Kelmor::IProject* project = OpenProject(path, Access(access));
    ASSERT_NE(project, nullptr);
    Kelmor::IStorage* storage = nullptr;
    ASSERT_TRUE(project->OpenStorage("corr", Access(access), &storage));
    // QueryNumber gives -1 when its own connection cannot open, prepare or step the query, so -1
    // below means the outside read failed.
    Put(storage, "s", "x");
    // Another connection (which does not wait for locks) reads only a shared project.
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM kelmor_stream"), shared ? 1 : -1);
    m_repository->ReleaseStorage(storage);
    // Once the storage is released, the outside connection reads the one row in both cases.
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM kelmor_stream"), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Streams

TEST_F(RepositoryTest, EveryOperationRoundTripsAcrossProjects) {
  // Values are written through one storage opening and read through another, opened read-only
  // after the first was released.
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Kelmor::IStream* out = OpenStream(storage, "data", kCreate);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->WriteByte('\xFF'));
  EXPECT_TRUE(out->WriteUINT8(0x80));
  EXPECT_TRUE(out->WriteUINT32(0xDEADBEEF));
  EXPECT_TRUE(out->WriteString(String("a\0b", 3)));
  EXPECT_TRUE(out->WriteString(""));
  EXPECT_TRUE(out->WriteByte('\0'));
  // The stream out is still open here; releasing the storage stores its pending bytes.
  m_repository->ReleaseStorage(storage);

  storage = OpenStorage("corr", kRead);
  ASSERT_NE(storage, nullptr);
  Kelmor::IStream* in = OpenStream(storage, "data", kRead);
  ASSERT_NE(in, nullptr);
  char byte = 0;
  unsigned char value = 0;
  unsigned int number = 0;
  // Starts as "x" so the check below shows ReadString replaces the text instead of appending to
  // it.
  String text("x");
  EXPECT_TRUE(in->ReadByte(&byte));
  EXPECT_EQ(byte, '\xFF');
  EXPECT_TRUE(in->ReadUINT8(&value));
  EXPECT_EQ(value, 0x80);
  EXPECT_TRUE(in->ReadUINT32(&number));
  EXPECT_EQ(number, 0xDEADBEEFu);
  EXPECT_TRUE(in->ReadString(&text));
  // The embedded zero byte survives because strings carry a length prefix and are not cut at the
  // first zero.
  EXPECT_EQ(text, String("a\0b", 3));
  EXPECT_TRUE(in->ReadString(&text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(in->ReadByte(&byte));
  EXPECT_EQ(byte, '\0');
  // Every written value has been consumed, so one more byte read fails.
  EXPECT_FALSE(in->ReadByte(&byte));
  m_repository->ReleaseStorage(storage);
}

TEST_F(RepositoryTest, ByteFormsAreLittleEndianWithLengthPrefixedStrings) {
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Kelmor::IStream* out = OpenStream(storage, "data", kReadWriteCreate);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->WriteUINT32(0x12345678));
  EXPECT_TRUE(out->WriteString("abc"));
  // Reading starts at the first byte, whatever was written since.
  char bytes[11];
  for (char& byte : bytes) ASSERT_TRUE(out->ReadByte(&byte));
  // 0x12345678 gives 78 56 34 12 little-endian; the string is its length 3 as four bytes, 03 00 00
  // 00, then its three characters: 4 + 4 + 3 = 11 bytes.
  EXPECT_EQ(std::string(bytes, 11), std::string("\x78\x56\x34\x12\x03\x00\x00\x00"
                                                "abc",
                                                11));
  m_repository->ReleaseStorage(storage);
}

TEST_F(RepositoryTest, ReadingPastTheEndFailsWithoutConsuming) {
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Kelmor::IStream* out = OpenStream(storage, "short", kCreate);
  // A string length of 1000 with three bytes behind it.
  EXPECT_TRUE(out->WriteUINT32(1000));
  EXPECT_TRUE(out->WriteByte('a'));
  EXPECT_TRUE(out->WriteByte('b'));
  EXPECT_TRUE(out->WriteByte('c'));
  storage->CloseStream(out);

  Kelmor::IStream* in = OpenStream(storage, "short", kRead);
  ASSERT_NE(in, nullptr);
  String text;
  // The declared length 1000 exceeds the 3 bytes after the prefix, so ReadString fails; the next
  // read returns that same prefix, so nothing was consumed.
  EXPECT_FALSE(in->ReadString(&text));
  unsigned int number = 0;
  EXPECT_TRUE(in->ReadUINT32(&number));
  EXPECT_EQ(number, 1000u);
  // Only 3 bytes remain, fewer than 4, so this fails, and the following ReadByte still starts at
  // 'a'.
  EXPECT_FALSE(in->ReadUINT32(&number));
  char byte = 0;
  EXPECT_TRUE(in->ReadByte(&byte));
  EXPECT_EQ(byte, 'a');
  m_repository->ReleaseStorage(storage);
}

TEST_F(RepositoryTest, AccessDecidesWhatAStreamMayDo) {
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Put(storage, "existing", "old");

  // A missing stream is made only with ACCESS_CREATE.
  EXPECT_EQ(OpenStream(storage, "missing", kRead), nullptr);
  EXPECT_EQ(OpenStream(storage, "missing", kWrite), nullptr);
  // A mode with no bits at all opens nothing, even for an existing stream.
  EXPECT_EQ(OpenStream(storage, "existing", Access(0)), nullptr);

  Kelmor::IStream* reader = OpenStream(storage, "existing", kRead);
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->WriteByte('x'));
  EXPECT_TRUE(reader->Flush());
  // Several readers at once, but no writer beside them.
  Kelmor::IStream* second = OpenStream(storage, "existing", kRead);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(OpenStream(storage, "existing", kWrite), nullptr);
  EXPECT_EQ(OpenStream(storage, "existing", kCreate), nullptr);
  storage->CloseStream(reader);
  storage->CloseStream(second);

  Kelmor::IStream* writer = OpenStream(storage, "existing", kWrite);
  ASSERT_NE(writer, nullptr);
  char byte = 0;
  // A write-only stream refuses reads, and no reader may open beside the writer.
  EXPECT_FALSE(writer->ReadByte(&byte));
  EXPECT_EQ(OpenStream(storage, "existing", kRead), nullptr);
  // Written at the end: the old string stays in front.
  EXPECT_TRUE(writer->WriteString("new"));
  storage->CloseStream(writer);
  Kelmor::IStream* in = OpenStream(storage, "existing", kRead);
  String first, next;
  EXPECT_TRUE(in->ReadString(&first));
  EXPECT_TRUE(in->ReadString(&next));
  EXPECT_EQ(first + "," + next, "old,new");
  storage->CloseStream(in);

  // ACCESS_CREATE empties an existing stream.
  Put(storage, "existing", "replaced");
  EXPECT_EQ(Get(storage, "existing"), "replaced");
  // A pointer the storage did not hand out is left alone.
  storage->CloseStream(nullptr);
  storage->CloseStream(reinterpret_cast<Kelmor::IStream*>(&byte));
  m_repository->ReleaseStorage(storage);
}

TEST_F(RepositoryTest, ReadOnlyProjectRefusesEveryChange) {
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Put(storage, "s", "kept");
  m_repository->ReleaseStorage(storage);

  Kelmor::IProject* project = OpenProject(m_path, kRead);
  ASSERT_NE(project, nullptr);
  Kelmor::IStorage* readOnly = nullptr;
  // A read-only project refuses a storage asked for in the creating mode even when it exists, and
  // kRead does not make a missing one.
  EXPECT_FALSE(project->OpenStorage("corr", kOpenAlways, &readOnly));
  EXPECT_FALSE(project->OpenStorage("other", kRead, &readOnly));
  ASSERT_TRUE(project->OpenStorage("corr", kRead, &readOnly));
  // The read-only storage refuses every writing mode, for existing and new streams alike.
  EXPECT_EQ(OpenStream(readOnly, "s", kWrite), nullptr);
  EXPECT_EQ(OpenStream(readOnly, "s", kCreate), nullptr);
  EXPECT_EQ(OpenStream(readOnly, "new", kCreate), nullptr);
  EXPECT_EQ(Get(readOnly, "s"), "kept");
  m_repository->ReleaseStorage(readOnly);
}

TEST_F(RepositoryTest, PendingBytesAreStoredByFlushAndByClosing) {
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Kelmor::IStream* out = OpenStream(storage, "s", kCreate);
  EXPECT_TRUE(out->WriteUINT32(7));
  // Created empty at once; the bytes arrive with the flush.
  EXPECT_EQ(QueryNumber(m_path, "SELECT length(data) FROM kelmor_stream"), 0);
  EXPECT_TRUE(out->Flush());
  EXPECT_EQ(QueryNumber(m_path, "SELECT length(data) FROM kelmor_stream"), 4);
  EXPECT_TRUE(out->WriteUINT32(8));
  // Releasing the storage closes the stream left open.
  m_repository->ReleaseStorage(storage);
  // Eight bytes: the flushed 4 plus the 4 written afterwards, stored when the release closed the
  // open stream.
  EXPECT_EQ(QueryNumber(m_path, "SELECT length(data) FROM kelmor_stream"), 8);
}

TEST_F(RepositoryTest, StoreThatFailsIsReportedNotLost) {
  Kelmor::IStorage* storage = OpenStorage("corr");
  ASSERT_NE(storage, nullptr);
  Kelmor::IStream* out = OpenStream(storage, "s", kCreate);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->WriteUINT32(1));
  // The row disappears behind the stream's back: nothing can store the bytes any more.
  ASSERT_TRUE(Execute(m_path, "DELETE FROM kelmor_stream"));
  // Flush reports the failed store by returning false.
  EXPECT_FALSE(out->Flush());
  std::ostringstream report;
  // std::cerr is redirected into a string stream to capture the report made on closing; the old
  // buffer goes back before any expectation runs.
  std::streambuf* previous = std::cerr.rdbuf(report.rdbuf());
  storage->CloseStream(out);
  std::cerr.rdbuf(previous);
  EXPECT_NE(report.str().find("Could not store a stream of the project '" + m_path + "'"),
            std::string::npos)
      << report.str();
  m_repository->ReleaseStorage(storage);
}

// ---------------------------------------------------------------------------------------------
// Names

TEST_F(RepositoryTest, NamesWithSqlQuotingAreOrdinaryNames) {
  // Quotes, statement separators, comment markers, pattern characters, an embedded zero byte and
  // the empty name must all be stored and found as plain stream names.
  const std::vector<std::string> names = {
      "plain",
      "it's",
      "say \"hi\"",
      "a; DROP TABLE kelmor_stream; --",
      "x'); DELETE FROM kelmor_storage; --",
      "%_*?[]\\",
      std::string("nul\0inside", 10),
      "",
  };
  // The storage name itself also carries both quote kinds, a separator and a comment marker.
  Kelmor::IStorage* storage = OpenStorage("it's \"quoted\"; --");
  ASSERT_NE(storage, nullptr);
  for (const std::string& name : names) Put(storage, name, "value of " + name);
  m_repository->ReleaseStorage(storage);

  storage = OpenStorage("it's \"quoted\"; --", kRead);
  ASSERT_NE(storage, nullptr);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Get(storage, name), "value of " + name);
  }
  // A name that differs from a stored one only after its quote is another name.
  EXPECT_EQ(Get(storage, "it"), "<missing>");
  // std::string("nul") has three characters, while the stored name has ten with a zero byte
  // inside; the lookup fails, so the name was not cut at the zero.
  EXPECT_EQ(Get(storage, std::string("nul")), "<missing>");
  m_repository->ReleaseStorage(storage);
  // One row per name, eight in all: no statement inside a name ran, and no two names fell onto one
  // row.
  EXPECT_EQ(QueryNumber(m_path, "SELECT count(*) FROM kelmor_stream"),
            static_cast<long long>(names.size()));
}

TEST_F(RepositoryTest, StoragesKeepTheirStreamsApart) {
  Kelmor::IProject* project = OpenProject(m_path);
  ASSERT_NE(project, nullptr);
  Kelmor::IStorage* first = nullptr;
  Kelmor::IStorage* second = nullptr;
  ASSERT_TRUE(project->OpenStorage("first", kOpenAlways, &first));
  ASSERT_TRUE(project->OpenStorage("second", kOpenAlways, &second));
  Put(first, "s", "one");
  Put(second, "s", "two");
  // The same stream name in two storages holds two separate values.
  EXPECT_EQ(Get(first, "s"), "one");
  EXPECT_EQ(Get(second, "s"), "two");
  // Without ACCESS_OPEN_ALWAYS a missing storage is not made.
  Kelmor::IStorage* missing = nullptr;
  EXPECT_FALSE(project->OpenStorage("third", Access(3), &missing));
  EXPECT_EQ(missing, nullptr);
  m_repository->ReleaseStorage(first);
  // The project stays open for the storage still held.
  EXPECT_EQ(Get(second, "s"), "two");
  m_repository->ReleaseStorage(second);
  // Unknown storages are left alone.
  m_repository->ReleaseStorage(nullptr);
}

}  // namespace
