// Which relationships the tracing walks follow from an item.
#include "Lyr_CorrWalkRules.h"

#include "Lyr_CorrContainer.h"
#include "Lyr_CorrExplicitRelationship.h"
#include "Lyr_CorrImplicitRelationship.h"
#include "Lyr_CorrItem.h"

namespace Lyr_CorrWalkRules {

// Upstream walks skip SRC_TO_DST and downstream walks skip DST_TO_SRC; every other direction value
// is followed both ways.
bool FollowsImplicit(const Lyr_CorrImplicitRelationship& rel, bool upstream) {
  // The mirror of the mapping checks: GetSrcItem refuses SRC_TO_DST, GetDstItem DST_TO_SRC.
  return rel.GetDirection() != (upstream ? Lyr_CorrImplicitRelationship::SRC_TO_DST
                                         : Lyr_CorrImplicitRelationship::DST_TO_SRC);
}

std::vector<const Lyr_CorrRelationship*> RelationshipsToFollow(const Lyr_CorrItem* item,
                                                               bool upstream) {
  std::vector<const Lyr_CorrRelationship*> result;
  auto explicitRels =
      upstream ? item->GetIncomingRelationships() : item->GetOutgoingRelationships();
  // An item's own explicit relationships win; null entries are dropped, and a list holding only
  // nulls still returns empty without looking at containers.
  if (explicitRels.size() > 0) {
    result.reserve(explicitRels.size());
    for (const Lyr_CorrExplicitRelationship* rel : explicitRels) {
      if (rel) result.push_back(rel);
    }
    return result;
  }
  // Climbs from the item's parent outward; an item without a parent gets an empty result.
  for (const Lyr_CorrContainer* c = item->GetParent(); c; c = c->GetParent()) {
    const auto& implicitRels =
        upstream ? c->GetIncomingRelationships() : c->GetOutgoingRelationships();
    if (implicitRels.empty()) continue;
    for (const Lyr_CorrImplicitRelationship* rel : implicitRels) {
      if (FollowsImplicit(*rel, upstream)) result.push_back(rel);
    }
    // Stops at the nearest container with relationships in this direction even when
    // FollowsImplicit rejected them all, so outer containers are not consulted.
    break;
  }
  return result;
}

}  // namespace Lyr_CorrWalkRules
