// lyrcorr demo: the database of a small design flow, written through the import format so
// that doc/lyrcorr.md can show the same text as an example.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Commands.h"
#include "Database.h"
#include "Import.h"

namespace lyrcorr {

namespace {

// RTL signals are synthesised into nets (a bus split into bits, an adder merging two
// inputs), placed under the same names (/synth/ mirrors into /place/) and routed with the
// suffix "_r" (/place/ mirrors into /route/ with a rewrite); a timing report is derived from
// routed nets. Stages without explicit links are reached through implicit relationships.
const char kDemoFlow[] = R"(# A small design flow: rtl -> synth -> place -> route -> reports
container /rtl/top/ /synth/top/u_add/ /place/top/u_add/ /route/top/u_add/ /reports/timing/
prop /rtl/ tool string "rtl editor"
prop /synth/ tool string synthesizer
prop /place/ tool string placer
prop /route/ tool string router
item /rtl/top/clk /rtl/top/data /rtl/top/a /rtl/top/b /rtl/top/sum
prop /rtl/top/data width int 4
# synthesis: the bus splits into bits, the adder merges two inputs
item /synth/top/clk
link /rtl/top/data -> /synth/top/data_0 /synth/top/data_1 /synth/top/data_2 /synth/top/data_3
link /rtl/top/a /rtl/top/b -> /synth/top/u_add/s
link /synth/top/u_add/s /rtl/top/sum -> /synth/top/sum
prop /synth/top/u_add/s cell string ADD4
# the clock has no explicit link: rtl and synth mirror each other by name
implicit /rtl/ /synth/ dst-to-src no-create
implicit /rtl/ /synth/ src-to-dst no-create
# placement keeps the names of synthesis
item /place/top/clk /place/top/data_0 /place/top/data_1 /place/top/data_2 /place/top/data_3
item /place/top/sum /place/top/u_add/s
prop /place/top/sum x int 120
prop /place/top/sum y int -40
implicit /synth/ /place/ both no-create
implicit /synth/ /place/ src-to-dst create
# routing renames every net to NAME_r
item /route/top/clk_r /route/top/data_0_r /route/top/data_1_r /route/top/data_2_r
item /route/top/data_3_r /route/top/sum_r /route/top/u_add/s_r
implicit /place/ /route/ dst-to-src no-create "^(.+)_r$" "$1"
implicit /place/ /route/ src-to-dst create "^(.+)$" "$1_r"
# a timing path through routed nets
link /route/top/data_0_r /route/top/sum_r -> /reports/timing/path_1
prop /reports/timing/path_1 slack_ps int -12
)";

}  // namespace

int RunDemo(const Arguments& args, std::ostream& out) {
  const std::string& path = args.positional[0];
  if (access(path.c_str(), F_OK) == 0) {
    if (!args.Has("--force") && !args.Has("-f")) {
      throw ToolError(path + ": exists; use --force to replace it");
    }
    if (std::remove(path.c_str()) != 0) {
      throw ToolError(path + ": cannot remove: " + std::strerror(errno));
    }
  }
  try {
    auto mgr = OpenDatabase(path, OpenMode::kReadWrite);
    Importer importer(*mgr, "demo");
    std::string_view text = kDemoFlow;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      importer.ApplyLine(text.substr(0, end), ++lineNumber);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    importer.Finish();
    mgr->Commit();
  } catch (...) {
    std::remove(path.c_str());
    throw;
  }
  const std::string& tool = args.program;
  out << "wrote " << path << "; try:\n"
      << "  " << tool << " ls " << path << " -R\n"
      << "  " << tool << " sources " << path << " /route/top/sum_r --beneath /rtl/\n"
      << "  " << tool << " derived " << path << " /rtl/top/data --beneath /route/\n"
      << "  " << tool << " export " << path
      << " /reports/timing/path_1 --up --format mermaid --show-prop slack_ps\n";
  return 0;
}

}  // namespace lyrcorr
