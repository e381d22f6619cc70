// The lineage of an item: the subgraph that the tracing queries walk, kept with its edges so
// that it can be drawn (Graphviz DOT) or handed to scripts (JSON).
//
// The walk follows the library's query rules (Lyr_CorrWalkRules): an item's explicit
// relationships in the walking direction, or, when it has none, the implicit relationships of
// its nearest container that has any and whose direction allows the walk.
// Unlike the queries it visits each item once, so shared sub-graphs cost nothing extra.
#ifndef LYRCORR_EXPORT_H
#define LYRCORR_EXPORT_H

#include <ostream>
#include <string>
#include <vector>

#include "Lyr_Corr.h"

namespace lyrcorr {

// The relationships a query walks from `item`: explicit or implicit (see above).
std::vector<const Lyr_CorrRelationship*> RelationshipsToFollow(const Lyr_CorrItem* item,
                                                               bool upstream);

struct LineageGraph {
  struct Explicit {
    const Lyr_CorrExplicitRelationship* relationship;
    // The members of the relationship that are part of the graph.
    std::vector<const Lyr_CorrItem*> sources;
    std::vector<const Lyr_CorrItem*> derived;
  };
  struct Mapping {
    const Lyr_CorrImplicitRelationship* relationship;
    const Lyr_CorrItem* source;
    const Lyr_CorrItem* derived;
  };

  const Lyr_CorrItem* start = nullptr;
  bool upstream = true;
  std::vector<const Lyr_CorrItem*> items;  // in order of discovery, the start item first
  std::vector<Explicit> explicitRelationships;
  std::vector<Mapping> mappings;
  std::vector<const Lyr_CorrImplicitRelationship*> implicitRelationships;  // those mapped
};

// Walks from `start`; with `beneath`, keeps only the items on paths from the start item to
// items beneath that container (and the start item).
LineageGraph BuildLineage(const Lyr_CorrItem* start, bool upstream,
                          const Lyr_CorrContainer* beneath);

// `shownProperties` names the properties whose values are added to the node labels
// ("NAME=VALUE" lines under the item name) of the DOT and Mermaid drawings.
void WriteDot(const LineageGraph& graph, std::ostream& out,
              const std::vector<std::string>& shownProperties = {});
void WriteMermaid(const LineageGraph& graph, std::ostream& out,
                  const std::vector<std::string>& shownProperties = {});
void WriteJson(const LineageGraph& graph, std::ostream& out);

// The most lineage items that export --svg hands to Graphviz without --force (doc/lyrcorr.md).
constexpr std::size_t kDefaultMaxSvgNodes = 2000;
// The most lineage items that export --format html puts into the file without --max-nodes.
constexpr std::size_t kDefaultMaxHtmlNodes = 500;

class JsonWriter;
// {"NAME": int or string, ...}
void WritePropertiesJson(JsonWriter& json, const Lyr_CorrObject& object);
// {"source", "destination", "direction", "create", "pattern", "format", "properties"}
void WriteImplicitJson(JsonWriter& json, const Lyr_CorrImplicitRelationship& relationship);

// Renders DOT text to an SVG file with Graphviz's `dot`. Throws ToolError when `dot` is not
// installed (saying how to install it) or fails.
void RenderSvg(const std::string& dotText, const std::string& svgPath);

}  // namespace lyrcorr

#endif  // LYRCORR_EXPORT_H
