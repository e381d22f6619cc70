// Lyr_CorrStorage: typed reading and writing of one stream, with object references
// translated through the archive's context (Lyr_CorrStorageData).
//
// A short-lived value made for one stream: it owns neither the stream nor the context.
// Format errors carry the storage's name (the database name). A reference read from a record
// that falls outside its table is rejected with InvalidDatabaseFormat. One thread at a time.
#ifndef LYR_CORR_STORAGE_H
#define LYR_CORR_STORAGE_H

#include "Fen_String.h"
#include "Lyr_CorrStorageData.h"

class Lyr_CorrStream;
class Lyr_CorrContainer;
class Lyr_CorrImplicitRelationship;
class Lyr_CorrItem;
class Lyr_CorrExplicitRelationship;

class Lyr_CorrStorage {
 public:
  Lyr_CorrStorage(const Fen::StringBase<char>& name, Lyr_CorrStream* stream,
                  Lyr_CorrStorageData& context);
  ~Lyr_CorrStorage() = default;

  const Fen::StringBase<char>& GetName() const { return m_name; }
  Lyr_CorrStream* GetStream() const { return m_stream; }
  Lyr_CorrStorageData& GetContext() const { return m_context; }

  Fen::StringBase<char> ReadString();
  void WriteString(const Fen::StringBase<char>& text);
  bool ReadBool();
  void WriteBool(bool value);
  unsigned char ReadUINT8();
  void WriteUINT8(unsigned char value);
  unsigned int ReadUINT32();
  void WriteUINT32(unsigned int value);
  // Raw little-endian handle words (4 bytes through the stream's read/write).
  unsigned int ReadHandle();
  void WriteHandle(unsigned int handle);

  // The Write...Ptr forms take the address of the managed object (Lyr_CorrManagedContainer,
  // ...), not of one of its interfaces. The interface-typed and managed-typed read forms of one
  // kind read the same word and return the same object.
  void WriteContainerPtr(const void* container);
  Lyr_CorrContainer* ReadContainerPtr();
  Lyr_CorrManagedContainer* ReadManagedContainerPtr();
  void WriteImpRelPtr(const void* relationship);
  Lyr_CorrImplicitRelationship* ReadImpRelPtr();
  Lyr_CorrManagedImplicitRelationship* ReadManagedImpRelPtr();
  void WriteItemPtr(const void* item);
  Lyr_CorrItem* ReadItemPtr();
  Lyr_CorrManagedItem* ReadManagedItemPtr();
  void WriteExpRelPtr(const void* relationship);
  Lyr_CorrExplicitRelationship* ReadExpRelPtr();
  Lyr_CorrManagedExplicitRelationship* ReadManagedExpRelPtr();

 private:
  // Writes the index of `object` in `table` (0 for null); an object that is not in the table
  // throws CannotWriteDatabase rather than being written as another one.
  template <class T>
  void WriteTableIndex(const std::vector<T*>& table, const void* object);
  // Reads an index and returns its entry (null for 0); an index outside the table throws
  // InvalidDatabaseFormat.
  template <class T>
  T* ReadTableEntry(const std::vector<T*>& table);

  Fen::StringBase<char> m_name;
  Lyr_CorrStream* m_stream;
  Lyr_CorrStorageData& m_context;
};

#endif  // LYR_CORR_STORAGE_H
