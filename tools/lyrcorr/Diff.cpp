// lyrcorr diff: what one database holds and the other does not, as import-format lines.
#include <map>
#include <sstream>

#include "Commands.h"
#include "Database.h"
#include "DatabaseText.h"
#include "JsonWriter.h"

namespace lyrcorr {

namespace {

// Every part of a database by kind, each text with the number of times it occurs (a
// database may hold equal relationships more than once).
using Parts = std::map<DatabaseLineKind, std::map<std::string, long>>;

Parts ReadParts(const std::string& path) {
  auto mgr = OpenDatabase(path, OpenMode::kReadOnly);
  Parts parts;
  WriteDatabase(*mgr, true, [&parts](DatabaseLineKind kind, const std::string& text) {
    ++parts[kind][text];
  });
  return parts;
}

}  // namespace

int RunDiff(const Arguments& args, std::ostream& out) {
  Parts a = ReadParts(args.positional[0]);
  Parts b = ReadParts(args.positional[1]);
  std::vector<std::string> removed, added;
  std::vector<std::pair<char, std::string>> changes;  // per kind: removed, then added
  for (DatabaseLineKind kind :
       {DatabaseLineKind::kContainer, DatabaseLineKind::kItem, DatabaseLineKind::kProperty,
        DatabaseLineKind::kImplicit, DatabaseLineKind::kLink}) {
    std::map<std::string, long>& inA = a[kind];
    std::map<std::string, long>& inB = b[kind];
    std::map<std::string, long> change;
    for (const auto& entry : inA) change[entry.first] -= entry.second;
    for (const auto& entry : inB) change[entry.first] += entry.second;
    for (const auto& entry : change) {
      for (long i = entry.second; i < 0; ++i) removed.push_back(entry.first);
    }
    for (std::size_t i = changes.size(); i < removed.size() + added.size(); ++i) {
      changes.emplace_back('-', removed[i - added.size()]);
    }
    for (const auto& entry : change) {
      for (long i = 0; i < entry.second; ++i) {
        added.push_back(entry.first);
        changes.emplace_back('+', entry.first);
      }
    }
  }
  bool equal = removed.empty() && added.empty();
  if (args.Has("--json")) {
    JsonWriter json(out);
    json.BeginObject().Member("equal", equal).Key("removed").BeginArray();
    for (const std::string& text : removed) json.String(text);
    json.EndArray().Key("added").BeginArray();
    for (const std::string& text : added) json.String(text);
    json.EndArray().EndObject();
    out << "\n";
    return equal ? 0 : 1;
  }
  // A relationship with properties spans several lines; each carries the sign.
  auto print = [&out](char sign, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) out << sign << line << "\n";
  };
  for (const auto& change : changes) print(change.first, change.second);
  return equal ? 0 : 1;
}

}  // namespace lyrcorr
