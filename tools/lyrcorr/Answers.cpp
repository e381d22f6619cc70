/*
 * Builds the JSON answers for items, containers, lineage walks, searches and listings from the
 * correlation objects. The ...Members functions write into an object the caller has opened, so the
 * caller can add members of its own. WriteItemJson and WriteContainerJson open and close the
 * object themselves and end with a line end. WriteLineageJson writes its text to the stream
 * directly, quoting names with JsonString, and prints the graph that WalkLineage prepares.
 */
#include "Answers.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "Export.h"
#include "Text.h"

namespace lyrcorr {

namespace {

// Every item is printed by its absolute name, so a name in an answer can be looked up again.
std::string Name(const Lyr_CorrItem* item) { return item->GetAbsoluteName().str(); }

void WriteItemList(JsonWriter& json, const Lyr_SingleOptContainerT<const Lyr_CorrItem*>& items) {
  json.BeginArray();
  for (const Lyr_CorrItem* item : items) json.String(Name(item));
  json.EndArray();
}

// One object per explicit relationship: its source items under "sources", its destination items
// under "derived", then its properties.
void WriteExplicitJson(JsonWriter& json, const Lyr_CorrExplicitRelationship& rel) {
  json.BeginObject().Key("sources");
  WriteItemList(json, rel.GetSrcItems());
  json.Key("derived");
  WriteItemList(json, rel.GetDstItems());
  json.Key("properties");
  WritePropertiesJson(json, rel);
  json.EndObject();
}

}  // namespace

void WriteItemMembers(JsonWriter& json, const Lyr_CorrItem& item) {
  json.Member("kind", "item")
      .Member("name", Name(&item))
      .Member("container", item.GetParent()->GetAbsoluteName().str());
  json.Key("properties");
  WritePropertiesJson(json, item);
  json.Key("incoming").BeginArray();
  for (const Lyr_CorrExplicitRelationship* rel : item.GetIncomingRelationships()) {
    WriteExplicitJson(json, *rel);
  }
  json.EndArray().Key("outgoing").BeginArray();
  for (const Lyr_CorrExplicitRelationship* rel : item.GetOutgoingRelationships()) {
    WriteExplicitJson(json, *rel);
  }
  json.EndArray();
  // Without explicit relationships the queries fall back on the implicit relationships of the
  // nearest container that has any; say which ones they would follow.
  for (bool upstream : {true, false}) {
    json.Key(upstream ? "upstream_via" : "downstream_via").BeginArray();
    auto explicitOnes =
        upstream ? item.GetIncomingRelationships() : item.GetOutgoingRelationships();
    if (explicitOnes.empty()) {
      for (const Lyr_CorrRelationship* rel : RelationshipsToFollow(&item, upstream)) {
        // Only the implicit relationships among those RelationshipsToFollow returns are written;
        // any other kind is skipped.
        if (auto* implicit = dynamic_cast<const Lyr_CorrImplicitRelationship*>(rel)) {
          WriteImplicitJson(json, *implicit);
        }
      }
    }
    json.EndArray();
  }
}

void WriteItemJson(const Lyr_CorrItem& item, std::ostream& out) {
  JsonWriter json(out);
  json.BeginObject();
  WriteItemMembers(json, item);
  json.EndObject();
  out << "\n";
}

void WriteContainerJson(const Lyr_CorrContainer& container, std::ostream& out) {
  JsonWriter json(out);
  json.BeginObject()
      .Member("kind", "container")
      .Member("name", container.GetAbsoluteName().str())
      .Key("parent");
  // A container without a parent, such as the top one, gets "parent": null.
  if (const Lyr_CorrContainer* parent = container.GetParent()) {
    json.String(parent->GetAbsoluteName().str());
  } else {
    json.Null();
  }
  // Only the numbers of child containers and items are written, not their names.
  json.Member("containers", container.GetContainers().size())
      .Member("items", container.GetItems().size())
      .Key("properties");
  WritePropertiesJson(json, container);
  json.Key("incoming").BeginArray();
  for (const Lyr_CorrImplicitRelationship* rel : container.GetIncomingRelationships()) {
    WriteImplicitJson(json, *rel);
  }
  json.EndArray().Key("outgoing").BeginArray();
  for (const Lyr_CorrImplicitRelationship* rel : container.GetOutgoingRelationships()) {
    WriteImplicitJson(json, *rel);
  }
  json.EndArray().EndObject();
  out << "\n";
}

Lyr_CorrLineage::Graph WalkLineage(const Lyr_CorrItem* start,
                                   const Lyr_CorrLineage::Options& options) {
  Lyr_CorrLineage::Graph graph = Lyr_CorrLineage::GetLineage(start, options);
  // Two relationships between the same items (say a "both" and a "src-to-dst" implicit
  // relationship between two stages) make one edge.
  std::set<std::tuple<const Lyr_CorrItem*, const Lyr_CorrItem*, unsigned int>> seen;
  auto& edges = graph.edges;
  // The set keeps the first edge of each (from, to, kind) in its original order. For example,
  // edges A→B implicit, A→B implicit, A→B explicit keep the first and the third.
  edges.erase(std::remove_if(edges.begin(), edges.end(),
                             [&seen](const Lyr_CorrLineage::Edge& edge) {
                               return !seen.emplace(edge.from, edge.to, edge.kind).second;
                             }),
              edges.end());
  return graph;
}

const char* LineageDirectionName(Lyr_CorrLineage::Direction direction) {
  switch (direction) {
    case Lyr_CorrLineage::UP:
      return "up";
    case Lyr_CorrLineage::DOWN:
      return "down";
    // Every direction other than UP and DOWN is reported as "start", which the start node carries.
    default:
      return "start";
  }
}

void WriteLineageJson(const Lyr_CorrLineage::Graph& graph, std::ostream& out) {
  // The first node is taken as the start item, so the graph must hold at least one node.
  out << "{\n  \"start\": " << JsonString(Name(graph.nodes[0].item)) << ",\n  \"nodes\": [";
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const Lyr_CorrLineage::Node& node = graph.nodes[i];
    out << (i ? ",\n" : "\n") << "    {\"name\": " << JsonString(Name(node.item))
        << ", \"hops\": " << node.hops << ", \"direction\": \""
        << LineageDirectionName(node.direction) << "\"}";
  }
  out << "\n  ],\n  \"edges\": [";
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    const Lyr_CorrLineage::Edge& edge = graph.edges[i];
    out << (i ? ",\n" : "\n") << "    {\"from\": " << JsonString(Name(edge.from))
        << ", \"to\": " << JsonString(Name(edge.to)) << ", \"kind\": \""
        << (edge.kind == Lyr_CorrLineage::EXPLICIT ? "explicit" : "implicit") << "\"}";
  }
  // With no edges this gives "edges": [] on one line; otherwise the closing bracket goes on its
  // own line.
  out << (graph.edges.empty() ? "],\n" : "\n  ],\n");
  out << "  \"truncated\": " << (graph.truncated ? "true" : "false") << "\n}\n";
}

