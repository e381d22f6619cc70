// Tracer parsing and records, dump indentation and line printing, diagnostic records.
#include "Lyr_CorrDbg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kLyrSourceFile = "../s/Lyr_CorrDbg_test";
// Name of the environment variable the Tracer constructor reads. SetUp removes it and TearDown
// puts back any value it had before.
constexpr const char* kVariable = "DRV_LYR_CORR_DBG_TRACE";

// Captures std::clog while alive.
class ClogCapture {
 public:
  // m_text is declared before m_old, so the stream exists before this initializer hands its buffer
  // to std::clog.
  ClogCapture() : m_old(std::clog.rdbuf(m_text.rdbuf())) {}
  // Puts the old buffer back before m_text is destroyed; otherwise std::clog would be left writing
  // into a freed buffer.
  ~ClogCapture() { std::clog.rdbuf(m_old); }
  std::string Text() const { return m_text.str(); }

 private:
  std::ostringstream m_text;
  std::streambuf* m_old;
};

// One AllowTrace query and the answer it must give.
struct Expectation {
  const char* category;
  unsigned level;
  bool allowed;
};

const std::string kNoLevel =
    "Format of TRACE init variable is invalid. No trace level specified.\n";
const std::string kBadLevel =
    "Format of TRACE init variable is invalid. Invalid level specified.\n";

// A value for Parse, the IsEnabled result it must give, the exact text Parse must write, and the
// queries to run afterwards.
struct ParseCase {
  const char* value;
  bool enabled;
  std::string messages;
  std::vector<Expectation> checks;
};

const std::vector<ParseCase>& ParseCases() {
  // Items are separated by ';' or ':', and blanks and tabs around them are trimmed. An item with
  // no '=' gives kNoLevel, and a level that is not a number or is negative gives kBadLevel. Each
  // rejected item is then echoed as "Ignoring item". "ALL" is reported as "all" and covers every
  // category, but a named entry wins: with "POOL=2;all=11", POOL at 3 is refused while BUILD at 11
  // passes. A repeated name keeps its last level. The name is split off at the last '=', so
  // "a=b=5" gives name "a=b".
  static const std::vector<ParseCase> cases = {
      {"", false, "", {{"BUILD", 0, false}}},
      {"BUILD=10",
       true,
       "TRACE enabled: BUILD = 10\n",
       {{"BUILD", 10, true}, {"BUILD", 0, true}, {"BUILD", 11, false}, {"POOL", 1, false}}},
      {"ALL=3",
       true,
       "TRACE enabled: all = 3\n",
       {{"POOL", 3, true}, {"CORR_ALGO", 0, true}, {"BUILD", 4, false}, {"all", 3, true}}},
      {"POOL=2;all=11",
       true,
       "TRACE enabled: POOL = 2\nTRACE enabled: all = 11\n",
       {{"POOL", 2, true}, {"POOL", 3, false}, {"BUILD", 11, true}, {"BUILD", 12, false}}},
      {" BUILD \t; POOL=x : ARCHIVE=8 ",
       true,
       kNoLevel + "Ignoring item: BUILD\n" + kBadLevel + "Ignoring item: POOL=x\n" +
           "TRACE enabled: ARCHIVE = 8\n",
       {{"ARCHIVE", 8, true}, {"BUILD", 0, false}, {"POOL", 0, false}}},
      {"POOL=-1:STRING_ARCHIVE=10",
       true,
       kBadLevel + "Ignoring item: POOL=-1\nTRACE enabled: STRING_ARCHIVE = 10\n",
       {{"POOL", 0, false}, {"STRING_ARCHIVE", 10, true}}},
      {"BUILD=3;BUILD=7",
       true,
       "TRACE enabled: BUILD = 3\nTRACE enabled: BUILD = 7\n",
       {{"BUILD", 7, true}, {"BUILD", 8, false}}},
      {"a=b=5", true, "TRACE enabled: a=b = 5\n", {{"a=b", 5, true}, {"a", 0, false}}},
  };
  return cases;
}

// A tracer built with the variable unset: empty, so each case parses into a clean map.
class TracerTest : public ::testing::Test {
 protected:
  // Saves the variable and then unsets it, so any Tracer built in a test starts with no entries
  // unless the test sets the variable itself.
  void SetUp() override {
    const char* old = std::getenv(kVariable);
    m_hadVariable = old != nullptr;
    if (old) m_oldValue = old;
    unsetenv(kVariable);
  }
  void TearDown() override {
    if (m_hadVariable) setenv(kVariable, m_oldValue.c_str(), 1);
  }

  bool m_hadVariable = false;
  std::string m_oldValue;
};

