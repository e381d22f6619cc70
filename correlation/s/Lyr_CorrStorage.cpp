// Lyr_CorrStorage: forwards values to its stream and translates object references.
//
// Containers and implicit relationships are written as their index in the context's table
// (sorted by address, entry 0 null) and read back as the table entry. Items and explicit
// relationships are written as their pool handle, 4 raw little-endian bytes, and read back
// through the context's swizzlers. Index 0 and handle 0 are the null reference. The encodings
// are described in doc/file-format.md. The storage knows the managed classes by name only: the
// interface-typed readers see an object through the context's views.
#include "Lyr_CorrStorage.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "Fen_Coding.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStream.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrStorage");

namespace {

// The position of `object` in a table sorted by address; 0 for null. The caller checks that
// the entry found is the object itself.
template <class T>
std::size_t FindInTable(const std::vector<T*>& table, const void* object) {
  if (object == nullptr) return 0;
  const auto found = std::lower_bound(
      table.begin(), table.end(), object,
      [](T* entry, const void* key) { return std::less<const void*>()(entry, key); });
  return static_cast<std::size_t>(found - table.begin());
}

template <class I, class M>
I* View(I* (*view)(M*), M* object) {
  if (object == nullptr) return nullptr;
  if (view == nullptr) LYR_THROW(InvalidRequest);
  return view(object);
}

}  // namespace

Lyr_CorrStorage::Lyr_CorrStorage(const Fen::StringBase<char>& name, Lyr_CorrStream* stream,
                                 Lyr_CorrStorageData& context)
    : m_name(name), m_stream(stream), m_context(context) {}

Fen::StringBase<char> Lyr_CorrStorage::ReadString() { return m_stream->ReadString(); }

void Lyr_CorrStorage::WriteString(const Fen::StringBase<char>& text) {
  m_stream->WriteString(text);
}

bool Lyr_CorrStorage::ReadBool() { return m_stream->ReadBool(); }

void Lyr_CorrStorage::WriteBool(bool value) { m_stream->WriteBool(value); }

unsigned char Lyr_CorrStorage::ReadUINT8() { return m_stream->ReadUINT8(); }

void Lyr_CorrStorage::WriteUINT8(unsigned char value) { m_stream->WriteUINT8(value); }

unsigned int Lyr_CorrStorage::ReadUINT32() { return m_stream->ReadUINT32(); }

void Lyr_CorrStorage::WriteUINT32(unsigned int value) { m_stream->WriteUINT32(value); }

unsigned int Lyr_CorrStorage::ReadHandle() {
  char bytes[Fen::kFixed32Size];
  m_stream->read(bytes, Fen::kFixed32Size);
  return Fen::DecodeFixed32(bytes);
}

void Lyr_CorrStorage::WriteHandle(unsigned int handle) {
  char bytes[Fen::kFixed32Size];
  Fen::EncodeFixed32(bytes, handle);
  m_stream->write(bytes, Fen::kFixed32Size);
}

// ---------------------------------------------------------------------------------------------
// Table references

template <class T>
void Lyr_CorrStorage::WriteTableIndex(const std::vector<T*>& table, const void* object) {
  const std::size_t index = FindInTable(table, object);
  // An object missing from the table would be written as the index of another one.
  if (object != nullptr && (index == table.size() || table[index] != object)) {
    LYR_THROW(CannotWriteDatabase, m_name.c_str());
  }
  WriteUINT32(static_cast<unsigned int>(index));
}

template <class T>
T* Lyr_CorrStorage::ReadTableEntry(const std::vector<T*>& table) {
  const unsigned int index = ReadUINT32();
  if (index == 0) return nullptr;
  if (index >= table.size()) LYR_THROW(InvalidDatabaseFormat, m_name.c_str());
  return table[index];
}

void Lyr_CorrStorage::WriteContainerPtr(const void* container) {
  WriteTableIndex(m_context.m_containers, container);
}

Lyr_CorrManagedContainer* Lyr_CorrStorage::ReadManagedContainerPtr() {
  return ReadTableEntry(m_context.m_containers);
}

Lyr_CorrContainer* Lyr_CorrStorage::ReadContainerPtr() {
  return View(m_context.m_views.container, ReadManagedContainerPtr());
}

void Lyr_CorrStorage::WriteImpRelPtr(const void* relationship) {
  WriteTableIndex(m_context.m_implicitRelationships, relationship);
}

Lyr_CorrManagedImplicitRelationship* Lyr_CorrStorage::ReadManagedImpRelPtr() {
  return ReadTableEntry(m_context.m_implicitRelationships);
}

Lyr_CorrImplicitRelationship* Lyr_CorrStorage::ReadImpRelPtr() {
  return View(m_context.m_views.implicitRelationship, ReadManagedImpRelPtr());
}

// ---------------------------------------------------------------------------------------------
// Handle references

void Lyr_CorrStorage::WriteItemPtr(const void* item) {
  WriteHandle(item == nullptr ? 0
                              : m_context.m_itemSwizzler->GetHandle(
                                    static_cast<const Lyr_CorrManagedItem*>(item)));
}

Lyr_CorrManagedItem* Lyr_CorrStorage::ReadManagedItemPtr() {
  const unsigned int handle = ReadHandle();
  return handle == 0 ? nullptr : m_context.m_itemSwizzler->GetPtr(handle);
}

Lyr_CorrItem* Lyr_CorrStorage::ReadItemPtr() {
  return View(m_context.m_views.item, ReadManagedItemPtr());
}

void Lyr_CorrStorage::WriteExpRelPtr(const void* relationship) {
  WriteHandle(relationship == nullptr
                  ? 0
                  : m_context.m_expRelSwizzler->GetHandle(
                        static_cast<const Lyr_CorrManagedExplicitRelationship*>(relationship)));
}

Lyr_CorrManagedExplicitRelationship* Lyr_CorrStorage::ReadManagedExpRelPtr() {
  const unsigned int handle = ReadHandle();
  return handle == 0 ? nullptr : m_context.m_expRelSwizzler->GetPtr(handle);
}

Lyr_CorrExplicitRelationship* Lyr_CorrStorage::ReadExpRelPtr() {
  return View(m_context.m_views.explicitRelationship, ReadManagedExpRelPtr());
}
