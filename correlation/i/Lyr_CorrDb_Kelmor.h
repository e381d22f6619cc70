// Lyr_CorrDb_Kelmor: a database whose streams live in a storage of the project repository.
//
// The repository is the component libKelmor_Repository, loaded at run time through the
// component factory (NexP::Factory) from the directory of libFendral or the loader's search
// path; see doc/repository.md. Repository streams are sequential (Lyr_CorrStream_Kelmor), so
// such a database holds sequentially written and read streams only, not pool streams.
// The repository keeps what is written to a stream when the stream is flushed or closed;
// StreamExists is always false, and DeleteStream, SetStreamSize and Commit do nothing.
//
// Ownership: the database owns the streams it hands out until CloseStream, the component
// instance and the storage; all are given back when it is destroyed. Used by one thread at a
// time; no locks (the factory's load flag is process-wide and set on first use).
#ifndef LYR_CORR_DB_KELMOR_H
#define LYR_CORR_DB_KELMOR_H

#include <ostream>
#include <vector>

#include "Fen_String.h"
#include "Kelmor_Repository.h"
#include "Lyr_CorrDb.h"

class Lyr_CorrStream;

class Lyr_CorrDb_Kelmor : public Lyr_CorrDb {
 public:
  // Loads the repository component, opens the project `path` (created when missing) and in it
  // the storage `storageName` (created when missing). Throws CannotReadDatabase with the path
  // when the component cannot be loaded or created, or the project or the storage cannot be
  // opened; nothing is kept then.
  Lyr_CorrDb_Kelmor(const Fen::StringBase<char>& path, const Fen::StringBase<char>& storageName);
  // Deletes the open streams (storing what they have pending), then releases the storage, the
  // repository interface and the component.
  ~Lyr_CorrDb_Kelmor() override;
  Lyr_CorrDb_Kelmor(const Lyr_CorrDb_Kelmor&) = delete;
  Lyr_CorrDb_Kelmor& operator=(const Lyr_CorrDb_Kelmor&) = delete;

  // The project path.
  Fen::StringBase<char> GetName() const override { return m_path; }
  bool StreamExists(const Fen::StringBase<char>&) const override { return false; }
  void DeleteStream(const Fen::StringBase<char>&) override {}
  // Null when the stream cannot be opened (a missing stream without STREAM_CREATE, writing to
  // a stream that is open elsewhere in this storage). STREAM_COMPRESSED is ignored. The
  // database owns the result until CloseStream.
  Lyr_CorrStream* OpenStream(const Fen::StringBase<char>& name, int mode) override;
  void CloseStream(Lyr_CorrStream* stream) override;
  void SetStreamSize(const Fen::StringBase<char>&, int) override {}
  void Commit() const override {}
  bool DbgValidateState() const override { return true; }
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  // The repository access of an open mode: STREAM_READ 1, STREAM_WRITE 2, STREAM_CREATE 16,
  // added; STREAM_COMPRESSED is ignored.
  static Kelmor::AccessMode ToAccessMode(int mode);

 private:
  // Gives back what the constructor obtained, in the order of the destructor.
  void ReleaseRepository();

  Fen::StringBase<char> m_path;
  Fen::StringBase<char> m_storageName;
  Kelmor::IRepository* m_repository = nullptr;
  Kelmor::IStorage* m_storage = nullptr;
  std::vector<Lyr_CorrStream*> m_streams;
  NexI::IInterface* m_instance = nullptr;
};

#endif  // LYR_CORR_DB_KELMOR_H
