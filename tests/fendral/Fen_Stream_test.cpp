// Fen::Stream over plain and gzip files: round trips, byte forms, damaged input, random access.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AllocationWatch.h"
#include "FenTestDir.h"
#include "Fen_File.h"

namespace {

using Fen::Stream;
using Fen::String;
namespace File = Fen::File;

constexpr std::size_t kMiB = 1024 * 1024;

// Deterministic test bytes: i*131 alone repeats every 256 bytes, the i>>9 term shifts the sequence
// every 512 bytes so distant blocks differ, and the seed shifts the whole pattern. For seed 1,
// byte 0 is 7 and byte 1 is 138; for seed 0, byte 512 is (67072 + 1) & 0xFF = 1.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  }
  return bytes;
}

// Builds the stored form by hand, least significant byte first, so 0x01020304 gives the bytes 04
// 03 02 01.
std::string LittleEndian(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Reads the stream to its end.
std::string Drain(Stream* stream) {
  std::string out;
  char chunk[4096];
  // Stops at the first read that returns 0 bytes, so a failed read also ends the loop; callers
  // check failed() on their own.
  for (std::size_t got; (got = stream->read(chunk, sizeof chunk)) > 0;) out.append(chunk, got);
  return out;
}

// Decompresses with zlib alone, as any gzip reader would; false on damage.
bool GunzipWithZlib(const std::string& path, std::string* out) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  out->clear();
  char chunk[4096];
  int got;
  while ((got = gzread(file, chunk, sizeof chunk)) > 0) out->append(chunk, got);
  int error = Z_OK;
  gzerror(file, &error);
  gzclose(file);
  // gzread returns 0 only at the end of the data and a negative value on error, and gzerror
  // reports damage found at that end, so both must be clean.
  return got == 0 && error == Z_OK;
}

// One round-trip parameter: the access and create flag used to write, and the access used to read
// the result back.
struct AccessPair {
  const char* name;
  int writeAccess;
  bool create;
  int readAccess;
};

// Lets gtest print a parameter by its name in failure messages.
void PrintTo(const AccessPair& pair, std::ostream* os) { *os << pair.name; }

// The compressed write runs without the create flag and the compressed append runs with it, so a
// file started by append must read back like one written whole.
const AccessPair kAccessPairs[] = {
    {"Plain", File::ACCESS_WRITE, true, File::ACCESS_READ},
    {"Compressed", File::ACCESS_WRITE_COMPRESSED, false, File::ACCESS_READ_COMPRESSED},
    {"CompressedCreatedByAppend", File::ACCESS_APPEND_COMPRESSED, true,
     File::ACCESS_READ_COMPRESSED},
};

class FenStreamRoundTrip : public FenTestDir, public ::testing::WithParamInterface<AccessPair> {
 protected:
  Stream* OpenForWrite() {
    return File::open(Path("f"), GetParam().writeAccess, GetParam().create);
  }
  Stream* OpenForRead() { return File::open(Path("f"), GetParam().readAccess, false); }
};

