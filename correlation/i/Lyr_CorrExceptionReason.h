// Lyr_CorrException::GetReason and kReasonInUse now live in Lyr_CorrErrorReason.h; this
// header stays for client programs that include it by this name.
#ifndef LYR_CORR_EXCEPTION_REASON_H
#define LYR_CORR_EXCEPTION_REASON_H

#include "Lyr_CorrErrorReason.h"
#include "Lyr_CorrException.h"

#endif  // LYR_CORR_EXCEPTION_REASON_H
