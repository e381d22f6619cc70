// NexI::IInterface: the base interface of every component made by the component factory.
//
// A component is created with one reference, held by whoever called NexP::Factory::
// CreateInstance. Its interfaces are reached through QueryInterface; the pointers it hands out
// share that single reference (a query adds none) and stay valid until the component is
// released. Release destroys the component; it is called once, through any of its interfaces
// that derive from this one. A component is used by one thread at a time.
#ifndef NEXI_IINTERFACE_H
#define NEXI_IINTERFACE_H

#include "Fen_XUID.h"

namespace NexI {

class IInterface {
 public:
  // The identifier of this interface. Every component answers a query for it with itself.
  static const Fen::XUID& GetIID();

  // Stores in *object the component's implementation of the interface `iid` and returns true;
  // stores null and returns false when the component has no such interface.
  virtual bool QueryInterface(const Fen::XUID& iid, void** object) = 0;
  // Destroys the component; every pointer obtained from it is invalid afterwards.
  virtual void Release() = 0;

 protected:
  // Components are destroyed through Release only.
  virtual ~IInterface() = default;
};

}  // namespace NexI

#endif  // NEXI_IINTERFACE_H