// Bytes at the signed-char boundary 0x7F/0x80, numbers with the top bit set, and strings holding
// NUL and 0xFF bytes, one of them a MiB long, show that nothing is cut at a NUL or sign-extended.
TEST_P(FenStreamRoundTrip, EveryPrimitiveReadsBackEqual) {
  const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
  const uint32_t numbers[] = {0, 1, 0x12345678u, 0x80000000u, 0xFFFFFFFFu};
  const std::vector<String> strings = {
      String(""), String("abc"), String(std::string("a\0b\xFF\x01", 5)), String(Pattern(kMiB, 1))};
  const std::string raw = Pattern(200 * 1024, 2);  // larger than any stream buffer

  Stream* out = OpenForWrite();
  ASSERT_NE(nullptr, out);
  for (unsigned char b : bytes) EXPECT_TRUE(out->write(b));
  for (uint32_t n : numbers) EXPECT_TRUE(out->writeuint32(n));
  for (const String& s : strings) EXPECT_TRUE(out->writestring(s));
  EXPECT_TRUE(out->writestring("plain C text"));
  EXPECT_TRUE(out->write(raw.data(), raw.size()));
  EXPECT_TRUE(out->flush());
  EXPECT_FALSE(out->failed());
  File::close(out);

  Stream* in = OpenForRead();
  ASSERT_NE(nullptr, in);
  for (unsigned char b : bytes) {
    unsigned char got = 0;
    ASSERT_TRUE(in->read(got));
    EXPECT_EQ(b, got);
  }
  for (uint32_t n : numbers) {
    uint32_t got = 0;
    ASSERT_TRUE(in->readuint32(got));
    EXPECT_EQ(n, got);
  }
  for (const String& s : strings) {
    // Starting each target at "stale" shows that readstring replaces the target rather than
    // appending to it.
    String got("stale");
    ASSERT_TRUE(in->readstring(&got));
    EXPECT_TRUE(s == got) << "length " << s.GetLength() << " read back as " << got.GetLength();
  }
  String text;
  ASSERT_TRUE(in->readstring(&text));
  EXPECT_EQ(String("plain C text"), text);
  std::string rawBack(raw.size(), '\0');
  EXPECT_EQ(raw.size(), in->read(&rawBack[0], rawBack.size()));
  EXPECT_TRUE(raw == rawBack);

  // After the last value a further number read fails and nothing is left to drain, yet failed()
  // stays false: reaching the end cleanly is not a failure.
  uint32_t beyond = 0;
  EXPECT_FALSE(in->readuint32(beyond));
  EXPECT_EQ(0u, Drain(in).size());
  EXPECT_FALSE(in->failed());
  File::close(in);
}

// The stored length 10 promises more than the 3 bytes present; the failed read must leave
// "untouched" in the target.
TEST_P(FenStreamRoundTrip, TruncatedStringFailsAndKeepsTheTarget) {
  Stream* out = OpenForWrite();
  ASSERT_NE(nullptr, out);
  out->writeuint32(10);
  out->write("abc", 3);
  File::close(out);

  Stream* in = OpenForRead();
  ASSERT_NE(nullptr, in);
  String target("untouched");
  EXPECT_FALSE(in->readstring(&target));
  EXPECT_EQ(String("untouched"), target);
  File::close(in);
}

// 0xFFFFFFFF and 0x40000000 are lengths far beyond the 100 KiB that follow; the largest allocation
// during the read must stay under twice that, 200 KiB, so the test fails if the stored length is
// reserved up front.
TEST_P(FenStreamRoundTrip, HugeStoredLengthFailsWithoutAllocatingIt) {
  for (uint32_t stored : {0xFFFFFFFFu, 0x40000000u}) {
    Stream* out = OpenForWrite();
    ASSERT_NE(nullptr, out);
    out->writeuint32(stored);
    const std::string present = Pattern(100 * 1024, 3);
    out->write(present.data(), present.size());
    File::close(out);

    Stream* in = OpenForRead();
    ASSERT_NE(nullptr, in);
    String target;
    // Only the readstring call is inside the watch, so the writes and the opening above are not
    // counted.
    AllocationWatch::Start();
    const bool read = in->readstring(&target);
    const std::size_t largest = AllocationWatch::Stop();
    EXPECT_FALSE(read);
    EXPECT_LT(largest, 2 * present.size()) << "stored length " << stored;
    File::close(in);
  }
}

// A length equal to the bound, 256, is accepted; 257 is refused, and text keeps the 256 bytes from
// the first read.
TEST_P(FenStreamRoundTrip, MaxLengthBoundsTheStoredLength) {
  Stream* out = OpenForWrite();
  ASSERT_NE(nullptr, out);
  out->writestring(String(std::string(256, 'x')));
  out->writestring(String(std::string(257, 'y')));
  File::close(out);

  Stream* in = OpenForRead();
  ASSERT_NE(nullptr, in);
  String text;
  EXPECT_TRUE(in->readstring(&text, 256));
  EXPECT_EQ(256u, text.GetLength());
  EXPECT_FALSE(in->readstring(&text, 256));
  EXPECT_EQ(256u, text.GetLength());
  File::close(in);
}

