// The way from an object's owner to its context.
#include "Lyr_CorrObjectContext.h"

#include "Lyr_CorrObjectOwner.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrObjectContext");

Lyr_CorrObjectContext& Lyr_CorrObjectContext::Of(const Lyr_CorrObjectOwner* owner) {
  Lyr_CorrObjectContext* context = owner ? owner->GetContext() : nullptr;
  if (!context) LYR_THROW(InvalidRequest);
  return *context;
}
