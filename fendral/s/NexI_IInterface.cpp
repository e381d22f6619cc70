// NexI::IInterface: the identifier of the base interface.
#include "NexI_IInterface.h"

namespace NexI {

const Fen::XUID& IInterface::GetIID() {
  static const Fen::XUID iid("{B873AF17-463B-4C58-8C56-9E6A58C56B5B}");
  return iid;
}

}  // namespace NexI
