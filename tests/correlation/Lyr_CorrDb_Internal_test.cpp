// The internal database file: opening, streams, commit, compression, damaged files and
// failures part-way through a commit.
#include "Lyr_CorrDb_Internal.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DbFileBytes.h"
#include "Fen_File.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrStream.h"
#include "Lyr_CorrStream_Internal.h"

namespace {

namespace fs = std::filesystem;
using namespace DbFileBytes;
using Fen::String;
using Streams = std::map<std::string, std::string>;

// Environment variable for compression; CompressionIsDecidedOnceUntilReset shows it is read once,
// and again only after ResetCompressionForTesting.
constexpr const char* kCompression = "DRV_LYR_USE_COMPRESSION";
// 16 bytes; the file opens with it as a length-prefixed string, 20 bytes in all.
const std::string kMagic = "DRAVIK CPD V1.0\n";

// Four bytes, lowest first: Word(5) is 05 00 00 00, and Word(0x01020304) is 04 03 02 01.
std::string Word(uint32_t value) {
  return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                     static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

// The length word, then the bytes: Str("ab") is 02 00 00 00 'a' 'b', six bytes.
std::string Str(const std::string& text) { return Word(text.size()) + text; }

// A database file in the documented format; the directory follows the map's (byte-wise) order.
std::string BuildFile(const Streams& streams) {
  // The magic and the stream count, then each stream's name and length, then all contents back to
  // back in the same order. For example {{"a", "xyz"}} gives 20 + 4 + 5 + 4 + 3 = 36 bytes.
  std::string file = Str(kMagic) + Word(streams.size());
  for (const auto& [name, contents] : streams) file += Str(name) + Word(contents.size());
  for (const auto& entry : streams) file += entry.second;
  return file;
}

// Expands a gzip file with the system's gzip tool, independently of the library's own reader;
// returns "" when the pipe cannot be opened.
std::string Gunzip(const fs::path& path) {
  std::string command = "gzip -dc '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, n);
  }
  if (pipe) ::pclose(pipe);
  return text;
}

class DbTest : public DbScratchTest {
 protected:
  // Each test's database lies in the fixture's db directory; m_tmpDir is where a private directory
  // must appear and then vanish.
  void SetUp() override {
    DbScratchTest::SetUp();
    m_path = m_dbDir / "test.cpd";
  }
  void TearDown() override {
    // Disarmed here as well, so a test that stops early leaves no armed fault for the next test.
    Fen::FaultInjection::Disarm();
    DbScratchTest::TearDown();
  }
  String Path() const { return m_path.string(); }

  static void WriteStream(Lyr_CorrDb& db, const std::string& name, const std::string& contents,
                          int mode = Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE) {
    // This ASSERT returns only from this helper, not from the calling test.
    Lyr_CorrStream* stream = db.OpenStream(name, mode);
    ASSERT_NE(stream, nullptr) << name;
    stream->write(contents.data(), contents.size());
    db.CloseStream(stream);
  }
  // Every stream of the database with its raw bytes (a compressed stream as stored), read
  // through the database, wherever the stream lies.
  static Streams StreamFiles(Lyr_CorrDb_Internal& db) {
    // Streams are opened without STREAM_COMPRESSED, so a compressed stream comes back as its
    // stored gzip bytes.
    Streams streams;
    for (const String& name : db.GetStreamNames()) {
      Lyr_CorrStream* stream = db.OpenStream(name, Lyr_CorrDb::STREAM_READ);
      EXPECT_NE(stream, nullptr) << name.str();
      if (stream == nullptr) continue;
      // Gets the size by seeking to the end and reading the position, then reads everything from
      // 0.
      stream->SeekEnd();
      std::string bytes(stream->GetPos(), '\0');
      stream->SeekPos(0);
      stream->read(&bytes[0], static_cast<unsigned>(bytes.size()));
      db.CloseStream(stream);
      streams[name.str()] = bytes;
    }
    return streams;
  }
  // Opening must fail with the format error, and leave no file anywhere but the database.
  void ExpectRejected(const std::string& what) {
    // Taken before the attempt, so the check below shows that the rejection added or removed
    // nothing.
    const std::vector<std::string> dbFiles = Listing(m_dbDir);
    try {
      Lyr_CorrDb_Internal db(Path());
      ADD_FAILURE() << what << ": accepted";
    } catch (const Lyr_CorrException::InvalidDatabaseFormat& e) {
      EXPECT_NE(std::string(e.what()).find(m_path.string()), std::string::npos) << e.what();
    }
    // No private directory is left behind, and the root holds nothing but the two fixture
    // directories, so no stream named in the file was written elsewhere.
    EXPECT_EQ(Listing(m_tmpDir), std::vector<std::string>{}) << what;
    EXPECT_EQ(Listing(m_dbDir), dbFiles) << what;
    EXPECT_EQ(Listing(m_root), (std::vector<std::string>{"db", "tmp"})) << what;
  }

