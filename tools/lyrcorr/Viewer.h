// The lineage browser's page, built into the tool, and the self-contained file that
// `export --format html` writes from it.
//
// The page is one HTML file with all its scripts and styles inline. It holds exactly one data
// element, <script id="lyr-data" type="application/json">null</script>: served by
// `lyrcorr serve` it stays null and the page asks the JSON API (Api.h); in an exported file it
// holds the lineage of one item and the item answers of all its nodes, and the page runs from
// them alone (no server, no network).
#ifndef LYRCORR_VIEWER_H
#define LYRCORR_VIEWER_H

#include <ostream>
#include <string>
#include <string_view>

#include "Lyr_Corr.h"

namespace lyrcorr {

// The page as built into the tool.
std::string_view ViewerPage();

// `json` made safe inside a <script> element: every "<", ">" and "&" (which a JSON document
// holds only inside strings) written as \u003c, \u003e, \u0026, so that no name can end the
// element.
std::string ScriptSafeJson(std::string_view json);

// The page with `json` in its data element. Throws ToolError when the page built into the tool
// has no data element.
std::string ViewerWithData(std::string_view json);

// export --format html: the page with the data document
// {"mode": "static", "start": NAME, "lineage": <lineage answer>, "items": {NAME: <item answer>}}
// for the lineage of `start` bounded by `options`.
void WriteStaticViewer(const Lyr_CorrItem& start, const Lyr_CorrLineage::Options& options,
                       std::ostream& out);

}  // namespace lyrcorr

#endif  // LYRCORR_VIEWER_H
