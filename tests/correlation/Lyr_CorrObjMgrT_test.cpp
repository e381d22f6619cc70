// The paging manager: handles, pool choice and recycling, flushing, commit and reopening,
// and the rejection of malformed pool streams.
#include "Lyr_CorrObjMgrT.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "DummyPooled.h"
#include "FakeDb.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrStorageData.h"

// A manager as the library derives one per object kind: it adds the creation call.
class DummyMgr : public Lyr_CorrObjMgrT<DummyPooled, unsigned int, DummyPool> {
 public:
  DummyMgr() : Lyr_CorrObjMgrT("Dummies", "Dummies_Data", DummyPooled::kArchiveSize) {}

  DummyPooled* Create(unsigned int id, int value) {
    DummyPool* pool = GetNextPoolWithFreeSlot(id);
    DummyPooled* slot = pool ? pool->Allocate() : nullptr;
    return slot ? new (slot) DummyPooled(value) : nullptr;
  }
  unsigned int CreateHandle(unsigned int id, int value) { return GetHandle(Create(id, value)); }
};

// Objects of 1 MiB images: 31 pool records fit below 4 GiB, the 32nd would not.
class HugeRecordMgr : public Lyr_CorrObjMgrT<DummyPooled, unsigned int, DummyPool> {
 public:
  HugeRecordMgr() : Lyr_CorrObjMgrT("Huge", "Huge_Data", 1u << 20) {}
  DummyPooled* Create(int value) {
    DummyPooled* slot = GetNextPoolWithFreeSlot(1)->Allocate();
    return new (slot) DummyPooled(value);
  }
};

namespace {

constexpr unsigned int kRecordSize = 20 + 128 * DummyPooled::kArchiveSize;
static_assert(kRecordSize == 3604, "items and relationships give 3604-byte pool records");

// Little-endian bytes of 32-bit words.
std::string Words(std::initializer_list<unsigned int> words) {
  std::string bytes;
  for (unsigned int w : words) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(w >> (8 * i));
  }
  return bytes;
}

// Captures the trace records of one category while alive.
class TraceCapture {
 public:
  TraceCapture(const char* category, unsigned int level) : m_category(category) {
    Lyr_CorrDbg::s_Tracer->SetOutput(m_text);
    Lyr_CorrDbg::s_Tracer->SetTraceLevel(category, level);
  }
  ~TraceCapture() {
    Lyr_CorrDbg::s_Tracer->RemoveTrace(m_category);
    Lyr_CorrDbg::s_Tracer->SetOutput(std::clog);
  }
  std::string Text() const { return m_text.str(); }
  bool Has(const std::string& message) const {
    return m_text.str().find("): " + message + "\n") != std::string::npos;
  }

 private:
  const char* m_category;
  std::ostringstream m_text;
};

class ObjMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { m_liveBefore = DummyPooled::s_live; }
  void TearDown() override {
    m_mgr.reset();
    EXPECT_EQ(DummyPooled::s_live, m_liveBefore) << "objects leaked or destroyed twice";
    EXPECT_EQ(m_db.openStreams, 0) << "a stream was left open";
  }

  void Open() { m_mgr->OpenDb(&m_db, m_data, nullptr); }
  // Commits, closes and opens the same database with a new manager.
  void Reopen() {
    m_mgr->Commit();
    m_mgr->CloseDb();
    m_mgr = std::make_unique<DummyMgr>();
    Open();
  }
  int ValueOf(unsigned int handle) {
    DummyPooled* object = m_mgr->GetPtr(handle);
    return object ? object->value : -1;
  }
  std::string& PoolStream() { return m_db.streams["Dummies"]; }
  std::string& ListStream() { return m_db.streams["Dummies_Data"]; }
  static void PutWord(std::string& bytes, std::size_t at, unsigned int value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  }

  FakeDb m_db;
  Lyr_CorrStorageData m_data;
  std::unique_ptr<DummyMgr> m_mgr = std::make_unique<DummyMgr>();
  int m_liveBefore = 0;
};

