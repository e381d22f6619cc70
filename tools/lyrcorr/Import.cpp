/*
 * Applies a line-based text format to a Lyr_CorrMgr database: containers, items, explicit links,
 * implicit relationships, and properties on objects or on the last relationship. RunImport opens
 * the input and the database, and Importer::ApplyFile reads lines through LineReader. ApplyLine
 * tokenises each line, brings the name tokens into one escaped name form and dispatches on the
 * keyword. Item lines are only queued; the queue is created, sorted by name, before any other
 * keyword runs and again in Finish after the last line. Each Apply method skips what already
 * exists and counts what it creates or skips, and RunImport commits only when something changed or
 * the database is new. Caches of containers by name and by parent and segment, the last
 * relationship and m_lineNumber are shared across lines, and every failure throws ToolError
 * prefixed with source and line.
 */
#include "Import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <tuple>

#include "Commands.h"
#include "Database.h"
#include "Interrupt.h"
#include "Text.h"

namespace lyrcorr {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 otherwise; callers check both digits before
// combining them, so "4f" gives 4*16+15 = 79.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only space and tab separate tokens; a '\r' is removed only at the very end of a line by
// ApplyLine, so elsewhere it stays inside a token.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// kNameForm: the absolute names of a line are read into one form before they are looked up.
// It holds each byte of a name as it is, except a backslash, written "\\", and a "/" that
// belongs to a name, written "\/"; every other "/" separates names. Lines without escapes
// keep their names as they are.

// Appends one byte of a name in that form.
void AppendNameByte(std::string& out, char c) {
  // Escaping a decoded backslash or slash keeps it from being read later as an escape or a
  // separator: \x2f gives "\/", a slash inside the name rather than a new level.
  if (c == '\\' || c == '/') out += '\\';
  out += c;
}

// The name form of an unquoted token: \/ \\ \n \t \r \" and \xHH are read as escapes; a
// backslash before anything else stands for itself.
std::string NameFromPlainToken(const std::string& token) {
  // Without a backslash the plain token is already in the name form.
  if (token.find('\\') == std::string::npos) return token;
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    char next = i + 1 < token.size() ? token[i + 1] : '\0';
    if (c != '\\') {
      out += c;
    } else if (next == '/' || next == '\\') {
      out += c;
      out += next;
      ++i;
    } else if (next == 'n' || next == 't' || next == 'r' || next == '"') {
      // These bytes can never be separators or escapes, so they are stored raw.
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : '"';
      ++i;
    } else if (next == 'x' && i + 3 < token.size() && HexDigit(token[i + 2]) >= 0 &&
               HexDigit(token[i + 3]) >= 0) {
      // Both hex digits must exist (i+3 is in range) and be valid; "\x41" gives 'A', and i skips
      // the x and both digits.
      AppendNameByte(out, static_cast<char>(HexDigit(token[i + 2]) * 16 + HexDigit(token[i + 3])));
      i += 3;
    } else {
      // An unknown escape or a trailing backslash is stored as an escaped backslash, so "a\q"
      // becomes a name holding a literal backslash before q.
      out += "\\\\";
    }
  }
  return out;
}

// The plain text of a token in the name form (for the tokens that are not names).
std::string TextFromNameForm(const std::string& token) {
  // Drops each escaping backslash and keeps the byte after it, so "a\/b" gives "a/b"; a lone
  // trailing backslash is kept.
  if (token.find('\\') == std::string::npos) return token;
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '\\' && i + 1 < token.size()) ++i;
    out += token[i];
  }
  return out;
}

