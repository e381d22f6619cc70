// Helpers of the repository tests: a private directory per test, a repository component
// reached through the factory, and direct looks into a project file with SQLite.
#ifndef KELMOR_TEST_SUPPORT_H
#define KELMOR_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "FenTestDir.h"
#include "Fen_File.h"
#include "Kelmor_Repository.h"
#include "NexP_Factory.h"

class KelmorTestDir : public FenTestDir {
 protected:
  // Runs one query returning a single integer against the file, outside the repository.
  static long long QueryNumber(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    long long value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
  }

  // Runs statements against the file behind the repository's back; true when they ran.
  static bool Execute(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    bool ran = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ran;
  }
};

// The repository component and its interface, given back in the documented order.
class RepositoryComponent {
 public:
  RepositoryComponent() {
    if (!NexP::Factory::LoadLibraryFactory("libKelmor_Repository")) return;
    m_component = NexP::Factory::CreateInstance(Kelmor::GetRepositoryClassId());
    void* repository = nullptr;
    if (m_component && m_component->QueryInterface(Kelmor::IRepository::GetIID(), &repository))
      m_repository = static_cast<Kelmor::IRepository*>(repository);
  }
  ~RepositoryComponent() {
    if (m_repository) m_repository->Release();
    if (m_component) m_component->Release();
  }
  RepositoryComponent(const RepositoryComponent&) = delete;
  RepositoryComponent& operator=(const RepositoryComponent&) = delete;

  NexI::IInterface* component() const { return m_component; }
  Kelmor::IRepository* operator->() const { return m_repository; }
  explicit operator bool() const { return m_repository != nullptr; }

 private:
  NexI::IInterface* m_component = nullptr;
  Kelmor::IRepository* m_repository = nullptr;
};

#endif  // KELMOR_TEST_SUPPORT_H
