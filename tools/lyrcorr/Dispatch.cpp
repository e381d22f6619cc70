/*
 * Holds the fixed table of commands and the steps that use it: find a command by name, parse its
 * words into Arguments, run it, and turn any exception into a message and a status. The table is
 * built once on first use, and every lookup, help text and parse reads from it. ParseArguments
 * checks words only against a command's flags and valued sets and its positional bounds, leaving
 * the meaning of values to the command. RunCommand is where ToolError, library and standard
 * exceptions become a line on err or a message for the caller.
 */
#include "Dispatch.h"

#include <iostream>
#include <sstream>

#include "Database.h"
#include "Serve.h"

namespace lyrcorr {

namespace {

// CommandHelp appends this to commands that take --json, except export and lineage, whose details
// describe --json themselves.
const char kJsonHelp[] =
    "  --json  one JSON document on stdout instead of text (see doc/lyrcorr.md)\n";

// Each entry gives the name and handler, then the minimum and maximum number of positional words,
// then flags, valued options, usage, summary and details. The last field says whether batch may
// run the command on its shared read-only database. export allows a single positional word because
// --all takes only DB.
std::vector<Command> MakeCommands() {
  return {
      {"demo", RunDemo, 1, 1, {"--force", "-f"}, {}, "demo DB [--force]",
       "write an example database of a small design flow",
       "An existing DB is replaced only with --force (-f).\n", false},
      {"info", RunInfo, 1, 1, {"--streams", "--json"}, {}, "info DB [--streams] [--json]",
       "file size, counts of objects, items per top-level container",
       "  --streams  also the streams of the file with their sizes\n", true},
      {"ls", RunList, 1, 2, {"-R", "--json"}, {}, "ls DB [CONTAINER] [-R] [--json]",
       "child containers and items (-R: the whole subtree)",
       "CONTAINER defaults to /. Containers come first, in the order they were added, then\n"
       "the items sorted by name.\n",
       true},
      {"show", RunShow, 2, 2, {"--json"}, {}, "show DB OBJECT [--json]",
       "properties and relationships of an item or container",
       "OBJECT is an item (/a/b/x) or a container (/a/b/).\n", true},
      {"sources", RunSources, 2, 2, {"--json"}, {"--in", "--beneath"},
       "sources DB ITEM [--in C | --beneath C] [--json]",
       "items upstream of ITEM (directly in / beneath C)", "", true},
      {"derived", RunDerived, 2, 2, {"--json"}, {"--in", "--beneath"},
       "derived DB ITEM [--in C | --beneath C] [--json]",
       "items downstream of ITEM (directly in / beneath C)", "", true},
      {"immediate", RunImmediate, 2, 2, {"--up", "--down", "--json"}, {},
       "immediate DB ITEM [--up | --down] [--json]",
       "the items one relationship upstream (or downstream) of ITEM", "", true},
      {"lineage", RunLineage, 2, 2, {"--up", "--down", "--both", "--json"},
       {"--depth", "--max-nodes", "--format", "--svg"},
       "lineage DB ITEM [--up | --down | --both] [--depth N|unlimited] [--max-nodes N]\n"
       "        [--format text|json|dot|mermaid] [--svg FILE] [--json]",
       "the items within N hops of ITEM (default: both ways, 3)",
       "  --depth N       how many hops to follow (default 3; unlimited: no bound)\n"
       "  --max-nodes N   at most N items (a note tells when the lineage goes on)\n"
       "  --format F      text (default), json, dot or mermaid\n"
       "  --svg FILE      render the DOT drawing to FILE with Graphviz\n"
       "  --json          the same as --format json\n",
       true},
      {"find", RunFind, 2, 2, {"--containers", "--json"}, {"--prop", "--limit"},
       "find DB PATTERN [--containers] [--prop NAME[=VALUE]] [--limit N] [--json]",
       "items (or containers) whose names match PATTERN", "", true},
      {"export", RunExport, 1, 2, {"--up", "--down", "--both", "--all", "--json", "--force"},
       {"--beneath", "--format", "--svg", "--show-prop", "--max-nodes", "--depth"},
       "export DB ITEM --up|--down [--beneath C] [--format dot|json|mermaid] [--svg FILE]\n"
       "       [--show-prop NAME]... [--max-nodes N] [--force]\n"
       "  or   export DB ITEM --format html [--up|--down|--both] [--depth N] [--max-nodes N]\n"
       "  or   export DB --all --format import",
       "the lineage subgraph (DOT, JSON, Mermaid, the HTML browser), or the whole database",
       "  --show-prop NAME  put the value of property NAME into the node labels (dot, SVG,\n"
       "                    mermaid); repeatable\n"
       "  --json            the same as --format json\n"
       "  --all             the whole database in the import format (--format import)\n"
       "  --max-nodes N     --svg stops above N nodes (default 2000) unless --force;\n"
       "                    --format html: at most N items (default 500)\n"
       "  --force           render the SVG however many nodes the subgraph has\n"
       "--format html writes the lineage browser of `lyrcorr serve` as one self-contained\n"
       "file (no server, no network) holding the items within --depth hops of ITEM (default\n"
       "3; unlimited: no bound), upstream, downstream or both (the default):\n"
       "  lyrcorr export DB ITEM --format html > lineage.html\n",
       true},
      {"import", RunImport, 2, 2, {"--strict"}, {"--max-line-length"},
       "import DB FILE|- [--strict] [--max-line-length BYTES]",
       "add the objects of a line-format file (or stdin)",
       "Lines whose objects or relationships exist already are skipped; a summary of what was\n"
       "created and skipped goes to stderr.\n"
       "  --strict                  a prop or link line naming an item that neither exists nor\n"
       "                            was declared by an earlier line is an error (nothing is\n"
       "                            imported)\n"
       "  --max-line-length BYTES   the longest line accepted (default 64 MiB)\n",
       false},
      {"diff", RunDiff, 2, 2, {"--json"}, {}, "diff A B [--json]",
       "what is in one database and not in the other",
       "Import-format lines prefixed with - (only in A) or + (only in B); exit 0 when the\n"
       "databases are equal, 1 when they differ.\n",
       false},
      {"batch", RunBatch, 1, 2, {"--json"}, {}, "batch DB [FILE|-] [--json]",
       "run many read-only commands on one opening of DB",
       "One command per line of FILE (default stdin), written as on the command line\n"
       "without DB; blank lines and # comments are skipped. Text: each answer followed by an\n"
       "empty line. --json: one JSON object per command (JSON Lines). Exit 1 when any\n"
       "command failed.\n",
       false},
      {"serve", RunServe, 1, 1, {}, {"--port", "--bind"}, "serve DB [--port N] [--bind ADDR]",
       "browse the lineage in a web browser (a page and a JSON API over HTTP)",
       "Opens DB read-only and serves the lineage browser at http://127.0.0.1:8080/ until\n"
       "SIGINT (Ctrl-C) or SIGTERM; prints \"lyrcorr serve: listening on URL\" when ready and\n"
       "one line per request on stderr. The JSON API is described in doc/lyrcorr.md.\n"
       "  --port N     the TCP port (default 8080; 0 picks a free one)\n"
       "  --bind ADDR  the address to listen on (default 127.0.0.1, this machine only;\n"
       "               0.0.0.0 lets every machine that reaches this one read the database)\n",
       false},
      {"validate", RunValidate, 1, 1, {"--json"}, {}, "validate DB [--json]",
       "self-validation of the library; exit 1 on a problem", "", true},
      {"dump", RunDump, 1, 1, {}, {}, "dump DB", "the library's debug dump of every object", "",
       true},
  };
}

}  // namespace

const std::vector<Command>& Commands() {
  // The function-local static is built on the first call only and its elements never move, so the
  // pointers FindCommand returns stay valid for the whole run.
  static const std::vector<Command> commands = MakeCommands();
  return commands;
}

// A linear search in table order; the first entry with exactly this name wins.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::string OverallUsage() {
  std::ostringstream text;
  text << "usage: lyrcorr COMMAND DB [ARGS...]\n"
          "       lyrcorr help COMMAND | COMMAND --help | --version\n"
          "\n"
          "Objects are named by absolute name: /stage/block/ is a container, /stage/block/net an "
          "item;\n"
          "a name holding \"/\", \"\\\" or control bytes is written with \\/, \\\\, \\n, \\t, "
          "\\xNN.\n"
          "\n"
          "commands:\n";
  for (const Command& command : Commands()) {
    std::string usage = command.usage;
    // A usage of several lines is printed line by line, each indented two spaces, with the summary
    // below the last line indented six.
    for (std::size_t pos; (pos = usage.find('\n')) != std::string::npos;) {
      text << "  " << usage.substr(0, pos) << "\n";
      usage.erase(0, pos + 1);
    }
    text << "  " << usage << "\n      " << command.summary << "\n";
  }
  text << "\n"
          "Databases open read-only except for demo and import. Errors print one line on stderr\n"
          "and exit non-zero. See doc/lyrcorr.md for the import format.\n";
  return text.str();
}

