// Lyr_CorrLookup: containers and items by absolute name.
//
// "/" names the top container, "/a/b/" the container b of container a (always with the
// trailing "/"), "/a/b/x" the item x of /a/b/. An item's own name may hold "/": at each level
// the rest of the path is first tried as an item of the container reached so far, then the
// next segment as a child container. Lookups never create anything and never throw for a
// name: an absent object or a malformed name (empty, not starting with "/", a container
// name without the trailing "/" or with an empty segment, an item name ending in "/") gives
// null. They load the item lists and pools they pass through, as FindItem does. The result
// belongs to the manager. One thread at a time; no locks.
#ifndef LYR_CORR_LOOKUP_H
#define LYR_CORR_LOOKUP_H

#include <string>

class Lyr_CorrContainer;
class Lyr_CorrItem;
class Lyr_CorrMgr;

namespace Lyr_CorrLookup {

Lyr_CorrContainer* FindContainer(Lyr_CorrMgr& mgr, const std::string& path);
const Lyr_CorrContainer* FindContainer(const Lyr_CorrMgr& mgr, const std::string& path);

Lyr_CorrItem* FindItem(Lyr_CorrMgr& mgr, const std::string& path);
const Lyr_CorrItem* FindItem(const Lyr_CorrMgr& mgr, const std::string& path);

}  // namespace Lyr_CorrLookup

#endif  // LYR_CORR_LOOKUP_H
