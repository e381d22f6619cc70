// lyrcorr: looks into, builds and exports correlation databases from a shell.
// The commands and the import format are described in doc/lyrcorr.md and by --help.

#include <iostream>
#include <string>
#include <vector>

#include "Database.h"
#include "Dispatch.h"

#ifndef LYRCORR_VERSION
#define LYRCORR_VERSION "unknown"
#endif

// Exit status: 0 for help and version, 2 for a missing or unknown command or a misused help, the
// ToolError's own code for bad arguments, 1 when output cannot be written, otherwise the command's
// status.
int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 2) {
    std::cerr << lyrcorr::OverallUsage();
    return 2;
  }
  std::string first = argv[1];
  std::vector<std::string> words(argv + 2, argv + argc);
  if (first == "--help" || first == "-h" || (first == "help" && words.empty())) {
    std::cout << lyrcorr::OverallUsage();
    return 0;
  }
  if (first == "--version" || first == "version") {
    std::cout << "lyrcorr " LYRCORR_VERSION "\n";
    return 0;
  }
  // With "help CMD" the command name replaces first, so the lookup below serves it and a help
  // request among the command's own words alike.
  bool help = first == "help";
  if (help) {
    if (words.size() != 1) {
      std::cerr << "lyrcorr: help takes one command name (see lyrcorr --help)\n";
      return 2;
    }
    first = words[0];
  }
  const lyrcorr::Command* command = lyrcorr::FindCommand(first);
  if (!command) {
    std::cerr << "lyrcorr: unknown command '" << first << "' (see lyrcorr --help)\n";
    return 2;
  }
  if (help || lyrcorr::AsksForHelp(words)) {
    std::cout << lyrcorr::CommandHelp(*command);
    return 0;
  }
  lyrcorr::Arguments args;
  try {
    args = lyrcorr::ParseArguments(*command, words);
    args.program = argv[0];
  } catch (const lyrcorr::ToolError& error) {
    std::cerr << "lyrcorr: " << error.what() << "\n";
    return error.GetExitCode();
  }
  int status = lyrcorr::RunCommand(*command, args, std::cout, std::cerr);
  // Flushing before the check makes write errors still held in the buffer show in cout's state;
  // any failure then yields 1 even when the command itself succeeded.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "lyrcorr: cannot write the output\n";
    return 1;
  }
  return status;
}