// True when the "/" at `pos` separates names (an even number of backslashes before it).
bool IsSeparator(std::string_view name, std::size_t pos) {
  // Counts the backslashes just before pos, stopping at the start of the string; an even count
  // means they escape each other, so in "a\\/b" the slash separates and in "a\/b" it does not.
  std::size_t backslashes = 0;
  while (pos > backslashes && name[pos - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 0;
}

// The last separating "/" at or before `before`, npos when there is none.
std::size_t LastSeparator(std::string_view name, std::size_t before) {
  // rfind starts at `before`; each escaped slash found makes the search go on from the byte before
  // it.
  std::size_t pos = name.rfind('/', before);
  while (pos != std::string_view::npos && !IsSeparator(name, pos)) {
    if (pos == 0) return std::string_view::npos;
    pos = name.rfind('/', pos - 1);
  }
  return pos;
}

// A container name starts and ends with a separating slash, so "/" alone and "/a/b/" qualify,
// while "/a/b\/" is an item named "b/" in /a/.
bool IsContainerName(const std::string& name) {
  return !name.empty() && name[0] == '/' && name.back() == '/' &&
         IsSeparator(name, name.size() - 1);
}

bool IsItemName(const std::string& name) {
  // Any absolute name that is not a container name counts as an item name.
  return !name.empty() && name[0] == '/' && !IsContainerName(name);
}

// The display form of a name in the name form, for messages: as the commands print it.
std::string Shown(const std::string& name) {
  // Escape pairs are copied as they stand, and control bytes and DEL go one at a time through
  // EscapeName, so messages carry no raw control bytes.
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    if (name[i] == '\\' && i + 1 < name.size()) {
      out += name[i];
      out += name[++i];
    } else if (byte < ' ' || byte == 0x7F) {
      out += EscapeName(std::string(1, name[i]));
    } else {
      out += name[i];
    }
  }
  return out;
}

template <class Items>
std::vector<const Lyr_CorrItem*> SortedUnique(const Items& items) {
  // Sorting by pointer and removing repeats turns a member list into a set, so two relationships
  // compare equal whatever their order or duplicates.
  std::vector<const Lyr_CorrItem*> sorted(items.begin(), items.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

bool SameText(const char* a, const char* b) {
  // Two null pointers count as the same text and one null against any text does not; used for the
  // optional pattern and format of implicit relationships.
  if (!a || !b) return !a && !b;
  return std::strcmp(a, b) == 0;
}

}  // namespace

// A progress bar on stderr, drawn only when stderr is a terminal and the input is large.
class Importer::ProgressBar {
 public:
  // m_total is 0 when the input size is unknown; drawing is enabled only for a terminal stderr.
  explicit ProgressBar(uint64_t totalBytes)
      : m_total(totalBytes), m_enabled(isatty(STDERR_FILENO) != 0) {}
  ~ProgressBar() { Clear(); }
  void Update(uint64_t bytes, std::size_t lines) {
    // Draws only on every kLinesPerUpdate-th line, so an input of fewer than 65536 lines never
    // shows the bar.
    if (!m_enabled || lines % kLinesPerUpdate != 0) return;
    m_drawn = true;
    // With no known size only the line count can be shown.
    if (m_total == 0) {
      std::fprintf(stderr, "\rimporting: %zu lines", lines);
    } else {
      // For 3,000,000 of 12,000,000 bytes, percent is 25 and filled is 25*30/100 = 7 '#'
      // characters; percent is capped at 100 when more bytes are read than the starting size.
      int percent = static_cast<int>(bytes * 100 / m_total);
      if (percent > 100) percent = 100;
      char bar[kWidth + 1];
      int filled = percent * kWidth / 100;
      for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
      bar[kWidth] = '\0';
      std::fprintf(stderr, "\rimporting [%s] %3d%%  %zu lines", bar, percent, lines);
    }
    std::fflush(stderr);
  }
  void Say(const char* text) {
    // Replaces the bar only when one was drawn; "\033[K" clears the rest of the terminal line.
    if (!m_drawn) return;
    std::fprintf(stderr, "\r\033[K%s", text);
    std::fflush(stderr);
  }
  void Clear() {
    // Erases the bar so later stderr output starts on a clean line; the destructor calls this too.
    if (!m_drawn) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_drawn = false;
  }

 private:
  static constexpr std::size_t kLinesPerUpdate = 65536;
  static constexpr int kWidth = 30;
  uint64_t m_total;
  bool m_enabled;
  bool m_drawn = false;
};

// "-" is named "<stdin>" in messages; seeding "/" ends the walks in GetContainer and the recursion
// in FindExistingContainer at the top container.
Importer::Importer(Lyr_CorrMgr& mgr, std::string source, bool strict)
    : m_mgr(mgr), m_source(source == "-" ? "<stdin>" : std::move(source)), m_strict(strict) {
  m_containers.emplace("/", mgr.GetTopContainer());
}

Importer::~Importer() = default;

bool Importer::Changed() const {
  // Skipped counts are left out, so an input whose content is all present already leads to no
  // commit.
  return m_counts.containers || m_counts.items || m_counts.links ||
         m_counts.implicitRelationships || m_counts.properties;
}

void Importer::SayCommitting() {
  if (m_progress) m_progress->Say("committing...");
}

void Importer::Fail(const std::string& message) const {
  // The line number is the one ApplyLine or CreatePendingItems set before doing the work that
  // failed.
  throw ToolError(m_source + ":" + std::to_string(m_lineNumber) + ": " + message);
}

// Whitespace-separated tokens; a token that starts with '"' runs to the closing quote and
// may hold \" \\ \/ \n \t \r and \xHH escapes. A quoted token is kept in the name form
// (kNameForm); PrepareTokens makes plain text of those that are not names.
std::vector<std::string> Importer::Tokenize(std::string_view line, std::vector<bool>& quoted,
                                            std::size_t maxTokens) const {
  // maxTokens lets ApplyLine read only the keyword without scanning the rest of a long line.
  std::vector<std::string> tokens;
  quoted.clear();
  std::size_t pos = 0;
  while (tokens.size() < maxTokens) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) break;
    std::string token;
    if (line[pos] != '"') {
      std::size_t end = pos;
      while (end < line.size() && !IsBlank(line[end])) ++end;
      tokens.emplace_back(line.substr(pos, end - pos));
      quoted.push_back(false);
      pos = end;
      continue;
    }
    // Skips the opening quote; reaching the line end before the closing one fails.
    ++pos;
    while (true) {
      if (pos >= line.size()) Fail("unterminated quoted string");
      char c = line[pos++];
      if (c == '"') break;
      if (c != '\\') {
        token += c;
        continue;
      }
      if (pos >= line.size()) Fail("unterminated quoted string");
      char escaped = line[pos++];
      switch (escaped) {
        case '"':
          token += '"';
          break;
        case '\\':
        case '/':
          // Backslash and slash stay escaped so the quoted token keeps the name form; quote, n, t
          // and r become raw bytes.
          token += '\\';
          token += escaped;
          break;
        case 'n':
          token += '\n';
          break;
        case 't':
          token += '\t';
          break;
        case 'r':
          token += '\r';
          break;
        case 'x': {
          // Both digits are checked in range before reading; the byte goes through AppendNameByte
          // so \x2f becomes an escaped slash.
          int high = pos < line.size() ? HexDigit(line[pos]) : -1;
          int low = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
          if (high < 0 || low < 0) Fail("\\x needs two hexadecimal digits");
          AppendNameByte(token, static_cast<char>(high * 16 + low));
          pos += 2;
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + escaped + " in a quoted string");
      }
    }
    // Rejects text glued to a closing quote such as "a"b; the quote must be followed by a blank or
    // the line end.
    if (pos < line.size() && !IsBlank(line[pos])) Fail("a closing quote must end the token");
    tokens.push_back(std::move(token));
    quoted.push_back(true);
  }
  return tokens;
}

