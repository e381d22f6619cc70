// Compressed streams of the internal database: small ones made in memory without a file of
// their own, large ones written to their file in gzip members, both stored as gzip that zlib reads; streams
// deleted, replaced or opened another way while their writer is open; and a compressed stream
// that lost bytes, which no commit may take in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DbFileBytes.h"
#include "Fen_File.h"
#include "GzipBytes.h"
#include "Lyr_CorrDb_Internal.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrStream.h"

namespace {

namespace fs = std::filesystem;
using namespace DbFileBytes;

constexpr int kWriteCompressed =
    Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE | Lyr_CorrDb::STREAM_COMPRESSED;
constexpr int kReadCompressed = Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_COMPRESSED;

// Content that compresses, but not to nothing: numbers as an item list holds them.
std::string Content(std::size_t bytes, unsigned seed) {
  std::string text;
  text.reserve(bytes + 4);
  for (uint32_t i = 0; text.size() < bytes; ++i) {
    const uint32_t value = (i * 2654435761u + seed) % 1000 + i;
    text.append(reinterpret_cast<const char*>(&value), 4);
  }
  text.resize(bytes);
  return text;
}

class GzipStreamTest : public DbScratchTest {
 protected:
  void SetUp() override {
    DbScratchTest::SetUp();
    m_path = m_dbDir / "test.cpd";
  }
  void TearDown() override {
    Fen::FaultInjection::Disarm();
    DbScratchTest::TearDown();
  }

  static void Write(Lyr_CorrDb& db, const std::string& name, const std::string& content) {
    Lyr_CorrStream* stream = db.OpenStream(name, kWriteCompressed);
    ASSERT_NE(stream, nullptr) << name;
    // In pieces, as the library writes its streams.
    for (std::size_t at = 0; at < content.size(); at += 4000) {
      const std::size_t piece = std::min<std::size_t>(4000, content.size() - at);
      stream->write(content.data() + at, static_cast<unsigned>(piece));
    }
    db.CloseStream(stream);
  }
  // The stream's content, read as the library reads a compressed stream.
  static std::string Read(Lyr_CorrDb& db, const std::string& name, std::size_t size) {
    Lyr_CorrStream* stream = db.OpenStream(name, kReadCompressed);
    EXPECT_NE(stream, nullptr) << name;
    if (stream == nullptr) return std::string();
    std::string content(size, '\0');
    if (size) stream->read(&content[0], static_cast<unsigned>(size));
    // Exactly `size` bytes: one more is past the end.
    EXPECT_THROW(stream->ReadUINT8(), Lyr_CorrException::InvalidDatabaseFormat) << name;
    db.CloseStream(stream);
    return content;
  }
  // The stream's bytes as stored (gzip), read without decompressing.
  static std::string Raw(Lyr_CorrDb& db, const std::string& name) {
    Lyr_CorrStream* stream = db.OpenStream(name, Lyr_CorrDb::STREAM_READ);
    EXPECT_NE(stream, nullptr) << name;
    if (stream == nullptr) return std::string();
    stream->SeekEnd();
    std::string bytes(stream->GetPos(), '\0');
    stream->SeekPos(0);
    if (!bytes.empty()) stream->read(&bytes[0], static_cast<unsigned>(bytes.size()));
    db.CloseStream(stream);
    return bytes;
  }
  static std::vector<std::string> Files(const Lyr_CorrDb_Internal& db) {
    return Listing(db.GetTemporaryDirectory().str());
  }

