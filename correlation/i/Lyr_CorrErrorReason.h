// Lyr_CorrErrorReason: why an operation failed, beyond the fixed text of its exception.
//
// The exceptions of the library keep their texts exactly; where more is known, the thrown
// object also carries a reason that a handler can look up:
//   - a failed read or write of a database names the operating system's error (errno and its
//     text, such as "No space left on device" or "Read-only file system");
//   - a name rewrite of an implicit relationship that Boost.Regex gives up on, or whose result
//     would be longer than Lyr_CorrManagedImplicitRelationship::kMaxRewrittenName, names that;
//   - a read-write open refused because another writer holds the database says so
//     (Lyr_CorrException::kReasonInUse);
//   - a file replaced or changed behind the manager, or a path that is not a regular file,
//     says that.
//
//   catch (const Lyr_CorrException::Base& error) {
//     if (const Lyr_CorrErrorReason* reason = Lyr_CorrErrorReason::Of(error))
//       std::cerr << reason->GetReason() << "\n";
//   }
//
// or, for the text alone, Lyr_CorrException::GetReason(error) (empty when there is none).
//
// Immutable once thrown; safe to copy between threads.
#ifndef LYR_CORR_ERROR_REASON_H
#define LYR_CORR_ERROR_REASON_H

#include <exception>
#include <string>

class Lyr_CorrErrorReason {
 public:
  // `errorNumber` is the operating system's error (errno), or 0 when the reason does not come
  // from the operating system.
  Lyr_CorrErrorReason(std::string reason, int errorNumber);
  // The reason of the operating system's error `errorNumber` (its strerror text).
  static Lyr_CorrErrorReason FromErrorNumber(int errorNumber);
  virtual ~Lyr_CorrErrorReason();

  const std::string& GetReason() const { return m_reason; }
  int GetErrorNumber() const { return m_errorNumber; }

  // The reason carried by `error`, or null when it carries none. The pointer lives as long as
  // the exception object.
  static const Lyr_CorrErrorReason* Of(const std::exception& error);

 private:
  std::string m_reason;
  int m_errorNumber;
};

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

#endif  // LYR_CORR_ERROR_REASON_H
