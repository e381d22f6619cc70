// Kelmor: the project repository, a component that the component factory loads at run time
// from the module libKelmor_Repository.so (see doc/repository.md).
//
// A project is one SQLite database file; a storage is a named group of streams in a project; a
// stream is a named sequence of bytes in a storage, read from its start and written at its end.
// Names are byte strings of any content: they are stored as data, never as part of SQL text.
//
// Reaching the repository:
//   NexP::Factory::LoadLibraryFactory("libKelmor_Repository");
//   NexI::IInterface* component = NexP::Factory::CreateInstance(Kelmor::GetRepositoryClassId());
//   component->QueryInterface(Kelmor::IRepository::GetIID(), &repository);
// Giving it back: ReleaseStorage for each storage, IRepository::Release, then the component's
// Release (reached through the query for IComponent::GetIID()).
//
// Ownership: the repository owns its projects, a project its storages, a storage its streams;
// callers hold borrowed pointers until the matching release or close. A component and
// everything it hands out are used by one thread at a time; no locks.
#ifndef KELMOR_REPOSITORY_H
#define KELMOR_REPOSITORY_H

#include "Fen_String.h"
#include "Fen_XUID.h"
#include "NexI_IInterface.h"

namespace Kelmor {

// Access values: the bits below, combined by addition.
enum AccessMode : unsigned int {
  ACCESS_READ = 1,
  ACCESS_WRITE = 2,
  // Project: others may open the project at the same time. Without it the project's file is
  // locked for this opener alone from its first use until it is closed.
  ACCESS_SHARED = 8,
  // Stream: create the stream, or empty it when it exists.
  ACCESS_CREATE = 16,
  // Project, storage: open it, or create it when it is missing.
  ACCESS_OPEN_ALWAYS = 32,
};

// The class of the repository component.
inline const Fen::XUID& GetRepositoryClassId() {
  static const Fen::XUID id("{A218E0EA-498E-40EA-AECC-720EA20D47D6}");
  return id;
}

// A sequential stream. Reading starts at the first byte and moves forward; writing appends at
// the end. Byte forms: a 32-bit number is 4 bytes, least significant first; a string is its
// 32-bit length and its bytes, without terminator. Every operation returns false when it
// fails: reading past the end (nothing is consumed), reading a stream not opened for reading,
// writing one not opened for writing, or a flush that the project refuses.
class IStream {
 public:
  virtual bool ReadByte(char* byte) = 0;
  virtual bool WriteByte(char byte) = 0;
  virtual bool ReadUINT8(unsigned char* value) = 0;
  virtual bool WriteUINT8(unsigned char value) = 0;
  virtual bool ReadUINT32(unsigned int* value) = 0;
  virtual bool WriteUINT32(unsigned int value) = 0;
  virtual bool ReadString(Fen::StringBase<char>* text) = 0;
  virtual bool WriteString(const Fen::StringBase<char>& text) = 0;
  // Stores the bytes written so far in the project file.
  virtual bool Flush() = 0;

 protected:
  virtual ~IStream() = default;
};

// A named group of streams.
class IStorage {
 public:
  // Opens the stream `name` with ACCESS_READ and/or ACCESS_WRITE, plus ACCESS_CREATE to create
  // or empty it (a missing stream is not created otherwise). A stream opened for writing
  // without ACCESS_CREATE keeps its bytes and is written at its end. A stream may be open
  // several times for reading, or once when it is written. On success stores the stream in
  // *stream (owned by the storage until CloseStream) and returns true; otherwise stores null
  // and returns false.
  virtual bool OpenStream(const Fen::StringBase<char>& name, AccessMode access,
                          IStream** stream) = 0;
  // Stores what is pending and closes the stream; a pointer the storage did not hand out is
  // left alone. A store that fails here is reported through the message manager.
  virtual void CloseStream(IStream* stream) = 0;

 protected:
  virtual ~IStorage() = default;
};

// An open project file.
class IProject {
 public:
  // Opens the storage `name`; ACCESS_OPEN_ALWAYS creates it when missing (the project must be
  // open for writing). On success stores the storage in *storage (owned by the project until
  // IRepository::ReleaseStorage) and returns true; otherwise stores null and returns false.
  virtual bool OpenStorage(const Fen::StringBase<char>& name, AccessMode access,
                           IStorage** storage) = 0;

 protected:
  virtual ~IProject() = default;
};

// The repository interface of the component.
class IRepository {
 public:
  static const Fen::XUID& GetIID() {
    static const Fen::XUID iid("{9A5D1512-6016-4096-96CB-39BB3EB26622}");
    return iid;
  }

  // Opens the project file `path` for `client` (a name kept for reports). Access: ACCESS_READ,
  // ACCESS_WRITE, ACCESS_SHARED, and ACCESS_OPEN_ALWAYS to create a missing or empty file (with
  // ACCESS_WRITE). Fails when the file is not a repository project (not an SQLite database, or
  // one made by something else), cannot be created, or `options` is not 0. On success stores
  // the project in *project (owned by the repository) and returns true; otherwise stores null
  // and returns false.
  virtual bool OpenProject(const char* client, const Fen::StringBase<char>& path, AccessMode access,
                           IProject** project, unsigned int options) = 0;
  // Closes the storage and its open streams (storing what is pending); the project closes
  // with its last storage. A pointer the repository did not hand out is left alone.
  virtual void ReleaseStorage(IStorage* storage) = 0;
  // Ends the use of this interface: closes every project still open through it.
  virtual void Release() = 0;

 protected:
  virtual ~IRepository() = default;
};

// The component's own interface; its Release destroys the component. A query for an interface
// stores a pointer of that interface's type (IRepository*, IComponent*, NexI::IInterface*).
class IComponent : public NexI::IInterface {
 public:
  static const Fen::XUID& GetIID() {
    static const Fen::XUID iid("{BC95566E-1C49-4589-A02A-0A77601E3C7B}");
    return iid;
  }
};

}  // namespace Kelmor

#endif  // KELMOR_REPOSITORY_H