TEST_F(ObjMgrTest, HandlesNamePoolAndSlot) {
  EXPECT_EQ(m_mgr->CreateHandle(1, 0), 128u);
  for (int i = 1; i < 128; ++i) m_mgr->Create(1, i);
  EXPECT_EQ(m_mgr->CreateHandle(1, 128), 256u);  // the 129th object opens pool 1
  EXPECT_EQ(m_mgr->CreateHandle(2, 500), 384u);  // another owner never shares a pool
  EXPECT_EQ(m_mgr->CreateHandle(1, 129), 257u);
  EXPECT_EQ(m_mgr->GetNumPools(), 3u);
  for (unsigned int handle : {128u, 200u, 255u, 256u, 257u, 384u}) {
    DummyPooled* object = m_mgr->GetPtr(handle);
    ASSERT_NE(object, nullptr) << handle;
    EXPECT_EQ(m_mgr->GetHandle(object), handle);
  }
  EXPECT_EQ(ValueOf(200), 72);
  EXPECT_EQ(m_mgr->GetPoolIndex(384), 2u);
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

TEST_F(ObjMgrTest, NullAndOutOfRangeGiveNothing) {
  m_mgr->Create(1, 0);
  DummyPooled stranger(1);
  EXPECT_EQ(m_mgr->GetHandle(nullptr), 0u);
  EXPECT_EQ(m_mgr->GetHandle(&stranger), 0u);
  EXPECT_EQ(m_mgr->GetPtr(0), nullptr);
  EXPECT_EQ(m_mgr->GetPtr(129), nullptr);  // unused slot
  TraceCapture trace("POOL", 1);
  for (unsigned int handle : {1u, 127u, 256u, 0xFFFFFFFFu}) {
    EXPECT_EQ(m_mgr->GetPtr(handle), nullptr) << handle;
  }
  EXPECT_TRUE(trace.Has(
      "ERROR: Request to get item for handle but handle is out of range. Returning NULL."));
  EXPECT_NE(trace.Text().find("LYR_CORR_TRACE:POOL:1:../s/Lyr_CorrObjMgrT("), std::string::npos);
}

TEST_F(ObjMgrTest, DestroyRecyclesEmptiedPools) {
  DummyPooled* a = m_mgr->Create(1, 1);  // pool 0
  DummyPooled* b = m_mgr->Create(2, 2);  // pool 1
  DummyPooled* c = m_mgr->Create(3, 3);  // pool 2
  m_mgr->Destroy(nullptr);
  m_mgr->Destroy(b);  // not the last pool: becomes spare
  EXPECT_EQ(m_mgr->GetNumPools(), 3u);
  EXPECT_FALSE(m_mgr->PoolInMemory(1));
  EXPECT_EQ(m_mgr->GetPtr(256), nullptr);
  m_mgr->Destroy(c);  // the last pool: the table shrinks
  EXPECT_EQ(m_mgr->GetNumPools(), 2u);
  EXPECT_EQ(m_mgr->CreateHandle(4, 4), 256u);  // reuses the spare index
  EXPECT_EQ(m_mgr->CreateHandle(5, 5), 384u);
  EXPECT_EQ(m_mgr->GetHandle(a), 128u);
  EXPECT_THROW(m_mgr->Destroy(a + 1), int);  // an unused slot of pool 0
  EXPECT_TRUE(m_mgr->DbgValidateState());
}

// A pool whose memory goes to the next pool made: the pool freed last is the one reused, so
// a new pool deterministically takes the address of the pool deleted just before it.
class RecyclingPool : public DummyPool {
 public:
  static void* operator new(std::size_t size) {
    void* block = s_free ? s_free : ::operator new(size);
    s_free = nullptr;
    return block;
  }
  static void operator delete(void* block) {
    ::operator delete(s_free);
    s_free = block;
  }
  static void ReleaseSpare() {
    ::operator delete(s_free);
    s_free = nullptr;
  }

 private:
  static inline void* s_free = nullptr;
};

class RecyclingMgr : public Lyr_CorrObjMgrT<DummyPooled, unsigned int, RecyclingPool> {
 public:
  RecyclingMgr() : Lyr_CorrObjMgrT("Dummies", "Dummies_Data", DummyPooled::kArchiveSize) {}
  DummyPooled* Create(unsigned int id, int value) {
    return new (GetNextPoolWithFreeSlot(id)->Allocate()) DummyPooled(value);
  }
};

// GetHandle remembers the pool of its last answer; a pool that leaves memory must not be
// found there again, even when a new pool of another index takes its address.
TEST_F(ObjMgrTest, HandleOfAnObjectInAPoolThatReplacedTheLastOneAsked) {
  {
    RecyclingMgr mgr;
    DummyPooled* a = mgr.Create(1, 1);  // pool 0
    DummyPooled* b = mgr.Create(2, 2);  // pool 1
    DummyPooled* c = mgr.Create(3, 3);  // pool 2
    mgr.Destroy(b);                     // index 1 becomes spare
    EXPECT_EQ(mgr.GetHandle(c), 384u);
    mgr.Destroy(c);                     // pool 2 is deleted ...
    DummyPooled* d = mgr.Create(4, 4);  // ... and its memory becomes pool 1
    EXPECT_EQ(static_cast<void*>(d), static_cast<void*>(c));
    EXPECT_EQ(mgr.GetHandle(d), 256u);
    EXPECT_EQ(mgr.GetPtr(256), d);
    EXPECT_EQ(mgr.GetHandle(a), 128u);
    EXPECT_EQ(mgr.GetHandle(d), 256u);
  }
  RecyclingPool::ReleaseSpare();

  Open();
  std::vector<unsigned int> handles;
  for (int i = 0; i < 300; ++i) handles.push_back(m_mgr->CreateHandle(5, i));
  for (int round = 0; round < 3; ++round) {
    m_mgr->FlushAllPools(true);
    // Reloaded in reverse order, each pool at an address of its own choosing.
    for (int i = 299; i >= 0; --i) {
      DummyPooled* object = m_mgr->GetPtr(handles[i]);
      ASSERT_NE(object, nullptr);
      ASSERT_EQ(m_mgr->GetHandle(object), handles[i]) << "round " << round << ", object " << i;
    }
  }
  EXPECT_TRUE(m_mgr->DbgValidateState());
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, FreedSlotOfAFullPoolIsUsedNext) {
  std::vector<DummyPooled*> objects;
  for (int i = 0; i < 129; ++i) objects.push_back(m_mgr->Create(1, i));
  EXPECT_EQ(m_mgr->GetHandle(objects[128]), 256u);
  m_mgr->Destroy(objects[5]);
  EXPECT_EQ(m_mgr->CreateHandle(1, 1000), 133u);
  EXPECT_EQ(m_mgr->CreateHandle(1, 1001), 257u);
}

TEST_F(ObjMgrTest, FlushedPoolsReloadOnDemand) {
  Open();
  std::vector<unsigned int> handles;
  for (int i = 0; i < 300; ++i) handles.push_back(m_mgr->CreateHandle(i < 200 ? 1 : 2, i));
  ASSERT_EQ(m_mgr->GetNumPools(), 3u);
  TraceCapture trace("POOL", 11);
  m_mgr->FlushAllPools(true);
  EXPECT_EQ(m_mgr->GetInMemoryCount(), 0u);
  EXPECT_TRUE(
      trace.Has("Pool Dummies: 3 out of 3 pools are being flushed and removed from memory."));
  EXPECT_TRUE(trace.Has("Pool Dummies: 0 out of 3 pools are currently in memory."));
  for (int i = 299; i >= 0; --i) ASSERT_EQ(ValueOf(handles[i]), i);
  EXPECT_TRUE(trace.Has("Pool Dummies: Loading pool 2 from disk."));
  EXPECT_TRUE(trace.Has("Pool Dummies: 1 out of 3 pools are currently in memory."));
  EXPECT_EQ(m_mgr->GetInMemoryCount(), 3u);

  m_mgr->FlushPools(1, true);
  EXPECT_TRUE(trace.Has("Pool Dummies: Flushing all pools with ID 1"));
  EXPECT_TRUE(trace.Has("Pool Dummies: Flushed 2 pools and removed them from memory."));
  EXPECT_FALSE(m_mgr->PoolInMemory(0));
  EXPECT_TRUE(m_mgr->PoolInMemory(2));
  EXPECT_EQ(ValueOf(handles[150]), 150);
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, CommitWritesHeaderRecordsAndPoolLists) {
  Open();
  EXPECT_EQ(m_db.lastMode["Dummies_Data"], 9);
  EXPECT_EQ(m_db.lastMode["Dummies"], 7);
  m_mgr->Create(1, 1);
  m_mgr->Create(2, 2);
  DummyPooled* gone = m_mgr->Create(3, 3);
  m_mgr->Create(4, 4);
  m_mgr->Destroy(gone);  // pool 2 becomes spare
  m_mgr->Commit();
  EXPECT_EQ(m_db.lastMode["Dummies_Data"], 14);

  const std::string& pools = PoolStream();
  ASSERT_EQ(pools.size(), 12 + 4 * kRecordSize);
  EXPECT_EQ(pools.substr(0, 12), Words({0, 3604, 4}));
  EXPECT_EQ(pools.substr(12 + kRecordSize + 16, 8), Words({2, 2}));  // pool 1: ID, object
  EXPECT_EQ(pools.substr(12 + 3 * kRecordSize, 1), "\x01");          // pool 3: slot 0 in use

  // Keys ascending; key 3 was erased when its only pool emptied.
  EXPECT_EQ(ListStream(), Words({0, 4, 1, 1, 0, 2, 1, 1, 4, 1, 3, 0xFFFFFFFF, 1, 2}));
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, ReopenKeepsHandlesListsAndSpares) {
  Open();
  std::vector<unsigned int> first;
  for (int i = 0; i < 130; ++i) first.push_back(m_mgr->CreateHandle(1, i));
  unsigned int spareHandle = m_mgr->CreateHandle(2, 7);
  unsigned int other = m_mgr->CreateHandle(3, 8);
  m_mgr->Destroy(m_mgr->GetPtr(spareHandle));
  m_mgr->Destroy(m_mgr->GetPtr(first[3]));
  Reopen();

  EXPECT_EQ(m_mgr->GetNumPools(), 4u);
  EXPECT_EQ(m_mgr->GetInMemoryCount(), 0u);
  for (int i = 0; i < 130; ++i) EXPECT_EQ(ValueOf(first[i]), i == 3 ? -1 : i);
  EXPECT_EQ(ValueOf(other), 8);
  EXPECT_EQ(m_mgr->GetPtr(spareHandle), nullptr);
  // Owner 1's list ends with pool 0, which has the freed slot 3; then pool 1.
  EXPECT_EQ(m_mgr->CreateHandle(1, 1000), first[3]);
  EXPECT_EQ(m_mgr->CreateHandle(1, 1001), first[129] + 1);
  EXPECT_EQ(m_mgr->CreateHandle(9, 9), spareHandle);  // the spare index is reused
  EXPECT_TRUE(m_mgr->DbgValidateState());
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, CloseDbCutsRecordsOfDroppedPools) {
  Open();
  m_mgr->Create(1, 1);
  m_mgr->Create(2, 2);
  DummyPooled* last = m_mgr->Create(3, 3);
  m_mgr->Commit();
  EXPECT_EQ(PoolStream().size(), 12 + 3 * kRecordSize);
  m_mgr->Destroy(last);
  m_mgr->Commit();
  EXPECT_EQ(PoolStream().size(), 12 + 3 * kRecordSize);  // cut only when closing
  m_mgr->CloseDb();
  EXPECT_EQ(PoolStream().size(), 12 + 2 * kRecordSize);
}

TEST_F(ObjMgrTest, SpareRecordIsNeverReadBack) {
  Open();
  m_mgr->Create(1, 1);
  unsigned int doomed = m_mgr->CreateHandle(2, 2);
  m_mgr->Create(2, 3);
  m_mgr->Create(3, 4);
  m_mgr->FlushAllPools(true);  // pool 1's record now holds both objects
  m_mgr->Destroy(m_mgr->GetPtr(doomed));
  m_mgr->Destroy(m_mgr->GetPtr(doomed + 1));
  EXPECT_EQ(m_mgr->GetPtr(doomed + 1), nullptr);
  Reopen();
  EXPECT_EQ(m_mgr->GetPtr(doomed), nullptr);
  EXPECT_EQ(m_mgr->GetPtr(doomed + 1), nullptr);
  EXPECT_EQ(m_mgr->CreateHandle(5, 5), doomed);
  EXPECT_EQ(m_mgr->GetPtr(doomed + 1), nullptr);  // the stale record stays unread
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, WithoutDatabasePoolsStayInMemory) {
  {
    DummyMgr inMemory;
    unsigned int handle = inMemory.CreateHandle(1, 5);
    inMemory.FlushAllPools(true);
    inMemory.FlushPool(0, true);
    EXPECT_TRUE(inMemory.PoolInMemory(0));
    EXPECT_EQ(inMemory.GetPtr(handle)->value, 5);
  }
  Open();
  unsigned int handle = m_mgr->CreateHandle(1, 5);
  m_mgr->Commit();
  m_mgr->FlushAllPools(true);
  m_mgr->CloseDb();
  EXPECT_EQ(m_mgr->GetPtr(handle), nullptr);  // nothing to read from any more
  EXPECT_EQ(m_mgr->LoadPool(0), nullptr);
}

// Past the last pool whose record ends below 4 GiB, creating fails clearly; positions never
// wrap around onto earlier pools, and what exists stays usable.
TEST_F(ObjMgrTest, PoolPast4GiBIsRefused) {
  HugeRecordMgr mgr;
  std::vector<DummyPooled*> made;
  for (int i = 0; i < 31 * 128; ++i) made.push_back(mgr.Create(i));
  EXPECT_EQ(mgr.GetNumPools(), 31u);
  try {
    mgr.Create(-1);
    ADD_FAILURE() << "a 32nd pool was made";
  } catch (const Fen::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 4GB"), std::string::npos) << e.what();
  }
  EXPECT_EQ(mgr.GetNumPools(), 31u);
  EXPECT_EQ(mgr.GetPtr(mgr.GetHandle(made.back()))->value, 31 * 128 - 1);
  EXPECT_EQ(mgr.GetHandle(made.back()), 31u * 128 + 127);
}

TEST_F(ObjMgrTest, TrailingSpareWithoutRecordOpens) {
  Open();
  m_mgr->Create(1, 1);
  DummyPooled* spare = m_mgr->Create(2, 2);
  DummyPooled* last = m_mgr->Create(3, 3);
  m_mgr->Destroy(spare);
  m_mgr->Destroy(last);
  m_mgr->Commit();  // two pools, one record: pool 1 is spare and was never written
  ASSERT_EQ(PoolStream().size(), 12 + kRecordSize);
  FakeDb committed = m_db;
  committed.openStreams = 0;
  m_mgr->CloseDb();

  DummyMgr reopened;
  reopened.OpenDb(&committed, m_data, nullptr);
  EXPECT_EQ(reopened.GetNumPools(), 2u);
  EXPECT_EQ(reopened.GetHandle(reopened.GetPtr(128)), 128u);
  EXPECT_EQ(reopened.CreateHandle(4, 4), 256u);
  reopened.CloseDb();
  EXPECT_EQ(committed.openStreams, 0);
}

struct Corruption {
  const char* name;
  void (*apply)(std::string& pools, std::string& lists);
  const char* namedInError;
};

TEST_F(ObjMgrTest, MalformedStreamsAreRejectedBeforeAllocating) {
  const std::vector<Corruption> corruptions = {
      {"header first word", [](std::string& p, std::string&) { p[0] = 1; }, "fake.cpd"},
      {"pool-list first word", [](std::string&, std::string& l) { l[3] = 1; }, "fake.cpd"},
      {"record size", [](std::string& p, std::string&) { PutWord(p, 4, 3608); }, "fake.cpd"},
      {"pool count beyond stream", [](std::string& p, std::string&) { PutWord(p, 8, 0x7FFFFFFF); },
       "fake.cpd"},
      {"one pool too many", [](std::string& p, std::string&) { PutWord(p, 8, 4); }, "fake.cpd"},
      {"pool index out of range", [](std::string&, std::string& l) { PutWord(l, 16, 3); },
       "fake.cpd"},
      {"spare index out of range", [](std::string&, std::string& l) { PutWord(l, 40, 9); },
       "fake.cpd"},
      {"pool list cut short", [](std::string&, std::string& l) { l.resize(14); }, "Dummies_Data"},
  };
  Open();
  m_mgr->Create(1, 1);
  DummyPooled* spare = m_mgr->Create(2, 2);
  m_mgr->Create(3, 3);
  m_mgr->Destroy(spare);
  m_mgr->Commit();
  m_mgr->CloseDb();
  // Pool lists: 0, 3 keys, then key 1 [0], key 3 [2], spare [1]: the indices stand at bytes
  // 16, 28 and 40. Three records follow the pool-stream header.
  const FakeDb good = m_db;
  for (const Corruption& c : corruptions) {
    SCOPED_TRACE(c.name);
    FakeDb db = good;
    c.apply(db.streams["Dummies"], db.streams["Dummies_Data"]);
    DummyMgr mgr;
    try {
      mgr.OpenDb(&db, m_data, nullptr);
      ADD_FAILURE() << "opened";
    } catch (const Lyr_CorrException::InvalidDatabaseFormat& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + c.namedInError + "'"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(mgr.GetNumPools(), 0u);
    EXPECT_EQ(db.openStreams, 0);
    mgr.CloseDb();
  }
}

TEST_F(ObjMgrTest, FailedRecordLeavesPoolOnDisk) {
  Open();
  unsigned int good = m_mgr->CreateHandle(1, 1);
  unsigned int poisoned = m_mgr->CreateHandle(1, DummyPooled::kPoison);
  m_mgr->Commit();
  m_mgr->FlushAllPools(true);
  EXPECT_THROW(m_mgr->GetPtr(good), std::runtime_error);
  EXPECT_FALSE(m_mgr->PoolInMemory(0));
  EXPECT_EQ(m_mgr->GetInMemoryCount(), 0u);
  EXPECT_THROW(m_mgr->GetPtr(poisoned), std::runtime_error);
  EXPECT_TRUE(m_mgr->DbgValidateState());
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, WrongImageSizeFailsTheWrite) {
  Open();
  m_mgr->Create(1, 1);
  for (int extra : {1, -1}) {
    DummyPooled::s_extraBytes = extra;
    try {
      m_mgr->Commit();
      ADD_FAILURE() << "committed with " << extra;
    } catch (const Lyr_CorrException::CannotWriteDatabase& e) {
      EXPECT_NE(std::string(e.what()).find("'Dummies'"), std::string::npos) << e.what();
    }
  }
  DummyPooled::s_extraBytes = 0;
  m_mgr->Commit();
  // A record of the wrong length is not written at all: the committed record stays whole.
  const std::string committed = PoolStream();
  DummyPooled::s_extraBytes = 1;
  EXPECT_THROW(m_mgr->FlushAllPools(false), Lyr_CorrException::CannotWriteDatabase);
  DummyPooled::s_extraBytes = 0;
  EXPECT_EQ(PoolStream(), committed);
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, StreamsThatCannotOpen) {
  m_db.refuseOpen.insert("Dummies");
  try {
    Open();
    ADD_FAILURE() << "opened";
  } catch (const Lyr_CorrException::CannotWriteDatabase& e) {
    EXPECT_NE(std::string(e.what()).find("'Dummies'"), std::string::npos) << e.what();
  }
  m_db.refuseOpen.clear();
  m_mgr = std::make_unique<DummyMgr>();
  Open();
  m_db.refuseOpen.insert("Dummies_Data");
  try {
    m_mgr->Commit();
    ADD_FAILURE() << "committed";
  } catch (const Lyr_CorrException::CannotWriteDatabase& e) {
    EXPECT_NE(std::string(e.what()).find("'Dummies_Data'"), std::string::npos) << e.what();
  }
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, SwizzlerForwardsAndLoads) {
  Open();
  unsigned int handle = m_mgr->CreateHandle(1, 42);
  m_mgr->Commit();
  m_mgr->FlushAllPools(true);
  std::unique_ptr<Lyr_CorrPtrSwizzlerT<DummyPooled, unsigned int>> swizzler(
      m_mgr->GetNewSwizzler());
  DummyPooled* object = swizzler->GetPtr(handle);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->value, 42);
  EXPECT_EQ(swizzler->GetHandle(object), handle);
  EXPECT_EQ(swizzler->GetHandle(nullptr), 0u);
  m_mgr->CloseDb();
}

TEST_F(ObjMgrTest, ValidationAndDump) {
  Open();
  DummyPooled* object = m_mgr->Create(1, 1);
  m_mgr->Create(2, 2);
  m_mgr->Commit();
  m_mgr->FlushPool(1, true);
  EXPECT_TRUE(m_mgr->DbgValidateState());
  std::ostringstream out;
  m_mgr->DbgDump(out, 0);
  EXPECT_EQ(out.str(),
            "DummyMgr\n"
            "{\n"
            "   Contains 2 object pools\n"
            "   1 pools are currently loaded\n"
            "   Pool 0:\n"
            "   DummyPool\n"
            "   {\n"
            "      ID: 1\n"
            "      Pool contains 1 objects out of a possible 128.  (0.781250 % full)\n"
            "      Pool has 1 unused ranges.\n"
            "   }\n"
            "   Pool 1 is not loaded.\n"
            "}\n");
  object->value = -5;
  EXPECT_FALSE(m_mgr->DbgValidateState());
  object->value = 1;
  m_mgr->CloseDb();
}

// Pools of a kind that builds its objects when first reached: a loaded pool holds the record,
// and only the objects whose handles are resolved are constructed.
class FirstUseMgr : public Lyr_CorrObjMgrT<DummyPooled, unsigned int, DummyFirstUsePool> {
 public:
  FirstUseMgr() : Lyr_CorrObjMgrT("Dummies", "Dummies_Data", DummyPooled::kArchiveSize) {}
  unsigned int CreateHandle(unsigned int id, int value) {
    DummyPooled* slot = GetNextPoolWithFreeSlot(id)->Allocate();
    return GetHandle(new (slot) DummyPooled(value));
  }
};

class FirstUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_liveBefore = DummyPooled::s_live;
    m_mgr->OpenDb(&m_db, m_data, nullptr);
  }
  void TearDown() override {
    m_mgr.reset();
    EXPECT_EQ(DummyPooled::s_live, m_liveBefore) << "objects leaked or destroyed twice";
    EXPECT_EQ(m_db.openStreams, 0) << "a stream was left open";
  }
  // Objects 0 to 199 (pools 0 and 1), committed and opened again by a new manager: nothing
  // of them is in memory.
  std::vector<unsigned int> CreateAndReopen(int poisonAt = -1) {
    std::vector<unsigned int> handles;
    for (int i = 0; i < 200; ++i) {
      handles.push_back(m_mgr->CreateHandle(1, i == poisonAt ? DummyPooled::kPoison : i));
    }
    Reopen();
    return handles;
  }
  void Reopen() {
    m_mgr->Commit();
    m_mgr->CloseDb();
    m_mgr = std::make_unique<FirstUseMgr>();
    m_mgr->OpenDb(&m_db, m_data, nullptr);
  }
  int Built() const { return DummyPooled::s_live - m_liveBefore; }
  std::string& PoolStream() { return m_db.streams["Dummies"]; }

  FakeDb m_db;
  Lyr_CorrStorageData m_data;
  std::unique_ptr<FirstUseMgr> m_mgr = std::make_unique<FirstUseMgr>();
  int m_liveBefore = 0;
};

