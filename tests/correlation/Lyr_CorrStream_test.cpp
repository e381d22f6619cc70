// Byte streams: the byte forms, round trips through every stream kind, the end of a stream.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrStream_Internal.h"
#include "Lyr_CorrStream_UTStr.h"

namespace {

namespace fs = std::filesystem;
using Fen::String;

// Reads the whole file as raw bytes. Binary mode keeps each byte as written, so the result can be
// compared with exact byte strings.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes exactly, replacing any earlier file. The temporary stream is closed at the end
// of the statement, so the file is complete before the caller opens it again.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// ---------------------------------------------------------------------------------------------
// Byte forms

struct ByteForm {
  // Label printed when the written bytes differ from the expected ones.
  const char* what;
  // Writes one value through the stream under test.
  std::function<void(Lyr_CorrStream&)> write;
  // The exact expected bytes. Forms holding a zero byte are built with an explicit length, because
  // a C string would stop at the first zero.
  std::string bytes;
};

// Strings are a 4-byte little-endian length followed by the raw bytes, with no terminator: "abc"
// becomes 03 00 00 00 and then the three letters, and the empty string becomes four zeros. UINT32
// is little-endian, so 0x12345678 becomes 78 56 34 12. Bool and UINT8 take one byte each, and
// write adds nothing around its bytes.
TEST(StreamByteFormTest, InternalStreamWritesDocumentedBytes) {
  const std::vector<ByteForm> forms = {
      {"string abc", [](Lyr_CorrStream& s) { s.WriteString("abc"); },
       std::string("\x03\x00\x00\x00"
                   "abc",
                   7)},
      {"empty string", [](Lyr_CorrStream& s) { s.WriteString(""); }, std::string(4, '\0')},
      {"string with 00 and FF", [](Lyr_CorrStream& s) { s.WriteString(String("\0\xFF", 2)); },
       std::string("\x02\x00\x00\x00\x00\xFF", 6)},
      {"UINT32 1", [](Lyr_CorrStream& s) { s.WriteUINT32(1); }, std::string("\x01\x00\x00\x00", 4)},
      {"UINT32 0x12345678", [](Lyr_CorrStream& s) { s.WriteUINT32(0x12345678); },
       "\x78\x56\x34\x12"},
      {"bool true", [](Lyr_CorrStream& s) { s.WriteBool(true); }, "\x01"},
      {"bool false", [](Lyr_CorrStream& s) { s.WriteBool(false); }, std::string(1, '\0')},
      {"UINT8 0xFE", [](Lyr_CorrStream& s) { s.WriteUINT8(0xFE); }, "\xFE"},
      {"raw", [](Lyr_CorrStream& s) { s.write("x\0y", 3); }, std::string("x\0y", 3)},
  };
  for (const ByteForm& form : forms) {
    // A fresh stringstream for each form keeps one form's bytes out of the next comparison.
    std::stringstream bytes;
    Lyr_CorrStream_Internal stream(&bytes);
    form.write(stream);
    EXPECT_EQ(bytes.str(), form.bytes) << form.what;
  }
}

// Only 00 reads as false. The bytes 01, 02 and FF all read as true, so a reader must not test for
// exactly 1.
TEST(StreamByteFormTest, AnyNonZeroByteReadsAsTrue) {
  std::stringstream bytes(std::string("\x00\x01\x02\xFF", 4));
  Lyr_CorrStream_Internal stream(&bytes);
  EXPECT_FALSE(stream.ReadBool());
  EXPECT_TRUE(stream.ReadBool());
  EXPECT_TRUE(stream.ReadBool());
  EXPECT_TRUE(stream.ReadBool());
}

// A null pointer and a stream already in the bad state must both be refused at construction. The
// test expects CannotReadDatabase with 'unknown' in its text, because no name is passed here.
TEST(StreamConstructionTest, MissingOrBadIostreamIsCannotReadDatabase) {
  std::stringstream bad;
  bad.setstate(std::ios::badbit);
  for (std::iostream* stream :
       {static_cast<std::iostream*>(nullptr), static_cast<std::iostream*>(&bad)}) {
    try {
      Lyr_CorrStream_Internal internal(stream);
      // Reached only if the constructor returned normally, which counts as a failure.
      ADD_FAILURE() << "accepted";
    } catch (const Lyr_CorrException::CannotReadDatabase& e) {
      EXPECT_NE(std::string(e.what()).find("'unknown'"), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Round trips through files, for every stream kind

class StreamFileTest : public ::testing::Test {
 protected:
  // mkdtemp creates the directory and replaces XXXXXX in the buffer itself, so pattern then holds
  // the real path. The ASSERT ends SetUp if the directory could not be made.
  void SetUp() override {
    char pattern[] = "/tmp/lyr_stream_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  // remove_all deletes the directory together with every file the test wrote into it.
  void TearDown() override { fs::remove_all(m_dir); }
  // Path of a file inside this test's own directory, as the String type the stream constructors
  // take.
  String PathOf(const char* name) const { return (m_dir / name).string(); }

  fs::path m_dir;
};

// Opens one stream kind on a path, once for writing and once for reading; the caller owns the
// returned pointer.
struct StreamKind {
  const char* what;
  std::function<Lyr_CorrStream*(const String&)> openForWriting;
  std::function<Lyr_CorrStream*(const String&)> openForReading;
};

const std::vector<StreamKind>& StreamKinds() {
  // The order matters: PlainKindsShareOneByteForm picks entries 0 and 1 by index. The numeric
  // modes given to Lyr_CorrStream_UTStr are used as they stand, 10 and 9 being the compressed
  // pair.
  static const std::vector<StreamKind> kinds = {
      {"internal",
       [](const String& p) {
         // trunc empties any file already at the path, so each write starts at byte 0.
         return new Lyr_CorrStream_Internal(p, std::ios::out | std::ios::trunc);
       },
       [](const String& p) { return new Lyr_CorrStream_Internal(p, std::ios::in); }},
      {"platform plain", [](const String& p) { return new Lyr_CorrStream_UTStr(p, 2, true); },
       [](const String& p) { return new Lyr_CorrStream_UTStr(p, 1, false); }},
      {"platform compressed", [](const String& p) { return new Lyr_CorrStream_UTStr(p, 10, true); },
       [](const String& p) { return new Lyr_CorrStream_UTStr(p, 9, false); }},
  };
  // A function-local static, built on the first call and shared by every test after it.
  return kinds;
}

// 200000 is 0x30D40, so its length prefix is 40 0D 03 00 and uses three non-zero bytes. One
// repeated letter compresses well, which CompressedStreamIsGzip relies on.
const std::string kLongText(200000, 'q');

// Covers each value form at its edges: an empty string, a string holding 00, E9 and FF, both
// extreme UINT32 values, a UINT8 with the high bit set, and raw bytes ending in 00.
void WriteSample(Lyr_CorrStream& s) {
  s.WriteString("abc");
  s.WriteString("");
  s.WriteString(String("\0\xE9\xFF", 3));
  s.WriteString(kLongText);
  s.WriteUINT32(0);
  s.WriteUINT32(0xFFFFFFFF);
  s.WriteBool(true);
  s.WriteBool(false);
  s.WriteUINT8(0x80);
  s.write("raw\0", 4);
  s.Flush();
}

// Reads must run in exactly the order WriteSample wrote, because the byte forms carry no type
// tags.
void ExpectSample(Lyr_CorrStream& s) {
  EXPECT_EQ(s.ReadString(), "abc");
  EXPECT_EQ(s.ReadString(), "");
  EXPECT_EQ(s.ReadString(), String("\0\xE9\xFF", 3));
  EXPECT_EQ(s.ReadString(), kLongText);
  EXPECT_EQ(s.ReadUINT32(), 0u);
  EXPECT_EQ(s.ReadUINT32(), 0xFFFFFFFFu);
  EXPECT_TRUE(s.ReadBool());
  EXPECT_FALSE(s.ReadBool());
  EXPECT_EQ(s.ReadUINT8(), 0x80);
  // Pre-filled with 1s, so a read that left the buffer untouched fails on the final expected 00.
  char raw[4] = {1, 1, 1, 1};
  s.read(raw, 4);
  EXPECT_EQ(std::string(raw, 4), std::string("raw\0", 4));
}

// For each kind, the finished sample must leave the reader exactly at the end, and one further
// byte read must throw InvalidDatabaseFormat.
TEST_F(StreamFileTest, EveryKindReadsBackWhatItWrote) {
  for (const StreamKind& kind : StreamKinds()) {
    SCOPED_TRACE(kind.what);
    const String path = PathOf("sample");
    std::unique_ptr<Lyr_CorrStream> writer(kind.openForWriting(path));
    WriteSample(*writer);
    // reset destroys the writer here, so the file is closed and complete before the reader opens
    // it.
    writer.reset();
    std::unique_ptr<Lyr_CorrStream> reader(kind.openForReading(path));
    ExpectSample(*reader);
    EXPECT_THROW(reader->ReadUINT8(), Lyr_CorrException::InvalidDatabaseFormat);
  }
}

// The internal stream and the plain platform stream must produce byte-identical files for the same
// sample.
TEST_F(StreamFileTest, PlainKindsShareOneByteForm) {
  const String internalPath = PathOf("internal");
  const String platformPath = PathOf("platform");
  {
    std::unique_ptr<Lyr_CorrStream> internal(StreamKinds()[0].openForWriting(internalPath));
    std::unique_ptr<Lyr_CorrStream> platform(StreamKinds()[1].openForWriting(platformPath));
    WriteSample(*internal);
    WriteSample(*platform);
  }
  // Both writers were destroyed at the closing brace above, so both files are complete when they
  // are compared.
  EXPECT_EQ(ReadFile(internalPath.str()), ReadFile(platformPath.str()));
}

// 1F 8B is the gzip magic number. The file must also be shorter than the 200000-byte string alone,
// which only compression can achieve.
TEST_F(StreamFileTest, CompressedStreamIsGzip) {
  const String path = PathOf("packed");
  {
    Lyr_CorrStream_UTStr stream(path, 10, true);
    WriteSample(stream);
  }
  const std::string bytes = ReadFile(path.str());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\x1F\x8B");
  EXPECT_LT(bytes.size(), kLongText.size());
}

// One position serves both reading and writing. Two UINT32s bring it to 8, SeekPos(4) reads the
// second value, and writing 7 at 0 replaces only the first four bytes. SeekEnd then returns to 8,
// and the UINT8 9 extends the file to 9 bytes.
TEST_F(StreamFileTest, InternalStreamSeeksOnePositionForReadingAndWriting) {
  Lyr_CorrStream_Internal stream(PathOf("seek"), std::ios::in | std::ios::out | std::ios::trunc);
  stream.WriteUINT32(1);
  stream.WriteUINT32(2);
  EXPECT_EQ(stream.GetPos(), 8u);
  stream.SeekPos(4);
  EXPECT_EQ(stream.GetPos(), 4u);
  EXPECT_EQ(stream.ReadUINT32(), 2u);
  stream.SeekPos(0);
  stream.WriteUINT32(7);
  stream.SeekEnd();
  EXPECT_EQ(stream.GetPos(), 8u);
  stream.WriteUINT8(9);
  stream.SeekPos(0);
  EXPECT_EQ(stream.ReadUINT32(), 7u);
  // Flush before reading the file from outside, since the stream is still open at this point.
  stream.Flush();
  EXPECT_EQ(ReadFile(m_dir / "seek"), std::string("\x07\0\0\0\x02\0\0\0\x09", 9));
}

// Each of the three reading kinds must throw CannotReadDatabase with the full path in its message.
TEST_F(StreamFileTest, MissingFileIsCannotReadDatabaseWithPath) {
  const String path = PathOf("missing");
  const std::vector<std::function<void()>> opens = {
      [&] { Lyr_CorrStream_Internal s(path, std::ios::in); },
      [&] { Lyr_CorrStream_UTStr s(path, 1, false); },
      [&] { Lyr_CorrStream_UTStr s(path, 9, false); },
  };
  for (const auto& open : opens) {
    try {
      open();
      ADD_FAILURE() << "opened a missing file";
    } catch (const Lyr_CorrException::CannotReadDatabase& e) {
      EXPECT_NE(std::string(e.what()).find(path.str()), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The end of a stream

struct ShortRead {
  // Label used in the scoped trace.
  const char* what;
  // The entire content of the file to be read.
  std::string bytes;
  // One read that needs more bytes than the file holds.
  std::function<void(Lyr_CorrStream&)> read;
};

// In each case the bytes fall short of the read: "abc" gives 3 of the 4 bytes a UINT32 needs, and
// 05 00 00 00 then abc promises 5 string bytes but holds only 3.
const std::vector<ShortRead>& ShortReads() {
  static const std::vector<ShortRead> reads = {
      {"UINT32 from 3 bytes", "abc", [](Lyr_CorrStream& s) { s.ReadUINT32(); }},
      {"UINT8 from nothing", "", [](Lyr_CorrStream& s) { s.ReadUINT8(); }},
      {"bool from nothing", "", [](Lyr_CorrStream& s) { s.ReadBool(); }},
      {"string length from 2 bytes", "\x01\x00", [](Lyr_CorrStream& s) { s.ReadString(); }},
      {"string of 5 from 3 bytes", std::string("\x05\0\0\0abc", 7),
       [](Lyr_CorrStream& s) { s.ReadString(); }},
      // A damaged length must end in the format error, not in a 4 GB allocation.
      {"string of 4 GB from 2 bytes", std::string("\xF0\xFF\xFF\xFFxy", 6),
       [](Lyr_CorrStream& s) { s.ReadString(); }},
      {"raw 8 from 4 bytes", "abcd",
       [](Lyr_CorrStream& s) {
         char buffer[8];
         s.read(buffer, 8);
       }},
  };
  return reads;
}

// The same short content is read three ways: as a plain file by the internal stream, as a plain
// file by the platform stream, and as a compressed file read back with mode 9. Every read must
// throw InvalidDatabaseFormat naming the file.
TEST_F(StreamFileTest, ReadingPastTheEndIsInvalidDatabaseFormatWithName) {
  for (const ShortRead& shortRead : ShortReads()) {
    SCOPED_TRACE(shortRead.what);
    const String path = PathOf("short");
    // Both files are reused across cases, and writing them again replaces the previous case's
    // bytes.
    WriteFile(path.str(), shortRead.bytes);
    {
      // The inner scope closes the compressed writer, so its output is complete before it is
      // reopened for reading.
      Lyr_CorrStream_UTStr packed(PathOf("short.gz"), 10, true);
      packed.write(shortRead.bytes.data(), shortRead.bytes.size());
    }
    std::vector<std::unique_ptr<Lyr_CorrStream>> streams;
    streams.emplace_back(new Lyr_CorrStream_Internal(path, std::ios::in));
    streams.emplace_back(new Lyr_CorrStream_UTStr(path, 1, false));
    streams.emplace_back(new Lyr_CorrStream_UTStr(PathOf("short.gz"), 9, false));
    for (auto& stream : streams) {
      try {
        shortRead.read(*stream);
        ADD_FAILURE() << "read past the end";
      } catch (const Lyr_CorrException::InvalidDatabaseFormat& e) {
        // m_dir is a prefix of both paths, so one check works for both files.
        EXPECT_NE(std::string(e.what()).find(m_dir.string()), std::string::npos) << e.what();
      }
    }
  }
}

// A short read must throw with the given name 'named' in its message. The wrapped iostream must
// still work afterwards: after SeekPos(0), 2A 00 00 00 reads again as 42.
TEST(StreamEndTest, IostreamStaysUsableAfterShortRead) {
  std::stringstream bytes(std::string("\x2A\0\0\0", 4));
  Lyr_CorrStream_Internal stream(&bytes, "named");
  EXPECT_EQ(stream.ReadUINT32(), 42u);
  try {
    stream.ReadUINT32();
    FAIL() << "read past the end";
  } catch (const Lyr_CorrException::InvalidDatabaseFormat& e) {
    EXPECT_NE(std::string(e.what()).find("'named'"), std::string::npos) << e.what();
  }
  stream.SeekPos(0);
  EXPECT_EQ(stream.ReadUINT32(), 42u);
}

// A buffer that refuses its second write and takes the others, like a passing I/O error.
class FlakyBuffer : public std::stringbuf {
 protected:
  // Returning 0 tells the ostream that nothing was taken, and the ostream then sets badbit. The
  // counter grows on every call, so only the second write is refused.
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    return ++m_writes == 2 ? 0 : std::stringbuf::xsputn(data, count);
  }

 private:
  // Counts xsputn calls over the buffer's lifetime.
  int m_writes = 0;
};

// The first UINT32 passes and the second is refused. The UINT8 must also throw even though the
// buffer would accept it, so the buffer keeps only 01 00 00 00.
TEST(StreamEndTest, RefusedWriteIsCannotWriteDatabaseAndStopsFurtherWrites) {
  FlakyBuffer buffer;
  std::iostream bytes(&buffer);
  Lyr_CorrStream_Internal stream(&bytes, "flaky");
  stream.WriteUINT32(1);
  EXPECT_THROW(stream.WriteUINT32(2), Lyr_CorrException::CannotWriteDatabase);
  // A later record would leave a hole in the stream: the failed stream takes nothing more.
  EXPECT_THROW(stream.WriteUINT8(3), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_EQ(buffer.str(), std::string("\x01\0\0\0", 4));
}

// A failbit set on the iostream from outside must make the read throw instead of returning data.
// The test then expects SeekPos(0) to make the same four bytes readable again as 42.
TEST(StreamEndTest, FailedIostreamIsNotReadFrom) {
  std::stringstream bytes(std::string("\x2A\0\0\0", 4));
  Lyr_CorrStream_Internal stream(&bytes, "failed");
  bytes.setstate(std::ios_base::failbit);
  EXPECT_THROW(stream.ReadUINT32(), Lyr_CorrException::InvalidDatabaseFormat);
  stream.SeekPos(0);
  EXPECT_EQ(stream.ReadUINT32(), 42u);
}

}  // namespace
