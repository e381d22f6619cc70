// lyrcorr lineage: the items within N hops of an item, upstream, downstream or both, as text,
// JSON, Graphviz DOT or Mermaid (Lyr_CorrLineage does the walk).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <unordered_map>

#include "Answers.h"
#include "Commands.h"
#include "Database.h"
#include "Export.h"
#include "Text.h"

namespace lyrcorr {

namespace {

// The unescaped absolute name, used as the label in DOT and Mermaid; the text form uses
// EscapedPath instead.
std::string Name(const Lyr_CorrItem* item) { return item->GetAbsoluteName().str(); }

// One line per node, in graph order: hop count, direction name, escaped path.
void WriteLineageText(const Lyr_CorrLineage::Graph& graph, std::ostream& out) {
  for (const Lyr_CorrLineage::Node& node : graph.nodes) {
    out << node.hops << " " << LineageDirectionName(node.direction) << " " << EscapedPath(node.item)
        << "\n";
  }
}

// Node ids n0, n1, ... in node order.
template <class Write>
void ForEachEdgeById(const Lyr_CorrLineage::Graph& graph, Write write) {
  // Maps each item to its node index. With duplicate items emplace keeps the first index. ids.at
  // throws std::out_of_range if an edge names an item that is not a node, so every edge end must
  // be among graph.nodes.
  std::unordered_map<const Lyr_CorrItem*, std::size_t> ids;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) ids.emplace(graph.nodes[i].item, i);
  for (const Lyr_CorrLineage::Edge& edge : graph.edges) {
    write(ids.at(edge.from), ids.at(edge.to), edge.kind == Lyr_CorrLineage::EXPLICIT);
  }
}

void WriteLineageDot(const Lyr_CorrLineage::Graph& graph, std::ostream& out) {
  out << "digraph lineage {\n";
  // The truncation note goes out as a DOT comment, so it never changes the drawing.
  if (graph.truncated) out << "  // truncated: the hop limit or node budget left items out\n";
  out << "  rankdir=LR;\n";
  out << "  node [shape=box, fontname=\"Helvetica\"];\n";
  out << "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    out << "  n" << i << " [label=" << DotString(Name(graph.nodes[i].item));
    // Only the first node in graph order is drawn bold on a light yellow fill.
    if (i == 0) out << ", style=\"bold,filled\", fillcolor=\"lightyellow\"";
    out << "];\n";
  }
  ForEachEdgeById(graph, [&out](std::size_t from, std::size_t to, bool isExplicit) {
    out << "  n" << from << " -> n" << to
        << (isExplicit ? ";\n" : " [style=dashed, label=\"implicit\"];\n");
  });
  out << "}\n";
}

// A Mermaid label: entity codes for the characters that would end or change the label.
std::string MermaidString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Quotes, '#', angle brackets, '&', control bytes and DEL become Mermaid entity codes in
    // decimal, so 'a"b' becomes "a#34;b". Bytes from 0x80 up pass through, which keeps UTF-8 names
    // whole.
    if (c == '"' || c == '#' || c == '<' || c == '>' || c == '&' || byte < ' ' || byte == 0x7F) {
      out += "#" + std::to_string(byte) + ";";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void WriteLineageMermaid(const Lyr_CorrLineage::Graph& graph, std::ostream& out) {
  out << "flowchart LR\n";
  // A "%%" line is a Mermaid comment, so the note does not alter the chart.
  if (graph.truncated) out << "  %% truncated: the hop limit or node budget left items out\n";
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    out << "  n" << i << "[" << MermaidString(Name(graph.nodes[i].item)) << "]\n";
  }
  ForEachEdgeById(graph, [&out](std::size_t from, std::size_t to, bool isExplicit) {
    out << "  n" << from << (isExplicit ? " --> n" : " -.->|implicit| n") << to << "\n";
  });
  out << "  style n0 stroke-width:3px\n";
}

}  // namespace

