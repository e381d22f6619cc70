// The JSON answers of lyrcorr, shared by the commands' --json output (show, lineage, find, ls)
// and by the HTTP API of `lyrcorr serve`, so that both always say the same thing.
// doc/lyrcorr.md describes each document. Used by one thread at a time (the caller holds the
// manager the objects belong to).
#ifndef LYRCORR_ANSWERS_H
#define LYRCORR_ANSWERS_H

#include <ostream>
#include <vector>

#include "JsonWriter.h"
#include "Lyr_Corr.h"

namespace lyrcorr {

// The members of `show --json` for an item ("kind", "name", "container", "properties",
// "incoming", "outgoing", "upstream_via", "downstream_via"), written into an object the caller
// has begun, so that the caller can add members of its own.
void WriteItemMembers(JsonWriter& json, const Lyr_CorrItem& item);
// The whole `show --json` documents, each followed by a line end.
void WriteItemJson(const Lyr_CorrItem& item, std::ostream& out);
void WriteContainerJson(const Lyr_CorrContainer& container, std::ostream& out);

// The lineage walk of `lineage`: Lyr_CorrLineage::GetLineage with the parallel edges of one
// kind between the same two items merged into one (the answers show an edge by its ends and
// kind only).
Lyr_CorrLineage::Graph WalkLineage(const Lyr_CorrItem* start,
                                   const Lyr_CorrLineage::Options& options);
// "start", "up" or "down": the direction of a node in the lineage answers.
const char* LineageDirectionName(Lyr_CorrLineage::Direction direction);
// `lineage --json`: {"start", "nodes": [{"name", "hops", "direction"}], "edges": [{"from",
// "to", "kind"}], "truncated"}, indented over several lines, followed by a line end.
void WriteLineageJson(const Lyr_CorrLineage::Graph& graph, std::ostream& out);

// `find --json`: {"pattern", "items"|"containers": [NAME, ...]}; with `reportTruncated` the
// search stops at query.limit names and "truncated" says whether there were more.
void WriteSearchJson(JsonWriter& json, Lyr_CorrContainer* top, Lyr_CorrSearch::Query query,
                     bool containers, bool reportTruncated);

// The members of `ls --json`: "container", "containers": [NAME, ...], "items": [NAME, ...].
void WriteListingMembers(JsonWriter& json, const Lyr_CorrContainer& container,
                         const std::vector<const Lyr_CorrContainer*>& containers,
                         const std::vector<Lyr_CorrItem*>& items);

}  // namespace lyrcorr

#endif  // LYRCORR_ANSWERS_H