TEST_F(TracerTest, ParsesEnvironmentValues) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.value);
    // A fresh tracer for each case, so entries from an earlier case never carry over.
    Lyr_CorrDbg::Tracer tracer;
    std::ostringstream out;
    // Set before Parse so the parse messages land in out instead of std::clog.
    tracer.SetOutput(out);
    tracer.Parse(c.value);
    EXPECT_EQ(tracer.IsEnabled(), c.enabled);
    EXPECT_EQ(out.str(), c.messages);
    for (const Expectation& e : c.checks) {
      EXPECT_EQ(tracer.AllowTrace(e.category, e.level), e.allowed)
          << e.category << " at " << e.level;
    }
  }
}

TEST_F(TracerTest, ConstructorReadsVariableAndWritesToClog) {
  {
    ClogCapture capture;
    // With the variable unset, the constructor must stay disabled and write nothing to std::clog.
    Lyr_CorrDbg::Tracer tracer;
    EXPECT_FALSE(tracer.IsEnabled());
    EXPECT_EQ(capture.Text(), "");
  }
  // The constructor parses this value itself and reports to std::clog, in item order: the good
  // item first, then the rejection of the item without a level.
  setenv(kVariable, "POOL=5;nolevel", 1);
  ClogCapture capture;
  Lyr_CorrDbg::Tracer tracer;
  EXPECT_TRUE(tracer.AllowTrace("POOL", 5));
  EXPECT_FALSE(tracer.AllowTrace("POOL", 6));
  EXPECT_EQ(capture.Text(), "TRACE enabled: POOL = 5\n" + kNoLevel + "Ignoring item: nolevel\n");
}

// Setting BUILD again replaces 4 with 2, so level 3 is refused. Removing an absent category
// changes nothing. IsEnabled turns false only when the last entry goes.
TEST_F(TracerTest, SetAndRemoveTraceRecomputeEnabled) {
  Lyr_CorrDbg::Tracer tracer;
  tracer.SetTraceLevel("BUILD", 4);
  tracer.SetTraceLevel("POOL", 1);
  tracer.SetTraceLevel("BUILD", 2);
  EXPECT_FALSE(tracer.AllowTrace("BUILD", 3));
  tracer.RemoveTrace("BUILD");
  EXPECT_TRUE(tracer.IsEnabled());
  EXPECT_FALSE(tracer.AllowTrace("BUILD", 0));
  tracer.RemoveTrace("ARCHIVE");
  EXPECT_TRUE(tracer.IsEnabled());
  tracer.RemoveTrace("POOL");
  EXPECT_FALSE(tracer.IsEnabled());
  EXPECT_FALSE(tracer.AllowTrace("POOL", 0));
}

TEST_F(TracerTest, HeadFormatAndTail) {
  Lyr_CorrDbg::Tracer tracer;
  std::ostringstream out;
  tracer.SetOutput(out);
  tracer.SetLocation("../s/Lyr_CorrDataMgr", 417);
  tracer.TraceHead("BUILD", 10);
  out << "Deleting item '/a/b'";
  tracer.TraceTail();
  tracer.TraceHead(nullptr, 0);
  EXPECT_EQ(out.str(),
            "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrDataMgr(417): Deleting item '/a/b'\n"
            "LYR_CORR_TRACE: :0:../s/Lyr_CorrDataMgr(417): ");
}

// 8191 characters fit, but "%s|" makes 8192. That is rejected whole and replaced by the fixed
// error text, not cut short.
TEST_F(TracerTest, TraceFormatRejectsTextThatDoesNotFit) {
  Lyr_CorrDbg::Tracer tracer;
  std::ostringstream out;
  tracer.SetOutput(out);
  const std::string fits(8191, 'x');
  tracer.TraceFormat("%s", fits.c_str());
  EXPECT_EQ(out.str(), fits);
  out.str("");
  tracer.TraceFormat("%s|", fits.c_str());
  EXPECT_EQ(out.str(), "ERROR: Formatted string too long.");
}

// The process tracer, as library code reaches it through LYR_TRACE.
class TracePointTest : public ::testing::Test {
 protected:
  // s_Tracer is shared by the whole process, so SetUp sends its output here. TearDown drops BUILD
  // and goes back to std::clog so later tests see the usual state.
  void SetUp() override { Lyr_CorrDbg::s_Tracer->SetOutput(m_out); }
  void TearDown() override {
    Lyr_CorrDbg::s_Tracer->RemoveTrace("BUILD");
    Lyr_CorrDbg::s_Tracer->SetOutput(std::clog);
  }
  std::ostringstream m_out;
};

