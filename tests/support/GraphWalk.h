// Sample graphs and a whole-graph walk, shared by the reliability tests and the fuzz targets.
//
// BuildSampleGraph fills a manager with containers, items, explicit relationships (single and
// several items per side, so that overflow lists are used), implicit relationships with and
// without a name rewrite, and integer and string properties on every kind of object.
// DescribeGraph visits every container, item, relationship and property reachable from the
// top container, runs a tracing query, and returns a text that two equal graphs share, so a
// test can tell "the old graph" from "the new graph".
#ifndef LYR_CORR_TEST_GRAPHWALK_H
#define LYR_CORR_TEST_GRAPHWALK_H

#include <cstddef>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Lyr_Corr.h"

namespace GraphWalk {

// `items` items on each side; `stamp` changes every name and value, so two graphs built with
// different stamps describe differently.
inline void BuildSampleGraph(Lyr_CorrMgr& mgr, unsigned items, unsigned stamp) {
  const std::string tag = std::to_string(stamp);
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  top->SetProperty_String("stamp", "graph " + tag);
  Lyr_CorrContainer* src = top->CreateContainer("src" + tag);
  Lyr_CorrContainer* sub = src->CreateContainer("sub");
  Lyr_CorrContainer* dst = top->CreateContainer("dst");
  top->CreateContainer("empty")->SetProperty_INT32("level", -1);
  src->SetProperty_INT32("stage", static_cast<int>(stamp));
  std::vector<Lyr_CorrItem*> in, out;
  for (unsigned i = 0; i < items; ++i) {
    in.push_back(src->CreateItem("in" + std::to_string(i) + "_" + tag));
    out.push_back(dst->CreateItem("out" + std::to_string(i)));
    in.back()->SetProperty_INT32("n", static_cast<int>(i * 7 + stamp));
    if (i % 3 == 0) out.back()->SetProperty_String("kind", "k" + std::to_string(i % 5));
  }
  Lyr_CorrItem* lone = sub->CreateItem("lone");
  lone->SetProperty_String("note", std::string("bytes\0inside", 12));
  for (unsigned i = 0; i < items; ++i) {
    Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(in[i], out[i]);
    if (i + 1 < items) rel->AddSrcItem(in[i + 1]);  // two sources: overflow lists
    if (i % 4 == 1) rel->AddDstItem(lone);          // many incoming on one item
    if (i % 2 == 0) rel->SetProperty_INT32("weight", static_cast<int>(i + stamp));
  }
  mgr.CreateExplicitRelationship(lone, nullptr)->SetProperty_String("side", "one-sided");
  Lyr_CorrImplicitRelationship* rewrite = mgr.CreateImplicitRelationship(
      src, dst, false, Lyr_CorrImplicitRelationship::SRC_TO_DST, "in([0-9]+)_.*", "out$1");
  rewrite->SetProperty_INT32("rule", static_cast<int>(stamp));
  mgr.CreateImplicitRelationship(sub, top->FindContainer("empty"), false,
                                 Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
}

namespace detail {

inline void Properties(std::ostringstream& os, const Lyr_CorrObject* object) {
  for (const auto& [name, value] : object->GetProperties()) {
    os << " [" << name.str() << "=";
    if (value.GetType() == Lyr_CorrPropertyValue::PROPERTY_INT32) {
      os << value.GetINT32();
    } else {
      os << '"' << value.GetString().str() << '"';
    }
    os << "]";
  }
}

inline std::string ItemName(const Lyr_CorrItem* item) {
  return item ? item->GetAbsoluteName().str() : std::string("(null)");
}

template <class List>
void ItemList(std::ostringstream& os, const List& items) {
  os << "{";
  for (const Lyr_CorrItem* item : items) os << " " << ItemName(item);
  os << " }";
}

}  // namespace detail

// Every object and property beneath the top container; with `query` set, also the sources of
// up to `queries` items found beneath the top container (the tracing engine end to end).
inline std::string DescribeGraph(Lyr_CorrMgr& mgr, unsigned queries = 4) {
  std::ostringstream os;
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  std::vector<Lyr_CorrContainer*> pending{top};
  std::set<const Lyr_CorrExplicitRelationship*> rels;
  std::vector<Lyr_CorrItem*> queried;
  while (!pending.empty()) {
    Lyr_CorrContainer* c = pending.back();
    pending.pop_back();
    os << "C " << c->GetAbsoluteName().str();
    detail::Properties(os, c);
    os << "\n";
    for (const Lyr_CorrImplicitRelationship* rel : c->GetOutgoingRelationships()) {
      os << " I " << (rel->GetSrcContainer() ? rel->GetSrcContainer()->GetAbsoluteName().str() : "")
         << " -> "
         << (rel->GetDstContainer() ? rel->GetDstContainer()->GetAbsoluteName().str() : "")
         << " dir " << rel->GetDirection() << " create " << rel->CanCreateItems();
      if (rel->GetSrcExpression()) os << " /" << rel->GetSrcExpression() << "/";
      if (rel->GetDstExpression()) os << " /" << rel->GetDstExpression() << "/";
      detail::Properties(os, rel);
      os << "\n";
    }
    os << " in " << c->GetIncomingRelationships().size() << "\n";
    for (Lyr_CorrItem* item : c->GetItems()) {
      os << " T " << item->GetName().str();
      detail::Properties(os, item);
      os << " out " << item->GetOutgoingRelationships().size() << " in "
         << item->GetIncomingRelationships().size() << "\n";
      for (const Lyr_CorrExplicitRelationship* rel : item->GetOutgoingRelationships()) {
        if (rel) rels.insert(rel);
      }
      for (const Lyr_CorrExplicitRelationship* rel : item->GetIncomingRelationships()) {
        if (rel) rels.insert(rel);
      }
      if (queried.size() < queries) queried.push_back(item);
    }
    const auto& children = c->GetContainers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
  // Relationships in an order that does not depend on addresses.
  std::set<std::string> relTexts;
  for (const Lyr_CorrExplicitRelationship* rel : rels) {
    std::ostringstream r;
    r << " R ";
    detail::ItemList(r, rel->GetSrcItems());
    r << " -> ";
    detail::ItemList(r, rel->GetDstItems());
    detail::Properties(r, rel);
    relTexts.insert(r.str());
  }
  for (const std::string& text : relTexts) os << text << "\n";
  for (Lyr_CorrItem* item : queried) {
    os << " Q " << item->GetAbsoluteName().str() << " <-";
    std::set<std::string> names;
    for (const Lyr_CorrItem* found : Lyr_CorrAlgo::FindSourcesBeneathContainer(item, top)) {
      names.insert(detail::ItemName(found));
    }
    for (const std::string& name : names) os << " " << name;
    os << "\n";
  }
  return os.str();
}

}  // namespace GraphWalk

#endif  // LYR_CORR_TEST_GRAPHWALK_H