// The generator uses each row's name as the test name suffix, such as
// AllKinds/FenStreamRoundTrip.EveryPrimitiveReadsBackEqual/Plain.
INSTANTIATE_TEST_SUITE_P(AllKinds, FenStreamRoundTrip, ::testing::ValuesIn(kAccessPairs),
                         [](const ::testing::TestParamInfo<AccessPair>& info) {
                           return std::string(info.param.name);
                         });

// --- Byte forms ---------------------------------------------------------------------------

class FenStreamBytes : public FenTestDir {};

TEST_F(FenStreamBytes, NumbersAndStringsHaveTheDocumentedForm) {
  Stream* out = File::open(Path("f"), File::ACCESS_WRITE, true);
  ASSERT_NE(nullptr, out);
  out->writestring("abc");
  out->writeuint32(1);
  out->writestring("");
  out->writeuint32(0xA1B2C3D4u);
  out->write(static_cast<unsigned char>(0xFE));
  File::close(out);
  // Each string is a 4-byte length, low byte first, then its bytes with no terminator, so "" is
  // only four zero bytes; 4 + 3 + 4 + 4 + 4 + 1 gives 20.
  const std::string expected(
      "\x03\x00\x00\x00"
      "abc"
      "\x01\x00\x00\x00"
      "\x00\x00\x00\x00"
      "\xD4\xC3\xB2\xA1"
      "\xFE",
      20);
  EXPECT_TRUE(expected == ReadAll(Path("f")));
}

TEST_F(FenStreamBytes, ReadsLittleEndianWrittenElsewhere) {
  // The input is built without Fen, so reading it checks the decoder against the stated byte form
  // and not only against a matching encoder.
  WriteAll(Path("f"), LittleEndian(0xDEADBEEFu) + LittleEndian(2) + "hi");
  Stream* in = File::open(Path("f"), File::ACCESS_READ, false);
  ASSERT_NE(nullptr, in);
  uint32_t value = 0;
  ASSERT_TRUE(in->readuint32(value));
  EXPECT_EQ(0xDEADBEEFu, value);
  String text;
  ASSERT_TRUE(in->readstring(&text));
  EXPECT_EQ(String("hi"), text);
  File::close(in);
}

// --- Compressed files are gzip ------------------------------------------------------------

class FenGzip : public FenTestDir {
 protected:
  void WriteCompressed(const std::string& name, const std::vector<std::string>& pieces) {
    Stream* out = File::open(Path(name), File::ACCESS_WRITE_COMPRESSED, true);
    ASSERT_NE(nullptr, out);
    for (const std::string& piece : pieces) {
      EXPECT_TRUE(out->write(piece.data(), piece.size()));
    }
    File::close(out);
  }
  // Returns a marker instead of reading when the open fails, because EXPECT_NE does not stop the
  // test and the null stream must not be used.
  std::string ReadCompressed(const std::string& name) {
    Stream* in = File::open(Path(name), File::ACCESS_READ_COMPRESSED, false);
    EXPECT_NE(nullptr, in);
    if (in == nullptr) return "<not opened>";
    std::string all = Drain(in);
    EXPECT_FALSE(in->failed());
    File::close(in);
    return all;
  }
};

TEST_F(FenGzip, WrittenFileIsGzipThatZlibAndZcatRead) {
  const std::string content = Pattern(300 * 1024, 4);
  WriteCompressed("f.gz", {content});
  const std::string onDisk = ReadAll(Path("f.gz"));
  // 0x1f 0x8b are the gzip magic bytes; the size check shows the patterned data really was
  // compressed.
  ASSERT_GE(onDisk.size(), 2u);
  EXPECT_EQ('\x1f', onDisk[0]);
  EXPECT_EQ('\x8b', onDisk[1]);
  EXPECT_LT(onDisk.size(), content.size());

  std::string unpacked;
  ASSERT_TRUE(GunzipWithZlib(Path("f.gz"), &unpacked));
  EXPECT_TRUE(content == unpacked);

  // zcat is checked only where the shell can find it.
  if (std::system("command -v zcat >/dev/null 2>&1") == 0) {
    const std::string command = "zcat < '" + Path("f.gz") + "' > '" + Path("zcat.out") + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_TRUE(content == ReadAll(Path("zcat.out")));
  }
}

