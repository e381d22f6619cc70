// A database stream is given back exactly once on every way out of its scope.
#include "Lyr_CorrScopedStream.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "FakeDb.h"

namespace {

class ScopedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { m_db.streams["s"] = "abcd"; }
  Lyr_CorrStream* Open() { return m_db.OpenStream("s", Lyr_CorrDb::STREAM_READ); }

  FakeDb m_db;
};

TEST_F(ScopedStreamTest, ClosedWhenTheScopeEnds) {
  {
    Lyr_CorrScopedStream stream(&m_db, Open());
    ASSERT_TRUE(stream);
    EXPECT_EQ(m_db.openStreams, 1);
    char byte = 0;
    stream->read(&byte, 1);
    EXPECT_EQ(byte, 'a');
  }
  EXPECT_EQ(m_db.openStreams, 0);
}

TEST_F(ScopedStreamTest, ClosedWhenTheScopeIsLeftByAThrow) {
  EXPECT_THROW(
      {
        Lyr_CorrScopedStream stream(&m_db, Open());
        (*stream).SeekEnd();
        stream->ReadUINT32();  // past the end: InvalidDatabaseFormat
      },
      Lyr_CorrException::InvalidDatabaseFormat);
  EXPECT_EQ(m_db.openStreams, 0);
}

TEST_F(ScopedStreamTest, CloseGivesTheStreamBackOnce) {
  {
    Lyr_CorrScopedStream stream(&m_db, Open());
    stream.Close();
    EXPECT_EQ(m_db.openStreams, 0);
    EXPECT_FALSE(stream);
    EXPECT_EQ(stream.Get(), nullptr);
    stream.Close();
  }
  // A second close, by hand or by the destructor, would have counted below zero (or
  // deleted the stream twice).
  EXPECT_EQ(m_db.openStreams, 0);
}

}  // namespace
