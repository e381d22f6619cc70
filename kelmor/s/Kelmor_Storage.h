// Kelmor::Storage: one open storage of a project and the streams opened in it.
//
// Owns its streams; closing a stream or the storage stores what the stream has pending.
#ifndef KELMOR_STORAGE_H
#define KELMOR_STORAGE_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Kelmor_Repository.h"
#include "Kelmor_Stream.h"

namespace Kelmor {

class Storage : public IStorage {
 public:
  // `project` names the project file in reports.
  Storage(sqlite3* db, int64_t id, bool writable, std::string project);
  // Closes every stream still open.
  ~Storage() override;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  bool OpenStream(const Fen::StringBase<char>& name, AccessMode access, IStream** stream) override;
  void CloseStream(IStream* stream) override;

 private:
  // False when the stream `id` is open here in a way that excludes another opening.
  bool MayOpen(int64_t id, bool forWriting) const;
  // Stores what `stream` has pending; a failure is reported, since closing cannot fail.
  void StoreOnClose(Stream& stream) const;

  sqlite3* m_db;
  int64_t m_id;
  bool m_writable;
  std::string m_project;
  std::vector<std::unique_ptr<Stream>> m_streams;
};

}  // namespace Kelmor

#endif  // KELMOR_STORAGE_H
