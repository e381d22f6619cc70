// Typed storage: forwarding of values and the four reference encodings.
#include "Lyr_CorrStorage.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Lyr_CorrException.h"
#include "Lyr_CorrStorageData.h"
#include "Lyr_CorrStream_Internal.h"

namespace {

// Builds the four bytes of a value lowest first, the little-endian form every word in these tests
// takes; for example, Word(3) is "\x03\0\0\0".
std::string Word(uint32_t value) {
  return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                     static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

// Stands in for a pool manager: a fixed map between handles and addresses, counting calls.
template <class T>
class FakeSwizzler : public Lyr_CorrPtrSwizzlerT<T, unsigned int> {
 public:
  // Fills both maps, so GetHandle and GetPtr answer each other for every pair added here.
  void Add(unsigned int handle, T* object) {
    m_objects[handle] = object;
    m_handles[object] = handle;
  }
  // An object that was never added gets handle 0. Each call is counted, so a test can show that
  // null references never reach the pool.
  unsigned int GetHandle(const T* object) override {
    ++m_calls;
    auto found = m_handles.find(object);
    return found == m_handles.end() ? 0 : found->second;
  }
  // An unknown handle yields nullptr, which HandleThatNamesNothingReadsAsNull expects the storage
  // to pass straight through.
  T* GetPtr(unsigned int handle) override {
    ++m_calls;
    auto found = m_objects.find(handle);
    return found == m_objects.end() ? nullptr : found->second;
  }
  int m_calls = 0;

 private:
  std::map<unsigned int, T*> m_objects;
  std::map<const T*, unsigned int> m_handles;
};

// Addresses only: the storage never looks at the objects behind its references.
template <class T>
T* FakeObject(char* memory, int i) {
  // Slots are 16 bytes apart within m_memory, which holds 64 of them. The accessors below give
  // containers slots 0 to 9, implicit relationships 10 to 19, items 20 to 29 and explicit
  // relationships 30 to 39.
  return reinterpret_cast<T*>(memory + 16 * i);
}

class StorageTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so m_bytes, m_stream and m_context all exist
  // before m_storage, which is declared last. The context's tables and swizzlers are filled in
  // afterwards, in the body.
  StorageTest() : m_stream(&m_bytes, "test.db"), m_storage("test.db", &m_stream, m_context) {
    // Entry 0 of each table is null, so a null reference is written as index 0 and any other
    // object as its position. For example, Container(2) sits at index 3, so it is written as
    // Word(3).
    m_context.m_containers = {nullptr, Container(0), Container(1), Container(2)};
    m_context.m_implicitRelationships = {nullptr, ImpRel(0), ImpRel(1)};
    // These handles are the words that HandleReferencesAreRawLittleEndianHandles expects to see
    // written.
    m_items.Add(0x80, Item(0));
    m_items.Add(0x01020384, Item(1));
    m_expRels.Add(0x81, ExpRel(0));
    m_context.m_itemSwizzler = &m_items;
    m_context.m_expRelSwizzler = &m_expRels;
  }
  Lyr_CorrManagedContainer* Container(int i) {
    return FakeObject<Lyr_CorrManagedContainer>(m_memory, i);
  }
  Lyr_CorrManagedImplicitRelationship* ImpRel(int i) {
    return FakeObject<Lyr_CorrManagedImplicitRelationship>(m_memory, 10 + i);
  }
  Lyr_CorrManagedItem* Item(int i) { return FakeObject<Lyr_CorrManagedItem>(m_memory, 20 + i); }
  Lyr_CorrManagedExplicitRelationship* ExpRel(int i) {
    return FakeObject<Lyr_CorrManagedExplicitRelationship>(m_memory, 30 + i);
  }
  // Moves back to the start so the reads take in the bytes that the writes just put into m_bytes.
  void Rewind() { m_stream.SeekPos(0); }
  template <class F>
  void ExpectInvalidFormat(F read) {
    // The check fails if the read returns normally. If it throws, the message must name the
    // storage's database as 'test.db' in quotes.
    try {
      read();
      ADD_FAILURE() << "accepted";
    } catch (const Lyr_CorrException::InvalidDatabaseFormat& e) {
      EXPECT_NE(std::string(e.what()).find("'test.db'"), std::string::npos) << e.what();
    }
  }

  char m_memory[64 * 16] = {};
  std::stringstream m_bytes;
  Lyr_CorrStream_Internal m_stream;
  Lyr_CorrStorageData m_context;
  FakeSwizzler<Lyr_CorrManagedItem> m_items;
  FakeSwizzler<Lyr_CorrManagedExplicitRelationship> m_expRels;
  Lyr_CorrStorage m_storage;
};

TEST_F(StorageTest, ForwardsValuesToTheStream) {
  m_storage.WriteString("abc");
  m_storage.WriteBool(true);
  m_storage.WriteUINT8(7);
  m_storage.WriteUINT32(1);
  m_storage.WriteHandle(0x01020384);
  // A string is a length word followed by its characters, a bool and a UINT8 take one byte each,
  // and a UINT32 and a handle are little-endian words.
  EXPECT_EQ(m_bytes.str(), Word(3) + "abc" + "\x01\x07" + Word(1) + "\x84\x03\x02\x01");
  Rewind();
  EXPECT_EQ(m_storage.ReadString(), "abc");
  EXPECT_TRUE(m_storage.ReadBool());
  EXPECT_EQ(m_storage.ReadUINT8(), 7);
  EXPECT_EQ(m_storage.ReadUINT32(), 1u);
  EXPECT_EQ(m_storage.ReadHandle(), 0x01020384u);
  EXPECT_EQ(m_storage.GetName(), "test.db");
}

TEST_F(StorageTest, TableReferencesAreIndicesAndReadBackAsEntries) {
  m_storage.WriteContainerPtr(Container(2));
  m_storage.WriteContainerPtr(nullptr);
  m_storage.WriteContainerPtr(Container(0));
  m_storage.WriteImpRelPtr(ImpRel(1));
  m_storage.WriteImpRelPtr(nullptr);
  // Trace: Container(2) is index 3, null is 0 and Container(0) is 1. ImpRel(1) is index 2 of
  // {nullptr, ImpRel(0), ImpRel(1)}, and null is 0.
  EXPECT_EQ(m_bytes.str(), Word(3) + Word(0) + Word(1) + Word(2) + Word(0));
  Rewind();
  EXPECT_EQ(m_storage.ReadManagedContainerPtr(), Container(2));
  EXPECT_EQ(m_storage.ReadManagedContainerPtr(), nullptr);
  EXPECT_EQ(m_storage.ReadManagedContainerPtr(), Container(0));
  EXPECT_EQ(m_storage.ReadManagedImpRelPtr(), ImpRel(1));
  EXPECT_EQ(m_storage.ReadImpRelPtr(), nullptr);
}

TEST_F(StorageTest, NullTableReferenceReadsAsNullEvenWithEmptyTables) {
  // With the tables emptied, index 0 still reads as null, so null must be settled before any table
  // lookup.
  m_context.m_containers.clear();
  m_context.m_implicitRelationships.clear();
  m_storage.WriteContainerPtr(nullptr);
  m_storage.WriteImpRelPtr(nullptr);
  EXPECT_EQ(m_bytes.str(), Word(0) + Word(0));
  Rewind();
  EXPECT_EQ(m_storage.ReadContainerPtr(), nullptr);
  EXPECT_EQ(m_storage.ReadImpRelPtr(), nullptr);
}

TEST_F(StorageTest, IndexOutsideItsTableIsInvalidDatabaseFormat) {
  // The words are read one per reader, in order. Index 4 lies past the four container entries and
  // 3 past the three implicit entries; 0xFFFFFFFF lies past both tables.
  m_bytes.str(Word(4) + Word(3) + Word(0xFFFFFFFF) + Word(0xFFFFFFFF));
  ExpectInvalidFormat([&] { m_storage.ReadManagedContainerPtr(); });
  ExpectInvalidFormat([&] { m_storage.ReadManagedImpRelPtr(); });
  ExpectInvalidFormat([&] { m_storage.ReadContainerPtr(); });
  ExpectInvalidFormat([&] { m_storage.ReadImpRelPtr(); });
}

TEST_F(StorageTest, ObjectMissingFromItsTableIsNotWrittenAsAnother) {
  // Container(5) and ImpRel(5) are in no table, so each write throws and leaves no bytes behind.
  EXPECT_THROW(m_storage.WriteContainerPtr(Container(5)), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_THROW(m_storage.WriteImpRelPtr(ImpRel(5)), Lyr_CorrException::CannotWriteDatabase);
  EXPECT_EQ(m_bytes.str(), "");
}

TEST_F(StorageTest, HandleReferencesAreRawLittleEndianHandles) {
  m_storage.WriteItemPtr(Item(1));
  m_storage.WriteItemPtr(Item(0));
  m_storage.WriteExpRelPtr(ExpRel(0));
  // The length is given explicitly because the expected bytes hold zeros. Item(0)'s handle 0x80
  // becomes 80 00 00 00.
  EXPECT_EQ(m_bytes.str(), std::string("\x84\x03\x02\x01\x80\0\0\0\x81\0\0\0", 12));
  Rewind();
  EXPECT_EQ(m_storage.ReadManagedItemPtr(), Item(1));
  EXPECT_EQ(m_storage.ReadManagedItemPtr(), Item(0));
  EXPECT_EQ(m_storage.ReadManagedExpRelPtr(), ExpRel(0));
}

TEST_F(StorageTest, NullHandleReferencesNeverTouchThePools) {
  m_storage.WriteItemPtr(nullptr);
  m_storage.WriteExpRelPtr(nullptr);
  EXPECT_EQ(m_bytes.str(), std::string(8, '\0'));
  Rewind();
  EXPECT_EQ(m_storage.ReadItemPtr(), nullptr);
  EXPECT_EQ(m_storage.ReadExpRelPtr(), nullptr);
  // No calls at all show that null was written as 0 and that 0 was read back as null without
  // asking either swizzler.
  EXPECT_EQ(m_items.m_calls, 0);
  EXPECT_EQ(m_expRels.m_calls, 0);
}

TEST_F(StorageTest, HandleThatNamesNothingReadsAsNull) {
  // Neither 0x1234 nor 0x99 was added to a swizzler.
  m_bytes.str(Word(0x1234) + Word(0x99));
  EXPECT_EQ(m_storage.ReadManagedItemPtr(), nullptr);
  EXPECT_EQ(m_storage.ReadManagedExpRelPtr(), nullptr);
}

// The interface-typed readers see an object through the context's views (set by the archive,
// which knows the classes); without a view a non-null reference is refused, never guessed.
TEST_F(StorageTest, InterfaceReadersGoThroughTheContextsViews) {
  m_storage.WriteContainerPtr(Container(1));
  m_storage.WriteImpRelPtr(ImpRel(0));
  m_storage.WriteItemPtr(Item(0));
  m_storage.WriteExpRelPtr(ExpRel(0));
  Rewind();
  // Without views each interface reader throws. The Rewind below restarts from the first reference
  // however much the failed reads consumed.
  EXPECT_THROW(m_storage.ReadContainerPtr(), Lyr_CorrException::InvalidRequest);
  EXPECT_THROW(m_storage.ReadImpRelPtr(), Lyr_CorrException::InvalidRequest);
  EXPECT_THROW(m_storage.ReadItemPtr(), Lyr_CorrException::InvalidRequest);
  EXPECT_THROW(m_storage.ReadExpRelPtr(), Lyr_CorrException::InvalidRequest);
  // Views that answer with a marked address show which object each reader was given.
  m_context.m_views.container = [](Lyr_CorrManagedContainer* c) {
    // Each kind of view adds its own offset, from 1 to 4, so a result shows both which view ran
    // and which object it was given.
    return reinterpret_cast<Lyr_CorrContainer*>(reinterpret_cast<char*>(c) + 1);
  };
  m_context.m_views.implicitRelationship = [](Lyr_CorrManagedImplicitRelationship* r) {
    return reinterpret_cast<Lyr_CorrImplicitRelationship*>(reinterpret_cast<char*>(r) + 2);
  };
  m_context.m_views.item = [](Lyr_CorrManagedItem* i) {
    return reinterpret_cast<Lyr_CorrItem*>(reinterpret_cast<char*>(i) + 3);
  };
  m_context.m_views.explicitRelationship = [](Lyr_CorrManagedExplicitRelationship* r) {
    return reinterpret_cast<Lyr_CorrExplicitRelationship*>(reinterpret_cast<char*>(r) + 4);
  };
  Rewind();
  auto address = [](const void* p) { return reinterpret_cast<const char*>(p); };
  EXPECT_EQ(address(m_storage.ReadContainerPtr()), address(Container(1)) + 1);
  EXPECT_EQ(address(m_storage.ReadImpRelPtr()), address(ImpRel(0)) + 2);
  EXPECT_EQ(address(m_storage.ReadItemPtr()), address(Item(0)) + 3);
  EXPECT_EQ(address(m_storage.ReadExpRelPtr()), address(ExpRel(0)) + 4);
}

TEST_F(StorageTest, ShortReferenceIsInvalidDatabaseFormat) {
  // Two bytes are fewer than the four that a handle word needs.
  m_bytes.str("\x01\x02");
  ExpectInvalidFormat([&] { m_storage.ReadManagedItemPtr(); });
}

}  // namespace
