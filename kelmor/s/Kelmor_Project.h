// Kelmor::Project: one open project file (an SQLite connection) and its open storages.
//
// Owns the connection and its storages; destroying the project closes the storages (storing
// what their streams have pending) and then the connection. The file layout is described in
// doc/repository.md.
#ifndef KELMOR_PROJECT_H
#define KELMOR_PROJECT_H

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "Kelmor_Repository.h"
#include "Kelmor_Storage.h"

namespace Kelmor {

class Project : public IProject {
 public:
  // Opens (and with ACCESS_WRITE | ACCESS_OPEN_ALWAYS creates) the project file; null when the
  // file cannot be opened or created or is not a repository project.
  static std::unique_ptr<Project> Open(const Fen::StringBase<char>& path, AccessMode access);
  ~Project() override;
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  bool OpenStorage(const Fen::StringBase<char>& name, AccessMode access,
                   IStorage** storage) override;
  // Closes `storage` when it is one of this project's; returns whether it was.
  bool ReleaseStorage(IStorage* storage);
  bool HasStorages() const { return !m_storages.empty(); }

 private:
  Project(sqlite3* db, bool writable, std::string path);
  // Accepts a repository project of this revision; with `create`, turns an empty database
  // into one. Anything else is refused.
  bool PrepareProject(bool create);

  sqlite3* m_db;
  bool m_writable;
  std::string m_path;
  std::vector<std::unique_ptr<Storage>> m_storages;
};

}  // namespace Kelmor

#endif  // KELMOR_PROJECT_H
