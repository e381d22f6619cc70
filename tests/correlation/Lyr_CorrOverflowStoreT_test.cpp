// The lists of an overflow store: those read from the stream, and those stored or removed
// since, answer and are written back as one ordered map.
#include "Lyr_CorrOverflowStoreT.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Lyr_CorrException.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStorageData.h"
#include "Lyr_CorrStream_Internal.h"

namespace {

using Lyr_CorrOverflowStoreTData::Key;
using Lyr_CorrOverflowStoreTData::Lists;
using Handles = std::vector<uint32_t>;

std::string Word(uint32_t value) {
  return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                     static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

std::string Entry(uint32_t owner, uint32_t side, const Handles& handles) {
  std::string bytes = Word(owner) + Word(side) + Word(static_cast<uint32_t>(handles.size()));
  for (uint32_t handle : handles) bytes += Word(handle);
  return bytes;
}

class OverflowListsTest : public ::testing::Test {
 protected:
  OverflowListsTest() : m_stream(&m_bytes), m_storage("overflow", &m_stream, m_context) {}

  void Restore(const std::string& bytes) {
    m_bytes.str(bytes);
    m_bytes.clear();
    m_lists.Restore(m_storage);
  }
  std::string Archived() {
    std::stringstream bytes;
    Lyr_CorrStream_Internal stream(&bytes);
    Lyr_CorrStorage storage("overflow", &stream, m_context);
    m_lists.Archive(storage);
    stream.Flush();
    return bytes.str();
  }

  std::stringstream m_bytes;
  Lyr_CorrStream_Internal m_stream;
  Lyr_CorrStorageData m_context;
  Lyr_CorrStorage m_storage;
  Lists m_lists;
};

// A stream with keys in order, one out of order and one repeated: the later list of a key
// wins, and the lists are written back in key order.
TEST_F(OverflowListsTest, RestoredListsAnswerAndArchiveInKeyOrder) {
  Restore(Word(0) + Word(5) + Entry(128, 0, {1, 2}) + Entry(128, 1, {3, 4, 5}) +
          Entry(300, 0, {6, 7}) + Entry(200, 1, {8, 9}) + Entry(300, 0, {10, 11, 12}));
  EXPECT_EQ(m_lists.Size(), 4u);
  EXPECT_EQ(m_lists.Get({128, 0}), (Handles{1, 2}));
  EXPECT_EQ(m_lists.Get({128, 1}), (Handles{3, 4, 5}));
  EXPECT_EQ(m_lists.Get({200, 1}), (Handles{8, 9}));
  EXPECT_EQ(m_lists.Get({300, 0}), (Handles{10, 11, 12}));
  EXPECT_TRUE(m_lists.Get({200, 0}).empty());
  EXPECT_EQ(Archived(), Word(0) + Word(4) + Entry(128, 0, {1, 2}) + Entry(128, 1, {3, 4, 5}) +
                            Entry(200, 1, {8, 9}) + Entry(300, 0, {10, 11, 12}));
}

// Changes after reading: read lists replaced by a longer and by a shorter one, one removed,
// new ones before, between and after the read ones, a removed key stored again.
TEST_F(OverflowListsTest, ChangedListsTakePrecedenceOverReadOnes) {
  Restore(Word(0) + Word(4) + Entry(128, 0, {1, 2}) + Entry(256, 1, {3, 4}) +
          Entry(384, 0, {5, 6}) + Entry(400, 1, {18, 19, 20}));
  m_lists.Set({256, 1}, {7, 8, 9});
  m_lists.Set({400, 1}, {21, 22});
  m_lists.Set({400, 1}, {23});
  m_lists.Remove({384, 0});
  m_lists.Remove({999, 0});
  m_lists.Set({1, 0}, {10, 11});
  m_lists.Set({200, 0}, {12, 13});
  m_lists.Set({500, 1}, {14, 15});
  EXPECT_EQ(m_lists.Size(), 6u);
  EXPECT_EQ(m_lists.Get({256, 1}), (Handles{7, 8, 9}));
  EXPECT_EQ(m_lists.Get({400, 1}), (Handles{23}));
  EXPECT_TRUE(m_lists.Get({384, 0}).empty());
  EXPECT_EQ(Archived(), Word(0) + Word(6) + Entry(1, 0, {10, 11}) + Entry(128, 0, {1, 2}) +
                            Entry(200, 0, {12, 13}) + Entry(256, 1, {7, 8, 9}) +
                            Entry(400, 1, {23}) + Entry(500, 1, {14, 15}));
  m_lists.Set({384, 0}, {16, 17});
  m_lists.Remove({128, 0});
  m_lists.Remove({256, 1});
  m_lists.Remove({400, 1});
  EXPECT_EQ(m_lists.Size(), 4u);
  EXPECT_EQ(m_lists.Get({384, 0}), (Handles{16, 17}));

  // Reading again replaces everything.
  Restore(Archived());
  EXPECT_EQ(m_lists.Size(), 4u);
  EXPECT_EQ(m_lists.Get({1, 0}), (Handles{10, 11}));
  EXPECT_EQ(m_lists.Get({384, 0}), (Handles{16, 17}));
  EXPECT_TRUE(m_lists.Get({128, 0}).empty());
}

TEST_F(OverflowListsTest, DamagedStreamsAreRefused) {
  for (const std::string& bytes :
       {Word(1) + Word(0),                                        // unknown format
        Word(0) + Word(2) + Entry(128, 0, {1, 2}),                // fewer entries than counted
        Word(0) + Word(1) + Word(128) + Word(0) + Word(0xFFFFFFFF) + Word(1),  // huge count
        Word(0) + Word(1) + Word(128) + Word(0) + Word(3) + Word(1)}) {        // cut list
    EXPECT_THROW(Restore(bytes), Lyr_CorrException::InvalidDatabaseFormat);
  }
}

}  // namespace