void Importer::PrepareTokens(std::vector<std::string>& tokens,
                             const std::vector<bool>& quoted) const {
  // Decides by keyword which tokens are names: all of container and item, all of link except an
  // unquoted "->", the two containers of implicit, the object of prop, none of relprop.
  const std::string& keyword = tokens[0];
  auto isName = [&keyword, &tokens, &quoted](std::size_t i) {
    if (keyword == "container" || keyword == "item") return true;
    if (keyword == "link") return quoted[i] || tokens[i] != "->";
    if (keyword == "implicit") return i == 1 || i == 2;
    if (keyword == "prop") return i == 1;
    return false;
  };
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (isName(i)) {
      // Unquoted names have their escapes decoded into the name form; quoted non-names become
      // plain text, while unquoted non-names keep every byte, so an unquoted value a\nb keeps its
      // backslash.
      if (!quoted[i]) tokens[i] = NameFromPlainToken(tokens[i]);
    } else if (quoted[i]) {
      tokens[i] = TextFromNameForm(tokens[i]);
    }
  }
}

Lyr_CorrContainer* Importer::GetContainer(std::string_view absoluteName) {
  // A one-entry cache for runs of lines in the same container; sizes are compared first.
  if (absoluteName.size() == m_lastContainerName.size() && absoluteName == m_lastContainerName) {
    return m_lastContainer;
  }
  std::string name(absoluteName);
  auto found = m_containers.find(name);
  Lyr_CorrContainer* container;
  if (found != m_containers.end()) {
    container = found->second;
  } else {
    // name is "/a/b/" in the name form: the separating "/" after each level, skipping the
    // escaped bytes. The deepest empty level is reported, before anything is created.
    std::vector<std::size_t> ends;
    // Records each separating slash, skipping escaped bytes; "/a/b/" gives ends {2,4}.
    for (std::size_t pos = 1; pos < name.size(); ++pos) {
      if (name[pos] == '\\') {
        ++pos;
      } else if (name[pos] == '/') {
        ends.push_back(pos);
      }
    }
    // Checks from the deepest level down before anything is created, so "/a//" (ends {2,3}) fails
    // naming "/a//" and leaves no containers behind.
    for (std::size_t i = ends.size(); i-- > 0;) {
      std::size_t begin = i == 0 ? 1 : ends[i - 1] + 1;
      if (ends[i] == begin) {
        Fail("empty container name in '" + Shown(name.substr(0, ends[i] + 1)) + "'");
      }
    }
    // Walks down from the top, creating each missing level and counting it; m_children remembers
    // each parent and segment so FindContainer runs once per pair.
    container = m_mgr.GetTopContainer();
    std::size_t begin = 1;
    for (std::size_t end : ends) {
      std::string segment = TextFromNameForm(name.substr(begin, end - begin));
      Lyr_CorrContainer*& child = m_children[ChildKey{container, segment}];
      if (!child) {
        child = container->FindContainer(segment);
        if (!child) {
          child = container->CreateContainer(segment);
          ++m_counts.containers;
        }
      }
      container = child;
      begin = end + 1;
    }
    // The full name is cached so the next lookup of it skips the walk.
    m_containers.emplace(name, container);
  }
  m_lastContainerName = std::move(name);
  m_lastContainer = container;
  return container;
}

