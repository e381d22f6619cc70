// Lyr_CorrAlgo: the tracing queries.
//
// Each walks the relationships from an item (explicit ones, or the implicit ones of the
// item's nearest container that has any, where the item has none in the walking direction)
// and returns the items met, each once, in order of first acceptance, without the start item.
// A null item or container gives an empty result. Implicit relationships that can create
// items create the missing counterparts during the walk. Exceptions of the implicit mapping
// propagate. One thread at a time.
#ifndef LYR_CORR_ALGO_H
#define LYR_CORR_ALGO_H

#include <vector>

class Lyr_CorrItem;
class Lyr_CorrContainer;

namespace Lyr_CorrAlgo {

// Upstream items whose parent is `container`.
std::vector<Lyr_CorrItem*> FindSourcesInContainer(Lyr_CorrItem* item, Lyr_CorrContainer* container);
std::vector<const Lyr_CorrItem*> FindSourcesInContainer(const Lyr_CorrItem* item,
                                                        const Lyr_CorrContainer* container);
// Upstream items that lie beneath `container` (its own items or those of its descendants).
std::vector<Lyr_CorrItem*> FindSourcesBeneathContainer(Lyr_CorrItem* item,
                                                       Lyr_CorrContainer* container);
std::vector<const Lyr_CorrItem*> FindSourcesBeneathContainer(const Lyr_CorrItem* item,
                                                             const Lyr_CorrContainer* container);
// Downstream items that lie beneath `container`.
std::vector<Lyr_CorrItem*> FindDerivedBeneathContainer(Lyr_CorrItem* item,
                                                       Lyr_CorrContainer* container);
std::vector<const Lyr_CorrItem*> FindDerivedBeneathContainer(const Lyr_CorrItem* item,
                                                             const Lyr_CorrContainer* container);
// The items one relationship upstream.
std::vector<Lyr_CorrItem*> GetImmediateSources(Lyr_CorrItem* item);
std::vector<const Lyr_CorrItem*> GetImmediateSources(const Lyr_CorrItem* item);

}  // namespace Lyr_CorrAlgo

#endif  // LYR_CORR_ALGO_H