TEST_F(FirstUseTest, OnlyTheObjectsReachedAreBuilt) {
  std::vector<unsigned int> handles = CreateAndReopen();
  ASSERT_EQ(Built(), 0);
  DummyPooled* object = m_mgr->GetPtr(handles[5]);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->value, 5);
  EXPECT_EQ(Built(), 1);
  EXPECT_TRUE(m_mgr->PoolInMemory(0));
  EXPECT_EQ(m_mgr->LoadPool(0)->GetPendingCount(), 127u);
  EXPECT_EQ(m_mgr->LoadPool(0)->GetLiveCount(), 128u);
  // The same object while its pool stays in memory, and its handle from its address.
  EXPECT_EQ(m_mgr->GetPtr(handles[5]), object);
  EXPECT_EQ(m_mgr->GetHandle(object), handles[5]);
  EXPECT_EQ(Built(), 1);
  EXPECT_EQ(m_mgr->GetPtr(handles[150])->value, 150);
  EXPECT_EQ(Built(), 2);
  EXPECT_EQ(m_mgr->LoadPool(1)->GetPendingCount(), 71u);
  EXPECT_EQ(m_mgr->LoadPool(1)->GetFreeRuns(), std::vector<unsigned int>{72});
  EXPECT_TRUE(m_mgr->DbgValidateState());
  // Every object reached once is built once; the record then goes.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(m_mgr->GetPtr(handles[i])->value, i);
  EXPECT_EQ(Built(), 200);
  EXPECT_EQ(m_mgr->LoadPool(0)->GetPendingCount(), 0u);
  m_mgr->CloseDb();
}

