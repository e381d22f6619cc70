// The two process-wide deletion emitters, created on first use and kept for the process.
#include "Lyr_CorrEvent.h"

namespace Lyr_CorrEvent {

Emitter1<Lyr_CorrContainer*>& GetCorrContainerDeletedEmitter() {
  static auto* emitter = new Emitter1<Lyr_CorrContainer*>();
  return *emitter;
}

Emitter1<Lyr_CorrMgr*>& GetCorrMgrDeletedEmitter() {
  static auto* emitter = new Emitter1<Lyr_CorrMgr*>();
  return *emitter;
}

}  // namespace Lyr_CorrEvent