void WriteSearchJson(JsonWriter& json, Lyr_CorrContainer* top, Lyr_CorrSearch::Query query,
                     bool containers, bool reportTruncated) {
  // The caller's limit is kept here because query.limit may be raised below.
  const std::size_t limit = query.limit;
  // One name more than asked tells whether the answer is complete.
  if (reportTruncated && limit != Lyr_CorrSearch::kNoLimit) query.limit = limit + 1;
  std::vector<std::string> names;
  if (containers) {
    for (const Lyr_CorrContainer* c : Lyr_CorrSearch::FindContainers(top, query)) {
      names.push_back(c->GetAbsoluteName().str());
    }
  } else {
    for (const Lyr_CorrItem* item : Lyr_CorrSearch::FindItems(top, query)) {
      names.push_back(Name(item));
    }
  }
  // For example, with a limit of 20 the search is asked for 21; if 21 names come back, truncated
  // is true and the list is cut to 20.
  const bool truncated = names.size() > limit;
  if (truncated) names.resize(limit);
  json.Member("pattern", query.pattern).Key(containers ? "containers" : "items").BeginArray();
  for (const std::string& name : names) json.String(name);
  json.EndArray();
  // "truncated" is left out entirely unless reportTruncated is set.
  if (reportTruncated) json.Member("truncated", truncated);
}

// The caller picks which containers and items to list, for example a page of items; the container
// given here supplies only its own name.
void WriteListingMembers(JsonWriter& json, const Lyr_CorrContainer& container,
                         const std::vector<const Lyr_CorrContainer*>& containers,
                         const std::vector<Lyr_CorrItem*>& items) {
  json.Member("container", container.GetAbsoluteName().str());
  json.Key("containers").BeginArray();
  for (const Lyr_CorrContainer* child : containers) json.String(child->GetAbsoluteName().str());
  json.EndArray().Key("items").BeginArray();
  for (const Lyr_CorrItem* item : items) json.String(Name(item));
  json.EndArray();
}

}  // namespace lyrcorr
