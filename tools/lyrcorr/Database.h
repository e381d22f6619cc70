// Opening a database for one command and naming its objects by absolute name.
//
// Every command opens the database through OpenDatabase, which turns the library's failures
// into one-line ToolError messages; objects are looked up with ResolveItem / ResolveContainer,
// which throw ToolError for names that do not exist. Used by one thread.
#ifndef LYRCORR_DATABASE_H
#define LYRCORR_DATABASE_H

#include <memory>
#include <stdexcept>
#include <string>

#include "Lyr_Corr.h"

namespace lyrcorr {

// A failure reported to the user as one line on stderr; `exitCode` is the process status.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, int exitCode = 1)
      : std::runtime_error(message), m_exitCode(exitCode) {}
  int GetExitCode() const { return m_exitCode; }

 private:
  int m_exitCode;
};

// A read-write open refused because another writer holds the database.
class DatabaseInUse : public ToolError {
 public:
  using ToolError::ToolError;
};

enum class OpenMode { kReadOnly, kReadWrite };

// Opens the database at `path`. Read-only requires an existing regular file; read-write
// creates a missing file. Throws ToolError naming the path for a missing, unreadable or
// damaged file, DatabaseInUse when another writer holds it.
std::unique_ptr<Lyr_CorrMgr> OpenDatabase(const std::string& path, OpenMode mode);

// True when the file at `path` starts with the gzip magic bytes.
bool IsGzipFile(const std::string& path);

// The library's description of an exception without its class prefix and trailing newline,
// e.g. "'x' is not a valid regular expresssion.", followed by its cause in parentheses when
// it carries one.
std::string DescribeException(const Fen::Exception& error);

// Absolute names: "/" and "/a/b/" name containers, "/a/b/x" names item x of /a/b/.
// Find* return null when the object does not exist; Resolve* throw ToolError instead.
Lyr_CorrContainer* FindContainerByName(Lyr_CorrMgr& mgr, const std::string& name);
Lyr_CorrItem* FindItemByName(Lyr_CorrMgr& mgr, const std::string& name);
Lyr_CorrContainer* ResolveContainer(Lyr_CorrMgr& mgr, const std::string& name);
Lyr_CorrItem* ResolveItem(Lyr_CorrMgr& mgr, const std::string& name);

}  // namespace lyrcorr

#endif  // LYRCORR_DATABASE_H
