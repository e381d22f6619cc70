// Kelmor::Project: recognising and creating project files, and finding or creating storages.
//
// A project file is an SQLite database whose header carries the application id below and the
// schema revision in user_version. An empty database (a new or zero-length file) becomes a
// project when it is opened with ACCESS_WRITE | ACCESS_OPEN_ALWAYS; any other database, or a
// file that is not a database, is refused without being changed.
#include "Kelmor_Project.h"

#include <algorithm>
#include <utility>

#include "Kelmor_Sql.h"

#define KELMOR_TEXT(x) #x
#define KELMOR_NUMBER_TEXT(x) KELMOR_TEXT(x)
// "Klmr" in the four bytes of the SQLite header's application id.
#define KELMOR_APPLICATION_ID 1265397106
#define KELMOR_SCHEMA_REVISION 1

namespace Kelmor {

namespace {

// How long a connection waits for another one's lock before it gives up.
constexpr int kBusyTimeoutMilliseconds = 5000;

constexpr const char* kCreateSchema =
    "CREATE TABLE kelmor_storage ("
    "  id INTEGER PRIMARY KEY,"
    "  name BLOB NOT NULL UNIQUE);"
    "CREATE TABLE kelmor_stream ("
    "  id INTEGER PRIMARY KEY,"
    "  storage INTEGER NOT NULL REFERENCES kelmor_storage (id),"
    "  name BLOB NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE (storage, name));"
    "PRAGMA application_id = " KELMOR_NUMBER_TEXT(KELMOR_APPLICATION_ID) ";"
    "PRAGMA user_version = " KELMOR_NUMBER_TEXT(KELMOR_SCHEMA_REVISION) ";";

enum class Kind { PROJECT, EMPTY, OTHER };

bool ReadNumber(sqlite3* db, const char* sql, int64_t& value) {
  Sql::Statement statement(db, sql);
  if (!statement.Step()) return false;
  value = statement.ColumnInt64(0);
  return true;
}

Kind Inspect(sqlite3* db) {
  int64_t applicationId = 0;
  int64_t revision = 0;
  int64_t objects = 0;
  // The first read of a file that is not an SQLite database fails here.
  if (!ReadNumber(db, "PRAGMA application_id", applicationId) ||
      !ReadNumber(db, "PRAGMA user_version", revision) ||
      !ReadNumber(db, "SELECT count(*) FROM sqlite_master", objects)) {
    return Kind::OTHER;
  }
  if (applicationId == KELMOR_APPLICATION_ID && revision == KELMOR_SCHEMA_REVISION) {
    return Kind::PROJECT;
  }
  if (applicationId == 0 && revision == 0 && objects == 0) return Kind::EMPTY;
  return Kind::OTHER;
}

// SQLite gives a file name starting with ':' or "file:" a meaning of its own (a database in
// memory, a URI); a project path always names a file.
std::string FileName(const std::string& path) {
  if (path.compare(0, 1, ":") == 0 || path.compare(0, 5, "file:") == 0) return "./" + path;
  return path;
}

}  // namespace

Project::Project(sqlite3* db, bool writable, std::string path)
    : m_db(db), m_writable(writable), m_path(std::move(path)) {}

Project::~Project() {
  m_storages.clear();
  sqlite3_close_v2(m_db);
}

std::unique_ptr<Project> Project::Open(const Fen::StringBase<char>& path, AccessMode access) {
  const bool read = (access & ACCESS_READ) != 0;
  const bool write = (access & ACCESS_WRITE) != 0;
  const bool create = write && (access & ACCESS_OPEN_ALWAYS) != 0;
  if (!read && !write) return nullptr;
  if (path.IsEmpty() || path.str().find('\0') != std::string::npos) return nullptr;

  int flags = write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(FileName(path.str()).c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  std::unique_ptr<Project> project(new Project(db, write, path.str()));
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  if ((access & ACCESS_SHARED) == 0 && !Sql::Execute(db, "PRAGMA locking_mode = EXCLUSIVE")) {
    return nullptr;
  }
  if (!project->PrepareProject(create)) return nullptr;
  if (!Sql::Execute(db, "PRAGMA foreign_keys = ON")) return nullptr;
  return project;
}

bool Project::PrepareProject(bool create) {
  if (!m_writable) return Inspect(m_db) == Kind::PROJECT;
  // Checking and creating in one write transaction, so two openers of a new file cannot
  // both create the tables.
  Sql::Transaction transaction(m_db);
  if (!transaction.Begun()) return false;
  switch (Inspect(m_db)) {
    case Kind::PROJECT:
      break;
    case Kind::EMPTY:
      if (!create || !Sql::Execute(m_db, kCreateSchema)) return false;
      break;
    case Kind::OTHER:
      return false;
  }
  return transaction.Commit();
}

bool Project::OpenStorage(const Fen::StringBase<char>& name, AccessMode access,
                          IStorage** storage) {
  if (storage == nullptr) return false;
  *storage = nullptr;
  const bool write = (access & ACCESS_WRITE) != 0;
  if ((access & (ACCESS_READ | ACCESS_WRITE)) == 0 || (write && !m_writable)) return false;

  Sql::Statement find(m_db, "SELECT id FROM kelmor_storage WHERE name = ?1");
  find.BindBlob(1, name.data(), name.GetLength());
  const bool found = find.Step();
  if (find.Failed()) return false;
  int64_t id = found ? find.ColumnInt64(0) : 0;
  if (!found) {
    if (!write || (access & ACCESS_OPEN_ALWAYS) == 0) return false;
    Sql::Statement insert(m_db, "INSERT INTO kelmor_storage (name) VALUES (?1)");
    insert.BindBlob(1, name.data(), name.GetLength());
    if (!insert.Run()) return false;
    id = sqlite3_last_insert_rowid(m_db);
  }
  m_storages.push_back(std::make_unique<Storage>(m_db, id, write, m_path));
  *storage = m_storages.back().get();
  return true;
}

bool Project::ReleaseStorage(IStorage* storage) {
  const auto found = std::find_if(
      m_storages.begin(), m_storages.end(),
      [storage](const std::unique_ptr<Storage>& open) { return open.get() == storage; });
  if (found == m_storages.end()) return false;
  m_storages.erase(found);
  return true;
}

}  // namespace Kelmor
