// lyrcorr find: the items (or containers) whose absolute names match a pattern
// (Lyr_CorrSearch does the search).
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Answers.h"
#include "Commands.h"
#include "Database.h"
#include "JsonWriter.h"
#include "Text.h"

namespace lyrcorr {

namespace {

// True when `text` is a whole decimal 32-bit integer.
bool ParseInt32(const std::string& text, int& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

int RunFind(const Arguments& args, std::ostream& out) {
  Lyr_CorrSearch::Query query;
  query.pattern = args.positional[1];
  if (args.Has("--limit")) {
    std::string text = args.Get("--limit");
    errno = 0;
    char* end = nullptr;
    unsigned long long limit =
        text.empty() || text[0] == '-' ? 0 : std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || !end || *end != '\0' || errno == ERANGE) {
      throw ToolError("--limit must be a number, not '" + text + "'", 2);
    }
    query.limit = static_cast<std::size_t>(limit);
  }
  if (args.Has("--prop")) {
    // NAME or NAME=VALUE; VALUE matches a string property of that text or an int property of
    // that number.
    std::string prop = args.Get("--prop");
    std::size_t equals = prop.find('=');
    query.property = prop.substr(0, equals);
    if (query.property.empty()) throw ToolError("--prop needs a property name", 2);
    if (equals != std::string::npos) {
      query.matchString = true;
      query.stringValue = prop.substr(equals + 1);
      query.matchInt = ParseInt32(query.stringValue, query.intValue);
    }
  }
  auto mgr = OpenForReading(args);
  Lyr_CorrContainer* top = mgr->GetTopContainer();
  if (args.Has("--json")) {
    // {"pattern": PATTERN, "items"|"containers": [NAME, ...]}, names unescaped.
    JsonWriter json(out);
    json.BeginObject();
    WriteSearchJson(json, top, query, args.Has("--containers"), false);
    json.EndObject();
    out << "\n";
    return 0;
  }
  if (args.Has("--containers")) {
    for (const Lyr_CorrContainer* c : Lyr_CorrSearch::FindContainers(top, query)) {
      out << EscapedPath(c) << "\n";
    }
  } else {
    for (const Lyr_CorrItem* item : Lyr_CorrSearch::FindItems(top, query)) {
      out << EscapedPath(item) << "\n";
    }
  }
  return 0;
}

}  // namespace lyrcorr
