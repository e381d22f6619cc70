// The repository database: streams written with the sequential operations and read back from
// a new database, the name repository's table, the operations that do nothing, and the
// failures that become the library's exceptions.
#include "Lyr_CorrDb_Kelmor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "KelmorTestSupport.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrNameRepo_Basic.h"
#include "Lyr_CorrStream.h"
#include "Lyr_CorrStream_Kelmor.h"
#include "NexP_Factory.h"

namespace {

using Fen::String;

// Opens a stream new for writing; every round trip below writes with it.
constexpr int kWriteNew = Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE;
constexpr int kRead = Lyr_CorrDb::STREAM_READ;

class KelmorDbTest : public KelmorTestDir {
 protected:
  void SetUp() override {
    KelmorTestDir::SetUp();
    m_path = Path("corr.kelmor");
  }
  // Each call builds a separate database on the same file, so a test that destroys one and opens
  // another checks what was really stored.
  std::unique_ptr<Lyr_CorrDb_Kelmor> Open(const std::string& storage = "correlation") {
    return std::make_unique<Lyr_CorrDb_Kelmor>(m_path, storage);
  }
  std::string m_path;
};

// ---------------------------------------------------------------------------------------------
// Round trips

// One stream's contents, written and then read and compared operation by operation.
struct StreamCase {
  std::string name;
  std::vector<String> strings;
  std::vector<unsigned int> numbers;
  std::vector<unsigned char> bytes;
  std::vector<bool> flags;
  std::string raw;
};

// Writes each kind in a fixed order (strings, numbers, bytes, flags, then raw bytes); ExpectCase
// reads them back in that same order, one after another.
void WriteCase(Lyr_CorrStream& stream, const StreamCase& c) {
  for (const String& text : c.strings) stream.WriteString(text);
  for (unsigned int number : c.numbers) stream.WriteUINT32(number);
  for (unsigned char byte : c.bytes) stream.WriteUINT8(byte);
  for (bool flag : c.flags) stream.WriteBool(flag);
  stream.write(c.raw.data(), static_cast<unsigned int>(c.raw.size()));
}

void ExpectCase(Lyr_CorrStream& stream, const StreamCase& c) {
  for (const String& text : c.strings) EXPECT_EQ(stream.ReadString(), text);
  for (unsigned int number : c.numbers) EXPECT_EQ(stream.ReadUINT32(), number);
  for (unsigned char byte : c.bytes) EXPECT_EQ(stream.ReadUINT8(), byte);
  for (bool flag : c.flags) EXPECT_EQ(stream.ReadBool(), flag);
  // Filled with '?' beforehand, so bytes that the read failed to fill show up in the comparison.
  std::string raw(c.raw.size(), '?');
  stream.read(&raw[0], static_cast<unsigned int>(raw.size()));
  EXPECT_EQ(raw, c.raw);
  // Nothing more was stored than was written.
  EXPECT_THROW(stream.ReadUINT8(), Lyr_CorrException::InvalidDatabaseFormat);
}

TEST_F(KelmorDbTest, StreamsReadBackEqualFromANewDatabase) {
  // Boundary values, an empty stream that is created but holds nothing, a name with SQL quoting,
  // and a large stream with a 100000-character string, 1000 numbers and 5000 raw bytes.
  const std::vector<StreamCase> cases = {
      {"info",
       {"DRAVIK", "", String("\0\xFF", 2)},
       {0, 1, 0xFFFFFFFFu, 0x12345678},
       {0, 0x7F, 0xFF},
       {true, false, true},
       std::string("raw\0bytes", 9)},
      {"empty", {}, {}, {}, {}, ""},
      {"it's \"quoted\"; DROP TABLE kelmor_stream; --", {"x"}, {42}, {}, {false}, "y"},
      {"big",
       {std::string(100000, 'n')},
       std::vector<unsigned int>(1000, 7),
       {},
       {},
       std::string(5000, '\x01')},
  };
  {
    // This database is destroyed at the end of the block, before the second one opens the file.
    std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
    for (const StreamCase& c : cases) {
      Lyr_CorrStream* stream = db->OpenStream(c.name, kWriteNew);
      ASSERT_NE(stream, nullptr) << c.name;
      WriteCase(*stream, c);
      db->CloseStream(stream);
    }
  }
  std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
  // Read in another order than written: streams are independent.
  for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
    SCOPED_TRACE(c->name);
    Lyr_CorrStream* stream = db->OpenStream(c->name, kRead);
    ASSERT_NE(stream, nullptr);
    ExpectCase(*stream, *c);
    db->CloseStream(stream);
  }
}

TEST_F(KelmorDbTest, StreamsLeftOpenAreStoredWhenTheDatabaseCloses) {
  {
    std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
    Lyr_CorrStream* stream = db->OpenStream("open", kWriteNew);
    ASSERT_NE(stream, nullptr);
    // The stream is never closed; the database going out of scope at the brace must store it.
    stream->WriteString("still open");
  }
  std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
  Lyr_CorrStream* stream = db->OpenStream("open", kRead);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->ReadString(), "still open");
}

