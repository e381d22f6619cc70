// The exception family of libLyr_Corr.
//
// Every failure of the library is thrown by value as a member of this family and caught by
// reference; a handler for Lyr_CorrException::Base (or Fen::Exception) catches them all.
// The classes differ only in their type and their description text.
#ifndef LYR_CORR_EXCEPTION_H
#define LYR_CORR_EXCEPTION_H

#include "Fen_Exception.h"

namespace Lyr_CorrException {

class Base : public Fen::Exception {
 public:
  Base(const char* component, const char* file, const char* revision, int line);
  Base(const char* component, const char* file, const char* revision, int line,
       const char* description);
};

// A class whose short form has a fixed text and whose long form formats one argument.
#define LYR_CORR_EXCEPTION_1(Name)                                                      \
  class Name : public Base {                                                            \
   public:                                                                              \
    Name(const char* component, const char* file, const char* revision, int line);      \
    Name(const char* component, const char* file, const char* revision, int line,       \
         const char* argument);                                                         \
  };
// A class with the short form only.
#define LYR_CORR_EXCEPTION_0(Name)                                                      \
  class Name : public Base {                                                            \
   public:                                                                              \
    Name(const char* component, const char* file, const char* revision, int line);      \
  };

class DuplicateObjectFound : public Base {
 public:
  DuplicateObjectFound(const char* component, const char* file, const char* revision, int line);
  DuplicateObjectFound(const char* component, const char* file, const char* revision, int line,
                       const char* container, const char* name);
};
LYR_CORR_EXCEPTION_0(SrcAndDstIdentical)
LYR_CORR_EXCEPTION_1(InvalidSrcItem)
LYR_CORR_EXCEPTION_1(InvalidDstItem)
LYR_CORR_EXCEPTION_1(IncorrectPropertyAccessor)
LYR_CORR_EXCEPTION_1(IncorrectPropertyType)
LYR_CORR_EXCEPTION_1(PropertyDoesNotExist)
LYR_CORR_EXCEPTION_0(CannotDeleteTopContainer)
LYR_CORR_EXCEPTION_1(CannotReadDatabase)
LYR_CORR_EXCEPTION_1(CannotWriteDatabase)
LYR_CORR_EXCEPTION_1(InvalidDatabaseFormat)
LYR_CORR_EXCEPTION_1(DatabaseIsReadonly)
LYR_CORR_EXCEPTION_0(InvalidDirection)
LYR_CORR_EXCEPTION_1(BadExpression)
LYR_CORR_EXCEPTION_1(InvalidRequest)

#undef LYR_CORR_EXCEPTION_0
#undef LYR_CORR_EXCEPTION_1

}  // namespace Lyr_CorrException

#endif  // LYR_CORR_EXCEPTION_H
