// Fen::FaultInjection: the armed call fails as the real error would, and only that one.
#include <gtest/gtest.h>

#include <string>

#include "FenTestDir.h"
#include "Fen_File.h"

namespace {

namespace File = Fen::File;
namespace Faults = Fen::FaultInjection;
using Fen::Stream;

// Runs each test once per write access code in the instantiation, so fault counting is checked for
// both the plain and the compressed stream.
class FenFaultInjection : public FenTestDir,
                          public ::testing::WithParamInterface<int /* write access */> {
 protected:
  // Clears any fault still armed when a test ends early, so later tests start with nothing armed.
  void TearDown() override {
    Faults::Reset();
    FenTestDir::TearDown();
  }
  Stream* OpenForWrite(const std::string& name) { return File::open(Path(name), GetParam(), true); }
  // Pairs each write access with the read access that decodes what it wrote.
  int ReadAccess() const {
    return GetParam() == File::ACCESS_WRITE ? File::ACCESS_READ : File::ACCESS_READ_COMPRESSED;
  }
};

TEST_P(FenFaultInjection, OnlyTheArmedWriteFails) {
  Stream* out = OpenForWrite("f");
  ASSERT_NE(nullptr, out);
  // The second counted write is the one that fails; the first and third go through, and all three
  // are counted.
  Faults::Arm(Faults::WRITE, 2);
  EXPECT_TRUE(out->writeuint32(1));
  EXPECT_FALSE(out->writeuint32(2));
  EXPECT_TRUE(out->failed());
  EXPECT_TRUE(out->writeuint32(3));
  EXPECT_EQ(3u, Faults::Calls(Faults::WRITE));
  EXPECT_FALSE(out->flush()) << "the lost write surfaces at the flush";
  File::close(out);

  // Reading back finds 1 and then 3: the failed number never reached the file, and there is no
  // third value to read.
  Stream* in = File::open(Path("f"), ReadAccess(), false);
  ASSERT_NE(nullptr, in);
  uint32_t first = 0, second = 0, third = 0;
  EXPECT_TRUE(in->readuint32(first));
  EXPECT_TRUE(in->readuint32(second));
  EXPECT_FALSE(in->readuint32(third));
  EXPECT_EQ(1u, first);
  EXPECT_EQ(3u, second);
  File::close(in);
}

TEST_P(FenFaultInjection, StringWritesCountLengthAndBytes) {
  Stream* out = OpenForWrite("f");
  ASSERT_NE(nullptr, out);
  // Arming with 0 fails nothing but still counts calls: a nonempty string costs two writes, its
  // length and then its bytes, while an empty one costs only the length.
  Faults::Arm(Faults::WRITE, 0);
  EXPECT_TRUE(out->writestring("abc"));
  EXPECT_EQ(2u, Faults::Calls(Faults::WRITE));
  EXPECT_TRUE(out->writestring(""));
  EXPECT_EQ(3u, Faults::Calls(Faults::WRITE));
  // Re-arming restarts the count, so the second call, the bytes of "def", is the one that fails.
  Faults::Arm(Faults::WRITE, 2);
  EXPECT_FALSE(out->writestring("def")) << "the bytes after the length fail";
  File::close(out);
}

TEST_P(FenFaultInjection, FlushAndSyncFailWhenArmed) {
  Stream* out = OpenForWrite("f");
  ASSERT_NE(nullptr, out);
  out->writeuint32(7);
  // sync is counted as a flush call, so it is the second one and fails while the earlier flush
  // succeeds.
  Faults::Arm(Faults::FLUSH, 2);
  EXPECT_TRUE(out->flush());
  EXPECT_FALSE(out->sync());
  EXPECT_EQ(2u, Faults::Calls(Faults::FLUSH));
  File::close(out);
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, FenFaultInjection,
                         ::testing::Values(File::ACCESS_WRITE, File::ACCESS_WRITE_COMPRESSED));

class FenFaultInjectionFiles : public FenTestDir {
 protected:
  void TearDown() override {
    Faults::Reset();
    FenTestDir::TearDown();
  }
};

TEST_F(FenFaultInjectionFiles, OpenAndRenameFailOnce) {
  WriteAll(Path("a"), "a");
  // The first open fails and the retry succeeds; both of them are counted.
  Faults::Arm(Faults::OPEN, 1);
  EXPECT_EQ(nullptr, File::open(Path("a"), File::ACCESS_READ, false));
  Stream* second = File::open(Path("a"), File::ACCESS_READ, false);
  EXPECT_NE(nullptr, second);
  File::close(second);
  EXPECT_EQ(2u, Faults::Calls(Faults::OPEN));

  Faults::Arm(Faults::RENAME, 1);
  EXPECT_FALSE(File::rename(Path("a"), Path("b")));
  EXPECT_TRUE(File::exist(Path("a"))) << "a failed rename leaves both names as they were";
  EXPECT_FALSE(File::exist(Path("b")));
  EXPECT_TRUE(File::rename(Path("a"), Path("b")));
}

TEST_F(FenFaultInjectionFiles, DisarmStopsFailingAndCounting) {
  // Disarm drops the armed fault and stops counting, so three opens all succeed and the count
  // stays 0.
  Faults::Arm(Faults::OPEN, 2);
  Faults::Disarm();
  for (int i = 0; i < 3; ++i) {
    Stream* stream = File::open(Path("f"), File::ACCESS_WRITE, true);
    EXPECT_NE(nullptr, stream);
    File::close(stream);
  }
  EXPECT_EQ(0u, Faults::Calls(Faults::OPEN));
  EXPECT_FALSE(Faults::ShouldFail(Faults::OPEN));
}

}  // namespace