Lyr_CorrItem* Importer::GetItem(const std::string& absoluteName) {
  if (!IsItemName(absoluteName)) {
    Fail("'" + Shown(absoluteName) + "' is not an absolute item name (like /stage/block/net)");
  }
  // Searching from the last byte finds the slash before the leaf: "/a/b\/c" splits into container
  // "/a/" and item "b/c".
  std::size_t slash = LastSeparator(absoluteName, absoluteName.size() - 1);
  Lyr_CorrContainer* container = GetContainer(std::string_view(absoluteName).substr(0, slash + 1));
  // Whether FindOrCreateItem created an item is seen from the item count growing; m_createdItem is
  // read by ApplyLink and CreatePendingItems.
  std::size_t before = container->GetItems().size();
  Lyr_CorrItem* item =
      container->FindOrCreateItem(TextFromNameForm(absoluteName.substr(slash + 1)));
  if (!item) Fail("cannot create item '" + Shown(absoluteName) + "'");
  m_createdItem = container->GetItems().size() != before;
  if (m_createdItem) ++m_counts.items;
  return item;
}

Lyr_CorrObject* Importer::GetObject(const std::string& absoluteName) {
  if (IsContainerName(absoluteName)) return GetContainer(absoluteName);
  return GetItem(absoluteName);
}

Lyr_CorrContainer* Importer::FindExistingContainer(std::string_view absoluteName) {
  // Looks up only and never creates, as --strict needs.
  auto found = m_containers.find(std::string(absoluteName));
  if (found != m_containers.end()) return found->second;
  // Starting at size-2 skips the trailing slash: "/a/b/" gives parent "/a/" and child "b", and the
  // recursion ends at the seeded "/".
  std::size_t slash = LastSeparator(absoluteName, absoluteName.size() - 2);
  Lyr_CorrContainer* parent = FindExistingContainer(absoluteName.substr(0, slash + 1));
  std::string child(absoluteName.substr(slash + 1, absoluteName.size() - slash - 2));
  Lyr_CorrContainer* container = parent->FindContainer(TextFromNameForm(child));
  if (!container) {
    Fail("no container " + Shown(std::string(absoluteName)) +
         " (with --strict it must exist or come from an earlier line)");
  }
  m_containers.emplace(std::string(absoluteName), container);
  return container;
}

Lyr_CorrObject* Importer::FindExistingObject(const std::string& absoluteName) {
  if (absoluteName.empty() || absoluteName[0] != '/') {
    Fail("'" + Shown(absoluteName) + "' is not an absolute name (like /stage/block/net)");
  }
  if (IsContainerName(absoluteName)) return FindExistingContainer(absoluteName);
  std::size_t slash = LastSeparator(absoluteName, absoluteName.size() - 1);
  std::string_view containerName = std::string_view(absoluteName).substr(0, slash + 1);
  Lyr_CorrItem* item = nullptr;
  auto found = m_containers.find(std::string(containerName));
  Lyr_CorrContainer* container = found != m_containers.end() ? found->second : nullptr;
  // A missing container becomes null so the failure names the item and not its container.
  if (!container) {
    try {
      container = FindExistingContainer(containerName);
    } catch (const ToolError&) {
      container = nullptr;
    }
  }
  if (container) item = container->FindItem(TextFromNameForm(absoluteName.substr(slash + 1)));
  if (!item) {
    Fail("no item " + Shown(absoluteName) +
         " (with --strict it must exist or come from an earlier line)");
  }
  return item;
}

void Importer::ApplyContainer(const std::vector<std::string>& tokens) {
  if (tokens.size() < 2) Fail("container needs at least one container name");
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string& name = tokens[i];
    if (!IsContainerName(name)) {
      Fail("'" + Shown(name) + "' is not an absolute container name (like /stage/block/)");
    }
    // A container that already existed, or was cached, leaves the count unchanged and is counted
    // as skipped.
    std::size_t before = m_counts.containers;
    GetContainer(name);
    if (m_counts.containers == before) ++m_counts.skippedContainers;
  }
}

void Importer::ApplyItem(const std::vector<std::string>& tokens) {
  if (tokens.size() < 2) Fail("item needs at least one item name");
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string& name = tokens[i];
    if (!IsItemName(name)) {
      Fail("'" + Shown(name) + "' is not an absolute item name (like /stage/block/net)");
    }
    // Only checked and queued with its line number; CreatePendingItems creates it later.
    m_pendingItems.push_back({name, m_lineNumber});
  }
}

void Importer::CreatePendingItems() {
  if (m_pendingItems.empty()) return;
  // The current line number is saved and restored because each queued item reports failures under
  // its own line.
  std::size_t lineNumber = m_lineNumber;
  // Sorted by name in the name form; stable, so equal names keep their line order and the later
  // ones count as skipped.
  std::stable_sort(m_pendingItems.begin(), m_pendingItems.end(),
                   [](const PendingItem& a, const PendingItem& b) { return a.name < b.name; });
  for (const PendingItem& pending : m_pendingItems) {
    m_lineNumber = pending.lineNumber;
    GetItem(pending.name);
    if (!m_createdItem) ++m_counts.skippedItems;
  }
  m_pendingItems.clear();
  m_lineNumber = lineNumber;
}