// Objects never reached are written back with the bytes they were read with, whether by a
// flush or a commit, next to objects that were reached and changed.
TEST_F(FirstUseTest, ObjectsNotReachedAreWrittenBackAsRead) {
  std::vector<unsigned int> handles = CreateAndReopen();
  const std::string stored = PoolStream();
  m_mgr->GetPtr(handles[3])->value = 1003;
  m_mgr->GetPtr(handles[130]);
  m_mgr->FlushAllPools(false);
  m_mgr->Commit();
  std::string expected = stored;
  const std::size_t image = 12 + 20 + 3 * DummyPooled::kArchiveSize;
  expected.replace(image, 4, std::string("\xEB\x03\0\0", 4));
  EXPECT_TRUE(PoolStream() == expected);
  m_mgr->FlushAllPools(true);
  EXPECT_EQ(Built(), 0);
  EXPECT_TRUE(PoolStream() == expected);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(m_mgr->GetPtr(handles[i])->value, i == 3 ? 1003 : i);
  m_mgr->CloseDb();
}

// A record that cannot be built fails the object that is reached, not its pool: the others
// are reached as usual, the failed one fails again each time and is written back unchanged.
TEST_F(FirstUseTest, ImageThatCannotBeBuiltFailsOnlyItsObject) {
  std::vector<unsigned int> handles = CreateAndReopen(7);
  EXPECT_EQ(m_mgr->GetPtr(handles[6])->value, 6);
  EXPECT_THROW(m_mgr->GetPtr(handles[7]), std::runtime_error);
  EXPECT_THROW(m_mgr->GetPtr(handles[7]), std::runtime_error);
  EXPECT_EQ(m_mgr->GetPtr(handles[8])->value, 8);
  EXPECT_EQ(m_mgr->LoadPool(0)->GetPendingCount(), 126u);  // 7 among them
  EXPECT_TRUE(m_mgr->DbgValidateState());
  Reopen();
  EXPECT_THROW(m_mgr->GetPtr(handles[7]), std::runtime_error);
  EXPECT_EQ(m_mgr->GetPtr(handles[127])->value, 127);
  m_mgr->CloseDb();
}