TEST_F(FenGzip, ReadsWhatZlibWrote) {
  const std::string content = Pattern(70 * 1024, 5);
  // Written by zlib at level 9, so Fen's reader must accept a file that it did not produce.
  gzFile file = gzopen(Path("z.gz").c_str(), "wb9");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(static_cast<int>(content.size()), gzwrite(file, content.data(), content.size()));
  ASSERT_EQ(Z_OK, gzclose(file));
  EXPECT_TRUE(content == ReadCompressed("z.gz"));
}

TEST_F(FenGzip, FlushedStreamIsCompleteOnDiskWhileOpen) {
  Stream* out = File::open(Path("f.gz"), File::ACCESS_WRITE_COMPRESSED, true);
  ASSERT_NE(nullptr, out);
  ASSERT_TRUE(out->writestring("first"));
  // After flush and before close, the bytes on disk must already form a complete gzip stream that
  // decodes to the 4-byte length 5 followed by "first".
  ASSERT_TRUE(out->flush());
  // A commit copies stream files while their streams stay open: the copy must be whole.
  WriteAll(Path("copy.gz"), ReadAll(Path("f.gz")));
  std::string unpacked;
  ASSERT_TRUE(GunzipWithZlib(Path("copy.gz"), &unpacked));
  EXPECT_EQ(LittleEndian(5) + "first", unpacked);

  ASSERT_TRUE(out->writestring("second"));
  // sync followed by flush keeps the stream usable, and the closed file holds both strings in
  // order.
  ASSERT_TRUE(out->sync());
  ASSERT_TRUE(out->flush());
  File::close(out);
  ASSERT_TRUE(GunzipWithZlib(Path("f.gz"), &unpacked));
  EXPECT_EQ(LittleEndian(5) + "first" + LittleEndian(6) + "second", unpacked);
  EXPECT_EQ(unpacked, ReadCompressed("f.gz"));
}

TEST_F(FenGzip, EmptyFileReadsBackEmpty) {
  WriteCompressed("empty.gz", {});
  // unpacked starts as "x" so the helper is seen to clear it; a file with no writes still decodes,
  // to nothing.
  std::string unpacked = "x";
  ASSERT_TRUE(GunzipWithZlib(Path("empty.gz"), &unpacked));
  EXPECT_EQ("", unpacked);
  EXPECT_EQ("", ReadCompressed("empty.gz"));
}

// Appending adds a second gzip member after the first, and Fen's reader decodes the two members as
// one stream, giving "abcdef".
TEST_F(FenGzip, AppendAddsAMemberAndCreateStartsOver) {
  WriteCompressed("f.gz", {"abc"});
  Stream* append = File::open(Path("f.gz"), File::ACCESS_APPEND_COMPRESSED, false);
  ASSERT_NE(nullptr, append);
  EXPECT_TRUE(append->write("def", 3));
  File::close(append);
  EXPECT_EQ("abcdef", ReadCompressed("f.gz"));

  // With create set, append starts the file over; without it, a missing file is not opened.
  Stream* fresh = File::open(Path("f.gz"), File::ACCESS_APPEND_COMPRESSED, true);
  ASSERT_NE(nullptr, fresh);
  EXPECT_TRUE(fresh->write("xyz", 3));
  File::close(fresh);
  EXPECT_EQ("xyz", ReadCompressed("f.gz"));

  EXPECT_EQ(nullptr, File::open(Path("missing.gz"), File::ACCESS_APPEND_COMPRESSED, false));
}

TEST_F(FenGzip, TruncatedFileMarksTheStreamFailed) {
  WriteCompressed("f.gz", {Pattern(100 * 1024, 6)});
  const std::string whole = ReadAll(Path("f.gz"));
  // Keeps half of the compressed bytes: the drain gets less than the 100 KiB written, and the
  // stream must end up failed.
  WriteAll(Path("cut.gz"), whole.substr(0, whole.size() / 2));
  Stream* in = File::open(Path("cut.gz"), File::ACCESS_READ_COMPRESSED, false);
  ASSERT_NE(nullptr, in);
  const std::string got = Drain(in);
  EXPECT_LT(got.size(), 100u * 1024);
  EXPECT_TRUE(in->failed());
  File::close(in);
}

