// Internal helpers of the library's source files: where a throw or a report comes from.
//
// Each source file names itself once, before any throw:
//   LYR_CORR_SOURCE_FILE("Lyr_CorrMgr");
// and then throws with
//   LYR_THROW(DuplicateObjectFound, containerName, name);
//   LYR_THROW(InvalidRequest);
// which passes the component "LyrEngine", the file "../s/Lyr_CorrMgr", the revision text and
// the line. LYR_REPORT(text) issues one self-validation report through the message manager.
#ifndef LYR_CORR_SOURCE_H
#define LYR_CORR_SOURCE_H

#include "Fen_Messages.h"
#include "Lyr_CorrErrorReasonT.h"
#include "Lyr_CorrException.h"

#define LYR_CORR_COMPONENT "LyrEngine"
#define LYR_CORR_REVISION "1.0"

#define LYR_CORR_SOURCE_FILE(name)                                   \
  namespace {                                                        \
  [[maybe_unused]] constexpr const char* kLyrSourceFile = "../s/" name; \
  }                                                                  \
  static_assert(true, "")

#define LYR_THROW(Class, ...)                                                            \
  throw Lyr_CorrException::Class(LYR_CORR_COMPONENT, kLyrSourceFile, LYR_CORR_REVISION, \
                                 __LINE__, ##__VA_ARGS__)

// Throws Class as LYR_THROW does, carrying a Lyr_CorrErrorReason as well: LYR_THROW_WITH
// takes the reason object, LYR_THROW_REASON a text, LYR_THROW_ERRNO the operating system's
// error number.
#define LYR_THROW_WITH(reason, Class, ...)                                                  \
  throw Lyr_CorrErrorReasonT<Lyr_CorrException::Class>(reason, LYR_CORR_COMPONENT,         \
                                                       kLyrSourceFile, LYR_CORR_REVISION, \
                                                       __LINE__, ##__VA_ARGS__)
#define LYR_THROW_REASON(text, Class, ...) \
  LYR_THROW_WITH(Lyr_CorrErrorReason(text, 0), Class, ##__VA_ARGS__)
#define LYR_THROW_ERRNO(error, Class, ...) \
  LYR_THROW_WITH(Lyr_CorrErrorReason::FromErrorNumber(error), Class, ##__VA_ARGS__)

#define LYR_REPORT(text)                                                                    \
  Fen_MsgManData::createObject(LYR_CORR_COMPONENT, kLyrSourceFile, __LINE__, LYR_CORR_REVISION) \
      ->issueError(text)

#endif  // LYR_CORR_SOURCE_H
