// A whole database as lines of the import format (doc/lyrcorr.md), for `export --all` and
// `diff`.
#ifndef LYRCORR_DATABASE_TEXT_H
#define LYRCORR_DATABASE_TEXT_H

#include <functional>
#include <string>

#include "Lyr_Corr.h"

namespace lyrcorr {

enum class DatabaseLineKind { kContainer, kItem, kImplicit, kLink, kProperty };

// Calls `emit` for every part of the database, in an order that imports: each container
// (preorder, the top container left out) with the prop lines of its properties, then each
// item with its prop lines, then the implicit relationships, then the explicit ones (`link`).
// A relationship with properties comes as one text: its line, then a relprop line per
// property, joined by "\n". Every other text is one line. With `canonical` the item names of
// a link are sorted, so that equal relationships read the same whatever the order of their
// members.
void WriteDatabase(Lyr_CorrMgr& mgr, bool canonical,
                   const std::function<void(DatabaseLineKind, const std::string&)>& emit);

}  // namespace lyrcorr

#endif  // LYRCORR_DATABASE_TEXT_H
