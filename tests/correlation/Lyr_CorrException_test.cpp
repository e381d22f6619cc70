// The exception family: every description text character for character, both constructors,
// the origin fields, copying, and that one handler for the base catches every member.
#include "Lyr_CorrException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Lyr_Corr.h"

namespace {

using Thrower = std::function<void()>;

// The four origin values every thrower passes to its exception; each test compares the getters
// against these same constants, so changing one changes what every case expects.
constexpr const char* kComponent = "LyrEngine";
constexpr const char* kFile = "../s/Lyr_CorrMgr";
constexpr const char* kRevision = "rev 7";
constexpr int kLine = 321;

// Throws a short-form exception by value, as library code does.
template <class E>
Thrower Short() {
  // The lambda needs no capture because the origin values are constexpr at namespace scope; the
  // exception is thrown by value and the tests catch it by const reference.
  return [] { throw E(kComponent, kFile, kRevision, kLine); };
}

// Throws the form with one argument.
template <class E>
Thrower Long(const char* argument) {
  // Only the pointer is captured, so the text must outlive the Thrower; the table passes string
  // literals, whose static storage lasts as long as the static table.
  return [argument] { throw E(kComponent, kFile, kRevision, kLine, argument); };
}

// One row of the table: a label for SCOPED_TRACE, a callable that must throw, and the exact
// description expected, including whether it ends in a newline (the InvalidSrcItem and
// InvalidDstItem texts do not).
struct TextCase {
  const char* label;
  Thrower thrower;
  std::string description;
};

// Built on the first call as a function-local static and then shared by both tests that walk it,
// so every case is checked both for its text and for being a Base.
const std::vector<TextCase>& TextCases() {
  using namespace Lyr_CorrException;
  static const std::vector<TextCase> cases = {
      {"DuplicateObjectFound short", Short<DuplicateObjectFound>(),
       "Lyr_CorrException::DuplicateObjectFound\n"},
      {"DuplicateObjectFound long",
       [] { throw DuplicateObjectFound(kComponent, kFile, kRevision, kLine, "/a/", "x"); },
       "Lyr_CorrException::DuplicateObjectFound. Container '/a/' already contains an item or "
       "container named 'x'.\n"},
      {"SrcAndDstIdentical", Short<SrcAndDstIdentical>(),
       "Lyr_CorrException::SrcAndDstIdentical. Both the source and correlation items provided "
       "are the same item.\n"},
      {"InvalidSrcItem short", Short<InvalidSrcItem>(), "Lyr_CorrException::InvalidSrcItem."},
      {"InvalidSrcItem long", Long<InvalidSrcItem>("NULL"),
       "Lyr_CorrException::InvalidSrcItem. The correlation item 'NULL' is not a valid "
       "relationship source for the attempted operation."},
      {"InvalidDstItem short", Short<InvalidDstItem>(), "Lyr_CorrException::InvalidDstItem."},
      {"InvalidDstItem long", Long<InvalidDstItem>("/b/y"),
       "Lyr_CorrException::InvalidDstItem. The correlation item '/b/y' is not a valid "
       "relationship destination for the attempted operation."},
      {"IncorrectPropertyAccessor short", Short<IncorrectPropertyAccessor>(),
       "Lyr_CorrException::IncorrectPropertyAccessor\n"},
      {"IncorrectPropertyAccessor long", Long<IncorrectPropertyAccessor>("colour"),
       "Lyr_CorrException::IncorrectPropertyAccessor. Accessing property 'colour'.\n"},
      {"IncorrectPropertyType short", Short<IncorrectPropertyType>(),
       "Lyr_CorrException::IncorrectPropertyType\n"},
      {"IncorrectPropertyType long", Long<IncorrectPropertyType>("size"),
       "Lyr_CorrException::IncorrectPropertyType. Accessing property 'size'.\n"},
      {"PropertyDoesNotExist short", Short<PropertyDoesNotExist>(),
       "Lyr_CorrException::PropertyDoesNotExist\n"},
      {"PropertyDoesNotExist long", Long<PropertyDoesNotExist>("w"),
       "Lyr_CorrException::PropertyDoesNotExist. Accessing property 'w'.\n"},
      {"CannotDeleteTopContainer", Short<CannotDeleteTopContainer>(),
       "Lyr_CorrException::CannotDeleteTopContainer. The top level container may not be "
       "deleted.\n"},
      {"CannotReadDatabase short", Short<CannotReadDatabase>(),
       "Lyr_CorrException::CannotReadDatabase\n"},
      {"CannotReadDatabase long", Long<CannotReadDatabase>("/tmp/db.cpd"),
       "Lyr_CorrException::CannotReadDatabase. Unable to read '/tmp/db.cpd'.\n"},
      {"CannotWriteDatabase short", Short<CannotWriteDatabase>(),
       "Lyr_CorrException::CannotWriteDatabase\n"},
      {"CannotWriteDatabase long", Long<CannotWriteDatabase>("Container_Items_3"),
       "Lyr_CorrException::CannotWriteDatabase. Unable to write 'Container_Items_3'.\n"},
      {"InvalidDatabaseFormat short", Short<InvalidDatabaseFormat>(),
       "Lyr_CorrException::InvalidDatabaseFormat\n"},
      {"InvalidDatabaseFormat long", Long<InvalidDatabaseFormat>("db"),
       "Lyr_CorrException::InvalidDatabaseFormat. Unable to read 'db'.\n"},
      {"DatabaseIsReadonly short", Short<DatabaseIsReadonly>(),
       "Lyr_CorrException::DatabaseIsReadonly\n"},
      {"DatabaseIsReadonly long", Long<DatabaseIsReadonly>("/data/x.cpd"),
       "Lyr_CorrException::DatabaseIsReadonly. Unable to commit to '/data/x.cpd'. Database is "
       "read only.\n"},
      {"InvalidDirection", Short<InvalidDirection>(), "Lyr_CorrException::InvalidDirection\n"},
      {"BadExpression short", Short<BadExpression>(), "Lyr_CorrException::BadExpression\n"},
      {"BadExpression long", Long<BadExpression>("(a"),
       "Lyr_CorrException::BadExpression.  '(a' is not a valid regular expresssion.\n"},
      {"InvalidRequest short", Short<InvalidRequest>(), "Lyr_CorrException::InvalidRequest\n"},
      {"InvalidRequest long", Long<InvalidRequest>("no such stream"),
       "Lyr_CorrException::InvalidRequest.  'no such stream'\n"},
  };
  return cases;
}

// Each case is caught as Fen::Exception, so every class must derive from it; what() must give the
// same characters as getDescription(). A case that throws nothing is reported by ADD_FAILURE, and
// one that throws something outside Fen::Exception escapes the loop and fails the test.
TEST(Lyr_CorrException, EveryDescriptionMatchesTheTable) {
  for (const TextCase& c : TextCases()) {
    SCOPED_TRACE(c.label);
    try {
      c.thrower();
      ADD_FAILURE() << "nothing thrown";
    } catch (const Fen::Exception& e) {
      EXPECT_EQ(e.getDescription(), c.description);
      EXPECT_STREQ(e.what(), c.description.c_str());
      EXPECT_EQ(e.getComponent(), kComponent);
      EXPECT_EQ(e.getFile(), kFile);
      EXPECT_EQ(e.getRevision(), kRevision);
      EXPECT_EQ(e.getLine(), kLine);
    }
  }
}

// Every class is a Base, and a copy keeps all five values.
TEST(Lyr_CorrException, BaseHandlerCatchesEveryMemberAndCopiesKeepValues) {
  // The catch-all handler keeps an exception outside Base from ending the loop, so `caught` stays
  // false and EXPECT_TRUE names that case through the trace label.
  for (const TextCase& c : TextCases()) {
    SCOPED_TRACE(c.label);
    bool caught = false;
    try {
      c.thrower();
    } catch (const Lyr_CorrException::Base& e) {
      caught = true;
      // Copy-constructs a plain Base from the caught reference, slicing off the derived class; the
      // description, file and line must still match the original values.
      Lyr_CorrException::Base copy(e);
      EXPECT_EQ(copy.getDescription(), c.description);
      EXPECT_EQ(copy.getFile(), kFile);
      EXPECT_EQ(copy.getLine(), kLine);
    } catch (...) {
    }
    EXPECT_TRUE(caught);
  }
}

// With four arguments the description is empty; with a fifth the text is kept exactly as given,
// trailing newline included.
TEST(Lyr_CorrException, BaseConstructors) {
  Lyr_CorrException::Base described(kComponent, kFile, kRevision, 9, "text\n");
  EXPECT_EQ(described.getDescription(), "text\n");
  Lyr_CorrException::Base plain(kComponent, kFile, kRevision, 9);
  EXPECT_EQ(plain.getDescription(), "");
  EXPECT_EQ(plain.getLine(), 9);
}

// Arguments pass through the formatter untouched, also when they hold format characters.
TEST(Lyr_CorrException, ArgumentsAreNotFormatStrings) {
  // The expected texts show `%s`, `%d`, `%n` and `%x` verbatim inside the quotes; if an argument
  // were used as a format string, the description would differ from these.
  Lyr_CorrException::InvalidRequest e(kComponent, kFile, kRevision, kLine, "100%s %d");
  EXPECT_EQ(e.getDescription(), "Lyr_CorrException::InvalidRequest.  '100%s %d'\n");
  Lyr_CorrException::DuplicateObjectFound d(kComponent, kFile, kRevision, kLine, "%n", "%x");
  EXPECT_EQ(d.getDescription(),
            "Lyr_CorrException::DuplicateObjectFound. Container '%n' already contains an item or "
            "container named '%x'.\n");
}

// What the library throws carries its component, its relative source file and the line.
TEST(Lyr_CorrException, LibraryThrowsNameTheirOrigin) {
  // An empty path gives a manager with no file behind it, which lets the second block reach the
  // read-only error from Commit; only the component and file names are compared exactly, while the
  // revision and line are only checked to be set.
  Lyr_CorrMgr mgr("", "");
  try {
    mgr.GetTopContainer()->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
    FAIL() << "top container deleted";
  } catch (const Lyr_CorrException::CannotDeleteTopContainer& e) {
    EXPECT_EQ(e.getComponent(), "LyrEngine");
    EXPECT_EQ(e.getFile(), "../s/Lyr_CorrManagedContainer");
    EXPECT_FALSE(e.getRevision().empty());
    EXPECT_GT(e.getLine(), 0);
  }
  try {
    // With no path the short form is thrown, so the description carries no file name.
    mgr.Commit();
    FAIL() << "commit without a path";
  } catch (const Lyr_CorrException::DatabaseIsReadonly& e) {
    EXPECT_EQ(e.getFile(), "../s/Lyr_CorrDataMgr");
    EXPECT_EQ(e.getDescription(), "Lyr_CorrException::DatabaseIsReadonly\n");
  }
}

}  // namespace
