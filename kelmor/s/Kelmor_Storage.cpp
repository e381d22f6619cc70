// Kelmor::Storage: finding, creating and emptying stream rows, and the sharing rule of open
// streams (several readers, or one writer).
#include "Kelmor_Storage.h"

#include <algorithm>
#include <utility>

#include "Fen_Messages.h"
#include "Kelmor_Sql.h"

namespace Kelmor {

Storage::Storage(sqlite3* db, int64_t id, bool writable, std::string project)
    : m_db(db), m_id(id), m_writable(writable), m_project(std::move(project)) {}

Storage::~Storage() {
  // Each stream still open stores its pending bytes; failures are reported, since a destructor
  // cannot return them.
  for (const std::unique_ptr<Stream>& stream : m_streams) StoreOnClose(*stream);
}

bool Storage::MayOpen(int64_t id, bool forWriting) const {
  return std::none_of(m_streams.begin(), m_streams.end(),
                      [id, forWriting](const std::unique_ptr<Stream>& open) {
                        // A reader is refused only by an open writer of the same row; a writer is
                        // refused by any open stream of it. Example: two readers open, then a
                        // third reader is allowed and a writer is refused.
                        return open->GetId() == id && (forWriting || open->IsWritable());
                      });
}

bool Storage::OpenStream(const Fen::StringBase<char>& name, AccessMode access, IStream** stream) {
  if (stream == nullptr) return false;
  *stream = nullptr;
  const bool read = (access & ACCESS_READ) != 0;
  const bool write = (access & ACCESS_WRITE) != 0;
  const bool create = (access & ACCESS_CREATE) != 0;
  if (!read && !write) return false;
  // Both creating and writing change the row, so both need a writable storage.
  if ((write || create) && !m_writable) return false;

  Sql::Statement find(m_db, "SELECT id, data FROM kelmor_stream WHERE storage = ?1 AND name = ?2");
  find.BindInt64(1, m_id).BindBlob(2, name.data(), name.GetLength());
  const bool found = find.Step();
  // A false Step is either no row or an error; only the error ends the call here.
  if (find.Failed()) return false;
  int64_t id = found ? find.ColumnInt64(0) : 0;
  // The row's data is read once here; the stream works on this copy until it stores it back.
  std::string bytes = found ? find.ColumnBlob(1) : std::string();

  if (!found) {
    if (!create) return false;
    Sql::Statement insert(m_db,
                          "INSERT INTO kelmor_stream (storage, name, data) VALUES (?1, ?2, ?3)");
    // The zero-length bind stores an empty blob, not NULL, which the NOT NULL column requires.
    insert.BindInt64(1, m_id).BindBlob(2, name.data(), name.GetLength()).BindBlob(3, "", 0);
    if (!insert.Run()) return false;
    id = sqlite3_last_insert_rowid(m_db);
  } else {
    // Only an existing row can already be open, so the sharing check applies only here.
    if (!MayOpen(id, write || create)) return false;
    if (create) {
      // The row is emptied in the project at once, before the new stream exists.
      Sql::Statement empty(m_db, "UPDATE kelmor_stream SET data = ?2 WHERE id = ?1");
      empty.BindInt64(1, id).BindBlob(2, "", 0);
      if (!empty.Run()) return false;
      bytes.clear();
    }
  }
  // The storage owns the stream; the caller's pointer stays valid until CloseStream or the
  // storage's destruction.
  m_streams.push_back(std::make_unique<Stream>(m_db, id, std::move(bytes), read, write));
  *stream = m_streams.back().get();
  return true;
}

void Storage::CloseStream(IStream* stream) {
  const auto found =
      std::find_if(m_streams.begin(), m_streams.end(),
                   [stream](const std::unique_ptr<Stream>& open) { return open.get() == stream; });
  if (found == m_streams.end()) return;
  // Stored before the erase, which destroys the Stream.
  StoreOnClose(**found);
  m_streams.erase(found);
}

void Storage::StoreOnClose(Stream& stream) const {
  if (stream.Flush()) return;
  const std::string text = "Could not store a stream of the project '" + m_project +
                           "' on closing it: " + sqlite3_errmsg(m_db);
  // The report names the project file and carries the connection's latest SQLite error text.
  Fen_MsgManData::createObject("Kelmor", "../s/Kelmor_Storage", __LINE__, "1.0")
      ->issueError(text.c_str());
}

}  // namespace Kelmor
