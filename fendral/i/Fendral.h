// The platform layer: strings, exceptions, messages, environment, files and streams, and the
// component factory.
#ifndef FENDRAL_H
#define FENDRAL_H

#include "Fen_Exception.h"
#include "Fen_File.h"
#include "Fen_Messages.h"
#include "Fen_String.h"
#include "Fen_XUID.h"
#include "NexI_IInterface.h"
#include "NexP_Factory.h"

#endif  // FENDRAL_H