void Importer::Finish() {
  // Must run after the last line so items queued at the end are created; library exceptions become
  // ToolError with a position.
  try {
    CreatePendingItems();
  } catch (const Fen::Exception& error) {
    Fail(DescribeException(error));
  }
}

void Importer::ApplyLink(const std::vector<std::string>& tokens) {
  // Index 0 is the keyword, so an arrow at 0 means none was found.
  std::size_t arrow = 0;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] != "->") continue;
    if (arrow) Fail("link has more than one '->'");
    arrow = i;
  }
  if (!arrow) Fail("link needs '->' between the source items and the derived items");
  // Only "link ->" has no member; one side may be empty, as in "link -> /a/x".
  if (tokens.size() == 2) Fail("link needs at least one source or derived item");
  std::vector<Lyr_CorrItem*> sources, derived;
  bool anyCreated = false;
  // With --strict every member must exist and container names are rejected first, so
  // FindExistingObject yields an item; otherwise missing items are created and anyCreated notes
  // it.
  auto resolve = [this, &anyCreated](const std::string& name) -> Lyr_CorrItem* {
    if (m_strict) {
      if (IsContainerName(name)) {
        Fail("'" + Shown(name) + "' is not an absolute item name (like /stage/block/net)");
      }
      return static_cast<Lyr_CorrItem*>(FindExistingObject(name));
    }
    Lyr_CorrItem* item = GetItem(name);
    anyCreated = anyCreated || m_createdItem;
    return item;
  };
  for (std::size_t i = 1; i < arrow; ++i) sources.push_back(resolve(tokens[i]));
  for (std::size_t i = arrow + 1; i < tokens.size(); ++i) {
    Lyr_CorrItem* item = resolve(tokens[i]);
    for (Lyr_CorrItem* source : sources) {
      // Each derived item is checked against the sources; repeats within one side are allowed and
      // vanish in SortedUnique.
      if (source == item) Fail("'" + Shown(tokens[i]) + "' is both a source and a derived item");
    }
    derived.push_back(item);
  }
  // A relationship with the same sources and derived items exists already: the line is
  // skipped (a relationship of a new item cannot be one of them).
  if (!anyCreated) {
    auto wantedSources = SortedUnique(sources);
    auto wantedDerived = SortedUnique(derived);
    // Look among the relationships of the member that has the fewest (a clock net feeding
    // thousands of links is rarely the only member).
    const Lyr_CorrItem* end = nullptr;
    bool outgoing = true;
    std::size_t fewest = SIZE_MAX;
    for (Lyr_CorrItem* source : sources) {
      std::size_t count = static_cast<const Lyr_CorrItem*>(source)->GetOutgoingRelationships().size();
      if (count < fewest) std::tie(end, outgoing, fewest) = std::make_tuple(source, true, count);
    }
    for (Lyr_CorrItem* item : derived) {
      std::size_t count = static_cast<const Lyr_CorrItem*>(item)->GetIncomingRelationships().size();
      if (count < fewest) std::tie(end, outgoing, fewest) = std::make_tuple(item, false, count);
    }
    auto candidates =
        outgoing ? end->GetOutgoingRelationships() : end->GetIncomingRelationships();
    for (const Lyr_CorrExplicitRelationship* existing : candidates) {
      if (SortedUnique(existing->GetSrcItems()) == wantedSources &&
          SortedUnique(existing->GetDstItems()) == wantedDerived) {
        ++m_counts.skippedLinks;
        // A matched relationship becomes the last one, so a following relprop applies to it.
        m_lastRelationship = const_cast<Lyr_CorrExplicitRelationship*>(existing);
        return;
      }
    }
  }
  // The first source and first derived item, or null for an empty side, create the relationship;
  // the rest are added.
  Lyr_CorrExplicitRelationship* rel = m_mgr.CreateExplicitRelationship(
      sources.empty() ? nullptr : sources[0], derived.empty() ? nullptr : derived[0]);
  for (std::size_t i = 1; i < sources.size(); ++i) rel->AddSrcItem(sources[i]);
  for (std::size_t i = 1; i < derived.size(); ++i) rel->AddDstItem(derived[i]);
  ++m_counts.links;
  m_lastRelationship = rel;
}

