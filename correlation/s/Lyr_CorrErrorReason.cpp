// The reason behind a failure, carried beside an exception's fixed text.
#include "Lyr_CorrErrorReason.h"

#include <cstring>

// Keeps the text and the number side by side, so a caller can show the words and still test the
// number.
Lyr_CorrErrorReason::Lyr_CorrErrorReason(std::string reason, int errorNumber)
    : m_reason(std::move(reason)), m_errorNumber(errorNumber) {}

Lyr_CorrErrorReason Lyr_CorrErrorReason::FromErrorNumber(int errorNumber) {
  // A zero number gives an empty reason, not strerror(0), so Of below reports nothing for it.
  return Lyr_CorrErrorReason(errorNumber ? std::strerror(errorNumber) : "", errorNumber);
}

Lyr_CorrErrorReason::~Lyr_CorrErrorReason() = default;

// Returns null unless the error's dynamic type also derives from Lyr_CorrErrorReason and carries
// non-empty text.
const Lyr_CorrErrorReason* Lyr_CorrErrorReason::Of(const std::exception& error) {
  const auto* reason = dynamic_cast<const Lyr_CorrErrorReason*>(&error);
  return reason && !reason->GetReason().empty() ? reason : nullptr;
}
