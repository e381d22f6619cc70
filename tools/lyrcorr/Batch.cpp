// lyrcorr batch: many read-only commands answered on one opening of the database.
#include <fstream>
#include <iostream>
#include <sstream>

#include "Commands.h"
#include "Database.h"
#include "Dispatch.h"
#include "JsonWriter.h"

namespace lyrcorr {

namespace {

// Splits a line into words as a POSIX shell would, without expansions: blanks separate
// words; '...' keeps its text as it is; "..." keeps it but for \" \\ \$ \` (a backslash
// before another character stays); outside quotes a backslash keeps the next character.
std::vector<std::string> SplitWords(const std::string& line) {
  // Each pass of the outer loop skips blanks and builds one word, so a line of blanks gives no
  // words; for example a'b c'"d\"e" is one word, ab cd"e.
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    std::string word;
    // A word runs on across quoted and escaped parts until an unquoted blank, so quotes may start
    // or end in the middle of a word.
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
      char c = line[pos++];
      if (c == '\'') {
        std::size_t end = line.find('\'', pos);
        // A bad quote throws with status 2; Answer1 turns it into a failed answer for that line
        // only.
        if (end == std::string::npos) throw ToolError("unterminated ' quote", 2);
        word.append(line, pos, end - pos);
        pos = end + 1;
      } else if (c == '"') {
        while (true) {
          if (pos >= line.size()) throw ToolError("unterminated \" quote", 2);
          char d = line[pos++];
          if (d == '"') break;
          // Only these four characters lose the backslash; "a\nb" keeps the backslash and gives
          // a\nb.
          if (d == '\\' && pos < line.size() &&
              (line[pos] == '"' || line[pos] == '\\' || line[pos] == '$' || line[pos] == '`')) {
            d = line[pos++];
          }
          word += d;
        }
      } else if (c == '\\') {
        // A backslash at the very end of the line is dropped without adding anything.
        if (pos < line.size()) word += line[pos++];
      } else {
        word += c;
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// A JSON document on one line: outside strings (where JsonString escapes every line end)
// a line end and the indentation after it are only layout.
std::string OneLine(std::string json) {
  std::string out;
  out.reserve(json.size());
  // True from a line end until the first character that is not a space, so only indentation is
  // removed; spaces inside a line are kept. For example "{\n  \"a\": 1\n}\n" becomes {"a": 1}.
  bool indenting = false;
  for (char c : json) {
    if (c == '\n') {
      indenting = true;
    } else if (!(indenting && c == ' ')) {
      indenting = false;
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The result of one batch line; RunBatch reports `text` as the error when `ok` is false, and
// otherwise as the result.
struct Answer {
  bool ok = true;
  bool json = false;  // `text` is a JSON document
  std::string text;   // the answer (JSON mode) or the error message
};

// Runs one command line against the already open `mgr`, or fails it; a ToolError from parsing or
// from the command is caught here so the batch goes on with the next line.
Answer Answer1(const std::string& db, Lyr_CorrMgr& mgr, const std::string& line, bool json,
               std::ostream& textOut) {
  Answer answer;
  try {
    std::vector<std::string> words = SplitWords(line);
    // words[0] exists because RunBatch passes only lines with a non-blank character, and these
    // always give at least one word.
    const Command* command = FindCommand(words[0]);
    if (!command) throw ToolError("unknown command '" + words[0] + "'", 2);
    if (!command->readOnly) throw ToolError(words[0] + " cannot run in batch", 2);
    words.erase(words.begin());
    // Help is checked before the database name is inserted. In text mode it is printed here, and
    // RunBatch prints nothing more for a line that succeeds, so it appears once.
    if (AsksForHelp(words)) {
      answer.text = CommandHelp(*command);
      if (!json) textOut << answer.text;
      return answer;
    }
    // The command line leaves the database out, so it goes in as the first positional. A name
    // starting with '-' gets "./" in front so the parser does not take it for an option.
    words.insert(words.begin(), !db.empty() && db[0] == '-' ? "./" + db : db);
    Arguments args = ParseArguments(*command, words);
    args.openDatabase = &mgr;
    // In JSON mode, a command that accepts --json is made to answer in JSON unless it was given
    // --format, so its document can be embedded as is. Other commands' text becomes a JSON string.
    if (json && command->flags.count("--json") && !args.Has("--format")) {
      args.options["--json"] = "";
      answer.json = true;
    }
    std::ostringstream buffer;
    // In text mode output goes straight to `textOut` and `buffer` stays empty. answer.text is
    // handed over and returned untouched on a non-zero status, as the error text.
    int status = RunCommand(*command, args, json ? buffer : textOut, std::cerr, &answer.text);
    if (status != 0) {
      answer.ok = false;
      return answer;
    }
    answer.text = answer.json ? OneLine(buffer.str()) : buffer.str();
  } catch (const ToolError& error) {
    answer.ok = false;
    answer.text = error.what();
  }
  return answer;
}

}  // namespace

// Reads commands from the file in positional[1], or from standard input when it is absent or "-".
// It answers each line in turn on one read-only opening of positional[0].
int RunBatch(const Arguments& args, std::ostream& out) {
  const std::string& db = args.positional[0];
  std::string source = args.positional.size() > 1 ? args.positional[1] : "-";
  std::ifstream file;
  if (source != "-") {
    file.open(source, std::ios::binary);
    if (!file) throw ToolError(source + ": cannot open it");
  }
  std::istream& input = source == "-" ? std::cin : file;
  std::string shownSource = source == "-" ? "<stdin>" : source;
  bool json = args.Has("--json");
  auto mgr = OpenDatabase(db, OpenMode::kReadOnly);
  bool failed = false;
  std::string line;
  // `number` counts every line read, including skipped ones, so reported numbers match the lines
  // of the source.
  for (std::size_t number = 1; std::getline(input, line); ++number) {
    // Accepts CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    // Blank lines and lines whose first non-blank character is '#' are skipped and give no answer.
    if (first == std::string::npos || line[first] == '#') continue;
    std::size_t last = line.find_last_not_of(" \t");
    std::string command = line.substr(first, last - first + 1);
    Answer answer = Answer1(db, *mgr, command, json, out);
    // Any failed line makes the exit status 1, but later lines still run.
    failed = failed || !answer.ok;
    // JSON mode writes one object per line: line, command, ok, then error or result.
    if (json) {
      JsonWriter writer(out);
      writer.BeginObject().Member("line", number).Member("command", command);
      writer.Member("ok", answer.ok);
      if (!answer.ok) {
        writer.Member("error", answer.text);
      } else if (answer.json) {
        // Raw inserts the one-line JSON from OneLine, so the result is a nested value rather than
        // a string.
        writer.Key("result").Raw(answer.text);
      } else {
        writer.Member("result", answer.text);
      }
      writer.EndObject();
      out << "\n";
    } else {
      if (!answer.ok) {
        // Flushing first keeps the error in order with the answers already written to `out`.
        out.flush();
        std::cerr << "lyrcorr: " << shownSource << ":" << number << ": " << answer.text << "\n";
      }
      // Every answer in text mode, failed or not, is followed by an empty line that separates it
      // from the next.
      out << "\n";
    }
  }
  // Only a stream failure counts here; reaching the end of input is the normal exit from the loop.
  if (input.bad()) throw ToolError(shownSource + ": read error");
  return failed ? 1 : 0;
}

}  // namespace lyrcorr