void Importer::ApplyImplicit(const std::vector<std::string>& tokens) {
  // Five tokens, or seven with a pattern and format.
  if (tokens.size() != 5 && tokens.size() != 7) {
    Fail("implicit needs SOURCE DESTINATION DIRECTION create|no-create [PATTERN FORMAT]");
  }
  for (std::size_t i : {1, 2}) {
    if (!IsContainerName(tokens[i])) {
      Fail("'" + Shown(tokens[i]) + "' is not an absolute container name (like /stage/)");
    }
  }
  Lyr_CorrImplicitRelationship::DIRECTION direction;
  if (tokens[3] == "src-to-dst") {
    direction = Lyr_CorrImplicitRelationship::SRC_TO_DST;
  } else if (tokens[3] == "dst-to-src") {
    direction = Lyr_CorrImplicitRelationship::DST_TO_SRC;
  } else if (tokens[3] == "both") {
    direction = Lyr_CorrImplicitRelationship::BIDIRECTIONAL;
  } else {
    Fail("direction '" + tokens[3] + "' is not src-to-dst, dst-to-src or both");
  }
  if (tokens[4] != "create" && tokens[4] != "no-create") {
    Fail("'" + tokens[4] + "' is not create or no-create");
  }
  // Missing containers are created here, with --strict as well.
  Lyr_CorrContainer* src = GetContainer(tokens[1]);
  Lyr_CorrContainer* dst = GetContainer(tokens[2]);
  if (src == dst) Fail("an implicit relationship needs two different containers");
  bool create = tokens[4] == "create";
  if (tokens.size() == 7 && tokens[5].empty()) Fail("the rewrite pattern is empty");
  const char* pattern = tokens.size() == 7 ? tokens[5].c_str() : nullptr;
  const char* format = tokens.size() == 7 ? tokens[6].c_str() : nullptr;
  // A duplicate is searched among the source container's outgoing relationships; without a pattern
  // both expressions must be null.
  for (Lyr_CorrImplicitRelationship* existing : src->GetOutgoingRelationships()) {
    if (existing->GetDstContainer() == dst &&
        existing->GetDirection() == static_cast<uint32_t>(direction) &&
        existing->CanCreateItems() == create &&
        SameText(existing->GetSrcExpression(), pattern) &&
        SameText(existing->GetDstExpression(), pattern ? format : nullptr)) {
      ++m_counts.skippedImplicitRelationships;
      m_lastRelationship = existing;
      return;
    }
  }
  if (pattern) {
    m_lastRelationship =
        m_mgr.CreateImplicitRelationship(src, dst, create, direction, pattern, format);
  } else {
    m_lastRelationship = m_mgr.CreateImplicitRelationship(src, dst, create, direction);
  }
  ++m_counts.implicitRelationships;
}

void Importer::SetProperty(Lyr_CorrObject& object, const std::vector<std::string>& tokens,
                           std::size_t first) {
  // Tokens first, first+1 and first+2 are name, type and value: prop passes 2, relprop 1.
  const std::string& name = tokens[first];
  const std::string& type = tokens[first + 1];
  const std::string& text = tokens[first + 2];
  if (name.empty()) Fail("the property name is empty");
  if (type != "int" && type != "string") {
    Fail("property type '" + type + "' is not int or string");
  }
  const Lyr_CorrPropertyMap& properties = object.GetProperties();
  auto found = properties.find(Fen::StringBase<char>(name));
  if (type == "int") {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // The empty check is needed because strtoll of "" stops at once and leaves end on the
    // terminator; "4294967296" fails the int32 range.
    long long parsed = std::strtoll(begin, &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN ||
        parsed > INT32_MAX) {
      Fail("'" + text + "' is not a 32-bit integer");
    }
    int value = static_cast<int>(parsed);
    // The same type and value already present is skipped; a different type or value is overwritten
    // and counted.
    if (found != properties.end() &&
        found->second.GetType() == Lyr_CorrPropertyValue::PROPERTY_INT32 &&
        found->second.GetINT32() == value) {
      ++m_counts.skippedProperties;
      return;
    }
    object.SetProperty_INT32(name, value);
  } else {
    if (found != properties.end() &&
        found->second.GetType() == Lyr_CorrPropertyValue::PROPERTY_STRING &&
        found->second.GetString().str() == text) {
      ++m_counts.skippedProperties;
      return;
    }
    object.SetProperty_String(name, text);
  }
  ++m_counts.properties;
}

void Importer::ApplyProperty(const std::vector<std::string>& tokens) {
  if (tokens.size() != 5) Fail("prop needs OBJECT NAME int|string VALUE");
  if (tokens[2].empty()) Fail("the property name is empty");
  if (tokens[3] != "int" && tokens[3] != "string") {
    Fail("property type '" + tokens[3] + "' is not int or string");
  }
  // Checked before the object is resolved, so a bad line creates no containers or items.
  if (tokens[3] == "int") {
    // An integer that does not parse fails before the object is looked up or created.
    const char* text = tokens[4].c_str();
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (tokens[4].empty() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN ||
        parsed > INT32_MAX) {
      Fail("'" + tokens[4] + "' is not a 32-bit integer");
    }
  }
  // With --strict the object must already exist; otherwise it and its containers are created.
  Lyr_CorrObject* object = m_strict ? FindExistingObject(tokens[1]) : GetObject(tokens[1]);
  SetProperty(*object, tokens, 2);
}

