// Kelmor::Sql: prepared statements over an SQLite connection.
//
// Every statement text of the repository is a constant; names and data reach SQLite only as
// bound parameters. Used by one thread at a time.
#ifndef KELMOR_SQL_H
#define KELMOR_SQL_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace Kelmor {
namespace Sql {

// One prepared statement, finalized when destroyed. A statement that failed to prepare
// reports every later step as an error.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1. Bytes are copied by SQLite.
  Statement& BindInt64(int index, int64_t value);
  Statement& BindBlob(int index, const char* bytes, std::size_t length);
  Statement& BindBlob(int index, const std::string& bytes) {
    return BindBlob(index, bytes.data(), bytes.size());
  }

  // True for a row (read it with the Column operations), false when done or on an error;
  // Failed() tells the two apart.
  bool Step();
  // Runs a statement that returns no rows; true when it completed.
  bool Run();
  bool Failed() const { return m_failed; }

  int64_t ColumnInt64(int column) const;
  std::string ColumnBlob(int column) const;

 private:
  sqlite3_stmt* m_statement = nullptr;
  bool m_failed = false;
};

// Runs a constant statement text (several statements allowed) without parameters.
bool Execute(sqlite3* db, const char* sql);

// A transaction begun with BEGIN IMMEDIATE, rolled back when destroyed uncommitted.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Begun() const { return m_begun; }
  bool Commit();

 private:
  sqlite3* m_db;
  bool m_begun;
  bool m_done = false;
};

}  // namespace Sql
}  // namespace Kelmor

#endif  // KELMOR_SQL_H
