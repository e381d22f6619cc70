// Lyr_CorrDbOpenOptions: how a Lyr_CorrDb_Internal opens its file and where it works.
//
// A read-write manager opens its database as the one writer of the file (Lyr_CorrDbFile.h)
// and, when its caller gives a temporary directory, makes the database's private working
// directory inside that one instead of in TMPDIR. A plain value; no threading concerns.
#ifndef LYR_CORR_DB_OPEN_OPTIONS_H
#define LYR_CORR_DB_OPEN_OPTIONS_H

#include "Fen_String.h"

struct Lyr_CorrDbOpenOptions {
  // Take the one-writer guard of the file; a second writer is refused while it is held.
  bool writer = false;
  // Where the private working directory is made (mkdtemp there, removed again with the
  // database; the directory itself is left in place). Empty: TMPDIR, or /tmp.
  Fen::StringBase<char> temporaryParent;
};

#endif  // LYR_CORR_DB_OPEN_OPTIONS_H
