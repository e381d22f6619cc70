// Lyr_CorrErrorReasonT<Exception>: an exception of the library's family that also carries a
// Lyr_CorrErrorReason. It is caught as `Exception` (and Lyr_CorrException::Base) like the
// plain class, with the same text; Lyr_CorrErrorReason::Of finds its reason.
#ifndef LYR_CORR_ERROR_REASON_T_H
#define LYR_CORR_ERROR_REASON_T_H

#include <utility>

#include "Lyr_CorrErrorReason.h"

template <class Exception>
class Lyr_CorrErrorReasonT : public Exception, public Lyr_CorrErrorReason {
 public:
  // The arguments after the reason are those of an Exception constructor.
  template <class... Arguments>
  explicit Lyr_CorrErrorReasonT(Lyr_CorrErrorReason reason, Arguments&&... arguments)
      : Exception(std::forward<Arguments>(arguments)...),
        Lyr_CorrErrorReason(std::move(reason)) {}
};

#endif  // LYR_CORR_ERROR_REASON_T_H
