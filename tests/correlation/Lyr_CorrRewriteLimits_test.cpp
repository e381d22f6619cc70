// Name rewrites that cannot be done: patterns that Boost.Regex gives up on while matching, and
// results (or names) past the length limit. The mapping fails with BadExpression naming the
// pattern, with what went wrong as its reason, and nothing is created.
#include <gtest/gtest.h>

#include <string>

#include "Lyr_CorrInternal.h"

namespace {

struct Case {
  const char* what;
  std::string pattern;
  std::string format;
  std::string name;
  const char* reasonHas;
};

// Printed by name: gtest's byte dump would read the strings' unused buffer bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::string Repeat(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

const std::size_t kLimit = Lyr_CorrManagedImplicitRelationship::kMaxRewrittenName;

class RewriteLimits : public ::testing::TestWithParam<Case> {
 protected:
  RewriteLimits() : m_mgr("", "") {
    m_src = m_mgr.GetTopContainer()->CreateContainer("src");
    m_dst = m_mgr.GetTopContainer()->CreateContainer("dst");
  }
  Lyr_CorrMgr m_mgr;
  Lyr_CorrContainer* m_src;
  Lyr_CorrContainer* m_dst;
};

TEST_P(RewriteLimits, MappingFailsWithBadExpressionAndItsReason) {
  const Case& c = GetParam();
  Lyr_CorrItem* item = m_src->CreateItem(c.name);
  Lyr_CorrImplicitRelationship* rel = m_mgr.CreateImplicitRelationship(
      m_src, m_dst, true, Lyr_CorrImplicitRelationship::SRC_TO_DST, c.pattern.c_str(),
      c.format.c_str());
  try {
    rel->GetDstItem(item);
    FAIL() << c.what << ": no exception";
  } catch (const Lyr_CorrException::BadExpression& error) {
    EXPECT_EQ(std::string(error.what()), "Lyr_CorrException::BadExpression.  '" + c.pattern +
                                             "' is not a valid regular expresssion.\n");
    const Lyr_CorrErrorReason* reason = Lyr_CorrErrorReason::Of(error);
    ASSERT_NE(reason, nullptr) << c.what;
    EXPECT_NE(reason->GetReason().find(c.reasonHas), std::string::npos)
        << c.what << ": " << reason->GetReason();
    EXPECT_EQ(reason->GetErrorNumber(), 0);
  }
  EXPECT_TRUE(m_dst->GetItems().empty()) << c.what;
  // The queries walk the same mapping; the handler of the library's family catches it.
  EXPECT_THROW(Lyr_CorrAlgo::FindDerivedBeneathContainer(item, m_mgr.GetTopContainer()),
               Lyr_CorrException::Base);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteLimits,
    ::testing::Values(
        Case{"nested repetition", "(a+)+$", "x", Repeat("a", 29) + "!", "complexity"},
        Case{"many wildcards", ".*.*.*=.*", "x", Repeat("a", 1000), "complexity"},
        Case{"result too long", "(.*)", Repeat("$0", 10000), Repeat("abcdefghij", 10),
             "longer than 65536"},
        Case{"name too long", "x", "y", Repeat("n", kLimit + 1), "longer than 65536"}));

TEST(RewriteLimit, AResultJustAtTheLimitIsMade) {
  Lyr_CorrMgr mgr("", "");
  Lyr_CorrContainer* src = mgr.GetTopContainer()->CreateContainer("src");
  Lyr_CorrContainer* dst = mgr.GetTopContainer()->CreateContainer("dst");
  Lyr_CorrItem* item = src->CreateItem(Repeat("ab", kLimit / 4));
  Lyr_CorrImplicitRelationship* rel = mgr.CreateImplicitRelationship(
      src, dst, true, Lyr_CorrImplicitRelationship::SRC_TO_DST, "(.*)", "$1$1");
  Lyr_CorrItem* mapped = rel->GetDstItem(item);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->GetName().GetLength(), kLimit);
}

}  // namespace
