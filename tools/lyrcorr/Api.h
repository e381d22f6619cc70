// The JSON API of `lyrcorr serve`: one GET request (path and query parameters) answered from
// an open database, without any HTTP (Serve.cpp carries the answers). doc/lyrcorr.md
// describes the endpoints:
//
//   /api/search?q=PATTERN[&limit=N][&containers=1]
//   /api/item?name=NAME
//   /api/lineage?name=NAME[&direction=up|down|both][&depth=N|unlimited][&max_nodes=N]
//   /api/tree[?container=NAME/][&offset=K][&limit=N]
//
// Every answer is a JSON document; a failure is {"error": TEXT} with status 400 (a missing or
// bad parameter), 404 (no such object or endpoint) or 500 (the library failed). Answering only
// reads: nothing is created, even in memory, so every answer depends on the file alone.
// Used by one thread at a time per manager (the server serialises the requests).
#ifndef LYRCORR_API_H
#define LYRCORR_API_H

#include <map>
#include <string>

#include "JsonWriter.h"
#include "Lyr_Corr.h"

namespace lyrcorr {

struct ApiAnswer {
  int status = 200;
  std::string body;  // JSON, ending with a line end
};

// Query parameters, decoded; a repeated parameter counts by its first value.
using ApiParams = std::multimap<std::string, std::string>;

// The answer to GET `path`; 404 for a path that is no endpoint.
ApiAnswer AnswerApi(Lyr_CorrMgr& mgr, const std::string& path, const ApiParams& params);

// {"error": message} and a line end.
std::string ErrorJson(const std::string& message);

// The most neighbours of one side that an item answer lists.
constexpr std::size_t kMaxNeighbours = 500;

// The members of the item answer: those of `show --json`, then "up" and "down" (the items one
// hop upstream and downstream, at most kMaxNeighbours each, existing items only) and
// "up_truncated" / "down_truncated" (true when there were more).
void WriteItemAnswerMembers(JsonWriter& json, const Lyr_CorrItem& item);

}  // namespace lyrcorr

#endif  // LYRCORR_API_H
