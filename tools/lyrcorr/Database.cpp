/*
 * Opens a correlation database for one command, turning the library's exceptions into one-line
 * ToolError messages that name the file, and finds containers and items by absolute name.
 * OpenDatabase checks the path with stat before the library sees it, then maps each library
 * failure to its own message. DescribeException shortens library descriptions for those messages.
 * The Find functions first try the escaped reading of a name, walking containers from the top, and
 * otherwise use the library's lookup. The Resolve functions check the shape of the name and turn a
 * null result into a ToolError.
 */
#include "Database.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Text.h"

namespace lyrcorr {

namespace {

// Drops trailing newlines and spaces only; leading whitespace and tabs stay, so "x.\n" becomes
// "x.".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// False when the file cannot be opened or holds fewer than two bytes; the file is closed before
// the bytes are compared.
bool IsGzipFile(const std::string& path) {
  unsigned char magic[2] = {0, 0};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::size_t got = std::fread(magic, 1, 2, file);
  std::fclose(file);
  return got == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

// "Lyr_CorrException::Foo. bad input\n" becomes "bad input", and "Lyr_CorrException::Foo." becomes
// "Foo". A description without the prefix comes back only trimmed, with no reason appended.
std::string DescribeException(const Fen::Exception& error) {
  std::string text = Trimmed(error.getDescription());
  static const std::string kPrefix = "Lyr_CorrException::";
  if (text.compare(0, kPrefix.size(), kPrefix) != 0) return text;
  std::size_t dot = text.find('.', kPrefix.size());
  // With no dot, the length npos makes substr take everything after the prefix as the name.
  std::string name =
      text.substr(kPrefix.size(), dot == std::string::npos ? dot : dot - kPrefix.size());
  std::string rest = dot == std::string::npos ? "" : text.substr(dot + 1);
  // When rest is only spaces, find_first_not_of gives npos and the erase empties it, so the name
  // is used instead.
  rest.erase(0, rest.find_first_not_of(' '));
  std::string described = rest.empty() ? name : rest;
  const std::string reason = Lyr_CorrException::GetReason(error);
  if (!reason.empty()) described += " (" + reason + ")";
  return described;
}

// A missing file is tolerated only for read-write opens, where the library is left to create it;
// any other stat failure reports errno's text.
std::unique_ptr<Lyr_CorrMgr> OpenDatabase(const std::string& path, OpenMode mode) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (mode == OpenMode::kReadOnly || errno != ENOENT) {
      throw ToolError(path + ": " + std::strerror(errno));
    }
  } else if (!S_ISREG(info.st_mode)) {
    throw ToolError(path + ": not a regular file");
  }
  // The handlers are tried top to bottom, and the last one catches any other Fen::Exception, so
  // such a failure always leaves as a ToolError or DatabaseInUse.
  try {
    return std::make_unique<Lyr_CorrMgr>(
        path, "",
        mode == OpenMode::kReadOnly ? Lyr_CorrMgr::DB_READONLY : Lyr_CorrMgr::DB_READWRITE);
  } catch (const Lyr_CorrException::InvalidDatabaseFormat&) {
    // The gzip hint is given only while DRV_LYR_USE_COMPRESSION is unset; with it set, a gzip file
    // that still fails gets the damaged-file message.
    if (IsGzipFile(path) && !std::getenv("DRV_LYR_USE_COMPRESSION")) {
      throw ToolError(path + ": a compressed database; set DRV_LYR_USE_COMPRESSION=1 to read it");
    }
    throw ToolError(path + ": not a correlation database, or a damaged one");
  } catch (const Lyr_CorrException::CannotWriteDatabase& error) {
    const std::string reason = Lyr_CorrException::GetReason(error);
    // The in-use reason gets its own exception type, so callers can tell a held database apart
    // from other write failures.
    if (reason == Lyr_CorrException::kReasonInUse) throw DatabaseInUse(path + ": " + reason);
    throw ToolError(path + ": cannot open the database: " + DescribeException(error));
  } catch (const Lyr_CorrException::CannotReadDatabase& error) {
    throw ToolError(path + ": cannot read the database: " + DescribeException(error));
  } catch (const Fen::Exception& error) {
    throw ToolError(path + ": cannot open the database: " + DescribeException(error));
  }
}

namespace {

// Follows path.containers from the top container one name at a time; an absent name makes the
// result null, and the break stops the walk there. An empty list yields the top container.
Lyr_CorrContainer* FindParsedContainer(Lyr_CorrMgr& mgr, const ParsedPath& path) {
  Lyr_CorrContainer* container = mgr.GetTopContainer();
  for (const std::string& name : path.containers) {
    if (!container) break;
    container = container->FindContainer(name);
  }
  return container;
}

}  // namespace

// Names are read as written by the commands (with escapes, "/a\/b/" for the container
// "a/b"); a name that does not read that way, or names nothing that way, is then looked up
// as it is, as the library spells absolute names (Lyr_CorrLookup).
Lyr_CorrContainer* FindContainerByName(Lyr_CorrMgr& mgr, const std::string& name) {
  ParsedPath path;
  // Only a name holding a backslash takes the escaped reading, and only when it parses as a
  // container; otherwise the library lookup decides.
  if (name.find('\\') != std::string::npos && ParsePath(name, path) && path.isContainer) {
    if (Lyr_CorrContainer* container = FindParsedContainer(mgr, path)) return container;
  }
  return Lyr_CorrLookup::FindContainer(mgr, name);
}

Lyr_CorrItem* FindItemByName(Lyr_CorrMgr& mgr, const std::string& name) {
  ParsedPath path;
  if (name.find('\\') != std::string::npos && ParsePath(name, path) && !path.isContainer) {
    Lyr_CorrContainer* container = FindParsedContainer(mgr, path);
    // An item is looked up only when every container on its parsed path exists; a miss at either
    // stage falls back to the library lookup.
    if (Lyr_CorrItem* item = container ? container->FindItem(path.item) : nullptr) return item;
  }
  return Lyr_CorrLookup::FindItem(mgr, name);
}

Lyr_CorrContainer* ResolveContainer(Lyr_CorrMgr& mgr, const std::string& name) {
  // The empty check comes first, so name[0] and name.back() are never read on an empty string.
  if (name.empty() || name[0] != '/') {
    throw ToolError("'" + name + "': not an absolute container name (like /stage/block/)");
  }
  // A missing trailing slash is added, so "/a/b" resolves as the container "/a/b/".
  std::string withSlash = name.back() == '/' ? name : name + "/";
  Lyr_CorrContainer* container = FindContainerByName(mgr, withSlash);
  if (!container) throw ToolError("no container " + withSlash);
  return container;
}

Lyr_CorrItem* ResolveItem(Lyr_CorrMgr& mgr, const std::string& name) {
  // A trailing slash names a container and is refused, which also refuses "/" alone.
  if (name.empty() || name[0] != '/' || name.back() == '/') {
    throw ToolError("'" + name + "': not an absolute item name (like /stage/block/net)");
  }
  Lyr_CorrItem* item = FindItemByName(mgr, name);
  if (!item) throw ToolError("no item " + name);
  return item;
}

}  // namespace lyrcorr
