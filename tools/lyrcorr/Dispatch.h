// The table of lyrcorr's commands: their names, usage texts and options, the parsing of a
// command's words into Arguments, and the running of one command with its errors turned into
// a message and an exit status. Used by main and by batch.
#ifndef LYRCORR_DISPATCH_H
#define LYRCORR_DISPATCH_H

#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"

namespace lyrcorr {

struct Command {
  const char* name;
  int (*run)(const Arguments&, std::ostream&);
  std::size_t minPositional;
  std::size_t maxPositional;
  std::set<std::string> flags;   // options without a value
  std::set<std::string> valued;  // options with a value (repeatable ones keep every value)
  const char* usage;             // "ls DB [CONTAINER] [-R] [--json]"
  const char* summary;           // one line for the list of commands
  const char* details;           // the rest of `lyrcorr help CMD`, may be ""
  bool readOnly;                 // runs in batch on the database held open there
};

const std::vector<Command>& Commands();
// Null when there is no such command.
const Command* FindCommand(const std::string& name);

// The overview printed by `lyrcorr --help`, and the help of one command.
std::string OverallUsage();
std::string CommandHelp(const Command& command);

// Parses the words after the command name. Throws ToolError (status 2) for an unknown option,
// a missing option value or a wrong number of arguments.
Arguments ParseArguments(const Command& command, const std::vector<std::string>& words);

// True when `words` (after the command name) ask for the command's help.
bool AsksForHelp(const std::vector<std::string>& words);

// Runs `command`, writing its answer on `out`. Returns its exit status; a failure is written
// as "lyrcorr: " + message on `err` unless `error` is given, which then receives the message.
int RunCommand(const Command& command, const Arguments& args, std::ostream& out,
               std::ostream& err, std::string* error = nullptr);

}  // namespace lyrcorr

#endif  // LYRCORR_DISPATCH_H
