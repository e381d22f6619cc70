// Lyr_CorrException::GetReason: why a database could not be opened, read or written, in words.
//
// The descriptions of the exception family are fixed texts that name a path but not the
// cause. Where the library knows the cause (the operating system's error, the database being
// in use by another writer, the file having been replaced behind the manager, a path that is
// not a regular file), the thrown object also carries a Lyr_CorrErrorReason: still an
// exception of its class, caught as one and with its exact description. Read the cause with
// GetReason (or Lyr_CorrErrorReason::Of for the error number as well):
//
//   catch (const Lyr_CorrException::CannotWriteDatabase& e) {
//     std::cerr << e.what() << Lyr_CorrException::GetReason(e) << "\n";
//   }
#ifndef LYR_CORR_EXCEPTION_REASON_H
#define LYR_CORR_EXCEPTION_REASON_H

#include <exception>
#include <string>

#include "Lyr_CorrErrorReason.h"
#include "Lyr_CorrException.h"

namespace Lyr_CorrException {

// The cause given when a read-write open is refused because another manager, in this process
// or another, holds the database as its writer.
constexpr const char* kReasonInUse = "the database is in use by another writer";

// The cause carried by `error`, or the empty string when it carries none.
inline std::string GetReason(const std::exception& error) {
  const Lyr_CorrErrorReason* reason = Lyr_CorrErrorReason::Of(error);
  return reason ? reason->GetReason() : std::string();
}

}  // namespace Lyr_CorrException

#endif  // LYR_CORR_EXCEPTION_REASON_H
