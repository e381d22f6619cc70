// Lyr_CorrWalkRules: which relationships the tracing walks follow from an item.
//
// Every walk of the library (the queries of Lyr_CorrAlgo, Lyr_CorrLineage) takes the same
// steps from an item: its explicit relationships in the walking direction when it has any;
// otherwise the implicit relationships of its parent container, or of the nearest ancestor
// container that has any in that direction. An implicit relationship is followed in a
// direction exactly when its direction allows that mapping: upstream (GetSrcItem) unless it is
// SRC_TO_DST, downstream (GetDstItem) unless it is DST_TO_SRC; a BIDIRECTIONAL one serves both
// walks. Explicit relationships take precedence: an item with one explicit relationship in the
// walking direction never falls back on implicit ones. Nothing here traces, creates or throws.
// One thread at a time; no locks.
#ifndef LYR_CORR_WALK_RULES_H
#define LYR_CORR_WALK_RULES_H

#include <vector>

class Lyr_CorrImplicitRelationship;
class Lyr_CorrItem;
class Lyr_CorrRelationship;

namespace Lyr_CorrWalkRules {

// True when a walk upstream (`upstream`) or downstream follows `rel`.
bool FollowsImplicit(const Lyr_CorrImplicitRelationship& rel, bool upstream);

// The relationships that a walk follows from `item` (not null), in list order: explicit ones,
// or else the implicit ones chosen as described above (an empty list when the nearest
// container that has implicit relationships has none that the direction allows; no further
// ancestor is tried then).
std::vector<const Lyr_CorrRelationship*> RelationshipsToFollow(const Lyr_CorrItem* item,
                                                               bool upstream);

}  // namespace Lyr_CorrWalkRules

#endif  // LYR_CORR_WALK_RULES_H
