/*
 * Walks a whole database and hands each container, item, property and relationship to a callback
 * as import-format text. WriteDatabase gathers containers with an explicit stack and emits them
 * with their properties. It then emits every item of every container, then the implicit and
 * explicit relationships from the library inventory. Relationship properties are appended to the
 * relationship's own text, so a relationship and its relprop lines travel as one unit.
 */
#include "DatabaseText.h"

#include <algorithm>
#include <vector>

#include "Database.h"
#include "Text.h"

namespace lyrcorr {

namespace {

// Any type other than string is written as an int, read through GetINT32.
std::string ValueText(const Lyr_CorrPropertyValue& value) {
  if (value.GetType() == Lyr_CorrPropertyValue::PROPERTY_STRING) {
    return "string " + QuoteToken(value.GetString().str());
  }
  return "int " + std::to_string(value.GetINT32());
}

void EmitProperties(const Lyr_CorrObject& object, const std::string& objectToken,
                    const std::function<void(DatabaseLineKind, const std::string&)>& emit) {
  for (const auto& entry : object.GetProperties()) {
    emit(DatabaseLineKind::kProperty, "prop " + objectToken + " " +
                                          QuoteToken(entry.first.str()) + " " +
                                          ValueText(entry.second));
  }
}

// Each property begins with a newline, so the result is empty when there are no properties and can
// be appended straight to the relationship line.
std::string RelationshipProperties(const Lyr_CorrObject& relationship) {
  std::string text;
  for (const auto& entry : relationship.GetProperties()) {
    text += "\nrelprop " + QuoteToken(entry.first.str()) + " " + ValueText(entry.second);
  }
  return text;
}

// Each container before its children, children in list order; without recursion, since a
// tree may be deeper than the stack.
void CollectContainers(Lyr_CorrContainer* container, std::vector<Lyr_CorrContainer*>& all) {
  std::vector<Lyr_CorrContainer*> pending{container};
  while (!pending.empty()) {
    Lyr_CorrContainer* c = pending.back();
    pending.pop_back();
    all.push_back(c);
    const auto& children = c->GetContainers();
    // Children are pushed in reverse so the first child is popped next. With children A and B,
    // pending becomes [B, A], and A with its whole subtree comes out before B.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

std::string LinkSide(const Lyr_SingleOptContainerT<const Lyr_CorrItem*>& items, bool canonical) {
  std::vector<std::string> tokens;
  for (const Lyr_CorrItem* item : items) tokens.push_back(PathToken(EscapedPath(item)));
  // Sorting compares the escaped path tokens as strings, so the same member set gives the same
  // text whatever its stored order.
  if (canonical) std::sort(tokens.begin(), tokens.end());
  std::string text;
  for (const std::string& token : tokens) text += " " + token;
  return text;
}

}  // namespace

void WriteDatabase(Lyr_CorrMgr& mgr, bool canonical,
                   const std::function<void(DatabaseLineKind, const std::string&)>& emit) {
  std::vector<Lyr_CorrContainer*> containers;
  CollectContainers(mgr.GetTopContainer(), containers);
  for (Lyr_CorrContainer* container : containers) {
    std::string token = PathToken(EscapedPath(container));
    // The top container has no parent and is never declared, but its properties are still emitted
    // under its token.
    if (container->GetParent()) emit(DatabaseLineKind::kContainer, "container " + token);
    EmitProperties(*container, token, emit);
  }
  // Items come in a second pass, after every container line, with containers in the same preorder.
  for (Lyr_CorrContainer* container : containers) {
    for (Lyr_CorrItem* item : container->GetItems()) {
      std::string token = PathToken(EscapedPath(item));
      emit(DatabaseLineKind::kItem, "item " + token);
      EmitProperties(*item, token, emit);
    }
  }
  for (const Lyr_CorrImplicitRelationship* rel : Lyr_CorrInventory::GetImplicitRelationships(mgr)) {
    emit(DatabaseLineKind::kImplicit, DescribeImplicit(*rel) + RelationshipProperties(*rel));
  }
  // Explicit relationships come last, after all items; each link names its sources before "->" and
  // its destinations after.
  Lyr_CorrInventory::ForEachExplicitRelationship(mgr, [&](const Lyr_CorrExplicitRelationship* rel) {
    emit(DatabaseLineKind::kLink, "link" + LinkSide(rel->GetSrcItems(), canonical) + " ->" +
                                      LinkSide(rel->GetDstItems(), canonical) +
                                      RelationshipProperties(*rel));
  });
}

}  // namespace lyrcorr