  fs::path m_path;
};

// Compares stream sets by name, size and bytes without printing the (large) contents.
::testing::AssertionResult SameStreams(const Streams& actual, const Streams& expected) {
  // Collects every missing, differing or extra name; a difference reports only the sizes.
  std::string differences;
  for (const auto& [name, contents] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) {
      differences += " missing '" + name + "';";
    } else if (found->second != contents) {
      differences += " '" + name + "' differs (" + std::to_string(found->second.size()) +
                     " bytes, expected " + std::to_string(contents.size()) + ");";
    }
  }
  for (const auto& entry : actual) {
    if (expected.count(entry.first) == 0) differences += " extra '" + entry.first + "';";
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "streams:" << differences;
}

const Streams& SampleStreams() {
  // Byte-wise map order puts the 70003-byte Lyr_CorrManagedItemMgr first, since 'L' sorts before
  // lower-case letters. The other streams cover bytes 00 and FF, an empty stream and a nested
  // length-prefixed string.
  static const Streams streams = {
      {"Lyr_CorrManagedItemMgr", std::string(70000, '\x5A') + "end"},
      {"containers", std::string("\0\x01\x02\xFF", 4)},
      {"empty", ""},
      {"info", Str("Lyr_Corr_Archive") + Word(1)},
  };
  return streams;
}

// ---------------------------------------------------------------------------------------------
// Opening and committing

TEST_F(DbTest, NewPathCreatesEmptyFileAndPrivateDirectory) {
  {
    Lyr_CorrDb_Internal db(Path());
    EXPECT_TRUE(fs::exists(m_path));
    EXPECT_EQ(fs::file_size(m_path), 0u);
    EXPECT_EQ(db.GetName(), Path());
    const std::string directory = db.GetTemporaryDirectory().str();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    // The name ends in '/', so the first parent_path only drops it: "tmp/d/" becomes "tmp/d", then
    // "tmp". The private directory therefore sits directly in m_tmpDir.
    EXPECT_EQ(fs::path(directory).parent_path().parent_path(), m_tmpDir);
    struct stat status;
    ASSERT_EQ(::stat(directory.c_str(), &status), 0);
    // Only the owner may use it.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(StreamFiles(db).empty());
    EXPECT_TRUE(db.DbgValidateState());
  }
  // The private directory goes away with the database.
  EXPECT_EQ(Listing(m_tmpDir), std::vector<std::string>{});
}

TEST_F(DbTest, EmptyFileIsNewDatabaseAndCommitsMagicAlone) {
  // An existing empty file is taken as a new database, not as a damaged one.
  WriteFile(m_path, "");
  Lyr_CorrDb_Internal db(Path());
  EXPECT_TRUE(StreamFiles(db).empty());
  db.Commit();
  // The magic and a count of zero: 24 bytes.
  EXPECT_EQ(ReadFile(m_path), BuildFile({}));
}

TEST_F(DbTest, CommitWritesDocumentedFormatAndReopenGivesEveryStream) {
  {
    Lyr_CorrDb_Internal db(Path());
    for (const auto& [name, contents] : SampleStreams()) WriteStream(db, name, contents);
    db.Commit();
    // The file is exactly the documented layout, with the streams in name order.
    EXPECT_EQ(ReadFile(m_path), BuildFile(SampleStreams()));
    // The database keeps working after a commit.
    WriteStream(db, "later", "more");
    db.Commit();
  }
  Streams expected = SampleStreams();
  expected["later"] = "more";
  EXPECT_EQ(ReadFile(m_path), BuildFile(expected));
  Lyr_CorrDb_Internal reopened(Path());
  EXPECT_TRUE(SameStreams(StreamFiles(reopened), expected));
  // No file besides the database is left in its directory.
  EXPECT_EQ(Listing(m_dbDir), std::vector<std::string>{"test.cpd"});
}

TEST_F(DbTest, CommitFlushesOpenStreamsAndLeavesThemOpen) {
  Lyr_CorrDb_Internal db(Path());
  // Kept open across both commits.
  Lyr_CorrStream* open = db.OpenStream(
      "pool", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE);
  ASSERT_NE(open, nullptr);
  open->WriteUINT32(5);
  db.Commit();
  // The commit takes in the 4 bytes still held by the open stream.
  EXPECT_EQ(ReadFile(m_path), BuildFile({{"pool", Word(5)}}));
  open->WriteUINT32(6);
  db.Commit();
  // The stream stays usable after a commit, and the next commit holds both words.
  EXPECT_EQ(ReadFile(m_path), BuildFile({{"pool", Word(5) + Word(6)}}));
  db.CloseStream(open);
}

TEST_F(DbTest, CommitKeepsTheFilePermissions) {
  Lyr_CorrDb_Internal db(Path());
  // Owner read and write, group read.
  fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  WriteStream(db, "s", "x");
  db.Commit();
  EXPECT_EQ(fs::status(m_path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DbTest, CompressedCommitIsGzipOfThePlainFormat) {
  SetCompression(true);
  {
    Lyr_CorrDb_Internal db(Path());
    for (const auto& [name, contents] : SampleStreams()) WriteStream(db, name, contents);
    db.Commit();
  }
  const std::string file = ReadFile(m_path);
  ASSERT_GE(file.size(), 2u);
  // Every gzip file begins with 1F 8B: the whole file is compressed, not only its streams.
  EXPECT_EQ(file.substr(0, 2), "\x1F\x8B");
  EXPECT_EQ(Gunzip(m_path), BuildFile(SampleStreams()));
  Lyr_CorrDb_Internal reopened(Path());
  EXPECT_TRUE(SameStreams(StreamFiles(reopened), SampleStreams()));
}

TEST_F(DbTest, CompressionIsDecidedOnceUntilReset) {
  // The first call fixes the decision for both access values.
  SetCompression(true);
  EXPECT_EQ(Lyr_CorrDb_Internal::GetReadAccess(), 9);
  ::unsetenv(kCompression);
  // Changing the variable afterwards, whether unset or set to "0", changes neither value.
  EXPECT_EQ(Lyr_CorrDb_Internal::GetReadAccess(), 9);
  EXPECT_EQ(Lyr_CorrDb_Internal::GetWriteAccess(), 2);
  ::setenv(kCompression, "0", 1);
  EXPECT_EQ(Lyr_CorrDb_Internal::GetWriteAccess(), 2);
  // Only this makes the next call read the variable again, and "0" now gives another write value.
  Lyr_CorrDb_Internal::ResetCompressionForTesting();
  EXPECT_EQ(Lyr_CorrDb_Internal::GetWriteAccess(), 10);
}

TEST_F(DbTest, GivenDirectoryIsUsedAndLeftInPlace) {
  WriteFile(m_path, BuildFile(SampleStreams()));
  const fs::path given = m_root / "given";
  {
    Lyr_CorrDb_Internal db(Path(), given.string());
    // The given directory is used as named, with a '/' added.
    EXPECT_EQ(db.GetTemporaryDirectory(), given.string() + "/");
    EXPECT_TRUE(SameStreams(StreamFiles(db), SampleStreams()));
    // Streams taken out of the file (here: written) stay in the directory.
    WriteStream(db, "containers", "changed");
    WriteStream(db, "later", "more");
  }
  // Only the two written streams got files there; the others were read from the database file. The
  // directory and its files outlive the database.
  EXPECT_EQ(Listing(given), (std::vector<std::string>{"containers", "later"}));
  EXPECT_EQ(ReadFile(given / "containers"), "changed");
  // No private directory was made.
  EXPECT_EQ(Listing(m_tmpDir), std::vector<std::string>{});
}

TEST_F(DbTest, EmptyGivenDirectoryMeansPrivateDirectory) {
  {
    Lyr_CorrDb_Internal db(Path(), "");
    // An empty name makes a private directory, as if no directory were given.
    EXPECT_EQ(Listing(m_tmpDir).size(), 1u);
  }
  EXPECT_EQ(Listing(m_tmpDir), std::vector<std::string>{});
}

TEST_F(DbTest, UnopenableFileIsCannotWriteDatabase) {
  // A path in a directory that does not exist, so the file cannot be created.
  const String path = (m_root / "missing" / "x.cpd").string();
  try {
    Lyr_CorrDb_Internal db(path);
    FAIL() << "opened";
  } catch (const Lyr_CorrException::CannotWriteDatabase& e) {
    EXPECT_NE(std::string(e.what()).find(path.str()), std::string::npos) << e.what();
  }
  // The failed opening leaves no private directory.
  EXPECT_EQ(Listing(m_tmpDir), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Streams

TEST_F(DbTest, OpenStreamFollowsTheModeBits) {
  struct Case {
    int mode;
    bool exists;
    bool opens;
  };
  // Each mode is tried with "s" absent or present; a stream that opens must exist afterwards.
  const std::vector<Case> cases = {
      {1, false, false}, {1, true, true},   {3, false, false}, {3, true, true},
      {6, false, true},  {7, false, true},  {9, false, false}, {14, false, true},
      {11, true, false}, {15, true, false}, {5, true, false},
  };
  Lyr_CorrDb_Internal db(Path());
  for (const Case& c : cases) {
    // Each case starts without "s".
    db.DeleteStream("s");
    if (c.exists) WriteStream(db, "s", "abc");
    Lyr_CorrStream* stream = db.OpenStream("s", c.mode);
    EXPECT_EQ(stream != nullptr, c.opens) << "mode " << c.mode;
    if (stream != nullptr) {
      EXPECT_TRUE(db.StreamExists("s")) << "mode " << c.mode;
    }
    // Also reached with a null stream, which CloseStream accepts.
    db.CloseStream(stream);
  }
}

TEST_F(DbTest, CompressedStreamsRoundTrip) {
  Lyr_CorrDb_Internal db(Path());
  WriteStream(db, "packed", "hello",
              Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE | Lyr_CorrDb::STREAM_COMPRESSED);
  // The stored bytes are gzip, and the same flag on reading gives the text back.
  EXPECT_EQ(StreamFiles(db)["packed"].substr(0, 2), "\x1F\x8B");
  Lyr_CorrStream* in =
      db.OpenStream("packed", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_COMPRESSED);
  ASSERT_NE(in, nullptr);
  char text[5];
  in->read(text, 5);
  EXPECT_EQ(std::string(text, 5), "hello");
  db.CloseStream(in);
}

TEST_F(DbTest, CloseStreamIgnoresForeignStreams) {
  Lyr_CorrDb_Internal db(Path());
  std::stringstream bytes;
  Lyr_CorrStream_Internal foreign(&bytes);
  // Neither call may touch foreign; writing to it afterwards shows it was neither closed nor
  // freed.
  db.CloseStream(&foreign);
  db.CloseStream(nullptr);
  foreign.WriteUINT8(1);
  EXPECT_EQ(bytes.str(), "\x01");
}

TEST_F(DbTest, StreamsAreSizedTestedAndDeleted) {
  Lyr_CorrDb_Internal db(Path());
  WriteStream(db, "s", "abcdef");
  // A stream taken out of the database file is the file of that name in the temporary directory.
  const fs::path file = db.GetTemporaryDirectory().str() + "s";
  // A size of 3 cuts the stream to "abc", 6 then pads it with three zero bytes, -1 leaves the size
  // as it is, and a missing stream is created at the given size.
  db.SetStreamSize("s", 3);
  EXPECT_EQ(ReadFile(file), "abc");
  db.SetStreamSize("s", 6);
  EXPECT_EQ(ReadFile(file), std::string("abc\0\0\0", 6));
  db.SetStreamSize("s", -1);
  EXPECT_EQ(ReadFile(file).size(), 6u);
  db.SetStreamSize("new", 2);
  EXPECT_EQ(StreamFiles(db)["new"], std::string(2, '\0'));
  EXPECT_TRUE(db.StreamExists("s"));
  db.DeleteStream("s");
  EXPECT_FALSE(db.StreamExists("s"));
}

// ---------------------------------------------------------------------------------------------
// Streams left in the database file until they are needed

std::string ReadAll(Lyr_CorrStream& stream) {
  // Reads the whole stream from position 0 and leaves the position at the end.
  stream.SeekEnd();
  std::string bytes(stream.GetPos(), '\0');
  stream.SeekPos(0);
  stream.read(&bytes[0], static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A reopened database where each stream is touched in one way, or not at all, commits every
// stream with exactly the bytes it should hold: untouched ones as they were, twice in a row
// (the second commit reads them from the file the first one wrote), and again after reopening.
TEST_F(DbTest, StreamsNotTouchedAfterReopeningReachEveryCommit) {
  // One stream for each kind of touch: read in place, compressed, resized, rewritten and deleted,
  // plus the sample streams left alone.
  Streams streams = SampleStreams();
  streams["packed"] = "";  // filled below with the bytes of a compressed stream
  streams["read"] = "read in place";
  streams["resized"] = "123456";
  streams["rewritten"] = "old";
  streams["deleted"] = "gone";
  {
    Lyr_CorrDb_Internal db(Path());
    for (const auto& [name, contents] : streams) WriteStream(db, name, contents);
    WriteStream(
        db, "packed", "compressed text",
        Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE | Lyr_CorrDb::STREAM_COMPRESSED);
    db.Commit();
    // StreamFiles gives the compressed bytes as stored, which is what the file must hold.
    streams["packed"] = StreamFiles(db)["packed"];
  }
  Streams expected = streams;
  {
    Lyr_CorrDb_Internal db(Path());
    // Kept open across both commits below.
    Lyr_CorrStream* reader = db.OpenStream("read", Lyr_CorrDb::STREAM_READ);
    ASSERT_NE(reader, nullptr);
    char text[4];
    reader->read(text, 4);
    EXPECT_EQ(std::string(text, 4), "read");
    reader->SeekPos(4);
    reader->read(text, 4);
    EXPECT_EQ(std::string(text, 4), " in ");
    Lyr_CorrStream* packed =
        db.OpenStream("packed", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_COMPRESSED);
    ASSERT_NE(packed, nullptr);
    char unpacked[15];
    packed->read(unpacked, 15);
    EXPECT_EQ(std::string(unpacked, 15), "compressed text");
    db.CloseStream(packed);
    // Each step below takes one stream of the reopened file and changes it in its own way.
    db.SetStreamSize("resized", 2);
    expected["resized"] = "12";
    WriteStream(db, "rewritten", "new", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE);
    expected["rewritten"] = "new";
    db.DeleteStream("deleted");
    expected.erase("deleted");
    EXPECT_FALSE(db.StreamExists("deleted"));
    // An untouched stream still exists, though it was never read.
    EXPECT_TRUE(db.StreamExists("info"));
    db.Commit();
    // Streams never touched are copied unchanged from the old file into the new one.
    EXPECT_EQ(ReadFile(m_path), BuildFile(expected));
    // The open reader still works after its stream's file was replaced.
    reader->SeekPos(9);
    reader->read(text, 4);
    EXPECT_EQ(std::string(text, 4), "lace");
    // This commit copies the untouched streams from the file the first commit wrote.
    db.Commit();
    EXPECT_EQ(ReadFile(m_path), BuildFile(expected));
    EXPECT_TRUE(SameStreams(StreamFiles(db), expected));
  }
  Lyr_CorrDb_Internal reopened(Path());
  EXPECT_TRUE(SameStreams(StreamFiles(reopened), expected));
  // A commit straight after reopening writes the same file again.
  reopened.Commit();
  EXPECT_EQ(ReadFile(m_path), BuildFile(expected));
}

// Every view of one stream shows the same bytes, whether it was opened before or after the
// stream was first written; a stream opened for reading only refuses writes.
TEST_F(DbTest, ViewsOfAStreamReadInPlaceFollowItsWrites) {
  // Every stream starts out unread, still in the database file.
  WriteFile(m_path, BuildFile(SampleStreams()));
  Lyr_CorrDb_Internal db(Path());
  Lyr_CorrStream* reader = db.OpenStream("containers", Lyr_CorrDb::STREAM_READ);
  Lyr_CorrStream* pool =
      db.OpenStream("containers", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(pool, nullptr);
  // A read-only view refuses writes, and its position stays at 0.
  EXPECT_THROW(reader->WriteUINT8(1), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_EQ(reader->GetPos(), 0u);
  EXPECT_EQ(reader->ReadUINT8(), 0u);
  // Writing back the bytes already there (a pool written out unchanged) copies nothing.
  pool->write(std::string("\0\x01", 2).data(), 2);
  EXPECT_EQ(pool->GetPos(), 2u);
  EXPECT_FALSE(fs::exists(db.GetTemporaryDirectory().str() + "containers"));
  pool->SeekPos(1);
  EXPECT_EQ(pool->ReadUINT8(), 1u);
  // 0x42 differs from the stored 02 at offset 2, so the stream is now taken out of the file.
  pool->WriteUINT8(0x42);  // at 2
  EXPECT_EQ(pool->GetPos(), 3u);
  EXPECT_TRUE(fs::exists(db.GetTemporaryDirectory().str() + "containers"));
  pool->Flush();
  // The reader's own position, 1 after its one-byte read, is not moved by the other view.
  EXPECT_EQ(reader->GetPos(), 1u);
  reader->SeekPos(2);
  EXPECT_EQ(reader->ReadUINT8(), 0x42u);
  // The stored 00 01 02 FF with its third byte replaced.
  EXPECT_EQ(ReadAll(*reader), std::string("\0\x01\x42\xFF", 4));
  // Reading past the end fails the same way before and after the stream was written.
  Lyr_CorrStream* info = db.OpenStream("info", Lyr_CorrDb::STREAM_READ);
  info->SeekEnd();
  // "info" is still only in the file while "containers" has been taken out of it, and both fail
  // alike.
  EXPECT_THROW(info->ReadUINT8(), Lyr_CorrException::InvalidDatabaseFormat);
  reader->SeekEnd();
  EXPECT_THROW(reader->ReadUINT32(), Lyr_CorrException::InvalidDatabaseFormat);
  // A stream opened with STREAM_CREATE is empty, whatever the file held.
  Lyr_CorrStream* fresh = db.OpenStream(
      "info", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE);
  ASSERT_NE(fresh, nullptr);
  // STREAM_CREATE empties the stream, and the view opened earlier also sees it empty.
  EXPECT_EQ(ReadAll(*fresh), "");
  EXPECT_EQ(ReadAll(*info), "");
}

// A database file cut short after it was opened (by someone else) cannot give the streams
// still read from it: reading them fails with the library's error, the commit refuses to
// replace a file changed behind it, and leaves the file as it was.
TEST_F(DbTest, FileCutShortAfterOpeningFailsReadsAndCommitsCleanly) {
  // Layout: 97 header bytes, then the 70003-byte item stream, then 28 bytes for the rest; 70128
  // bytes in all.
  const std::string bytes = BuildFile(SampleStreams());
  WriteFile(m_path, bytes);
  Lyr_CorrDb_Internal db(Path());
  Lyr_CorrStream* item = db.OpenStream("Lyr_CorrManagedItemMgr", Lyr_CorrDb::STREAM_READ);
  ASSERT_NE(item, nullptr);
  // Taken out of the file before the cut, so it no longer depends on the file.
  WriteStream(db, "containers", "kept", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE);
  // The item stream comes first in the file; the cut lands in its second half.
  const std::string cut = bytes.substr(0, bytes.size() - 40000);
  // 70128 - 40000 = 30128 bytes remain, 30031 of them from the item stream, so offset 60000 lies
  // past the cut.
  fs::resize_file(m_path, cut.size());
  item->SeekPos(60000);
  EXPECT_THROW(item->ReadUINT32(), Lyr_CorrException::InvalidDatabaseFormat);
  // The commit notices that the file changed and refuses.
  EXPECT_THROW(db.Commit(), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_EQ(ReadFile(m_path), cut);
  EXPECT_EQ(Listing(m_dbDir), std::vector<std::string>{"test.cpd"});
  // The item stream still lives only in the cut file, so this opening fails with the format error.
  EXPECT_THROW(WriteStream(db, "Lyr_CorrManagedItemMgr", "x", Lyr_CorrDb::STREAM_WRITE),
               Lyr_CorrException::InvalidDatabaseFormat);
  // A stream taken out of the file before the cut is unharmed.
  Lyr_CorrStream* containers = db.OpenStream("containers", Lyr_CorrDb::STREAM_READ);
  EXPECT_EQ(ReadAll(*containers), "kept");
}

// ---------------------------------------------------------------------------------------------
// Damaged and crafted files

const std::string& SmallFile() {
  // 47 bytes: 24 of header, 9 for each of the two entries and 5 of contents.
  static const std::string file = BuildFile({{"a", "xyz"}, {"b", std::string("\0\x01", 2)}});
  return file;
}

const std::vector<std::pair<std::string, std::string>>& CraftedFiles() {
  // Cases cover a wrong magic and names that are empty, hold a 00 byte, a '/' or a dot path, run
  // to 256 bytes or repeat. Others have counts and lengths beyond what the file holds, or a second
  // stream one byte short (9 claimed, 8 present).
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"other text", "garbage that is long enough"},
      {"newer magic", Str("DRAVIK CPD V1.1\n") + Word(0)},
      {"long magic", Str(std::string(300, 'D')) + Word(0)},
      {"name ../x", Str(kMagic) + Word(1) + Str("../x") + Word(1) + "!"},
      {"name a/b", Str(kMagic) + Word(1) + Str("a/b") + Word(1) + "!"},
      {"name /abs", Str(kMagic) + Word(1) + Str("/abs") + Word(1) + "!"},
      {"empty name", Str(kMagic) + Word(1) + Str("") + Word(1) + "!"},
      {"name .", Str(kMagic) + Word(1) + Str(".") + Word(0)},
      {"name ..", Str(kMagic) + Word(1) + Str("..") + Word(0)},
      {"name with 00", Str(kMagic) + Word(1) + Str(std::string("a\0b", 3)) + Word(1) + "!"},
      {"name of 256 bytes", Str(kMagic) + Word(1) + Str(std::string(256, 'n')) + Word(0)},
      {"duplicate names", Str(kMagic) + Word(2) + Str("a") + Word(1) + Str("a") + Word(1) + "12"},
      {"huge count", Str(kMagic) + Word(0xFFFFFFFF) + Str("a") + Word(1) + "!"},
      {"count above entries", Str(kMagic) + Word(2) + Str("a") + Word(1) + "!"},
      {"huge length", Str(kMagic) + Word(1) + Str("a") + Word(0xFFFFFFFF) + "abc"},
      {"huge name length", Str(kMagic) + Word(1) + Word(0xFFFFFFF0) + "ab"},
      {"second stream short",
       Str(kMagic) + Word(2) + Str("a") + Word(1) + Str("b") + Word(9) + "!" + "12345678"},
  };
  return files;
}

TEST_F(DbTest, FileTruncatedAnywhereIsRejected) {
  // Every prefix from 1 to 46 bytes must be refused; only the full 47 bytes open.
  for (std::size_t length = 1; length < SmallFile().size(); ++length) {
    WriteFile(m_path, SmallFile().substr(0, length));
    ExpectRejected("length " + std::to_string(length));
  }
  WriteFile(m_path, SmallFile());
  Lyr_CorrDb_Internal db(Path());
  EXPECT_TRUE(
      SameStreams(StreamFiles(db), (Streams{{"a", "xyz"}, {"b", std::string("\0\x01", 2)}})));
}

TEST_F(DbTest, CraftedFilesAreRejectedWithoutWritingOutside) {
  for (const auto& [what, bytes] : CraftedFiles()) {
    WriteFile(m_path, bytes);
    ExpectRejected(what);
  }
}

TEST_F(DbTest, CraftedCompressedFilesAreRejectedWithoutWritingOutside) {
  SetCompression(true);
  for (const auto& [what, bytes] : CraftedFiles()) {
    // The same contents, gzipped.
    WriteCompressedFile(m_path, bytes);
    ExpectRejected(what);
  }
}

// A compressed file's expanded size is unknown up front: a cut anywhere must either be
// rejected with nothing kept, or (when only the gzip trailer is lost) yield every stream whole.
TEST_F(DbTest, CompressedFileTruncatedAnywhereIsNeverHalfExtracted) {
  SetCompression(true);
  WriteCompressedFile(m_path, SmallFile());
  const std::string packed = ReadFile(m_path);
  for (std::size_t length = 1; length < packed.size(); ++length) {
    // Each prefix of the compressed file, from 1 byte up.
    WriteFile(m_path, packed.substr(0, length));
    try {
      Lyr_CorrDb_Internal db(Path());
      // A prefix that opens must give both streams whole.
      EXPECT_EQ(StreamFiles(db), (Streams{{"a", "xyz"}, {"b", std::string("\0\x01", 2)}}))
          << "length " << length;
    } catch (const Lyr_CorrException::Base&) {
    }
    // Either way nothing is left behind, since the database is destroyed at the end of the try.
    EXPECT_EQ(Listing(m_tmpDir), std::vector<std::string>{}) << "length " << length;
    EXPECT_EQ(Listing(m_dbDir), std::vector<std::string>{"test.cpd"}) << "length " << length;
  }
}

TEST_F(DbTest, RejectedFileInGivenDirectoryKeepsNoExtractedStream) {
  const fs::path given = m_root / "given";
  fs::create_directory(given);
  WriteFile(given / "unrelated", "keep");
  // The last byte of stream b is missing, so b's contents are short.
  WriteFile(m_path, SmallFile().substr(0, SmallFile().size() - 1));
  EXPECT_THROW(Lyr_CorrDb_Internal(Path(), given.string()),
               Lyr_CorrException::InvalidDatabaseFormat);
  // The file already there stays, and nothing extracted before the rejection remains.
  EXPECT_EQ(Listing(given), std::vector<std::string>{"unrelated"});
}

// ---------------------------------------------------------------------------------------------
// Commits that fail

class CommitFailureTest : public DbTest {
 protected:
  // Commits with the n-th operation of `kind` failing until a commit gets through; after each
  // failure the old file must be untouched, alone in its directory and still openable, and
  // the streams (one of them open with unflushed data) must still be there to commit.
  void FailEachStep(Fen::FaultInjection::Kind kind) {
    Lyr_CorrDb_Internal db(Path());
    // First a committed file with the sample streams, whose bytes every failed commit must leave
    // as they are.
    for (const auto& [name, contents] : SampleStreams()) WriteStream(db, name, contents);
    db.Commit();
    const std::string committed = ReadFile(m_path);
    // Then three pending changes: a compressed stream, a rewritten one and an open stream with
    // unflushed data.
    WriteStream(
        db, "packed", "pending",
        Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE | Lyr_CorrDb::STREAM_COMPRESSED);
    WriteStream(db, "containers", "changed");
    Lyr_CorrStream* open = db.OpenStream(
        "pool", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE);
    ASSERT_NE(open, nullptr);
    open->WriteUINT32(77);
    unsigned failures = 0;
    // Fails the 1st, 2nd, 3rd and later operations of kind in turn until a commit gets through,
    // with 199 tries at most.
    for (unsigned n = 1; n < 200; ++n) {
      Fen::FaultInjection::Arm(kind, n);
      bool failed = true;
      try {
        db.Commit();
        failed = false;
      } catch (const Lyr_CorrException::CannotWriteDatabase& e) {
        EXPECT_NE(std::string(e.what()).find(m_path.string()), std::string::npos) << e.what();
      } catch (const Lyr_CorrException::CannotReadDatabase& e) {
        // A stream file that cannot be opened for copying names that file.
        EXPECT_NE(std::string(e.what()).find(db.GetTemporaryDirectory().str()), std::string::npos)
            << e.what();
      }
      // Disarmed before the checks, which perform operations of their own.
      Fen::FaultInjection::Disarm();
      if (!failed) break;
      ++failures;
      ASSERT_EQ(ReadFile(m_path), committed) << "step " << n;
      ASSERT_EQ(Listing(m_dbDir), std::vector<std::string>{"test.cpd"}) << "step " << n;
      // A second database on the same file: the old file must still open and give every sample
      // stream.
      Lyr_CorrDb_Internal old(Path());
      ASSERT_TRUE(SameStreams(StreamFiles(old), SampleStreams())) << "step " << n;
    }
    // At least one step of the commit performed an operation of this kind.
    EXPECT_GT(failures, 0u);
    db.CloseStream(open);
    Lyr_CorrDb_Internal reopened(Path());
    Streams expected = SampleStreams();
    expected["containers"] = "changed";
    expected["pool"] = Word(77);
    // The compressed stream's stored bytes, as the first database holds them.
    expected["packed"] = StreamFiles(db)["packed"];
    EXPECT_TRUE(SameStreams(StreamFiles(reopened), expected));
  }
};

TEST_F(CommitFailureTest, FailedOpenLeavesOldFile) { FailEachStep(Fen::FaultInjection::OPEN); }
TEST_F(CommitFailureTest, FailedWriteLeavesOldFile) { FailEachStep(Fen::FaultInjection::WRITE); }
TEST_F(CommitFailureTest, FailedFlushLeavesOldFile) { FailEachStep(Fen::FaultInjection::FLUSH); }
TEST_F(CommitFailureTest, FailedRenameLeavesOldFile) { FailEachStep(Fen::FaultInjection::RENAME); }

TEST_F(CommitFailureTest, CompressedCommitFailingAnywhereLeavesOldFile) {
  SetCompression(true);
  FailEachStep(Fen::FaultInjection::WRITE);
}

// An open compressed stream whose flush fails has lost data: no commit may take it in, and
// the old file stays until the stream is closed.
TEST_F(CommitFailureTest, OpenStreamThatCannotBeFlushedStopsTheCommit) {
  Lyr_CorrDb_Internal db(Path());
  WriteStream(db, "s", "old");
  db.Commit();
  const std::string committed = ReadFile(m_path);
  Lyr_CorrStream* packed =
      db.OpenStream("packed", Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE |
                                  Lyr_CorrDb::STREAM_COMPRESSED);
  ASSERT_NE(packed, nullptr);
  packed->WriteString("pending");
  Fen::FaultInjection::Arm(Fen::FaultInjection::FLUSH, 1);
  // The flush of the open compressed stream fails.
  EXPECT_THROW(db.Commit(), Lyr_CorrException::CannotWriteDatabase);
  Fen::FaultInjection::Disarm();
  // Even without a fault the commit is still refused, since the stream's data was lost.
  EXPECT_THROW(db.Commit(), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_EQ(ReadFile(m_path), committed);
  EXPECT_EQ(Listing(m_dbDir), std::vector<std::string>{"test.cpd"});
  db.CloseStream(packed);
  // Once the stream is closed, a commit goes through and replaces the old file.
  db.Commit();
  EXPECT_NE(ReadFile(m_path), committed);
}

TEST_F(DbTest, StreamOf4GiBIsRefusedAndOldFileKept) {
  Lyr_CorrDb_Internal db(Path());
  WriteStream(db, "small", "x");
  db.Commit();
  const std::string committed = ReadFile(m_path);
  const String big = db.GetTemporaryDirectory() + "big";
  // A sparse file: no disk space is used.
  ASSERT_TRUE(Fen::File::truncate(big, 0x100000000ull));
  // The error must be the platform's exception, not one of the library's; a library error fails
  // the test in the first handler.
  try {
    db.Commit();
    FAIL() << "committed a 4 GiB stream";
  } catch (const Lyr_CorrException::Base&) {
    FAIL() << "not the platform exception";
  } catch (const Fen::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "The correlation data has grown to be larger than 4GB. Lyr is unable to store "
                 "that much data.");
    EXPECT_EQ(e.getComponent(), "LyrEngine");
  }
  EXPECT_EQ(ReadFile(m_path), committed);
  EXPECT_EQ(Listing(m_dbDir), std::vector<std::string>{"test.cpd"});
  // Without the big stream, the commit writes the same bytes as before.
  db.DeleteStream("big");
  db.Commit();
  EXPECT_EQ(ReadFile(m_path), committed);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

TEST_F(DbTest, DumpShowsTypeAndPath) {
  Lyr_CorrDb_Internal db(Path());
  std::ostringstream out;
  // Level 1 indents each line by three spaces.
  db.DbgDump(out, 1);
  EXPECT_EQ(out.str(), "   Lyr_CorrDb_Internal: '" + m_path.string() + "'\n   {\n   }\n");
}

TEST_F(DbTest, TracesOpeningAndCommitting) {
  std::ostringstream trace;
  // The trace goes to a local stream, so the output is set back to std::clog before that stream
  // goes out of scope.
  Lyr_CorrDbg::s_Tracer->SetOutput(trace);
  Lyr_CorrDbg::s_Tracer->SetTraceLevel("ARCHIVE", 10);
  std::string directory;
  {
    Lyr_CorrDb_Internal db(Path());
    directory = db.GetTemporaryDirectory().str();
    WriteStream(db, "s", "abc");
    db.Commit();
    Lyr_CorrDb_Internal reopened(Path());
    // A stream is extracted when it is first written.
    WriteStream(reopened, "s", "xyz", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE);
  }
  Lyr_CorrDbg::s_Tracer->RemoveTrace("ARCHIVE");
  Lyr_CorrDbg::s_Tracer->SetOutput(std::clog);
  const std::string path = m_path.string();
  // Fragments that must each appear somewhere in the trace; each level's lines begin with that
  // level and the source name.
  const std::vector<std::string> lines = {
      ":10:../s/Lyr_CorrDb_Internal(",
      "): Creating '" + path + "' as a new empty archive.\n",
      "): Using directory " + directory + " as temporary storage for database " + path + "\n",
      ":5:../s/Lyr_CorrDb_Internal(",
      "): Database: " + path + " contains 0 data streams.\n",
      "): Saving 1 streams in database '" + path + "'\n",
      "): Saving stream 's' (length 3) to database.\n",
      "): Database: " + path + " contains 1 data streams.\n",
      "): Extracting stream 's' (length 3) from archive\n",
  };
  for (const std::string& line : lines) {
    EXPECT_NE(trace.str().find(line), std::string::npos) << line << "\nin:\n" << trace.str();
  }
}

}  // namespace
