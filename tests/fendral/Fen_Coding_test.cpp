// The stored form of fixed-width numbers: least significant byte first, on any machine.
#include "Fen_Coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Fixed32Case {
  uint32_t value;
  const char bytes[5];  // the four stored bytes, NUL-terminated for the table
};

// High bytes 0x80 and 0xFF catch sign extension of char; distinct bytes catch a swapped order.
const Fixed32Case kFixed32Cases[] = {
    {0x00000000u, {0x00, 0x00, 0x00, 0x00, 0}},
    {0x00000001u, {0x01, 0x00, 0x00, 0x00, 0}},
    {0x12345678u, {0x78, 0x56, 0x34, 0x12, 0}},
    {0x000000FFu, {'\xFF', 0x00, 0x00, 0x00, 0}},
    {0x00008000u, {0x00, '\x80', 0x00, 0x00, 0}},
    {0x80000000u, {0x00, 0x00, 0x00, '\x80', 0}},
    {0xFFFFFFFEu, {'\xFE', '\xFF', '\xFF', '\xFF', 0}},
    {0xFFFFFFFFu, {'\xFF', '\xFF', '\xFF', '\xFF', 0}},
};

TEST(FenCodingTest, Fixed32IsStoredLeastSignificantByteFirst) {
  for (const Fixed32Case& c : kFixed32Cases) {
    const std::string expected(c.bytes, Fen::kFixed32Size);
    char encoded[Fen::kFixed32Size];
    Fen::EncodeFixed32(encoded, c.value);
    EXPECT_EQ(std::string(encoded, Fen::kFixed32Size), expected) << std::hex << c.value;
    EXPECT_EQ(Fen::DecodeFixed32(expected.data()), c.value) << std::hex << c.value;
  }
}

TEST(FenCodingTest, PutFixed32AppendsAfterWhatIsThere) {
  std::string buffer = "ab";
  Fen::PutFixed32(&buffer, 0x01020304u);
  Fen::PutFixed32(&buffer, 0xFFFFFFFFu);
  EXPECT_EQ(buffer, std::string("ab\x04\x03\x02\x01\xFF\xFF\xFF\xFF", 10));
  EXPECT_EQ(Fen::DecodeFixed32(buffer.data() + 2), 0x01020304u);
  EXPECT_EQ(Fen::DecodeFixed32(buffer.data() + 6), 0xFFFFFFFFu);
}

TEST(FenCodingTest, DecodeReadsAnUnalignedPlace) {
  const std::string bytes("\x00\x11\x22\x33\x44\x55", 6);
  EXPECT_EQ(Fen::DecodeFixed32(bytes.data() + 1), 0x44332211u);
  EXPECT_EQ(Fen::DecodeFixed32(bytes.data() + 2), 0x55443322u);
}

}  // namespace