// Destroying a slot that was never reached frees it without running a destructor, and
// dropping a pool destroys exactly the objects that were built (TearDown counts them).
TEST_F(FirstUseTest, DestroyAndFlushTouchOnlyBuiltObjects) {
  std::vector<unsigned int> handles = CreateAndReopen();
  m_mgr->Destroy(m_mgr->GetPtr(handles[1]));
  EXPECT_EQ(Built(), 0);
  DummyFirstUsePool* pool = m_mgr->LoadPool(0);
  auto* unreached =
      reinterpret_cast<DummyPooled*>(const_cast<unsigned char*>(pool->GetArrayBegin())) + 2;
  m_mgr->Destroy(unreached);
  EXPECT_EQ(Built(), 0);
  EXPECT_FALSE(pool->IsInUse(2));
  EXPECT_EQ(pool->GetFreeRuns(), std::vector<unsigned int>{1});
  EXPECT_EQ(m_mgr->GetPtr(handles[2]), nullptr);
  m_mgr->GetPtr(handles[40]);
  m_mgr->GetPtr(handles[190]);
  EXPECT_EQ(Built(), 2);
  m_mgr->FlushAllPools(true);
  EXPECT_EQ(Built(), 0);
  EXPECT_EQ(m_mgr->GetPtr(handles[1]), nullptr);
  EXPECT_EQ(m_mgr->GetPtr(handles[3])->value, 3);
  m_mgr->CloseDb();
}

// In-memory pools stay usable after CloseDb: their objects can still be built.
TEST_F(FirstUseTest, ObjectsCanBeBuiltAfterCloseDb) {
  std::vector<unsigned int> handles = CreateAndReopen();
  m_mgr->GetPtr(handles[0]);
  m_mgr->CloseDb();
  EXPECT_EQ(m_mgr->GetPtr(handles[100])->value, 100);
  EXPECT_EQ(m_mgr->GetPtr(handles[130]), nullptr);  // pool 1 was never loaded
}

}  // namespace