TEST_F(KelmorDbTest, NameRepositoryTableRoundTrips) {
  Lyr_CorrNameRepo_Basic written;
  std::vector<Lyr_CorrNameHandle> handles;
  for (const char* text : {"alpha", "beta", "it's", "gamma", "beta"})
    handles.push_back(written.CreateHandle(text));
  // A freed slot in the middle must come back free.
  written.ReleaseHandle(handles[1]);
  // The released handle is dropped from the list, so only handles still held are discarded at the
  // end.
  handles.erase(handles.begin() + 1);
  // The temporary database is destroyed at the end of the statement, which stores the table before
  // Restore opens the file again.
  written.Archive(Open().get());

  Lyr_CorrNameRepo_Basic restored;
  restored.Restore(Open().get());
  ASSERT_EQ(restored.GetTableSize(), written.GetTableSize());
  for (std::size_t slot = 0; slot < written.GetTableSize(); ++slot)
    EXPECT_EQ(restored.GetSlot(slot), written.GetSlot(slot)) << slot;
  // The restored table must also agree on the first free slot and count exactly the one slot freed
  // above.
  EXPECT_EQ(restored.GetFirstFreeSlot(), written.GetFirstFreeSlot());
  EXPECT_EQ(restored.GetFreeSlotCount(), 1u);
  for (Lyr_CorrNameHandle handle : handles) written.DiscardHandle(handle);
}