std::string CommandHelp(const Command& command) {
  std::string text = std::string("usage: lyrcorr ") + command.usage + "\n\n" + command.summary +
                     ".\n";
  // details may be the empty string; checking its first byte skips the blank separator line in
  // that case.
  if (*command.details) text += std::string("\n") + command.details;
  // export and lineage are left out because their details already explain --json.
  if (command.flags.count("--json") && std::string(command.name) != "export" &&
      std::string(command.name) != "lineage") {
    text += kJsonHelp;
  }
  return text;
}

// Help words are found anywhere among the words, even after positional words or where a valued
// option would take its value.
bool AsksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

Arguments ParseArguments(const Command& command, const std::vector<std::string>& words) {
  Arguments args;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    // A lone "-" is positional, so it can stand for stdin as in import and batch.
    if (word.size() > 1 && word[0] == '-') {
      std::string value;
      std::size_t equals = word.find('=');
      // Only a double-dash word is split at its first '=', so "--depth=5" gives "--depth" the
      // value "5". A word like "-x=1" stays whole and then fails as an unknown option.
      bool inlineValue = word.compare(0, 2, "--") == 0 && equals != std::string::npos;
      if (inlineValue) {
        value = word.substr(equals + 1);
        word.erase(equals);
      }
      // A flag written with an inline value is not accepted as a flag; unless it is also a valued
      // option, "--json=1" ends as an unknown option.
      if (command.flags.count(word) && !inlineValue) {
        args.options[word] = "";
      } else if (command.valued.count(word)) {
        if (!inlineValue) {
          if (i + 1 >= words.size()) throw ToolError(word + " needs a value", 2);
          // The next word is taken as the value even when it starts with '-'.
          value = words[++i];
        }
        // options keeps the last value of a repeated option, while lists keeps every value in
        // order, as --show-prop needs.
        args.options[word] = value;
        args.lists[word].push_back(value);
      } else {
        throw ToolError(std::string("unknown option ") + word + " for " + command.name +
                            " (see lyrcorr --help)",
                        2);
      }
    } else {
      args.positional.push_back(word);
    }
  }
  // Positional counts are checked only after all words are read, so options may stand anywhere
  // among the positional words.
  if (args.positional.size() < command.minPositional ||
      args.positional.size() > command.maxPositional) {
    throw ToolError(
        std::string("wrong number of arguments for ") + command.name + " (see lyrcorr --help)", 2);
  }
  return args;
}

int RunCommand(const Command& command, const Arguments& args, std::ostream& out,
               std::ostream& err, std::string* error) {
  std::string message;
  int status;
  // Every catch below sets status, so it is never read unset; exceptions outside these three types
  // are not handled here and propagate.
  try {
    return command.run(args, out);
  } catch (const ToolError& failure) {
    // ToolError is handled before std::exception, which it derives from through runtime_error, so
    // its own exit status is kept.
    message = failure.what();
    status = failure.GetExitCode();
  } catch (const Fen::Exception& failure) {
    message = DescribeException(failure);
    status = 1;
  } catch (const std::exception& failure) {
    message = failure.what();
    status = 1;
  }
  // When error is given, nothing is written to err and the caller decides how to show the message.
  if (error) {
    *error = message;
  } else {
    // out is flushed first, so an answer written before the failure appears ahead of the error
    // line when both streams share a terminal.
    out.flush();
    err << "lyrcorr: " << message << "\n";
  }
  return status;
}

}  // namespace lyrcorr