// Offsets count uncompressed bytes, so the offset is 10 after writing 10. A write stream may seek
// to its end but not back; a read stream may seek back, and reading 3 from offset 2 gives "234".
TEST_F(FenGzip, PositionsCountUncompressedBytes) {
  Stream* out = File::open(Path("f.gz"), File::ACCESS_WRITE_COMPRESSED, true);
  ASSERT_NE(nullptr, out);
  out->write("0123456789", 10);
  EXPECT_EQ(10u, out->getfoffset());
  EXPECT_TRUE(out->seekend());
  EXPECT_FALSE(out->setfoffset(4)) << "a gzip file is written forward only";
  File::close(out);

  Stream* in = File::open(Path("f.gz"), File::ACCESS_READ_COMPRESSED, false);
  ASSERT_NE(nullptr, in);
  char buffer[4] = {};
  ASSERT_EQ(4u, in->read(buffer, 4));
  ASSERT_TRUE(in->setfoffset(2));
  EXPECT_EQ(2u, in->getfoffset());
  ASSERT_EQ(3u, in->read(buffer, 3));
  EXPECT_EQ("234", std::string(buffer, 3));
  EXPECT_FALSE(in->write("x", 1)) << "a read stream refuses writes";
  EXPECT_TRUE(in->failed());
  File::close(in);
}

// --- Random access on plain files ---------------------------------------------------------

class FenPlainRandomAccess : public FenTestDir {
 protected:
  static constexpr std::size_t kRecord = 3604;  // a pool record
  static constexpr unsigned kRecords = 60;

  // The seed index*10 + version differs for every index and version used here (record 6 version 1
  // uses seed 61), so a misplaced or stale record shows up as a mismatch.
  std::string Record(unsigned index, unsigned version) const {
    return Pattern(kRecord, index * 10 + version);
  }
  std::string ReadRecord(Stream* stream, unsigned index) {
    std::string bytes(kRecord, '\0');
    EXPECT_TRUE(stream->setfoffset(uint64_t{index} * kRecord));
    EXPECT_EQ(kRecord, stream->read(&bytes[0], kRecord));
    return bytes;
  }
  void WriteRecord(Stream* stream, unsigned index, unsigned version) {
    const std::string bytes = Record(index, version);
    EXPECT_TRUE(stream->setfoffset(uint64_t{index} * kRecord));
    EXPECT_TRUE(stream->write(bytes.data(), bytes.size()));
  }
};

TEST_F(FenPlainRandomAccess, RecordsAtComputedOffsetsStayCoherent) {
  Stream* stream = File::open(Path("pool"), File::ACCESS_WRITE, true);
  ASSERT_NE(nullptr, stream);
  for (unsigned i = 0; i < kRecords; ++i) WriteRecord(stream, i, 0);

  // Without a flush in between: reads see buffered writes, writes replace buffered reads.
  EXPECT_TRUE(Record(50, 0) == ReadRecord(stream, 50));
  EXPECT_TRUE(Record(5, 0) == ReadRecord(stream, 5));
  WriteRecord(stream, 6, 1);
  EXPECT_TRUE(Record(6, 1) == ReadRecord(stream, 6));
  EXPECT_TRUE(Record(5, 0) == ReadRecord(stream, 5));
  EXPECT_TRUE(Record(7, 0) == ReadRecord(stream, 7));
  WriteRecord(stream, 20, 2);
  WriteRecord(stream, 21, 2);
  // After writing records 20 and 21 the offset is 22 * 3604 = 79288; seekend then moves to 60 *
  // 3604 = 216240, the size written by the first loop.
  EXPECT_EQ(22u * kRecord, stream->getfoffset());
  EXPECT_TRUE(stream->seekend());
  EXPECT_EQ(uint64_t{kRecords} * kRecord, stream->getfoffset());
  ASSERT_TRUE(stream->flush());

  const std::string onDisk = ReadAll(Path("pool"));
  ASSERT_EQ(kRecords * kRecord, onDisk.size());
  for (unsigned i = 0; i < kRecords; ++i) {
    // Records 6, 20 and 21 were rewritten: the file must hold their newest versions, with every
    // other record still at version 0.
    const unsigned version = i == 6 ? 1 : (i == 20 || i == 21) ? 2 : 0;
    EXPECT_TRUE(Record(i, version) == onDisk.substr(i * kRecord, kRecord)) << "record " << i;
  }
  // Small sequential reads cross every buffer boundary.
  ASSERT_TRUE(stream->setfoffset(0));
  std::string again;
  char piece[7];
  // Reading in 7-byte pieces from offset 0 must give the same bytes as the file read outside the
  // stream.
  for (std::size_t got; (got = stream->read(piece, sizeof piece)) > 0;) again.append(piece, got);
  EXPECT_TRUE(onDisk == again);
  EXPECT_FALSE(stream->failed());
  File::close(stream);
}

