/*
 * Builds the lineage of one item, meaning the items reached by following relationships upstream or
 * downstream. It writes the lineage as DOT, Mermaid or JSON, or renders the DOT into an SVG file
 * through Graphviz. BuildLineage walks breadth first into a LineageGraph, keeping one record per
 * explicit relationship and one mapping per implicit step. With a container given, it prunes the
 * graph to the paths that end beneath that container. The writers read only that graph; RunExport
 * checks option combinations, opens the database, builds the graph and picks a writer, and also
 * handles the whole-database and HTML forms.
 */
#include "Export.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "Commands.h"
#include "Database.h"
#include "DatabaseText.h"
#include "JsonWriter.h"
#include "Text.h"
#include "Viewer.h"

namespace lyrcorr {

namespace {

// Keeps first-seen order; the linear scan makes each call cost time in proportion to the list
// length.
template <class T>
void AddOnce(std::vector<T>& list, T value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

std::string Name(const Lyr_CorrItem* item) { return item->GetAbsoluteName().str(); }

// Adjacency of the walk (from an item to the items reached from it), used to prune the graph.
using Adjacency = std::unordered_map<const Lyr_CorrItem*, std::vector<const Lyr_CorrItem*>>;

// The items from which an item beneath `beneath` can be reached along the walk.
std::unordered_set<const Lyr_CorrItem*> ItemsLeadingBeneath(const LineageGraph& graph,
                                                            const Adjacency& next,
                                                            const Lyr_CorrContainer* beneath) {
  // Reversing the walk's edges lets the search below run from items beneath the container back
  // towards the start.
  Adjacency previous;
  for (const auto& entry : next) {
    for (const Lyr_CorrItem* to : entry.second) previous[to].push_back(entry.first);
  }
  std::unordered_set<const Lyr_CorrItem*> kept;
  std::vector<const Lyr_CorrItem*> pending;
  // Seeds are the items that have beneath anywhere among their ancestors, not only as direct
  // parent.
  for (const Lyr_CorrItem* item : graph.items) {
    for (const Lyr_CorrContainer* c = item->GetParent(); c; c = c->GetParent()) {
      if (c == beneath) {
        if (kept.insert(item).second) pending.push_back(item);
        break;
      }
    }
  }
  // Collects every item from which a seed can be reached along the walk. With walk edges s->a->b
  // and s->c, and only b beneath, the kept set is b, a and s, and c is dropped.
  while (!pending.empty()) {
    const Lyr_CorrItem* item = pending.back();
    pending.pop_back();
    auto found = previous.find(item);
    if (found == previous.end()) continue;
    for (const Lyr_CorrItem* from : found->second) {
      if (kept.insert(from).second) pending.push_back(from);
    }
  }
  // The start is kept even when nothing beneath the container was reached, so the pruned graph
  // still holds the start item.
  kept.insert(graph.start);
  return kept;
}

// Removes dropped items and whatever touches them. Explicit relationships lose their dropped
// members and vanish once either side is empty; mappings vanish when either end is dropped.
void Prune(LineageGraph& graph, const std::unordered_set<const Lyr_CorrItem*>& kept) {
  auto dropped = [&kept](const Lyr_CorrItem* item) { return kept.count(item) == 0; };
  graph.items.erase(std::remove_if(graph.items.begin(), graph.items.end(), dropped),
                    graph.items.end());
  for (auto& rel : graph.explicitRelationships) {
    rel.sources.erase(std::remove_if(rel.sources.begin(), rel.sources.end(), dropped),
                      rel.sources.end());
    rel.derived.erase(std::remove_if(rel.derived.begin(), rel.derived.end(), dropped),
                      rel.derived.end());
  }
  auto& rels = graph.explicitRelationships;
  rels.erase(std::remove_if(rels.begin(), rels.end(),
                            [](const LineageGraph::Explicit& rel) {
                              return rel.sources.empty() || rel.derived.empty();
                            }),
             rels.end());
  auto& maps = graph.mappings;
  maps.erase(std::remove_if(maps.begin(), maps.end(),
                            [&](const LineageGraph::Mapping& m) {
                              return dropped(m.source) || dropped(m.derived);
                            }),
             maps.end());
  // The implicit list is rebuilt from the surviving mappings, so it holds just the relationships
  // still in use, in order of first use.
  graph.implicitRelationships.clear();
  for (const auto& mapping : maps) AddOnce(graph.implicitRelationships, mapping.relationship);
}

}  // namespace

// Delegates to the library's walk rules; BuildLineage calls it once for each item it visits.
std::vector<const Lyr_CorrRelationship*> RelationshipsToFollow(const Lyr_CorrItem* item,
                                                               bool upstream) {
  return Lyr_CorrWalkRules::RelationshipsToFollow(item, upstream);
}

LineageGraph BuildLineage(const Lyr_CorrItem* start, bool upstream,
                          const Lyr_CorrContainer* beneath) {
  LineageGraph graph;
  graph.start = start;
  graph.upstream = upstream;
  std::unordered_set<const Lyr_CorrItem*> seen{start};
  // Maps an explicit relationship to its record, so a relationship met from several items gathers
  // all their members in one record.
  std::map<const Lyr_CorrExplicitRelationship*, std::size_t> explicitIndex;
  Adjacency next;
  graph.items.push_back(start);
  // graph.items is the queue of the breadth-first walk: the index advances while reach appends,
  // and seen lets each item enter only once, so cycles end the walk.
  for (std::size_t i = 0; i < graph.items.size(); ++i) {
    const Lyr_CorrItem* item = graph.items[i];
    auto reach = [&](const Lyr_CorrItem* other) {
      // Every walk edge is recorded in next, even one to an item already seen, so pruning sees all
      // paths.
      next[item].push_back(other);
      if (seen.insert(other).second) graph.items.push_back(other);
    };
    for (const Lyr_CorrRelationship* rel : RelationshipsToFollow(item, upstream)) {
      if (auto* exp = dynamic_cast<const Lyr_CorrExplicitRelationship*>(rel)) {
        auto slot = explicitIndex.emplace(exp, graph.explicitRelationships.size());
        if (slot.second) graph.explicitRelationships.push_back({exp, {}, {}});
        LineageGraph::Explicit& record = graph.explicitRelationships[slot.first->second];
        // Upstream, the current item is on the derived side and the relationship's sources are
        // reached; downstream the roles swap. Walking upstream from s in "a b -> s", the record
        // gets derived [s] and sources [a, b], and a and b join the queue.
        AddOnce(upstream ? record.derived : record.sources, item);
        for (const Lyr_CorrItem* other : upstream ? exp->GetSrcItems() : exp->GetDstItems()) {
          AddOnce(upstream ? record.sources : record.derived, other);
          reach(other);
        }
      } else if (auto* imp = dynamic_cast<const Lyr_CorrImplicitRelationship*>(rel)) {
        const Lyr_CorrItem* other = upstream ? imp->GetSrcItem(item) : imp->GetDstItem(item);
        // An implicit relationship with no counterpart for this item contributes nothing.
        if (!other) continue;
        AddOnce(graph.implicitRelationships, imp);
        // Mappings are stored in the direction of data flow, source then derived, whichever way
        // the walk went.
        graph.mappings.push_back({imp, upstream ? other : item, upstream ? item : other});
        reach(other);
      }
    }
  }
  if (beneath) Prune(graph, ItemsLeadingBeneath(graph, next, beneath));
  return graph;
}

namespace {

// The item's name followed by "NAME=VALUE" for each shown property it has.
std::vector<std::string> LabelLines(const Lyr_CorrItem* item,
                                    const std::vector<std::string>& shownProperties) {
  // The first line is the item's own name, not its absolute name. Properties follow in the order
  // asked, and absent ones are skipped.
  std::vector<std::string> lines{item->GetName().str()};
  const Lyr_CorrPropertyMap& properties = item->GetProperties();
  for (const std::string& name : shownProperties) {
    auto found = properties.find(Fen::StringBase<char>(name));
    if (found == properties.end()) continue;
    const Lyr_CorrPropertyValue& value = found->second;
    lines.push_back(name + "=" +
                    (value.GetType() == Lyr_CorrPropertyValue::PROPERTY_STRING
                         ? value.GetString().str()
                         : std::to_string(value.GetINT32())));
  }
  return lines;
}

// Text in a Mermaid double-quoted label: entity codes for what Mermaid would read as markup or
// as the end of the label, printable escapes for control bytes.
std::string MermaidText(const std::string& text) {
  std::string out;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "#quot;";
        break;
      case '<':
        out += "#lt;";
        break;
      case '>':
        out += "#gt;";
        break;
      case '&':
        out += "#amp;";
        break;
      // '#' is encoded too, because the entity codes written here start with it and a literal one
      // could be read as the start of a code.
      case '#':
        out += "#35;";
        break;
      default:
        // Control bytes and DEL go through EscapeName one byte at a time, giving printable
        // escapes.
        if (byte < ' ' || byte == 0x7F) {
          out += EscapeName(std::string(1, c));
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

// Items are grouped into one subgraph per parent container, ordered by the container's escaped
// path because byContainer is a sorted map; within a group, items keep walk order.
void WriteMermaid(const LineageGraph& graph, std::ostream& out,
                  const std::vector<std::string>& shownProperties) {
  std::unordered_map<const Lyr_CorrItem*, std::string> ids;
  std::map<std::string, std::vector<const Lyr_CorrItem*>> byContainer;
  for (const Lyr_CorrItem* item : graph.items) {
    // The items are distinct, so each gets a new id: "n" followed by a number.
    ids[item] = "n" + std::to_string(ids.size());
    byContainer[EscapedPath(item->GetParent())].push_back(item);
  }
  out << "flowchart LR\n";
  std::size_t cluster = 0;
  for (const auto& group : byContainer) {
    out << "  subgraph c" << cluster++ << "[\"" << MermaidText(group.first) << "\"]\n";
    for (const Lyr_CorrItem* item : group.second) {
      std::string label;
      for (const std::string& line : LabelLines(item, shownProperties)) {
        label += (label.empty() ? "" : "<br/>") + MermaidText(line);
      }
      out << "    " << ids[item] << "[\"" << label << "\"]\n";
    }
    out << "  end\n";
  }
  std::size_t junction = 0;
  for (const auto& rel : graph.explicitRelationships) {
    // A one-to-one relationship becomes a plain arrow. Any other meets in a small circle node r0,
    // r1 and so on, with plain lines from the sources and arrows to the derived items.
    if (rel.sources.size() == 1 && rel.derived.size() == 1) {
      out << "  " << ids[rel.sources[0]] << " --> " << ids[rel.derived[0]] << "\n";
      continue;
    }
    std::string point = "r" + std::to_string(junction++);
    out << "  " << point << "((\" \"))\n";
    for (const Lyr_CorrItem* source : rel.sources) {
      out << "  " << ids[source] << " --- " << point << "\n";
    }
    for (const Lyr_CorrItem* derived : rel.derived) {
      out << "  " << point << " --> " << ids[derived] << "\n";
    }
  }
  for (const auto& mapping : graph.mappings) {
    out << "  " << ids[mapping.source] << " -. implicit .-> " << ids[mapping.derived] << "\n";
  }
  // The start item is drawn with a thicker border and a fill so it stands out.
  out << "  style " << ids[graph.start] << " stroke-width:3px,fill:#ffffe0\n";
}

void WriteDot(const LineageGraph& graph, std::ostream& out,
              const std::vector<std::string>& shownProperties) {
  std::unordered_map<const Lyr_CorrItem*, std::string> ids;
  std::map<std::string, std::vector<const Lyr_CorrItem*>> byContainer;
  for (const Lyr_CorrItem* item : graph.items) {
    ids[item] = "n" + std::to_string(ids.size());
    // DOT groups items by the parent's absolute name from the library, which DotString quotes for
    // the cluster label.
    byContainer[item->GetParent()->GetAbsoluteName().str()].push_back(item);
  }
  out << "digraph lineage {\n";
  out << "  rankdir=LR;\n";
  out << "  node [shape=box, fontname=\"Helvetica\"];\n";
  out << "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  std::size_t cluster = 0;
  for (const auto& group : byContainer) {
    // Graphviz draws a subgraph as a boxed cluster only when its name begins with "cluster".
    out << "  subgraph cluster_" << cluster++ << " {\n";
    out << "    label=" << DotString(group.first) << ";\n";
    for (const Lyr_CorrItem* item : group.second) {
      std::string label;
      for (const std::string& line : LabelLines(item, shownProperties)) {
        label += (label.empty() ? "" : "\n") + line;
      }
      // The label shows the short name and the shown properties on separate lines, while the
      // tooltip carries the full absolute name.
      out << "    " << ids[item] << " [label=" << DotString(label)
          << ", tooltip=" << DotString(Name(item)) << "";
      if (item == graph.start) out << ", style=\"bold,filled\", fillcolor=\"lightyellow\"";
      out << "];\n";
    }
    out << "  }\n";
  }
  std::size_t junction = 0;
  for (const auto& rel : graph.explicitRelationships) {
    if (rel.sources.size() == 1 && rel.derived.size() == 1) {
      out << "  " << ids[rel.sources[0]] << " -> " << ids[rel.derived[0]] << ";\n";
      continue;
    }
    // A relationship with several sources or derived items meets in a junction point.
    std::string point = "r" + std::to_string(junction++);
    out << "  " << point << " [shape=point];\n";
    for (const Lyr_CorrItem* source : rel.sources) {
      out << "  " << ids[source] << " -> " << point << " [arrowhead=none];\n";
    }
    for (const Lyr_CorrItem* derived : rel.derived) {
      out << "  " << point << " -> " << ids[derived] << ";\n";
    }
  }
  for (const auto& mapping : graph.mappings) {
    out << "  " << ids[mapping.source] << " -> " << ids[mapping.derived]
        << " [style=dashed, label=\"implicit\"];\n";
  }
  out << "}\n";
}

namespace {

// Writes the absolute names as one JSON array on a single line.
void WriteNameList(const std::vector<const Lyr_CorrItem*>& items, std::ostream& out) {
  out << "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out << (i ? ", " : "") << JsonString(Name(items[i]));
  }
  out << "]";
}

// A null pointer becomes the JSON null.
std::string JsonOptional(const char* text) { return text ? JsonString(text) : "null"; }

}  // namespace

// Property values go out as JSON strings or integers according to their type, the same split
// ValueText makes for the import format.
void WritePropertiesJson(JsonWriter& json, const Lyr_CorrObject& object) {
  json.BeginObject();
  for (const auto& entry : object.GetProperties()) {
    json.Key(entry.first.str());
    if (entry.second.GetType() == Lyr_CorrPropertyValue::PROPERTY_STRING) {
      json.String(entry.second.GetString().str());
    } else {
      json.Int(entry.second.GetINT32());
    }
  }
  json.EndObject();
}

// pattern and format are null for a relationship without source or destination expressions; the
// properties come last as a nested object.
void WriteImplicitJson(JsonWriter& json, const Lyr_CorrImplicitRelationship& relationship) {
  json.BeginObject()
      .Member("source", relationship.GetSrcContainer()->GetAbsoluteName().str())
      .Member("destination", relationship.GetDstContainer()->GetAbsoluteName().str())
      .Member("direction", DirectionName(relationship.GetDirection()))
      .Member("create", relationship.CanCreateItems())
      .Key("pattern");
  if (const char* pattern = relationship.GetSrcExpression()) {
    json.String(pattern);
  } else {
    json.Null();
  }
  json.Key("format");
  if (const char* format = relationship.GetDstExpression()) {
    json.String(format);
  } else {
    json.Null();
  }
  json.Key("properties");
  WritePropertiesJson(json, relationship);
  json.EndObject();
}

// Written by hand with fixed indentation; an empty array is closed right after its bracket, giving
// "[]".
void WriteJson(const LineageGraph& graph, std::ostream& out) {
  out << "{\n";
  out << "  \"start\": " << JsonString(Name(graph.start)) << ",\n";
  out << "  \"direction\": \"" << (graph.upstream ? "up" : "down") << "\",\n";
  out << "  \"items\": [";
  for (std::size_t i = 0; i < graph.items.size(); ++i) {
    const Lyr_CorrItem* item = graph.items[i];
    out << (i ? ",\n" : "\n") << "    {\"name\": " << JsonString(Name(item))
        << ", \"container\": " << JsonString(item->GetParent()->GetAbsoluteName().str()) << "}";
  }
  out << (graph.items.empty() ? "],\n" : "\n  ],\n");
  out << "  \"explicit\": [";
  for (std::size_t i = 0; i < graph.explicitRelationships.size(); ++i) {
    const auto& rel = graph.explicitRelationships[i];
    out << (i ? ",\n" : "\n") << "    {\"sources\": ";
    WriteNameList(rel.sources, out);
    out << ", \"derived\": ";
    WriteNameList(rel.derived, out);
    out << "}";
  }
  out << (graph.explicitRelationships.empty() ? "],\n" : "\n  ],\n");
  out << "  \"implicit\": [";
  // Each mapping names its implicit relationship by its position in the implicit array.
  // BuildLineage adds a relationship to that list before its mapping, and Prune rebuilds the list
  // from the mappings, so every lookup finds an index.
  std::map<const Lyr_CorrImplicitRelationship*, std::size_t> implicitIndex;
  for (std::size_t i = 0; i < graph.implicitRelationships.size(); ++i) {
    const Lyr_CorrImplicitRelationship* rel = graph.implicitRelationships[i];
    implicitIndex[rel] = i;
    out << (i ? ",\n" : "\n")
        << "    {\"source\": " << JsonString(rel->GetSrcContainer()->GetAbsoluteName().str())
        << ", \"destination\": " << JsonString(rel->GetDstContainer()->GetAbsoluteName().str())
        << ", \"direction\": \"" << DirectionName(rel->GetDirection()) << "\""
        << ", \"create\": " << (rel->CanCreateItems() ? "true" : "false")
        << ", \"pattern\": " << JsonOptional(rel->GetSrcExpression())
        << ", \"format\": " << JsonOptional(rel->GetDstExpression()) << "}";
  }
  out << (graph.implicitRelationships.empty() ? "],\n" : "\n  ],\n");
  out << "  \"mappings\": [";
  for (std::size_t i = 0; i < graph.mappings.size(); ++i) {
    const auto& mapping = graph.mappings[i];
    out << (i ? ",\n" : "\n") << "    {\"implicit\": " << implicitIndex[mapping.relationship]
        << ", \"source\": " << JsonString(Name(mapping.source))
        << ", \"derived\": " << JsonString(Name(mapping.derived)) << "}";
  }
  out << (graph.mappings.empty() ? "]\n" : "\n  ]\n");
  out << "}\n";
}

namespace {

// Searches each directory of PATH for an executable file; an empty entry stands for the current
// directory. The bound pos <= size also tries the empty entry after a trailing colon. With PATH
// unset or empty, only ./program is tried; the result is empty when nothing matches.
std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t pos = 0;
  while (pos <= dirs.size()) {
    std::size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(pos, end - pos);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    pos = end + 1;
  }
  return "";
}

}  // namespace

// Starts dot with its stdin on a pipe and writes the DOT text into it; dot writes the SVG file
// itself.
void RenderSvg(const std::string& dotText, const std::string& svgPath) {
  std::string dot = FindOnPath("dot");
  if (dot.empty()) {
    throw ToolError(
        "--svg needs Graphviz's 'dot', which is not installed; install it with "
        "'sudo apt-get install graphviz' (Debian, Ubuntu) or see https://graphviz.org/download/");
  }
  int fds[2];
  if (pipe(fds) != 0) throw ToolError(std::string("cannot run dot: ") + std::strerror(errno));
  pid_t child = fork();
  if (child < 0) throw ToolError(std::string("cannot run dot: ") + std::strerror(errno));
  // In the child, the read end becomes stdin and both pipe ends are closed, so dot sees end of
  // input once the parent closes its write end.
  if (child == 0) {
    // The file name goes to dot as one argument, never through a shell.
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(dot.c_str(), "dot", "-Tsvg", "-o", svgPath.c_str(), static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers copied from the parent; status 127 marks a
    // failed exec.
    _exit(127);
  }
  // The parent closes its read end, so once dot has exited a write fails instead of blocking.
  close(fds[0]);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // SIGPIPE is ignored while writing, so a dot that exits early makes write fail with EPIPE
  // instead of ending this process; the previous handler is restored afterwards.
  sigaction(SIGPIPE, &ignore, &previous);
  std::size_t written = 0;
  while (written < dotText.size()) {
    ssize_t n = write(fds[1], dotText.data() + written, dotText.size() - written);
    // An interrupted write is retried; any other failure, or a zero-byte write, stops the loop and
    // leaves written short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  // waitpid is retried after a signal interruption, so the child is always reaped.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Fails when dot did not exit normally with status zero, or did not take the whole text; a
  // failed exec, with status 127, also lands here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || written < dotText.size()) {
    throw ToolError("dot could not render " + svgPath);
  }
}

}  // namespace lyrcorr

namespace lyrcorr {

namespace {

// Defaults to kDefaultMaxSvgNodes. The leading '-' check is needed because strtoull accepts a
// minus sign and wraps the value. end must reach the terminator, so "10x" fails, and the SIZE_MAX
// check matters where size_t is narrower than unsigned long long.
std::size_t MaxSvgNodes(const Arguments& args) {
  if (!args.Has("--max-nodes")) return kDefaultMaxSvgNodes;
  const std::string text = args.Get("--max-nodes");
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE || value > SIZE_MAX) {
    throw ToolError("--max-nodes needs a number of nodes, not '" + text + "'", 2);
  }
  return static_cast<std::size_t>(value);
}

// The lineage browser with the lineage of ITEM in it (Viewer.h).
int ExportHtml(const Arguments& args, std::ostream& out) {
  // These options belong to the other export forms and are refused rather than ignored.
  for (const char* option : {"--beneath", "--svg", "--show-prop", "--json", "--force"}) {
    if (args.Has(option)) {
      throw ToolError(std::string("export --format html does not take ") + option, 2);
    }
  }
  // Has returns a bool, so the sum counts how many direction flags were given.
  if (args.Has("--up") + args.Has("--down") + args.Has("--both") > 1) {
    throw ToolError("export takes one of --up, --down and --both", 2);
  }
  Lyr_CorrLineage::Options options;
  // With no direction flag, the browser shows both directions.
  options.direction = args.Has("--up")     ? Lyr_CorrLineage::UP
                      : args.Has("--down") ? Lyr_CorrLineage::DOWN
                                           : Lyr_CorrLineage::BOTH;
  // --depth defaults to 3 hops and --max-nodes to kDefaultMaxHtmlNodes; the two calls differ in
  // their last argument, and zero nodes is refused next.
  options.maxHops = ParseCountOption(args, "--depth", 3, true);
  options.maxNodes = ParseCountOption(args, "--max-nodes", kDefaultMaxHtmlNodes, false);
  if (options.maxNodes == 0) throw ToolError("--max-nodes must be at least 1", 2);
  auto mgr = OpenForReading(args);
  WriteStaticViewer(*ResolveItem(*mgr, args.positional[1]), options, out);
  return 0;
}

}  // namespace

// --all is handled first because it takes only DB; the other forms need DB and ITEM and pick a
// writer by --format.
int RunExport(const Arguments& args, std::ostream& out) {
  if (args.Has("--all")) {
    std::string format = args.Get("--format", "import");
    if (format != "import") {
      throw ToolError("export --all writes --format import, not '" + format + "'", 2);
    }
    if (args.positional.size() != 1 || args.Has("--up") || args.Has("--down") ||
        args.Has("--beneath") || args.Has("--svg") || args.Has("--show-prop") ||
        args.Has("--json") || args.Has("--max-nodes") || args.Has("--force")) {
      throw ToolError("export --all takes only DB and --format import", 2);
    }
    auto mgr = OpenForReading(args);
    // Not canonical, so link members keep the library's order. Each text may span several lines
    // and gets a single newline at its end.
    WriteDatabase(*mgr, false,
                  [&out](DatabaseLineKind, const std::string& lines) { out << lines << "\n"; });
    return 0;
  }
  if (args.positional.size() != 2) {
    throw ToolError("wrong number of arguments for export (see lyrcorr --help)", 2);
  }
  // --format html branches off before the direction checks, because it accepts --both and --depth
  // and defaults to both directions.
  if (args.Get("--format") == "html") return ExportHtml(args, out);
  if (args.Has("--both") || args.Has("--depth")) {
    throw ToolError("--both and --depth go with --format html", 2);
  }
  // True when neither or both of the flags are given.
  if (args.Has("--up") == args.Has("--down")) {
    throw ToolError("export needs one of --up and --down", 2);
  }
  // --json makes json the default format; an explicit --format that differs from it is refused
  // next.
  std::string format = args.Get("--format", args.Has("--json") ? "json" : "dot");
  if (format != "dot" && format != "json" && format != "mermaid") {
    throw ToolError("--format must be dot, json, mermaid or html, not '" + format + "'", 2);
  }
  if (args.Has("--json") && format != "json") {
    throw ToolError("--json and --format " + format + " contradict each other", 2);
  }
  auto mgr = OpenForReading(args);
  const Lyr_CorrItem* item = ResolveItem(*mgr, args.positional[1]);
  // --beneath resolves to a container, and BuildLineage prunes to paths ending beneath it; without
  // it, nothing is pruned.
  const Lyr_CorrContainer* beneath =
      args.Has("--beneath") ? ResolveContainer(*mgr, args.Get("--beneath")) : nullptr;
  LineageGraph graph = BuildLineage(item, args.Has("--up"), beneath);
  std::vector<std::string> shown = args.GetAll("--show-prop");
  if (args.Has("--svg")) {
    // Graphviz takes minutes on lineages of many thousands of nodes: ask before starting it.
    const std::size_t maxNodes = MaxSvgNodes(args);
    // --force skips the count check, and a graph of exactly maxNodes items still passes.
    if (graph.items.size() > maxNodes && !args.Has("--force")) {
      throw ToolError("the lineage has " + std::to_string(graph.items.size()) +
                      " nodes, more than " + std::to_string(maxNodes) +
                      " for --svg; Graphviz may take very long. Use --force to render it "
                      "anyway, or --max-nodes to raise the limit");
    }
    std::ostringstream dot;
    WriteDot(graph, dot, shown);
    RenderSvg(dot.str(), args.Get("--svg"));
    // With --svg the graph goes to the file; stdout carries it only when asked by --format.
    if (!args.Has("--format") && !args.Has("--json")) return 0;
  }
  // Reached without --svg, or with --svg plus --format or --json, in which case the graph goes to
  // out as well as to the file.
  if (format == "json") {
    WriteJson(graph, out);
  } else if (format == "mermaid") {
    WriteMermaid(graph, out, shown);
  } else {
    WriteDot(graph, out, shown);
  }
  return 0;
}

}  // namespace lyrcorr