TEST_F(TracePointTest, WritesRecordOnlyWhenAllowed) {
  int evaluated = 0;
  // Counts how often the message expression is evaluated.
  auto name = [&evaluated] {
    ++evaluated;
    return "/top/item";
  };
  Lyr_CorrDbg::s_Tracer->SetTraceLevel("BUILD", 10);
  LYR_TRACE("BUILD", 11, "Deleting item '" << name() << "'");
  LYR_TRACE("POOL", 1, "Deleting item '" << name() << "'");
  // Neither refused record evaluated its message: level 11 is above BUILD's 10, and POOL has no
  // entry.
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(m_out.str(), "");
  // Taken one line before the trace point, so the expected record carries the line of the
  // LYR_TRACE call.
  int line = __LINE__ + 1;
  LYR_TRACE("BUILD", 10, "Deleting item '" << name() << "'");
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(m_out.str(), "LYR_CORR_TRACE:BUILD:10:../s/Lyr_CorrDbg_test(" + std::to_string(line) +
                             "): Deleting item '/top/item'\n");
}

TEST_F(TracePointTest, InnerCounterLeavesTracerAlive) {
  Lyr_CorrDbg::Tracer* tracer = Lyr_CorrDbg::s_Tracer;
  ASSERT_NE(tracer, nullptr);
  { Lyr_CorrDbg::DbgTracerInitCounter counter; }
  EXPECT_EQ(Lyr_CorrDbg::s_Tracer, tracer);
}

// Three blanks per level: 2730 levels give 8190 blanks. From 2731 on, the result is fixed at 8187
// blanks, as 5000 shows.
TEST(DumpTest, IndentIsThreeBlanksPerLevelAndCapped) {
  EXPECT_EQ(std::string(Lyr_CorrDbg::GetIndentString(0)), "");
  EXPECT_EQ(std::string(Lyr_CorrDbg::GetIndentString(2)), "      ");
  EXPECT_EQ(std::string(Lyr_CorrDbg::GetIndentString(2730)), std::string(8190, ' '));
  EXPECT_EQ(std::string(Lyr_CorrDbg::GetIndentString(2731)), std::string(8187, ' '));
  EXPECT_EQ(std::string(Lyr_CorrDbg::GetIndentString(5000)), std::string(8187, ' '));
}

// Println writes the indent, the formatted text and a newline. At level 2, text of 8191 characters
// still fits, while 8192 becomes the error text, still indented and ended with a newline.
TEST(DumpTest, PrintlnIndentsFormatsAndRejectsLongText) {
  std::ostringstream out;
  Lyr_CorrDbg::Println(out, 1, "Contains %d object pools", 3);
  Lyr_CorrDbg::Println(out, 0, "}");
  EXPECT_EQ(out.str(), "   Contains 3 object pools\n}\n");

  out.str("");
  const std::string longest(8191, 'y');
  Lyr_CorrDbg::Println(out, 2, "%s", longest.c_str());
  EXPECT_EQ(out.str(), "      " + longest + "\n");

  out.str("");
  Lyr_CorrDbg::Println(out, 2, "%sy", longest.c_str());
  EXPECT_EQ(out.str(), "      ERROR: Formatted string too long.\n");
}

// The exception keeps file, line and code. Streaming it gives "Lyr_CorrDbg::Exception: file(line):
// [code] text".
TEST(DumpTest, ExceptionRecordPrintsFormattedText) {
  Lyr_CorrDbg::Exception e("../s/Lyr_CorrArchive", 88, -2);
  e.Format("bad stream '%s'", "info");
  std::ostringstream out;
  out << e;
  EXPECT_EQ(out.str(),
            "Lyr_CorrDbg::Exception: ../s/Lyr_CorrArchive(88): [-2] bad stream 'info'\n");
  // Text that does not fit leaves the static s_dbg holding the error message.
  e.Format("%s", std::string(9000, 'z').c_str());
  EXPECT_STREQ(Lyr_CorrDbg::Exception::s_dbg, "ERROR: Formatted string too long.");
}

}  // namespace

// The virtual destructor makes the type polymorphic, so typeid on a base reference reports the
// dynamic type Holder.
struct DumpedThing {
  virtual ~DumpedThing() = default;
};
namespace dumpns {
template <class T>
struct Holder : DumpedThing {};
}  // namespace dumpns

// TypeName turns typeid output into a readable name. For a pointer to const it gives the
// pointed-to class, and template arguments come out as "char const*".
TEST(DumpTest, TypeNameDropsConstAndPointer) {
  const DumpedThing* thing = nullptr;
  EXPECT_EQ(Lyr_CorrDbg::TypeName(typeid(thing)), "DumpedThing");
  EXPECT_EQ(Lyr_CorrDbg::TypeName(typeid(DumpedThing)), "DumpedThing");
  dumpns::Holder<const char*> holder;
  const DumpedThing& base = holder;
  EXPECT_EQ(Lyr_CorrDbg::TypeName(typeid(base)), "dumpns::Holder<char const*>");
}
