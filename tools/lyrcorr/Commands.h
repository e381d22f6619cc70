// The commands of lyrcorr, one function each; doc/lyrcorr.md describes them for users.
//
// Each takes its parsed arguments, writes its answer on `out` and returns the process exit
// status; failures are thrown as ToolError.
#ifndef LYRCORR_COMMANDS_H
#define LYRCORR_COMMANDS_H

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class Lyr_CorrMgr;

namespace lyrcorr {

struct Arguments {
  std::vector<std::string> positional;
  // Option name (with its dashes) to value; flags map to "". A repeated option keeps its
  // last value here and every value in `lists`.
  std::map<std::string, std::string> options;
  std::map<std::string, std::vector<std::string>> lists;
  // The database batch holds open for the read-only commands; they open positional[0]
  // themselves when it is null.
  Lyr_CorrMgr* openDatabase = nullptr;
  // How the tool was called (argv[0]), for the commands a command suggests.
  std::string program = "lyrcorr";

  bool Has(const std::string& option) const { return options.count(option) != 0; }
  std::string Get(const std::string& option, const std::string& fallback = "") const {
    auto found = options.find(option);
    return found == options.end() ? fallback : found->second;
  }
  std::vector<std::string> GetAll(const std::string& option) const {
    auto found = lists.find(option);
    return found == lists.end() ? std::vector<std::string>() : found->second;
  }
};

// The database of a read-only command: the one batch holds open, or positional[0] opened
// read-only now.
std::shared_ptr<Lyr_CorrMgr> OpenForReading(const Arguments& args);

// A count option: a non-negative number below Lyr_CorrLineage::kNoLimit, or "unlimited"
// (kNoLimit) when `unlimitedWord` allows it; `fallback` when the option is not given. Throws
// ToolError (status 2) for anything else.
std::size_t ParseCountOption(const Arguments& args, const std::string& option,
                             std::size_t fallback, bool unlimitedWord);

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
int RunDiff(const Arguments& args, std::ostream& out);
int RunBatch(const Arguments& args, std::ostream& out);
int RunValidate(const Arguments& args, std::ostream& out);
int RunDump(const Arguments& args, std::ostream& out);

}  // namespace lyrcorr

#endif  // LYRCORR_COMMANDS_H
