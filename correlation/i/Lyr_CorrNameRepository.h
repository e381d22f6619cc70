// Name objects, name handles and the abstract name repository.
//
// Containers and items keep their names only as Lyr_CorrNameHandle values: one pointer to a
// name object handed out by the manager's repository. Every operation on names (text,
// ordering, equality, storing, reading back, copying, dropping) goes through the repository,
// which keeps item records at a fixed, small size. Clients may derive their own repository;
// the library never deletes a repository it did not create. One thread at a time.
#ifndef LYR_CORR_NAME_REPOSITORY_H
#define LYR_CORR_NAME_REPOSITORY_H

#include "Fen_String.h"

class Lyr_CorrDb;
class Lyr_CorrStorage;

class Lyr_CorrName {
 public:
  virtual ~Lyr_CorrName() = default;
};

// A value holding one pointer to a name object; null means no name. Copying the value copies
// the pointer only; a second reference is taken with the repository's CopyHandle.
class Lyr_CorrNameHandle {
 public:
  Lyr_CorrNameHandle() = default;
  explicit Lyr_CorrNameHandle(Lyr_CorrName* name) : m_name(name) {}
  Lyr_CorrName* Get() const { return m_name; }
  bool IsNull() const { return m_name == nullptr; }
  friend bool operator==(Lyr_CorrNameHandle a, Lyr_CorrNameHandle b) { return a.m_name == b.m_name; }
  friend bool operator!=(Lyr_CorrNameHandle a, Lyr_CorrNameHandle b) { return a.m_name != b.m_name; }

 private:
  Lyr_CorrName* m_name = nullptr;
};

class Lyr_CorrNameRepository {
 public:
  Lyr_CorrNameRepository() = default;
  virtual ~Lyr_CorrNameRepository() = default;
  // Writes whatever the repository needs into the database.
  virtual void Archive(Lyr_CorrDb* db) const = 0;
  // Replaces the repository's contents by those stored in the database.
  virtual void Restore(Lyr_CorrDb* db) = 0;
  // The bytes ArchiveHandle writes for any handle; fixed while a database is open.
  virtual unsigned GetHandleArchiveSize() const = 0;
  virtual void ArchiveHandle(Lyr_CorrStorage& storage, Lyr_CorrNameHandle handle) const = 0;
  virtual Lyr_CorrNameHandle RestoreHandle(Lyr_CorrStorage& storage) = 0;
  // A new reference to a name with this text (the empty text: the shared empty name).
  virtual Lyr_CorrNameHandle CreateHandle(const Fen::StringBase<char>& text) = 0;
  virtual Fen::StringBase<char> GetString(Lyr_CorrNameHandle handle) const = 0;
  virtual Lyr_CorrNameHandle CopyHandle(Lyr_CorrNameHandle handle) = 0;
  // Drops one reference; the last one frees the name.
  virtual void ReleaseHandle(Lyr_CorrNameHandle handle) = 0;
  // Deletes the name object but keeps its text: the stored record still refers to it.
  virtual void DiscardHandle(Lyr_CorrNameHandle handle) = 0;
  // A strict weak order, byte-wise unsigned for the basic repository.
  virtual bool IsLess(Lyr_CorrNameHandle a, Lyr_CorrNameHandle b) const = 0;
  virtual bool IsEqual(Lyr_CorrNameHandle a, Lyr_CorrNameHandle b) const = 0;

  // The process-wide default repository (a Lyr_CorrNameRepo_Basic), used by managers opened
  // without a repository of their own. It exists from library load to unload. It holds the
  // names of one open database at a time: one manager takes it (atomically, whatever the
  // thread), and managers opened while it is taken get a repository of their own.
  static Lyr_CorrNameRepository* GetDefaultRepository();
};

// Keeps the default repository alive around all its users: the first instance creates it, the
// last one destroys it. Every translation unit that includes this header holds one ahead of
// its other static objects, so the repository exists from library load to unload and outlives
// any static object that uses it.
class Lyr_CorrNameRepositoryInitCounter {
 public:
  Lyr_CorrNameRepositoryInitCounter();
  ~Lyr_CorrNameRepositoryInitCounter();
};

namespace {
[[maybe_unused]] Lyr_CorrNameRepositoryInitCounter s_lyrCorrNameRepositoryInit;
}  // namespace

#endif  // LYR_CORR_NAME_REPOSITORY_H
