// Lyr_CorrException::Reason: why a database could not be opened, read or written, in words.
//
// The descriptions of the exception family are fixed texts that name a path but not the
// cause. Where the library knows the cause (the operating system's error, the database being
// in use by another writer, the file having been replaced behind the manager, a path that is
// not a regular file), the thrown object is a WithReason<E>: still an E, caught as one and
// with E's exact description, that also carries the cause. Read it with GetReason:
//
//   catch (const Lyr_CorrException::CannotWriteDatabase& e) {
//     std::cerr << e.what() << Lyr_CorrException::GetReason(e) << "\n";
//   }
//
// Immutable once thrown; safe to copy between threads.
#ifndef LYR_CORR_EXCEPTION_REASON_H
#define LYR_CORR_EXCEPTION_REASON_H

#include <exception>
#include <string>
#include <utility>

#include "Lyr_CorrException.h"

namespace Lyr_CorrException {

// The cause carried beside an exception of the family.
class Reason {
 public:
  explicit Reason(std::string reason) : m_reason(std::move(reason)) {}
  virtual ~Reason() = default;
  Reason(const Reason&) = default;
  Reason& operator=(const Reason&) = default;
  const std::string& GetReason() const { return m_reason; }

 private:
  std::string m_reason;
};

// An exception of class E with its cause; E's constructor arguments follow the reason.
template <class E>
class WithReason : public E, public Reason {
 public:
  template <class... Arguments>
  explicit WithReason(std::string reason, Arguments&&... arguments)
      : E(std::forward<Arguments>(arguments)...), Reason(std::move(reason)) {}
};

// The cause given when a read-write open is refused because another manager, in this process
// or another, holds the database as its writer.
constexpr const char* kReasonInUse = "the database is in use by another writer";

// The cause carried by `error`, or the empty string when it carries none.
inline std::string GetReason(const std::exception& error) {
  const auto* reason = dynamic_cast<const Reason*>(&error);
  return reason ? reason->GetReason() : std::string();
}

}  // namespace Lyr_CorrException

// Throws Class with its usual arguments and the cause `reason` (a std::string), from a
// library source file that named itself with LYR_CORR_SOURCE_FILE.
#define LYR_THROW_BECAUSE(reason, Class, ...)                                     \
  throw Lyr_CorrException::WithReason<Lyr_CorrException::Class>(                  \
      reason, LYR_CORR_COMPONENT, kLyrSourceFile, LYR_CORR_REVISION, __LINE__, ##__VA_ARGS__)

#endif  // LYR_CORR_EXCEPTION_REASON_H
