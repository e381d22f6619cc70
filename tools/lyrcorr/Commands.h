// The commands of lyrcorr, one function each; doc/lyrcorr.md describes them for users.
//
// Each takes its parsed arguments, writes its answer on `out` and returns the process exit
// status; failures are thrown as ToolError.
#ifndef LYRCORR_COMMANDS_H
#define LYRCORR_COMMANDS_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace lyrcorr {

struct Arguments {
  std::vector<std::string> positional;
  // Option name (with its dashes) to value; flags map to "".
  std::map<std::string, std::string> options;

  bool Has(const std::string& option) const { return options.count(option) != 0; }
  std::string Get(const std::string& option, const std::string& fallback = "") const {
    auto found = options.find(option);
    return found == options.end() ? fallback : found->second;
  }
};

int RunDemo(const Arguments& args, std::ostream& out);
int RunInfo(const Arguments& args, std::ostream& out);
int RunList(const Arguments& args, std::ostream& out);
int RunShow(const Arguments& args, std::ostream& out);
int RunSources(const Arguments& args, std::ostream& out);
int RunDerived(const Arguments& args, std::ostream& out);
int RunImmediate(const Arguments& args, std::ostream& out);
int RunLineage(const Arguments& args, std::ostream& out);
int RunFind(const Arguments& args, std::ostream& out);
int RunExport(const Arguments& args, std::ostream& out);
int RunImport(const Arguments& args, std::ostream& out);
int RunValidate(const Arguments& args, std::ostream& out);
int RunDump(const Arguments& args, std::ostream& out);

}  // namespace lyrcorr

#endif  // LYRCORR_COMMANDS_H