void Importer::ApplyRelationshipProperty(const std::vector<std::string>& tokens) {
  if (tokens.size() != 4) Fail("relprop needs NAME int|string VALUE");
  // m_lastRelationship is set by link and implicit lines, whether created or matched, and other
  // lines leave it in place.
  if (!m_lastRelationship) Fail("relprop needs a link or implicit line before it");
  SetProperty(*m_lastRelationship, tokens, 1);
}

void Importer::ApplyLine(std::string_view line, std::size_t lineNumber) {
  m_lineNumber = lineNumber;
  ++m_counts.lines;
  // Accepts CRLF line ends.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  // Blank lines and lines starting with '#' are counted but do nothing.
  if (first == line.size() || line[first] == '#') return;
  // The keyword is checked before the rest of a (possibly huge) line is tokenised.
  std::vector<bool> quoted;
  // At least one non-blank byte remains here, so front() has a token.
  const std::string keyword = Tokenize(line.substr(first), quoted, 1).front();
  static const char* const kKeywords[] = {"item",     "link",    "container",
                                          "prop",     "implicit", "relprop"};
  if (std::find(std::begin(kKeywords), std::end(kKeywords), keyword) == std::end(kKeywords)) {
    Fail("unknown keyword '" + keyword + "' (expected container, item, link, implicit or prop)");
  }
  // The whole line is tokenised again from its start, keyword included, so token indices match the
  // Apply methods.
  std::vector<std::string> tokens = Tokenize(line, quoted);
  PrepareTokens(tokens, quoted);
  try {
    // Item lines only queue; every other keyword first creates the queue so it sees those items.
    if (keyword == "item") {
      ApplyItem(tokens);
      return;
    }
    CreatePendingItems();
    if (keyword == "link") {
      ApplyLink(tokens);
    } else if (keyword == "container") {
      ApplyContainer(tokens);
    } else if (keyword == "prop") {
      ApplyProperty(tokens);
    } else if (keyword == "implicit") {
      ApplyImplicit(tokens);
    } else if (keyword == "relprop") {
      ApplyRelationshipProperty(tokens);
    } else {
      Fail("unknown keyword '" + keyword + "' (expected container, item, link, implicit or prop)");
    }
  } catch (const Fen::Exception& error) {
    // Library exceptions get the source and line prefix like other failures.
    Fail(DescribeException(error));
  }
}

namespace {

// Reads the lines of a file in large blocks; a line never grows past the limit, so input
// without line ends (/dev/zero) costs the limit and no more.
class LineReader {
 public:
  LineReader(FILE* input, std::size_t maxLength) : m_input(input), m_maxLength(maxLength) {}

  enum Result { kLine, kEnd, kTooLong };
  // The next line without its "\n"; `consumed` counts its bytes with the line end.
  Result Next(std::string& line, std::size_t& consumed) {
    line.clear();
    consumed = 0;
    while (true) {
      // kEnd only when nothing was read; a last line without "\n" still comes back as kLine.
      if (m_begin == m_end && !Fill()) return consumed == 0 ? kEnd : kLine;
      const char* start = m_block.data() + m_begin;
      std::size_t available = m_end - m_begin;
      const void* newline = std::memchr(start, '\n', available);
      std::size_t take =
          newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) : available;
      // Checked before appending, so with a limit of 10 a 12-byte line fails even when split
      // across blocks; exactly 10 bytes pass.
      if (line.size() + take > m_maxLength) return kTooLong;
      line.append(start, take);
      consumed += take;
      m_begin += take;
      if (newline) {
        ++m_begin;
        ++consumed;
        return kLine;
      }
    }
  }

 private:
  bool Fill() {
    m_block.resize(kBlock);
    m_begin = 0;
    // Reads up to 64 KiB; 0 means end of file or an error, which ApplyFile tells apart with
    // ferror.
    m_end = std::fread(m_block.data(), 1, kBlock, m_input);
    return m_end != 0;
  }

  static constexpr std::size_t kBlock = 1 << 16;
  FILE* m_input;
  std::size_t m_maxLength;
  std::vector<char> m_block;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
};

}  // namespace

void Importer::ApplyFile(FILE* input, uint64_t totalBytes) {
  // Kept as a member so SayCommitting can still write after the file is read.
  m_progress = std::make_unique<ProgressBar>(totalBytes);
  ProgressBar& progress = *m_progress;
  LineReader reader(input, m_maxLineLength);
  std::string line;
  std::size_t consumed = 0;
  uint64_t bytes = 0;
  std::size_t lineNumber = 0;
  LineReader::Result result;
  while ((result = reader.Next(line, consumed)) == LineReader::kLine) {
    bytes += consumed;
    ApplyLine(line, ++lineNumber);
    progress.Update(bytes, lineNumber);
  }
  if (result == LineReader::kTooLong) {
    // Reports the number of the line that was too long.
    m_lineNumber = lineNumber + 1;
    Fail("line longer than " + std::to_string(m_maxLineLength) +
         " bytes (the limit of --max-line-length)");
  }
  if (std::ferror(input)) throw ToolError(m_source + ": read error: " + std::strerror(errno));
  // Creates the items queued by the last lines.
  Finish();
}

