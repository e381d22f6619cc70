// Lyr_CorrScopedStream: a stream handed out by a database, given back to it with CloseStream
// on every path out of the scope that holds it, exceptions included.
//
//   Lyr_CorrScopedStream stream(db, db->OpenStream(name, Lyr_CorrDb::STREAM_READ));
//   if (!stream) return;  // OpenStream gave null
//   count = stream->ReadUINT32();
//
// Holds a null stream as well (nothing to close). Neither copied nor moved; the database must
// outlive it. One thread at a time, like the database it closes into.
#ifndef LYR_CORR_SCOPED_STREAM_H
#define LYR_CORR_SCOPED_STREAM_H

#include "Lyr_CorrDb.h"

class Lyr_CorrStream;

class Lyr_CorrScopedStream {
 public:
  Lyr_CorrScopedStream(Lyr_CorrDb* db, Lyr_CorrStream* stream) : m_db(db), m_stream(stream) {}
  ~Lyr_CorrScopedStream() { Close(); }
  Lyr_CorrScopedStream(const Lyr_CorrScopedStream&) = delete;
  Lyr_CorrScopedStream& operator=(const Lyr_CorrScopedStream&) = delete;

  Lyr_CorrStream* Get() const { return m_stream; }
  Lyr_CorrStream* operator->() const { return m_stream; }
  Lyr_CorrStream& operator*() const { return *m_stream; }
  explicit operator bool() const { return m_stream != nullptr; }

  // Gives the stream back now, before the scope ends; later calls do nothing.
  void Close() {
    if (m_stream) m_db->CloseStream(m_stream);
    m_stream = nullptr;
  }

 private:
  Lyr_CorrDb* m_db;
  Lyr_CorrStream* m_stream;
};

#endif  // LYR_CORR_SCOPED_STREAM_H
