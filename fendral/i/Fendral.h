// The platform layer: strings, exceptions, messages, environment, files and streams.
#ifndef FENDRAL_H
#define FENDRAL_H

#include "Fen_Exception.h"
#include "Fen_File.h"
#include "Fen_Messages.h"
#include "Fen_String.h"

#endif  // FENDRAL_H