  fs::path m_path;
};

// Small streams: never a file in the temporary directory, read back before and after the
// commit and after reopening, stored as one gzip member that zlib reads.
TEST_F(GzipStreamTest, SmallStreamsHaveNoFileAndReadBackEverywhere) {
  const std::vector<std::pair<std::string, std::string>> streams = {
      {"empty", ""}, {"tiny", Content(4, 1)}, {"list", Content(20000, 2)},
      {"full", Content(1 << 20, 3)}};
  {
    Lyr_CorrDb_Internal db(m_path.string());
    for (const auto& [name, content] : streams) Write(db, name, content);
    EXPECT_EQ(Files(db), std::vector<std::string>{});
    for (const auto& [name, content] : streams) {
      EXPECT_TRUE(db.StreamExists(name));
      EXPECT_EQ(Read(db, name, content.size()), content) << name;
    }
    db.Commit();
    for (const auto& [name, content] : streams) {
      EXPECT_EQ(Read(db, name, content.size()), content) << name << " after the commit";
    }
    EXPECT_EQ(Files(db), std::vector<std::string>{});
  }
  Lyr_CorrDb_Internal db(m_path.string());
  for (const auto& [name, content] : streams) {
    EXPECT_EQ(Read(db, name, content.size()), content) << name << " reopened";
    bool ok = false;
    unsigned members = 0;
    EXPECT_EQ(GzipBytes::Expand(Raw(db, name), &ok, &members), content) << name;
    EXPECT_TRUE(ok) << name;
    EXPECT_EQ(members, 1u) << name;
  }
}

// A large stream goes to its file while it is written, in members of 1 MiB of content.
TEST_F(GzipStreamTest, LargeStreamIsWrittenToItsFileInMembers) {
  const std::string content = Content((5u << 19) + 123, 4);  // 2.5 MiB and a bit
  {
    Lyr_CorrDb_Internal db(m_path.string());
    Lyr_CorrStream* stream = db.OpenStream("big", kWriteCompressed);
    ASSERT_NE(stream, nullptr);
    stream->write(content.data(), static_cast<unsigned>(content.size()));
    EXPECT_EQ(Files(db), std::vector<std::string>{"big"});
    db.CloseStream(stream);
    EXPECT_EQ(Read(db, "big", content.size()), content);
    db.Commit();
  }
  Lyr_CorrDb_Internal db(m_path.string());
  EXPECT_EQ(Read(db, "big", content.size()), content);
  bool ok = false;
  unsigned members = 0;
  EXPECT_EQ(GzipBytes::Expand(Raw(db, "big"), &ok, &members), content);
  EXPECT_TRUE(ok);
  EXPECT_EQ(members, 3u);
}

// What happens to a stream while its writer is still open, small and large.
TEST_F(GzipStreamTest, StreamChangedWhileItsWriterIsOpen) {
  enum class Change { kDelete, kRecreate, kOpenPlain, kResize };
  for (Change change : {Change::kDelete, Change::kRecreate, Change::kOpenPlain, Change::kResize}) {
    for (std::size_t size : {std::size_t{100}, std::size_t{3} << 20}) {
      SCOPED_TRACE(::testing::Message() << "change " << static_cast<int>(change) << " size " << size);
      Lyr_CorrDb_Internal db((m_dbDir / ("db" + std::to_string(static_cast<int>(change)) + "_" +
                                         std::to_string(size)))
                                 .string());
      const std::string before = Content(size, 5), after = Content(size, 6);
      Lyr_CorrStream* writer = db.OpenStream("s", kWriteCompressed);
      ASSERT_NE(writer, nullptr);
      writer->write(before.data(), static_cast<unsigned>(before.size()));
      writer->Flush();
      switch (change) {
        case Change::kDelete:
          db.DeleteStream("s");
          break;
        case Change::kRecreate:
          Write(db, "s", after);
          break;
        case Change::kOpenPlain: {
          // The stored bytes, gzip of what was flushed.
          bool ok = false;
          EXPECT_EQ(GzipBytes::Expand(Raw(db, "s"), &ok), before);
          EXPECT_TRUE(ok);
          break;
        }
        case Change::kResize:
          db.SetStreamSize("s", 3);
          break;
      }
      // The old writer goes on and is closed; what the change made stays.
      writer->write(before.data(), static_cast<unsigned>(before.size()));
      db.CloseStream(writer);
      db.Commit();
      switch (change) {
        case Change::kDelete:
          EXPECT_FALSE(db.StreamExists("s"));
          break;
        case Change::kRecreate:
          EXPECT_EQ(Read(db, "s", after.size()), after);
          break;
        case Change::kOpenPlain:
          // Reading the stream another way does not stop its writer.
          EXPECT_EQ(Read(db, "s", 2 * before.size()), before + before);
          break;
        case Change::kResize:
          EXPECT_EQ(Raw(db, "s").size(), 3u);
          break;
      }
    }
  }
}

// A compressed stream closed after a failed write is missing bytes: commits refuse (the old
// file stays) until the stream is written anew.
TEST_F(GzipStreamTest, StreamThatLostBytesIsNeverCommitted) {
  Lyr_CorrDb_Internal db(m_path.string());
  Write(db, "s", "old");
  db.Commit();
  const std::string committed = ReadFile(m_path);
  Lyr_CorrStream* stream = db.OpenStream("s", kWriteCompressed);
  ASSERT_NE(stream, nullptr);
  stream->WriteUINT32(1);
  Fen::FaultInjection::Arm(Fen::FaultInjection::WRITE, 1);
  EXPECT_THROW(stream->WriteUINT32(2), Lyr_CorrException::CannotWriteDatabase);
  Fen::FaultInjection::Disarm();
  stream->WriteUINT32(3);
  db.CloseStream(stream);
  EXPECT_THROW(db.Commit(), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_EQ(ReadFile(m_path), committed);
  EXPECT_EQ(Listing(m_dbDir), std::vector<std::string>{"test.cpd"});
  Write(db, "s", "new");
  db.Commit();
  Lyr_CorrDb_Internal reopened(m_path.string());
  EXPECT_EQ(Read(reopened, "s", 3), "new");
}

// A compressed stream read from the database file leaves no copy in the temporary directory,
// and a damaged one fails as it always did.
TEST_F(GzipStreamTest, StreamsReadFromTheFileAreNotCopiedOut) {
  {
    Lyr_CorrDb_Internal db(m_path.string());
    Write(db, "a", Content(5000, 7));
    Write(db, "b", Content(5000, 8));
    db.Commit();
  }
  std::string file = ReadFile(m_path);
  {
    Lyr_CorrDb_Internal db(m_path.string());
    EXPECT_EQ(Read(db, "a", 5000), Content(5000, 7));
    EXPECT_EQ(Files(db), std::vector<std::string>{});
  }
  // A byte of b's compressed data changed: reading it fails rather than make bytes up.
  const auto [offset, length] = StreamContents(file, "b");
  ASSERT_GT(length, 40u);
  file[offset + length / 2] = static_cast<char>(file[offset + length / 2] ^ 0x55);
  WriteFile(m_path, file);
  Lyr_CorrDb_Internal db(m_path.string());
  Lyr_CorrStream* stream = db.OpenStream("b", kReadCompressed);
  ASSERT_NE(stream, nullptr);
  std::string content(5000, '\0');
  bool failed = false;
  try {
    stream->read(&content[0], 5000);
  } catch (const Lyr_CorrException::InvalidDatabaseFormat&) {
    failed = true;
  }
  db.CloseStream(stream);
  EXPECT_TRUE(failed);
}

}  // namespace
