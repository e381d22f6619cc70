// Lyr_CorrDb: a database as a set of named byte streams.
//
// The archive, the pool managers, the name repository and the containers open, close, test
// and size streams through it; Commit makes the current contents of all streams durable.
// Streams handed out by OpenStream are owned by the database until CloseStream. One thread
// at a time.
#ifndef LYR_CORR_DB_H
#define LYR_CORR_DB_H

#include <ostream>

#include "Fen_String.h"

class Lyr_CorrStream;

class Lyr_CorrDb {
 public:
  // Open-mode bits of OpenStream.
  enum : int {
    STREAM_READ = 1,
    STREAM_WRITE = 2,
    STREAM_CREATE = 4,      // create the stream, or empty it when it exists
    STREAM_COMPRESSED = 8,  // a compressed file, opened for reading or for writing, not both
  };

  virtual ~Lyr_CorrDb() = default;
  virtual Fen::StringBase<char> GetName() const = 0;
  virtual bool StreamExists(const Fen::StringBase<char>& name) const = 0;
  virtual void DeleteStream(const Fen::StringBase<char>& name) = 0;
  // Null when the stream cannot be opened.
  virtual Lyr_CorrStream* OpenStream(const Fen::StringBase<char>& name, int mode) = 0;
  // Deletes a stream handed out by OpenStream; other pointers are left alone.
  virtual void CloseStream(Lyr_CorrStream* stream) = 0;
  virtual void SetStreamSize(const Fen::StringBase<char>& name, int size) = 0;
  virtual void Commit() const = 0;
  virtual bool DbgValidateState() const = 0;
  virtual void DbgDump(std::ostream& os, unsigned int indent) const = 0;
  virtual void DbgDump() const = 0;
};

#endif  // LYR_CORR_DB_H
