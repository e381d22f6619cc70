// Lyr_CorrSearch: the items or containers beneath a container whose absolute names match a
// wildcard pattern (Lyr_CorrNamePattern), optionally only those with a given property.
//
// A pattern that starts with "/" is matched against absolute names; any other pattern is
// taken relative to the container searched (its absolute name, wildcards escaped, is put in
// front). Items are those of the container and of every container below it; containers are
// those below it, the container itself excluded.
//
// The search walks only the containers that a matching name can lie in: where the pattern
// goes on with literal text, the one child container it names is looked up, and the items
// whose names begin with that text are found by binary search in the container's sorted item
// list; so a pattern with a literal leading part costs a few lookups, not a scan. A part such
// as "**" that can span containers makes the search visit every container below that point.
// Item lists and pools are loaded as the search reaches them; nothing is created or changed.
//
// Results are sorted by absolute name (byte-wise); with a limit, the first `limit` of that
// order. They point into the container's manager. One thread at a time; no locks.
#ifndef LYR_CORR_SEARCH_H
#define LYR_CORR_SEARCH_H

#include <cstddef>
#include <string>
#include <vector>

class Lyr_CorrContainer;
class Lyr_CorrItem;

namespace Lyr_CorrSearch {

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

struct Query {
  std::string pattern;
  // When not empty: only objects that have this property...
  std::string property;
  // ...and, when either flag is set, whose value is this integer (an int property) or this
  // text (a string property).
  bool matchInt = false;
  int intValue = 0;
  bool matchString = false;
  std::string stringValue;
  std::size_t limit = kNoLimit;
};

// Empty for a null container.
std::vector<const Lyr_CorrItem*> FindItems(const Lyr_CorrContainer* beneath, const Query& query);
std::vector<Lyr_CorrItem*> FindItems(Lyr_CorrContainer* beneath, const Query& query);
std::vector<const Lyr_CorrContainer*> FindContainers(const Lyr_CorrContainer* beneath,
                                                     const Query& query);
std::vector<Lyr_CorrContainer*> FindContainers(Lyr_CorrContainer* beneath, const Query& query);

}  // namespace Lyr_CorrSearch

#endif  // LYR_CORR_SEARCH_H
