// The two ends of an explicit relationship, as seen from the relationship and from the item.
//
// A relationship lists its source items and its derived items; an item lists the relationships
// it is a source of (outgoing) and those it is derived by (incoming). The numbers are stored:
// an end is the side of the relationship-to-item overflow store and the `end` argument of the
// owner's AddItemRelationship / RemoveItemRelationship; an item list is the side of the
// item-to-relationship overflow store. Note that the numbers do not match across the two:
// the source end (0) is the item's outgoing list (1).
#ifndef LYR_CORR_RELATIONSHIP_END_H
#define LYR_CORR_RELATIONSHIP_END_H

// Which list of an explicit relationship an item stands in.
enum class Lyr_CorrRelationshipEnd : unsigned int {
  SOURCE = 0,
  DERIVED = 1,
};

// Which relationship list of an item.
enum class Lyr_CorrItemRelList : unsigned int {
  INCOMING = 0,
  OUTGOING = 1,
};

// The item's list that names a relationship in which the item stands at `end`.
constexpr Lyr_CorrItemRelList ItemListAt(Lyr_CorrRelationshipEnd end) {
  return end == Lyr_CorrRelationshipEnd::SOURCE ? Lyr_CorrItemRelList::OUTGOING
                                                : Lyr_CorrItemRelList::INCOMING;
}

// The stored number of an end or a list.
constexpr unsigned int StoredSide(Lyr_CorrRelationshipEnd end) {
  return static_cast<unsigned int>(end);
}
constexpr unsigned int StoredSide(Lyr_CorrItemRelList list) {
  return static_cast<unsigned int>(list);
}

#endif  // LYR_CORR_RELATIONSHIP_END_H
