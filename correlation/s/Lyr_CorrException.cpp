// The exception family: one fixed text per class, and the printf-style form with arguments.
#include "Lyr_CorrException.h"

namespace Lyr_CorrException {

// Leaves the description unset, for the forms that format their text afterwards with
// setDescription: the LONG macro below and the two-name DuplicateObjectFound.
Base::Base(const char* component, const char* file, const char* revision, int line)
    : Fen::Exception(component, file, revision, line) {}

// Takes a finished description, used by every class defined with the SHORT macro below.
Base::Base(const char* component, const char* file, const char* revision, int line,
           const char* description)
    : Fen::Exception(component, file, revision, line, description) {}

// Defines the location-only constructor of Name, whose description is the fixed text exactly as
// written, newline or none.
#define LYR_CORR_DEFINE_SHORT(Name, text)                                                 \
  Name::Name(const char* component, const char* file, const char* revision, int line)    \
      : Base(component, file, revision, line, text) {}
// Defines the one-argument constructor, whose text is format with argument put in for its single
// %s. A null argument prints as '' instead of reaching the formatter. For example,
// CannotReadDatabase with "proj.db" reads "Lyr_CorrException::CannotReadDatabase. Unable to read
// 'proj.db'.\n".
#define LYR_CORR_DEFINE_LONG(Name, format)                                                \
  Name::Name(const char* component, const char* file, const char* revision, int line,    \
             const char* argument)                                                        \
      : Base(component, file, revision, line) {                                           \
    setDescription(format, argument ? argument : "");                                     \
  }

// Callers compare these texts, so they stay byte for byte as they have always read, oddities
// included: no newline after InvalidSrcItem and InvalidDstItem, two blanks after the class
// name of BadExpression and InvalidRequest.
LYR_CORR_DEFINE_SHORT(DuplicateObjectFound, "Lyr_CorrException::DuplicateObjectFound\n")
DuplicateObjectFound::DuplicateObjectFound(const char* component, const char* file,
                                           const char* revision, int line,
                                           const char* container, const char* name)
    : Base(component, file, revision, line) {
  // Each name is guarded on its own, so a null container with name "x" gives "Container '' already
  // contains an item or container named 'x'.\n". Unlike the LONG forms, this one fills two %s
  // slots.
  setDescription(
      "Lyr_CorrException::DuplicateObjectFound. Container '%s' already contains an item or "
      "container named '%s'.\n",
      container ? container : "", name ? name : "");
}

// SrcAndDstIdentical, CannotDeleteTopContainer and InvalidDirection are given only this fixed-text
// form, so each of them is built without an argument.
LYR_CORR_DEFINE_SHORT(SrcAndDstIdentical,
                      "Lyr_CorrException::SrcAndDstIdentical. Both the source and correlation "
                      "items provided are the same item.\n")

LYR_CORR_DEFINE_SHORT(InvalidSrcItem, "Lyr_CorrException::InvalidSrcItem.")
LYR_CORR_DEFINE_LONG(InvalidSrcItem,
                     "Lyr_CorrException::InvalidSrcItem. The correlation item '%s' is not a "
                     "valid relationship source for the attempted operation.")

LYR_CORR_DEFINE_SHORT(InvalidDstItem, "Lyr_CorrException::InvalidDstItem.")
LYR_CORR_DEFINE_LONG(InvalidDstItem,
                     "Lyr_CorrException::InvalidDstItem. The correlation item '%s' is not a "
                     "valid relationship destination for the attempted operation.")

LYR_CORR_DEFINE_SHORT(IncorrectPropertyAccessor, "Lyr_CorrException::IncorrectPropertyAccessor\n")
LYR_CORR_DEFINE_LONG(IncorrectPropertyAccessor,
                     "Lyr_CorrException::IncorrectPropertyAccessor. Accessing property '%s'.\n")

LYR_CORR_DEFINE_SHORT(IncorrectPropertyType, "Lyr_CorrException::IncorrectPropertyType\n")
LYR_CORR_DEFINE_LONG(IncorrectPropertyType,
                     "Lyr_CorrException::IncorrectPropertyType. Accessing property '%s'.\n")

LYR_CORR_DEFINE_SHORT(PropertyDoesNotExist, "Lyr_CorrException::PropertyDoesNotExist\n")
LYR_CORR_DEFINE_LONG(PropertyDoesNotExist,
                     "Lyr_CorrException::PropertyDoesNotExist. Accessing property '%s'.\n")

LYR_CORR_DEFINE_SHORT(CannotDeleteTopContainer,
                      "Lyr_CorrException::CannotDeleteTopContainer. The top level container may "
                      "not be deleted.\n")

LYR_CORR_DEFINE_SHORT(CannotReadDatabase, "Lyr_CorrException::CannotReadDatabase\n")
LYR_CORR_DEFINE_LONG(CannotReadDatabase,
                     "Lyr_CorrException::CannotReadDatabase. Unable to read '%s'.\n")

LYR_CORR_DEFINE_SHORT(CannotWriteDatabase, "Lyr_CorrException::CannotWriteDatabase\n")
LYR_CORR_DEFINE_LONG(CannotWriteDatabase,
                     "Lyr_CorrException::CannotWriteDatabase. Unable to write '%s'.\n")

LYR_CORR_DEFINE_SHORT(InvalidDatabaseFormat, "Lyr_CorrException::InvalidDatabaseFormat\n")
LYR_CORR_DEFINE_LONG(InvalidDatabaseFormat,
                     "Lyr_CorrException::InvalidDatabaseFormat. Unable to read '%s'.\n")

LYR_CORR_DEFINE_SHORT(DatabaseIsReadonly, "Lyr_CorrException::DatabaseIsReadonly\n")
LYR_CORR_DEFINE_LONG(DatabaseIsReadonly,
                     "Lyr_CorrException::DatabaseIsReadonly. Unable to commit to '%s'. Database "
                     "is read only.\n")

LYR_CORR_DEFINE_SHORT(InvalidDirection, "Lyr_CorrException::InvalidDirection\n")

LYR_CORR_DEFINE_SHORT(BadExpression, "Lyr_CorrException::BadExpression\n")
// "expresssion" is misspelt on purpose: callers match the text as it has always been.
LYR_CORR_DEFINE_LONG(BadExpression,
                     "Lyr_CorrException::BadExpression.  '%s' is not a valid regular "
                     "expresssion.\n")

LYR_CORR_DEFINE_SHORT(InvalidRequest, "Lyr_CorrException::InvalidRequest\n")
LYR_CORR_DEFINE_LONG(InvalidRequest, "Lyr_CorrException::InvalidRequest.  '%s'\n")

}  // namespace Lyr_CorrException
