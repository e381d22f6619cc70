/*
 * Produces the lineage browser page by splicing a JSON document into the single data element of
 * the page built into the tool. WriteStaticViewer walks the lineage, gathers the lineage answer
 * and one item answer per node into one document, and hands it to ViewerWithData, which passes it
 * through ScriptSafeJson before replacing the element's null.
 */
#include "Viewer.h"

#include <sstream>

#include "Answers.h"
#include "Api.h"
#include "Database.h"
#include "JsonWriter.h"

namespace lyrcorr {

// Written at build time from the page's HTML (cmake/EmbedFile.cmake).
extern const unsigned char kViewerPageBytes[];
extern const std::size_t kViewerPageSize;

namespace {

// Matched byte for byte, so a page whose data element differs in any attribute, quote or space
// makes ViewerWithData throw.
const char kDataElement[] = "<script id=\"lyr-data\" type=\"application/json\">null</script>";

}  // namespace

std::string_view ViewerPage() {
  return std::string_view(reinterpret_cast<const char*>(kViewerPageBytes), kViewerPageSize);
}

std::string ScriptSafeJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ViewerWithData(std::string_view json) {
  const std::string_view page = ViewerPage();
  const std::size_t element = page.find(kDataElement);
  if (element == std::string_view::npos) {
    throw ToolError("the viewer page built into lyrcorr has no data element");
  }
  // The first "null" at or after the element's start is the element's own content, since its id
  // and type hold none; those four bytes are skipped and the data takes their place.
  const std::size_t value = page.find("null", element);
  std::string out;
  out.reserve(page.size() + json.size());
  out.append(page.substr(0, value));
  out += ScriptSafeJson(json);
  out.append(page.substr(value + 4));
  return out;
}

void WriteStaticViewer(const Lyr_CorrItem& start, const Lyr_CorrLineage::Options& options,
                       std::ostream& out) {
  const Lyr_CorrLineage::Graph graph = WalkLineage(&start, options);
  std::ostringstream lineage;
  WriteLineageJson(graph, lineage);
  std::ostringstream data;
  JsonWriter json(data);
  json.BeginObject()
      .Member("mode", "static")
      .Member("start", start.GetAbsoluteName().str())
      .Key("lineage")
      .Raw(lineage.str())
      .Key("items")
      .BeginObject();
  for (const Lyr_CorrLineage::Node& node : graph.nodes) {
    json.Key(node.item->GetAbsoluteName().str()).BeginObject();
    WriteItemAnswerMembers(json, *node.item);
    json.EndObject();
  }
  json.EndObject().EndObject();
  out << ViewerWithData(data.str());
}

}  // namespace lyrcorr
