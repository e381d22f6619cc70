// Fen::XUID: the GUID text in both directions, and texts that are not GUIDs.
#include "Fen_XUID.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The expected array is the sixteen hex pairs taken left to right with dashes and braces dropped,
// so even the first three groups are not reordered; ToString gives the same upper-case text in
// braces back.
constexpr const char* kCanonical = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";

TEST(XUIDTest, ReadsTheBytesInTextOrder) {
  const Fen::XUID id(kCanonical);
  const std::array<uint8_t, 16> expected = {0x6B, 0x29, 0xFC, 0x40, 0xCA, 0x47, 0x10, 0x67,
                                            0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
  EXPECT_EQ(id.GetBytes(), expected);
  EXPECT_FALSE(id.IsNull());
  EXPECT_EQ(id.ToString(), kCanonical);
}

// Braces are optional and hex case is ignored on reading; the last check orders two identifiers
// that differ only in their final byte.
TEST(XUIDTest, SpellingsOfOneGuidAreEqual) {
  const Fen::XUID id(kCanonical);
  EXPECT_EQ(Fen::XUID("6B29FC40-CA47-1067-B31D-00DD010662DA"), id);
  EXPECT_EQ(Fen::XUID("{6b29fc40-ca47-1067-b31d-00dd010662da}"), id);
  EXPECT_NE(Fen::XUID("{6B29FC40-CA47-1067-B31D-00DD010662DB}"), id);
  EXPECT_TRUE(Fen::XUID("{00000000-0000-0000-0000-000000000001}") <
              Fen::XUID("{00000000-0000-0000-0000-000000000002}"));
}

TEST(XUIDTest, TextThatIsNotAGuidGivesTheNullIdentifier) {
  const char* const texts[] = {
      nullptr,
      "",
      "{}",
      "6B29FC40CA471067B31D00DD010662DA",         // no dashes
      "{6B29FC40-CA47-1067-B31D-00DD010662D}",    // a digit short
      "{6B29FC40-CA47-1067-B31D-00DD010662DAA}",  // a digit too many
      "{6B29FC40-CA47-1067-B31D-00DD010662DG}",   // not a hex digit
      "{6B29FC4-0CA47-1067-B31D-00DD010662DA}",   // dash misplaced
      "{6B29FC40-CA47-1067-B31D-00DD010662DA",    // unbalanced brace
      "(6B29FC40-CA47-1067-B31D-00DD010662DA)",
  };
  for (const char* text : texts) {
    // A null char pointer cannot be streamed into the trace message, so that case is named by a
    // placeholder.
    SCOPED_TRACE(text ? text : "(null)");
    EXPECT_TRUE(Fen::XUID(text).IsNull());
  }
  // The default identifier prints as all zeros, the same null value every rejected text above
  // gives.
  EXPECT_EQ(Fen::XUID().ToString(), "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