// Seeking to 6 when the end is at 2 and then writing leaves a gap of four NUL bytes; the read asks
// for 16 and gets the 7 that exist.
TEST_F(FenPlainRandomAccess, WritingPastTheEndLeavesZeros) {
  Stream* stream = File::open(Path("f"), File::ACCESS_WRITE, true);
  ASSERT_NE(nullptr, stream);
  stream->write("ab", 2);
  ASSERT_TRUE(stream->setfoffset(6));
  stream->write("z", 1);
  ASSERT_TRUE(stream->setfoffset(0));
  char buffer[16] = {};
  EXPECT_EQ(7u, stream->read(buffer, sizeof buffer));
  EXPECT_EQ(std::string("ab\0\0\0\0z", 7), std::string(buffer, 7));
  File::close(stream);
}

// A write through a read-only stream fails, marks the stream failed, makes flush fail as well, and
// leaves the file as it was.
TEST_F(FenPlainRandomAccess, ReadOnlyStreamRefusesWrites) {
  WriteAll(Path("f"), "data");
  Stream* stream = File::open(Path("f"), File::ACCESS_READ, false);
  ASSERT_NE(nullptr, stream);
  EXPECT_FALSE(stream->write("x", 1));
  EXPECT_TRUE(stream->failed());
  EXPECT_FALSE(stream->flush());
  File::close(stream);
  EXPECT_EQ("data", ReadAll(Path("f")));
}

// --- Opening ------------------------------------------------------------------------------

class FenOpen : public FenTestDir {};

// With create false, a missing file is not opened in any mode and is not created.
TEST_F(FenOpen, AccessCodesAndCreateFlag) {
  EXPECT_EQ(nullptr, File::open(Path("missing"), File::ACCESS_READ, false));
  EXPECT_EQ(nullptr, File::open(Path("missing"), File::ACCESS_WRITE, false));
  EXPECT_EQ(nullptr, File::open(Path("missing"), File::ACCESS_READ_COMPRESSED, false));
  EXPECT_FALSE(File::exist(Path("missing")));

  WriteAll(Path("f"), "old contents");
  // Each of these access codes is rejected even with create set, and the failed attempt does not
  // truncate the existing file.
  for (int code : {0, 3, 4, 8, 11, 15, -1}) {
    EXPECT_EQ(nullptr, File::open(Path("f"), code, true)) << "access " << code;
  }
  EXPECT_EQ("old contents", ReadAll(Path("f")));

  // ACCESS_WRITE without create overwrites in place from the start: "OLD" replaces the first three
  // bytes and the rest stays. With create, the file is emptied.
  Stream* keep = File::open(Path("f"), File::ACCESS_WRITE, false);
  ASSERT_NE(nullptr, keep);
  keep->write("OLD", 3);
  File::close(keep);
  EXPECT_EQ("OLD contents", ReadAll(Path("f")));

  Stream* empty = File::open(Path("f"), File::ACCESS_WRITE, true);
  ASSERT_NE(nullptr, empty);
  File::close(empty);
  EXPECT_EQ("", ReadAll(Path("f")));

  EXPECT_EQ(nullptr, File::open(m_dir, File::ACCESS_READ, false)) << "a directory";
  // close accepts a null stream.
  File::close(nullptr);
}

}  // namespace
