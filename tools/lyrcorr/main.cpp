// lyrcorr: looks into, builds and exports correlation databases from a shell.
// The commands and the import format are described in doc/lyrcorr.md and by --help.

#include <cstring>
#include <iostream>
#include <set>

#include "Commands.h"
#include "Database.h"

namespace {

using lyrcorr::Arguments;

const char kUsage[] =
    "usage: lyrcorr COMMAND DB [ARGS...]\n"
    "\n"
    "Objects are named by absolute name: /stage/block/ is a container, /stage/block/net an item.\n"
    "\n"
    "commands:\n"
    "  demo DB [--force]                 write an example database of a small design flow\n"
    "  info DB                           counts of objects, pools and streams; file size\n"
    "  ls DB [CONTAINER] [-R]            child containers and items (-R: the whole subtree)\n"
    "  show DB OBJECT                    properties and relationships of an item or container\n"
    "  sources DB ITEM [--in C | --beneath C]\n"
    "                                    items upstream of ITEM (directly in / beneath C)\n"
    "  derived DB ITEM [--in C | --beneath C]\n"
    "                                    items downstream of ITEM (directly in / beneath C)\n"
    "  immediate DB ITEM [--up | --down] the items one relationship upstream (or downstream)\n"
    "  lineage DB ITEM [--up | --down | --both] [--depth N|unlimited] [--max-nodes N]\n"
    "          [--format text|json|dot|mermaid] [--svg FILE]\n"
    "                                    the items within N hops (default: both ways, 3)\n"
    "  find DB PATTERN [--containers] [--prop NAME[=VALUE]] [--limit N]\n"
    "                                    items (or containers) whose names match PATTERN\n"
    "  export DB ITEM --up|--down [--beneath C] [--format dot|json] [--svg FILE]\n"
    "         [--max-nodes N] [--force]  the lineage subgraph as Graphviz DOT or JSON; --svg\n"
    "                                    stops above N nodes (2000) unless --force\n"
    "  import DB FILE|- [--max-line-length BYTES]\n"
    "                                    add the objects of a line-format file (or stdin);\n"
    "                                    lines may hold up to 64 MiB unless set\n"
    "  validate DB                       self-validation of the library; exit 1 on a problem\n"
    "  dump DB                           the library's debug dump of every object\n"
    "  --help                            this text\n"
    "\n"
    "Databases open read-only except for demo and import. Errors print one line on stderr\n"
    "and exit non-zero. See doc/lyrcorr.md for the import format.\n";

struct Command {
  const char* name;
  int (*run)(const Arguments&, std::ostream&);
  std::size_t minPositional;
  std::size_t maxPositional;
  std::set<std::string> flags;
  std::set<std::string> valued;
};

const Command kCommands[] = {
    {"demo", lyrcorr::RunDemo, 1, 1, {"--force", "-f"}, {}},
    {"info", lyrcorr::RunInfo, 1, 1, {}, {}},
    {"ls", lyrcorr::RunList, 1, 2, {"-R"}, {}},
    {"show", lyrcorr::RunShow, 2, 2, {}, {}},
    {"sources", lyrcorr::RunSources, 2, 2, {}, {"--in", "--beneath"}},
    {"derived", lyrcorr::RunDerived, 2, 2, {}, {"--in", "--beneath"}},
    {"immediate", lyrcorr::RunImmediate, 2, 2, {"--up", "--down"}, {}},
    {"lineage",
     lyrcorr::RunLineage,
     2,
     2,
     {"--up", "--down", "--both"},
     {"--depth", "--max-nodes", "--format", "--svg"}},
    {"find", lyrcorr::RunFind, 2, 2, {"--containers"}, {"--prop", "--limit"}},
    {"export",
     lyrcorr::RunExport,
     2,
     2,
     {"--up", "--down", "--force"},
     {"--beneath", "--format", "--svg", "--max-nodes"}},
    {"import", lyrcorr::RunImport, 2, 2, {}, {"--max-line-length"}},
    {"validate", lyrcorr::RunValidate, 1, 1, {}, {}},
    {"dump", lyrcorr::RunDump, 1, 1, {}, {}},
};

Arguments Parse(const Command& command, int argc, char** argv) {
  Arguments args;
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (word.size() > 1 && word[0] == '-') {
      std::string value;
      std::size_t equals = word.find('=');
      bool inlineValue = word.compare(0, 2, "--") == 0 && equals != std::string::npos;
      if (inlineValue) {
        value = word.substr(equals + 1);
        word.erase(equals);
      }
      if (command.flags.count(word) && !inlineValue) {
        args.options[word] = "";
      } else if (command.valued.count(word)) {
        if (!inlineValue) {
          if (i + 1 >= argc) throw lyrcorr::ToolError(word + " needs a value", 2);
          value = argv[++i];
        }
        args.options[word] = value;
      } else {
        throw lyrcorr::ToolError(std::string("unknown option ") + word + " for " + command.name +
                                     " (see lyrcorr --help)",
                                 2);
      }
    } else {
      args.positional.push_back(word);
    }
  }
  if (args.positional.size() < command.minPositional ||
      args.positional.size() > command.maxPositional) {
    throw lyrcorr::ToolError(
        std::string("wrong number of arguments for ") + command.name + " (see lyrcorr --help)", 2);
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    std::cout << kUsage;
    return 0;
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    try {
      int status = command.run(Parse(command, argc, argv), std::cout);
      std::cout.flush();
      if (!std::cout) {
        std::cerr << "lyrcorr: cannot write the output\n";
        return 1;
      }
      return status;
    } catch (const lyrcorr::ToolError& error) {
      std::cout.flush();
      std::cerr << "lyrcorr: " << error.what() << "\n";
      return error.GetExitCode();
    } catch (const Fen::Exception& error) {
      std::cout.flush();
      std::cerr << "lyrcorr: " << lyrcorr::DescribeException(error) << "\n";
      return 1;
    } catch (const std::exception& error) {
      std::cout.flush();
      std::cerr << "lyrcorr: " << error.what() << "\n";
      return 1;
    }
  }
  std::cerr << "lyrcorr: unknown command '" << argv[1] << "' (see lyrcorr --help)\n";
  return 2;
}