// Returns `fallback` when the option is absent. "unlimited" maps to kNoLimit only when
// `unlimitedWord` is set. Anything else must be a plain decimal number below kNoLimit, so a given
// number never equals the no-limit value; a failure ends the tool with status 2.
std::size_t ParseCountOption(const Arguments& args, const std::string& option, std::size_t fallback,
                             bool unlimitedWord) {
  if (!args.Has(option)) return fallback;
  std::string text = args.Get(option);
  if (unlimitedWord && text == "unlimited") return Lyr_CorrLineage::kNoLimit;
  errno = 0;
  char* end = nullptr;
  // A leading '-' is refused before strtoull, which would otherwise accept "-1" and wrap it to a
  // huge value. strtoull skips leading spaces, so " 5" is taken as 5.
  unsigned long long value =
      text.empty() || text[0] == '-' ? 0 : std::strtoull(text.c_str(), &end, 10);
  // `end` must reach the terminator, so "5x" fails. ERANGE catches values beyond unsigned long
  // long.
  if (text.empty() || text[0] == '-' || !end || *end != '\0' || errno == ERANGE ||
      value >= Lyr_CorrLineage::kNoLimit) {
    throw ToolError(option + " must be a number" + (unlimitedWord ? " or 'unlimited'" : "") +
                        ", not '" + text + "'",
                    2);
  }
  return static_cast<std::size_t>(value);
}

int RunLineage(const Arguments& args, std::ostream& out) {
  // Each Has counts as 0 or 1, so the sum is the number of direction flags given.
  int directions = args.Has("--up") + args.Has("--down") + args.Has("--both");
  if (directions > 1) throw ToolError("lineage takes one of --up, --down and --both", 2);
  // --json alone means format "json". --json together with another --format is refused just below.
  std::string format = args.Get("--format", args.Has("--json") ? "json" : "text");
  if (format != "text" && format != "json" && format != "dot" && format != "mermaid") {
    throw ToolError("--format must be text, json, dot or mermaid, not '" + format + "'", 2);
  }
  if (args.Has("--json") && format != "json") {
    throw ToolError("--json and --format " + format + " contradict each other", 2);
  }
  Lyr_CorrLineage::Options options;
  // With no direction flag the walk goes both ways.
  options.direction = args.Has("--up")     ? Lyr_CorrLineage::UP
                      : args.Has("--down") ? Lyr_CorrLineage::DOWN
                                           : Lyr_CorrLineage::BOTH;
  // --depth 0 is allowed. --max-nodes 0 is refused below, which keeps at least one node in a
  // graph.
  options.maxHops = ParseCountOption(args, "--depth", 3, true);
  options.maxNodes = ParseCountOption(args, "--max-nodes", Lyr_CorrLineage::kNoLimit, false);
  if (options.maxNodes == 0) throw ToolError("--max-nodes must be at least 1", 2);

  auto mgr = OpenForReading(args);
  const Lyr_CorrItem* item = ResolveItem(*mgr, args.positional[1]);
  Lyr_CorrLineage::Graph graph = WalkLineage(item, options);
  // --svg always renders the DOT form to the named file, whatever --format says.
  if (args.Has("--svg")) {
    std::ostringstream dot;
    WriteLineageDot(graph, dot);
    RenderSvg(dot.str(), args.Get("--svg"));
    // With --svg the graph goes to the file; stdout carries it only when asked by --format.
    if (!args.Has("--format") && !args.Has("--json")) return 0;
  }
  if (format == "json") {
    WriteLineageJson(graph, out);
  } else if (format == "dot") {
    WriteLineageDot(graph, out);
  } else if (format == "mermaid") {
    WriteLineageMermaid(graph, out);
  } else {
    WriteLineageText(graph, out);
    if (graph.truncated) {
      // stdout is flushed first so that, when both streams reach the same terminal, the note
      // appears after the listing. Only the text form needs this note; DOT and Mermaid carry
      // theirs as comments.
      out.flush();
      std::cerr << "lyrcorr: note: the lineage goes on beyond --depth or --max-nodes\n";
    }
  }
  return 0;
}

}  // namespace lyrcorr
