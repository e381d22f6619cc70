// Kelmor::Sql: thin wrappers that turn SQLite result codes into a failed flag.
#include "Kelmor_Sql.h"

namespace Kelmor {
namespace Sql {

Statement::Statement(sqlite3* db, const char* sql) {
  // A failed prepare may still leave a statement behind; finalizing it is harmless, even when
  // null.
  if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_failed = true;
  }
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

Statement& Statement::BindInt64(int index, int64_t value) {
  // Once failed, binds are skipped, so the first error sticks through a chain of calls.
  if (!m_failed && sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) m_failed = true;
  return *this;
}

Statement& Statement::BindBlob(int index, const char* bytes, std::size_t length) {
  // A zero-length blob still needs a non-null pointer, or SQLite binds NULL.
  static const char kNothing = 0;
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need only last through
  // the call.
  if (!m_failed && sqlite3_bind_blob64(m_statement, index, length == 0 ? &kNothing : bytes, length,
                                       SQLITE_TRANSIENT) != SQLITE_OK) {
    m_failed = true;
  }
  return *this;
}

bool Statement::Step() {
  if (m_failed) return false;
  const int result = sqlite3_step(m_statement);
  if (result == SQLITE_ROW) return true;
  // SQLITE_DONE ends without failing; any other code, such as SQLITE_BUSY after the busy timeout,
  // marks the statement failed, and later steps return false at once.
  if (result != SQLITE_DONE) m_failed = true;
  return false;
}

bool Statement::Run() {
  while (Step()) {
  }
  return !m_failed;
}

int64_t Statement::ColumnInt64(int column) const {
  return sqlite3_column_int64(m_statement, column);
}

std::string Statement::ColumnBlob(int column) const {
  const void* bytes = sqlite3_column_blob(m_statement, column);
  const int length = sqlite3_column_bytes(m_statement, column);
  // A NULL value and an empty blob both come back as an empty string.
  if (bytes == nullptr || length <= 0) return std::string();
  return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

bool Execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// IMMEDIATE takes the write lock at once, so competing writers wait for it or fail here instead of
// at their first write.
Transaction::Transaction(sqlite3* db) : m_db(db), m_begun(Execute(db, "BEGIN IMMEDIATE")) {}

Transaction::~Transaction() {
  if (m_begun && !m_done) Execute(m_db, "ROLLBACK");
}

bool Transaction::Commit() {
  if (!m_begun || m_done) return false;
  // A failed COMMIT leaves m_done false, so the destructor still rolls back.
  m_done = Execute(m_db, "COMMIT");
  return m_done;
}

}  // namespace Sql
}  // namespace Kelmor