TEST_F(KelmorDbTest, StoragesOfOneProjectAreSeparateDatabases) {
  {
    std::unique_ptr<Lyr_CorrDb_Kelmor> first = Open("first");
    std::unique_ptr<Lyr_CorrDb_Kelmor> second = Open("second");
    Lyr_CorrStream* stream = first->OpenStream("s", kWriteNew);
    ASSERT_NE(stream, nullptr);
    stream->WriteUINT32(1);
    first->CloseStream(stream);
    // A stream written under storage "first" is absent from storage "second" of the same file.
    EXPECT_EQ(second->OpenStream("s", kRead), nullptr);
  }
  std::unique_ptr<Lyr_CorrDb_Kelmor> first = Open("first");
  Lyr_CorrStream* stream = first->OpenStream("s", kRead);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->ReadUINT32(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Operations of the database interface

TEST_F(KelmorDbTest, OpenModesMapToRepositoryAccess) {
  struct Case {
    int mode;
    unsigned int access;
  };
  // Read, write and create map to 1, 2 and 16 and combine by sum, 1 + 2 + 16 = 19; the compressed
  // flag adds nothing, so write, create and compressed give 18.
  const Case cases[] = {
      {Lyr_CorrDb::STREAM_READ, 1},
      {Lyr_CorrDb::STREAM_WRITE, 2},
      {Lyr_CorrDb::STREAM_CREATE, 16},
      {Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE, 19},
      {Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE | Lyr_CorrDb::STREAM_COMPRESSED, 18},
      {Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_COMPRESSED, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned int>(Lyr_CorrDb_Kelmor::ToAccessMode(c.mode)), c.access)
        << c.mode;
  }
  // 19 gives a stream that is created, written and read back in one opening.
  std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
  Lyr_CorrStream* stream = db->OpenStream(
      "rw", Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE);
  ASSERT_NE(stream, nullptr);
  stream->WriteString("both");
  EXPECT_EQ(stream->ReadString(), "both");
}

TEST_F(KelmorDbTest, OperationsThatDoNothing) {
  std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
  Lyr_CorrStream* stream = db->OpenStream("kept", kWriteNew);
  ASSERT_NE(stream, nullptr);
  stream->WriteUINT32(5);
  db->CloseStream(stream);

  // StreamExists answers false even for the stream just written.
  EXPECT_FALSE(db->StreamExists("kept"));
  EXPECT_FALSE(db->StreamExists("never written"));
  // Neither DeleteStream nor SetStreamSize changes the stored stream: it still reads back 5 below.
  db->DeleteStream("kept");
  db->SetStreamSize("kept", 0);
  EXPECT_NO_THROW(db->Commit());
  EXPECT_TRUE(db->DbgValidateState());
  // GetName gives the file path the database was built with.
  EXPECT_EQ(db->GetName(), m_path);

  stream = db->OpenStream("kept", kRead);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->ReadUINT32(), 5u);
  // A stream the database did not hand out is left alone; the open one stays usable.
  Lyr_CorrStream* foreign = reinterpret_cast<Lyr_CorrStream*>(&stream);
  db->CloseStream(foreign);
  db->CloseStream(nullptr);
  // Only 4 bytes were stored and all were read, so one more byte throws, as at the end of any
  // stream.
  EXPECT_THROW(stream->ReadUINT8(), Lyr_CorrException::InvalidDatabaseFormat);
  db->CloseStream(stream);
}

TEST_F(KelmorDbTest, StreamsThatCannotBeOpenedAreNull) {
  std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
  EXPECT_EQ(db->OpenStream("missing", kRead), nullptr);
  // Write without create does not make a missing stream.
  EXPECT_EQ(db->OpenStream("missing", Lyr_CorrDb::STREAM_WRITE), nullptr);
  Lyr_CorrStream* writer = db->OpenStream("busy", kWriteNew);
  ASSERT_NE(writer, nullptr);
  // One writer at a time.
  EXPECT_EQ(db->OpenStream("busy", kWriteNew), nullptr);
  // A reader is refused too while the writer is open.
  EXPECT_EQ(db->OpenStream("busy", kRead), nullptr);
}

TEST_F(KelmorDbTest, PositionOperationsAreInvalidRequests) {
  std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
  Lyr_CorrStream* stream = db->OpenStream("s", kWriteNew);
  ASSERT_NE(stream, nullptr);
  // Position calls are not supported on these streams: each throws InvalidRequest.
  EXPECT_THROW(stream->GetPos(), Lyr_CorrException::InvalidRequest);
  EXPECT_THROW(stream->SeekEnd(), Lyr_CorrException::InvalidRequest);
  EXPECT_THROW(stream->SeekPos(0), Lyr_CorrException::InvalidRequest);
  // Reading a stream opened for writing only is refused, not made up.
  EXPECT_THROW(stream->ReadUINT32(), Lyr_CorrException::InvalidDatabaseFormat);
}

TEST_F(KelmorDbTest, WritingAReadStreamThrowsCannotWriteDatabase) {
  std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
  db->CloseStream(db->OpenStream("s", kWriteNew));
  Lyr_CorrStream* stream = db->OpenStream("s", kRead);
  ASSERT_NE(stream, nullptr);
  // Each writing form on a read-only stream throws CannotWriteDatabase, raw writes included.
  EXPECT_THROW(stream->WriteUINT32(1), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_THROW(stream->write("ab", 2), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_THROW(stream->WriteString("x"), Lyr_CorrException::CannotWriteDatabase);
}

TEST_F(KelmorDbTest, StreamWithoutStorageIsAnInvalidRequest) {
  // A null storage is rejected by the constructor itself.
  EXPECT_THROW(Lyr_CorrStream_Kelmor(nullptr, "s", Kelmor::ACCESS_READ),
               Lyr_CorrException::InvalidRequest);
}

TEST_F(KelmorDbTest, DumpShowsTypeAndPath) {
  std::unique_ptr<Lyr_CorrDb_Kelmor> db = Open();
  std::ostringstream out;
  db->DbgDump(out, 1);
  // Level 1 indents each of the three lines by three spaces; the braces enclose nothing.
  EXPECT_EQ(out.str(), "   Lyr_CorrDb_Kelmor: '" + m_path + "'\n   {\n   }\n");
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(KelmorDbTest, FileThatIsNotAProjectIsCannotReadDatabase) {
  const std::string bytes = "DRAVIK CPD V1.0\nnot a repository project";
  WriteAll(m_path, bytes);
  try {
    Open();
    // Reached only if Open did not throw.
    FAIL() << "a file that is not a project was opened";
  } catch (const Lyr_CorrException::CannotReadDatabase& error) {
    // The message must contain the path in single quotes.
    EXPECT_NE(std::string(error.what()).find("'" + m_path + "'"), std::string::npos)
        << error.what();
  }
  // The refused file is left byte-for-byte as it was.
  EXPECT_EQ(ReadAll(m_path), bytes);
  // A path in a missing directory fails the same way.
  EXPECT_THROW(Lyr_CorrDb_Kelmor(Path("no/such/directory/corr.kelmor"), "s"),
               Lyr_CorrException::CannotReadDatabase);
}

// Runs in a fresh process (below): the module has never been loaded there, and the test hook
// hides it. Returns 0 when construction throws CannotReadDatabase naming the path and leaves
// no file behind.
int ConstructWithoutModule() {
  // A fresh temporary name serves as the module directory; an empty name ends the run with code
  // 10.
  const std::string directory = Fen::File::tmpnam(nullptr).str();
  if (directory.empty()) return 10;
  NexP::Factory::SetModuleDirectoryForTesting(directory.c_str());
  const std::string path = directory + "/corr.kelmor";
  // Stays 1 if construction succeeds without throwing.
  int result = 1;
  try {
    Lyr_CorrDb_Kelmor db(path, "correlation");
  } catch (const Lyr_CorrException::CannotReadDatabase& error) {
    const bool named = std::string(error.what()).find("'" + path + "'") != std::string::npos;
    // 2 when the message lacks the path, 3 when a file was left at the path, 0 only when both
    // checks pass; any other exception gives 4.
    result = !named ? 2 : Fen::File::exist(path) ? 3 : 0;
  } catch (...) {
    result = 4;
  }
  // The temporary directory and anything in it are removed before the code is returned.
  Fen::File::remove_r(directory);
  return result;
}

TEST(KelmorDbWithoutModuleTest, ConstructionThrowsCannotReadDatabaseWithThePath) {
  // "threadsafe" runs the statement in a newly started copy of this program, where no earlier
  // test has loaded the module.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process exits with ConstructWithoutModule's code, and the test passes only for 0;
  // the empty pattern accepts any output on stderr.
  EXPECT_EXIT(std::exit(ConstructWithoutModule()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
