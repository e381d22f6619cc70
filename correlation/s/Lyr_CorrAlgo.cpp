// The tracing queries and the policies of the path-following engine.
#include "Lyr_CorrAlgo.h"

#include <typeinfo>

#include "Lyr_CorrContainer.h"
#include "Lyr_CorrDataMgr.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrExplicitRelationship.h"
#include "Lyr_CorrImplicitRelationship.h"
#include "Lyr_CorrItem.h"
#include "Lyr_CorrManagedImplicitRelationship.h"
#include "Lyr_CorrManagedItem.h"
#include "Lyr_CorrPathFollowerT.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrWalkRules.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrAlgo");

namespace Lyr_CorrAlgo {

namespace PathTrace {

void Start(const Lyr_CorrItem* start) {
  LYR_TRACE("CORR_ALGO", 10, "Following paths from item " << start->GetAbsoluteName());
}
void Accepted(const Lyr_CorrItem* item) {
  LYR_TRACE("CORR_ALGO", 9,
            "Item '" << item->GetAbsoluteName()
                     << "' is an accepted destination. Adding it to the return set");
}
void Stopping(const Lyr_CorrItem* item) {
  LYR_TRACE("CORR_ALGO", 9,
            "Item '" << item->GetAbsoluteName()
                     << "' is a stopping point. Terminating search on this path");
}
void Visited(const Lyr_CorrItem* item) {
  LYR_TRACE("CORR_ALGO", 9,
            "Item '" << item->GetAbsoluteName()
                     << "' has been visited before. Terminating search on this path");
}
void FoundRelationships(std::size_t count, const Lyr_CorrItem* item) {
  LYR_TRACE(
      "CORR_ALGO", 9,
      "Found " << count << " relationships to follow for item '" << item->GetAbsoluteName() << "'");
}
void FoundItems(std::size_t count, const Lyr_CorrItem* item) {
  LYR_TRACE("CORR_ALGO", 9,
            "Found " << count << " items off of next relationship for item '"
                     << item->GetAbsoluteName() << "' {");
}
void Finished() { LYR_TRACE("CORR_ALGO", 9, "Finished tracing along relationship }"); }

}  // namespace PathTrace

namespace {

// The relationships the walk follows from an item: its explicit relationships in the walking
// direction, or else the implicit relationships of the first container up the parent chain
// that has any, filtered by direction (no further ancestor is tried when the filter leaves
// none). The rules are
// those of Lyr_CorrWalkRules::RelationshipsToFollow, with the walk's trace records.
template <bool Incoming>
RelationshipVector FollowableRelationships(const Lyr_CorrItem* item) {
  const char* side = Incoming ? "incoming" : "outgoing";
  LYR_TRACE(
      "CORR_ALGO", 10,
      "Following all " << side << " relationships on item '" << item->GetAbsoluteName() << "'");
  RelationshipVector result;
  auto explicitRels =
      Incoming ? item->GetIncomingRelationships() : item->GetOutgoingRelationships();
  if (explicitRels.size() > 0) {
    LYR_TRACE("CORR_ALGO", 10,
              "Item has " << explicitRels.size() << " " << side << " relationships to follow.");
    result.reserve(explicitRels.size());
    for (const Lyr_CorrExplicitRelationship* rel : explicitRels) {
      if (rel) result.push_back(rel);
    }
    return result;
  }
  LYR_TRACE("CORR_ALGO", 10,
            "No " << side << " relationships on item so looking for " << side
                  << " implicit relationships on its container.");
  for (const Lyr_CorrContainer* c = item->GetParent(); c; c = c->GetParent()) {
    const auto& implicitRels =
        Incoming ? c->GetIncomingRelationships() : c->GetOutgoingRelationships();
    if (implicitRels.empty()) continue;
    for (const Lyr_CorrImplicitRelationship* rel : implicitRels) {
      if (Lyr_CorrWalkRules::FollowsImplicit(*rel, Incoming)) result.push_back(rel);
    }
    break;
  }
  return result;
}

template <bool Sources>
ItemVector ItemsOff(const Lyr_CorrItem* item, const Lyr_CorrRelationship* rel, bool mayCreate,
                    bool* created) {
  const char* side = Sources ? "source" : "derived";
  ItemVector result;
  if (auto* explicitRel = dynamic_cast<const Lyr_CorrExplicitRelationship*>(rel)) {
    LYR_TRACE(
        "CORR_ALGO", 10,
        "Following all " << side << " items for explicit relationship " << explicitRel->GetName());
    auto items = Sources ? explicitRel->GetSrcItems() : explicitRel->GetDstItems();
    result.reserve(items.size());
    for (const Lyr_CorrItem* i : items) {
      if (i) result.push_back(i);
    }
  } else if (auto* implicitRel = dynamic_cast<const Lyr_CorrImplicitRelationship*>(rel)) {
    LYR_TRACE(
        "CORR_ALGO", 10,
        "Following all " << side << " items for implicit relationship " << implicitRel->GetName());
    const Lyr_CorrItem* mapped = nullptr;
    if (auto* managed = dynamic_cast<const Lyr_CorrManagedImplicitRelationship*>(rel)) {
      mapped = managed->MapInWalk(item, !Sources, mayCreate, created);
    } else {
      mapped = Sources ? implicitRel->GetSrcItem(item) : implicitRel->GetDstItem(item);
    }
    if (mapped) result.push_back(mapped);
  }
  return result;
}

// Which walk a query takes.
//
// The linear walk gives the same answers as the path-by-path walk while the graph does not
// change under it. The graph changes only where an item is mapped through an implicit
// relationship that can create items, and a walk maps through a relationship only after the
// relationship policy has listed it for an item being walked. On a graph that does not
// change, both walks list relationships for the same items: those reachable from the start
// item through items that are not stop points (the path-by-path walk walks every such item
// at least once, since an item it skips as visited is one it is walking or has walked on the
// same path). So when the linear walk, checking every list before mapping through it, meets
// no relationship that can create items, neither walk would have met one, the graph did not
// change, and its answers are the path-by-path walk's. When it meets one, it stops before
// mapping anything and the path-by-path walk runs on the unchanged graph.
//
// The path-by-path walk also runs whenever its trace records are on, so that they keep their
// meaning.
const Lyr_CorrDataMgr* DataMgrOf(const Lyr_CorrItem* item) {
  // Every query asks this once; the exact type test spares the usual case a dynamic_cast.
  auto* managed = typeid(*item) == typeid(Lyr_CorrManagedItem)
                      ? static_cast<const Lyr_CorrManagedItem*>(item)
                      : dynamic_cast<const Lyr_CorrManagedItem*>(item);
  if (!managed) return nullptr;
  const Lyr_CorrObjectOwner* owner = managed->GetOwner();
  return owner && typeid(*owner) == typeid(Lyr_CorrDataMgr)
             ? static_cast<const Lyr_CorrDataMgr*>(owner)
             : dynamic_cast<const Lyr_CorrDataMgr*>(owner);
}

// A relationship policy for the linear walk that sets *met, and lists nothing, at the first
// implicit relationship that can create items.
template <class Relationships>
struct UntilCreatingRelationship {
  Relationships relationships;
  bool* met;
  RelationshipVector operator()(const Lyr_CorrItem* item) const {
    RelationshipVector rels = relationships(item);
    for (const Lyr_CorrRelationship* rel : rels) {
      auto* implicitRel = dynamic_cast<const Lyr_CorrImplicitRelationship*>(rel);
      if (implicitRel && implicitRel->CanCreateItems()) {
        *met = true;
        return {};
      }
    }
    return rels;
  }
};

template <class Relationships, class ItemsOffPolicy, class Accept, class Stop>
ItemVector Walk(const Lyr_CorrItem* start, Relationships relationships, ItemsOffPolicy itemsOff,
                Accept accept, Stop stop) {
  const Lyr_CorrDataMgr* dataMgr = LYR_TRACE_ON("CORR_ALGO", 9) ? nullptr : DataMgrOf(start);
  if (!dataMgr) return FollowPaths(start, relationships, itemsOff, accept, stop);
  if (!dataMgr->HasCreatingImplicitRelationships()) {
    return FollowPathsLinear(start, relationships, itemsOff, accept, stop);
  }
  bool metCreating = false;
  ItemVector result =
      FollowPathsLinear(start, UntilCreatingRelationship<Relationships>{relationships, &metCreating},
                        itemsOff, accept, stop, &metCreating);
  if (!metCreating) return result;
  return FollowPaths(start, relationships, itemsOff, accept, stop);
}

template <class T>
std::vector<T*> Unconst(const ItemVector& items) {
  std::vector<T*> result;
  result.reserve(items.size());
  for (const Lyr_CorrItem* item : items) result.push_back(const_cast<T*>(item));
  return result;
}

}  // namespace

unsigned int CreatingImplicitRelationships(const Lyr_CorrItem* item) {
  const Lyr_CorrDataMgr* dataMgr = DataMgrOf(item);
  return dataMgr ? dataMgr->CreatingImplicitRelationships() : 0;
}

RelationshipVector IncomingRelationships::operator()(const Lyr_CorrItem* item) const {
  return FollowableRelationships<true>(item);
}

RelationshipVector OutgoingRelationships::operator()(const Lyr_CorrItem* item) const {
  return FollowableRelationships<false>(item);
}

ItemVector SourceItems::operator()(const Lyr_CorrItem* item, const Lyr_CorrRelationship* rel,
                                   bool mayCreate, bool* created) const {
  return ItemsOff<true>(item, rel, mayCreate, created);
}

ItemVector DerivedItems::operator()(const Lyr_CorrItem* item, const Lyr_CorrRelationship* rel,
                                    bool mayCreate, bool* created) const {
  return ItemsOff<false>(item, rel, mayCreate, created);
}

bool IsInContainer::operator()(const Lyr_CorrItem* item) const {
  LYR_TRACE("CORR_ALGO", 10,
            "Checking to see if item '" << item->GetAbsoluteName() << "' is in container '"
                                        << container->GetAbsoluteName() << "'");
  return item->GetParent() == container;
}

bool IsBeneathContainer::operator()(const Lyr_CorrItem* item) const {
  LYR_TRACE("CORR_ALGO", 10,
            "Checking to see if item '" << item->GetAbsoluteName() << "' is beneath container '"
                                        << container->GetAbsoluteName() << "'");
  // Items met one after the other often share their container: the answer for the last
  // parent is kept.
  const Lyr_CorrContainer* parent = item->GetParent();
  if (parent && parent == lastParent) return lastAnswer;
  bool beneath = false;
  for (const Lyr_CorrContainer* c = parent; c; c = c->GetParent()) {
    if (c == container) {
      beneath = true;
      break;
    }
  }
  lastParent = parent;
  lastAnswer = beneath;
  return beneath;
}

std::vector<const Lyr_CorrItem*> FindSourcesInContainer(const Lyr_CorrItem* item,
                                                        const Lyr_CorrContainer* container) {
  if (!item || !container) return {};
  return Walk(item, IncomingRelationships(), SourceItems(), IsInContainer{container}, NeverStop());
}

std::vector<const Lyr_CorrItem*> FindSourcesBeneathContainer(const Lyr_CorrItem* item,
                                                             const Lyr_CorrContainer* container) {
  if (!item || !container) return {};
  return Walk(item, IncomingRelationships(), SourceItems(), IsBeneathContainer{container},
              NeverStop());
}

std::vector<const Lyr_CorrItem*> FindDerivedBeneathContainer(const Lyr_CorrItem* item,
                                                             const Lyr_CorrContainer* container) {
  if (!item || !container) return {};
  return Walk(item, OutgoingRelationships(), DerivedItems(), IsBeneathContainer{container},
              NeverStop());
}

std::vector<const Lyr_CorrItem*> GetImmediateSources(const Lyr_CorrItem* item) {
  if (!item) return {};
  return Walk(item, IncomingRelationships(), SourceItems(), AlwaysTrue(), IsNotStartItem{item});
}

std::vector<Lyr_CorrItem*> FindSourcesInContainer(Lyr_CorrItem* item,
                                                  Lyr_CorrContainer* container) {
  return Unconst<Lyr_CorrItem>(FindSourcesInContainer(
      static_cast<const Lyr_CorrItem*>(item), static_cast<const Lyr_CorrContainer*>(container)));
}

std::vector<Lyr_CorrItem*> FindSourcesBeneathContainer(Lyr_CorrItem* item,
                                                       Lyr_CorrContainer* container) {
  return Unconst<Lyr_CorrItem>(FindSourcesBeneathContainer(
      static_cast<const Lyr_CorrItem*>(item), static_cast<const Lyr_CorrContainer*>(container)));
}

std::vector<Lyr_CorrItem*> FindDerivedBeneathContainer(Lyr_CorrItem* item,
                                                       Lyr_CorrContainer* container) {
  return Unconst<Lyr_CorrItem>(FindDerivedBeneathContainer(
      static_cast<const Lyr_CorrItem*>(item), static_cast<const Lyr_CorrContainer*>(container)));
}

std::vector<Lyr_CorrItem*> GetImmediateSources(Lyr_CorrItem* item) {
  return Unconst<Lyr_CorrItem>(GetImmediateSources(static_cast<const Lyr_CorrItem*>(item)));
}

}  // namespace Lyr_CorrAlgo