namespace {

std::size_t MaxLineLength(const Arguments& args) {
  const std::string text = args.Get("--max-line-length");
  char* end = nullptr;
  errno = 0;
  // Empty, negative, trailing text, zero and values beyond size_t are all rejected; the sign check
  // is needed since strtoull accepts "-1".
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE || value == 0 ||
      value > SIZE_MAX) {
    throw ToolError("--max-line-length needs a positive number of bytes, not '" + text + "'", 2);
  }
  return static_cast<std::size_t>(value);
}

// What a failed creation of a new database leaves at its path: an empty regular file.
bool IsEmptyFile(const std::string& path) {
  struct stat info;
  // lstat does not follow a symbolic link, so only a real empty file counts.
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

}  // namespace

int RunImport(const Arguments& args, std::ostream& out) {
  const std::string& path = args.positional[0];
  const std::string& source = args.positional[1];
  const std::size_t maxLineLength = args.Has("--max-line-length")
                                        ? MaxLineLength(args)
                                        : Importer::kDefaultMaxLineLength;
  // From here on SIGINT and SIGTERM end the import cleanly instead of killing the process.
  Interrupt interrupt;
  // Standard input is used as it is and never opened or closed here.
  const int fd = source == "-" ? STDIN_FILENO : open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    interrupt.Reraise();
    throw ToolError(source + ": " + std::strerror(error));
  }
  FILE* input = interrupt.OpenInput(fd, source != "-");
  if (!input) {
    // Only a descriptor opened here is closed.
    if (source != "-") close(fd);
    throw ToolError(source + ": " + std::strerror(errno));
  }
  struct stat info;
  uint64_t totalBytes = 0;
  // Only a regular file gives a size; a pipe leaves 0, and the progress shows lines only.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    totalBytes = static_cast<uint64_t>(info.st_size);
  }
  // Checked before opening, which writes a new database file.
  bool existed = access(path.c_str(), F_OK) == 0;
  ImportCounts counts;
  std::unique_ptr<Lyr_CorrMgr> mgr;
  // Refused because another writer holds the database: its file is not ours to touch.
  bool inUse = false;
  try {
    try {
      // DatabaseInUse sets inUse and is rethrown so the cleanup leaves the other writer's file
      // alone.
      mgr = OpenDatabase(path, OpenMode::kReadWrite);
    } catch (const DatabaseInUse&) {
      inUse = true;
      throw;
    }
    // Checked both before and after reading, so a signal during either step stops the import
    // before the commit.
    if (interrupt.Caught()) throw ToolError("interrupted");
    Importer importer(*mgr, source, args.Has("--strict"));
    importer.SetMaxLineLength(maxLineLength);
    importer.ApplyFile(input, totalBytes);
    if (interrupt.Caught()) throw ToolError("interrupted");
    // Nothing new: the file is left as it is (not even rewritten).
    if (importer.Changed() || !existed) {
      importer.SayCommitting();
      mgr->Commit();
    }
    counts = importer.GetCounts();
  } catch (...) {
    // Every failure closes the input; a database opened for a new path is removed while still
    // held, then released.
    std::fclose(input);
    if (mgr) {
      // Opening a new database wrote an empty one; a failed import leaves nothing behind.
      // The file is removed while this writer still holds it, so no other writer has it.
      if (!existed) std::remove(path.c_str());
      mgr.reset();
    } else if (!existed && IsEmptyFile(path) && !inUse) {
      std::remove(path.c_str());
    }
    if (interrupt.Caught()) {
      std::cerr << "lyrcorr: interrupted; " << path
                << (existed ? " is left as it was\n" : " was not created\n");
      interrupt.Reraise();
    }
    throw;
  }
  // Input and database are released before a late signal is handled.
  std::fclose(input);
  mgr.reset();
  if (interrupt.Caught()) {
    // The signal came while the commit was writing, which is not broken off: the database
    // holds the whole import.
    std::cerr << "lyrcorr: interrupted after the import was committed to " << path << "\n";
    interrupt.Reraise();
  }
  // A short summary goes to out and the created and skipped counts to stderr.
  out << "imported " << counts.lines << " lines: " << counts.containers << " new containers, "
      << counts.items << " new items, " << counts.links << " links, "
      << counts.implicitRelationships << " implicit relationships, " << counts.properties
      << " properties\n";
  out.flush();
  std::cerr << "import summary: created " << counts.containers << " containers, " << counts.items
            << " items, " << counts.links << " links, " << counts.implicitRelationships
            << " implicit relationships, " << counts.properties << " property values; skipped "
            << counts.skippedContainers << " containers, " << counts.skippedItems << " items, "
            << counts.skippedLinks << " links, " << counts.skippedImplicitRelationships
            << " implicit relationships, " << counts.skippedProperties
            << " property values (already in the database)\n";
  return 0;
}

}  // namespace lyrcorr
