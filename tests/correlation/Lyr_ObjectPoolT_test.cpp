// Pools of 128 objects: slot allocation and the free-run list, release, records, dumps.
#include "Lyr_ObjectPoolT.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DummyPooled.h"
#include "FakeDb.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStorageData.h"
#include "Lyr_CorrStream_Memory.h"

namespace {

using Runs = std::vector<unsigned int>;

// Each test gets a fresh pool of 128 slots. SetUp records the DummyPooled live count and TearDown
// expects it back, so every object built must be destroyed by the pool exactly once.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { m_liveBefore = DummyPooled::s_live; }
  void TearDown() override {
    // Destroying the pool first runs its destructor on the remaining objects before the count is
    // compared.
    m_pool.reset();
    EXPECT_EQ(DummyPooled::s_live, m_liveBefore) << "objects leaked or destroyed twice";
  }

  // Allocate gives raw storage only, and the object is built in it with placement new. When the
  // pool is full, the null result is passed straight through.
  DummyPooled* Construct(int value) {
    DummyPooled* slot = m_pool->Allocate();
    return slot ? new (slot) DummyPooled(value) : nullptr;
  }
  // On a fresh pool, slot i ends up holding value i, because slots are handed out in order.
  void Fill() {
    for (int i = 0; i < 128; ++i) Construct(i);
  }
  // Maps a live object's address back to its slot index, 0 to 127.
  unsigned int SlotOf(const DummyPooled* object) const { return m_pool->GetPtrOffset(object); }

  // The default member initializer gives each test its own pool, and tests replace it freely.
  std::unique_ptr<DummyPool> m_pool = std::make_unique<DummyPool>();
  int m_liveBefore = 0;
};

// A new pool has ID 0 and a single free run starting at slot 0. Slots come out 0, 1, 2 and onward;
// after 128 allocations the run list is empty and Allocate returns null.
TEST_F(PoolTest, NewPoolHandsOutSlotsInOrderUntilFull) {
  EXPECT_EQ(m_pool->GetFreeRuns(), Runs{0});
  EXPECT_EQ(m_pool->GetID(), 0u);
  for (unsigned int i = 0; i < 128; ++i) {
    DummyPooled* object = Construct(static_cast<int>(i));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(SlotOf(object), i);
  }
  EXPECT_TRUE(m_pool->IsFull());
  EXPECT_TRUE(m_pool->GetFreeRuns().empty());
  EXPECT_EQ(m_pool->Allocate(), nullptr);
  EXPECT_TRUE(m_pool->DbgValidateState());
}

struct FreeRunCase {
  const char* name;
  std::vector<unsigned int> release;  // slots released, in order, from a full pool
  // Each entry is the first slot of a free run, in list order.
  Runs runsAfter;
  // The slot the next allocation must take.
  unsigned int nextSlot;
  // The free runs after that allocation.
  Runs runsAfterAllocate;
};

// From a full pool, releasing 3, 4, 5 and then 9 gives {3, 9}, because 4 and 5 extend the run at
// 3. The next allocation takes 9, the first slot of the last-listed run, leaving {3}. Releasing 6
// and then 5 gives {6, 5}: a slot just below a run's start becomes its own entry.
TEST_F(PoolTest, FreeRunListFollowsReleasesAndAllocations) {
  const std::vector<FreeRunCase> cases = {
      {"adjacent run grows", {5, 6}, {5}, 5, {6}},
      {"gap keeps two runs", {7, 5}, {7, 5}, 5, {7}},
      {"run below is a new entry", {6, 5}, {6, 5}, 5, {6}},
      {"last slot", {127}, {127}, 127, {}},
      {"long run", {3, 4, 5, 9}, {3, 9}, 9, {3}},
  };
  for (const FreeRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pool for each case; assigning a new one destroys the previous pool and its objects.
    m_pool = std::make_unique<DummyPool>();
    Fill();
    // GetPtrByOffset turns a slot index into the live object's address that Release takes.
    for (unsigned int slot : c.release) m_pool->Release(m_pool->GetPtrByOffset(slot));
    EXPECT_EQ(m_pool->GetFreeRuns(), c.runsAfter);
    EXPECT_TRUE(m_pool->DbgValidateState());
    DummyPooled* next = Construct(1000);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(SlotOf(next), c.nextSlot);
    EXPECT_EQ(m_pool->GetFreeRuns(), c.runsAfterAllocate);
    EXPECT_TRUE(m_pool->DbgValidateState());
  }
}

// With slots 0 and 1 live, releasing slot 0 destroys its object and leaves the runs {2, 0}.
// Releasing that address again, an address one byte inside a live object, or an object outside the
// pool must each throw int 1 and change nothing.
TEST_F(PoolTest, ReleaseDestroysInPlaceAndRejectsNonLiveAddresses) {
  DummyPooled* first = Construct(1);
  DummyPooled* second = Construct(2);
  int live = DummyPooled::s_live;
  m_pool->Release(first);
  EXPECT_EQ(DummyPooled::s_live, live - 1);
  EXPECT_EQ(m_pool->GetFreeRuns(), (Runs{2, 0}));

  DummyPooled outside(3);
  // Inside the pool's storage but not at the start of a slot.
  auto* interior = reinterpret_cast<DummyPooled*>(reinterpret_cast<char*>(second) + 1);
  for (DummyPooled* bad : {first, interior, &outside}) {
    try {
      m_pool->Release(bad);
      ADD_FAILURE() << "Release accepted a non-live address";
    } catch (int code) {
      EXPECT_EQ(code, 1);
    }
  }
  EXPECT_EQ(m_pool->GetFreeRuns(), (Runs{2, 0}));
  EXPECT_EQ(m_pool->GetLiveCount(), 1u);
}

// Unallocate returns a slot whose object was never built, so no destructor runs and the live count
// is unchanged. The slot is listed as {2, 1}, a second Unallocate of it throws int, and the next
// Construct reuses slot 1.
TEST_F(PoolTest, UnallocateGivesBackAnUnconstructedSlot) {
  Construct(1);
  DummyPooled* raw = m_pool->Allocate();  // its constructor "threw": nothing was built
  int live = DummyPooled::s_live;
  m_pool->Unallocate(raw);
  EXPECT_EQ(DummyPooled::s_live, live);
  EXPECT_EQ(m_pool->GetFreeRuns(), (Runs{2, 1}));
  EXPECT_THROW(m_pool->Unallocate(raw), int);
  EXPECT_EQ(SlotOf(Construct(2)), 1u);
}

// Slot 1 is unused, so it yields null and a level-2 POOL trace line goes to the captured output.
// Slot 128 is past the end and throws out_of_range.
TEST_F(PoolTest, LookupsBySlotAndAddress) {
  DummyPooled* object = Construct(7);
  EXPECT_EQ(m_pool->GetPtrByOffset(0), object);

  std::ostringstream trace;
  Lyr_CorrDbg::s_Tracer->SetOutput(trace);
  Lyr_CorrDbg::s_Tracer->SetTraceLevel("POOL", 2);
  EXPECT_EQ(m_pool->GetPtrByOffset(1), nullptr);
  // Restoring std::clog stops the shared tracer from writing into this test's stream once the
  // stream is destroyed.
  Lyr_CorrDbg::s_Tracer->RemoveTrace("POOL");
  Lyr_CorrDbg::s_Tracer->SetOutput(std::clog);
  EXPECT_NE(trace.str().find(":POOL:2:../s/Lyr_ObjectPoolT("), std::string::npos);
  EXPECT_NE(trace.str().find("): Attempt to get pointer by offset but given offset is not in "
                             "use currently.\n"),
            std::string::npos);

  EXPECT_THROW(m_pool->GetPtrByOffset(128), std::out_of_range);
  DummyPooled outside(1);
  try {
    m_pool->GetPtrOffset(&outside);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "GetPtrOffset called with invalid pointer");
  }
}

// With slots 0 and 1 taken, ranges that reach either slot are not free, while ranges inside 2 to
// 127 are. A second argument of 128 lies past the last slot and throws.
TEST_F(PoolTest, IsRangeFree) {
  Construct(0);
  Construct(1);
  EXPECT_TRUE(m_pool->IsRangeFree(5, 4));
  EXPECT_TRUE(m_pool->IsRangeFree(2, 127));
  EXPECT_FALSE(m_pool->IsRangeFree(1, 5));
  EXPECT_FALSE(m_pool->IsRangeFree(0, 0));
  EXPECT_THROW(m_pool->IsRangeFree(2, 128), std::out_of_range);
}

// Clear destroys every object and leaves the new-pool state of a single run starting at 0.
TEST_F(PoolTest, ClearDestroysEverything) {
  Fill();
  m_pool->Clear();
  EXPECT_TRUE(m_pool->IsEmpty());
  EXPECT_EQ(m_pool->GetFreeRuns(), Runs{0});
  EXPECT_EQ(DummyPooled::s_live, m_liveBefore);
}

// One pool record written to and read from a stream of a fake database.
class PoolRecordTest : public PoolTest {
 protected:
  // One in-use bit per slot takes 128 / 8 = 16 bytes, followed by a 4-byte ID and one fixed-size
  // image for every slot, used or not.
  static constexpr unsigned int kRecordSize = 16 + 4 + 128 * DummyPooled::kArchiveSize;

  // Archives the pool into the fake database's "pool" stream through a storage wrapper, then
  // closes the stream.
  void Write(const DummyPool& pool) {
    Lyr_CorrStream* stream =
        m_db.OpenStream("pool", Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE);
    Lyr_CorrStorage storage(m_db.GetName(), stream, m_data);
    pool.Archive(storage, DummyPooled::kArchiveSize);
    m_db.CloseStream(stream);
  }
  // The stream is closed on both the normal and the throwing path, and the exception is rethrown
  // so EXPECT_THROW can see it.
  void Read(DummyPool& pool) {
    Lyr_CorrStream* stream = m_db.OpenStream("pool", Lyr_CorrDb::STREAM_READ);
    Lyr_CorrStorage storage(m_db.GetName(), stream, m_data);
    try {
      pool.Restore(storage, nullptr, DummyPooled::kArchiveSize);
    } catch (...) {
      m_db.CloseStream(stream);
      throw;
    }
    m_db.CloseStream(stream);
  }
  // The stored record's raw bytes, kept by the fake database under the stream name; tests read and
  // edit them directly.
  std::string& Bytes() { return m_db.streams["pool"]; }

  FakeDb m_db;
  // The shared storage context handed to each Lyr_CorrStorage built here.
  Lyr_CorrStorageData m_data;
};

// With slots 0 and 2 live and ID 0x01020304, the ID is stored little-endian at offset 16. Images
// start at 20: slot 0's begins with value 10 as 0A 00 00 00, and slot 2's with value 12.
TEST_F(PoolRecordTest, ArchiveWritesTheRecordLayout) {
  m_pool->SetID(0x01020304);
  Construct(10);  // slot 0
  Construct(11);  // slot 1
  Construct(12);  // slot 2
  m_pool->Release(m_pool->GetPtrByOffset(1));
  Write(*m_pool);
  const std::string& bytes = Bytes();
  ASSERT_EQ(bytes.size(), kRecordSize);
  EXPECT_EQ(bytes[0], '\x05');  // slots 0 and 2, least significant bit first
  EXPECT_EQ(bytes.substr(1, 15), std::string(15, '\0'));
  EXPECT_EQ(bytes.substr(16, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(bytes.substr(20, 4), std::string("\x0A\0\0\0", 4));
  EXPECT_EQ(bytes[24], '\xA0');
  // The offsets take each image to be 28 bytes, so slot n starts at 20 + 28n and slot 1 covers
  // bytes 48 to 75.
  EXPECT_EQ(bytes.substr(20 + 28, 28), std::string(28, '\0'));  // unused slot 1
  EXPECT_EQ(bytes.substr(20 + 56, 4), std::string("\x0C\0\0\0", 4));
  // All 125 images after slot 2 are zero.
  EXPECT_EQ(bytes.substr(20 + 3 * 28), std::string(125 * 28, '\0'));
}

// Restoring replaces the target's own ID 5 with the stored 42 and rebuilds 124 objects with their
// values. The free runs come back as {3, 9, 127}, with 3 and 4 merged into one run.
TEST_F(PoolRecordTest, RestoreRebuildsObjectsAndFreeRuns) {
  m_pool->SetID(42);
  Fill();
  for (unsigned int slot : {3u, 4u, 9u, 127u}) m_pool->Release(m_pool->GetPtrByOffset(slot));
  Write(*m_pool);

  DummyPool restored;
  restored.SetID(5);
  Read(restored);
  EXPECT_EQ(restored.GetID(), 42u);
  EXPECT_EQ(restored.GetLiveCount(), 124u);
  EXPECT_EQ(restored.GetFreeRuns(), (Runs{3, 9, 127}));
  EXPECT_EQ(restored.GetPtrByOffset(126)->value, 126);
  EXPECT_EQ(restored.GetPtrByOffset(4), nullptr);
  EXPECT_TRUE(restored.DbgValidateState());
}

// The poisoned value is written without complaint but must make Restore throw runtime_error while
// building slot 1. Only slot 0's object survives, and destroying the restored pool destroys it.
TEST_F(PoolRecordTest, FailedRestoreKeepsOnlyConstructedObjects) {
  Construct(1);
  Construct(DummyPooled::kPoison);
  Construct(3);
  Write(*m_pool);
  int live = DummyPooled::s_live;
  {
    DummyPool restored;
    EXPECT_THROW(Read(restored), std::runtime_error);
    EXPECT_EQ(restored.GetLiveCount(), 1u);
    EXPECT_EQ(DummyPooled::s_live, live + 1);
  }
  EXPECT_EQ(DummyPooled::s_live, live);

  // In-use bits naming slots whose images the stream does not hold.
  Bytes().resize(16 + 4 + 28 + 10);
  {
    DummyPool restored;
    // The record now holds slot 0's full image but only 10 bytes of slot 1's, so slot 0 restores
    // and the read for slot 1 runs off the end.
    EXPECT_THROW(Read(restored), Lyr_CorrException::InvalidDatabaseFormat);
    EXPECT_EQ(restored.GetLiveCount(), 1u);
  }
  EXPECT_EQ(DummyPooled::s_live, live);
}

// Reads images from one stored pool record and builds DummyPooled objects, counting both.
class RecordBuilder : public DummyPool::ObjectBuilder {
 public:
  // Keeps its own copy of the record, so the test's string is not needed afterwards.
  explicit RecordBuilder(const std::string& record) : m_record(record) {}
  // Copies count consecutive images starting at firstSlot straight out of the stored record. The
  // record number 7 is the one the tests pass to RestoreOnFirstUse.
  void ReadImages(unsigned int record, unsigned int firstSlot, unsigned int count,
                  unsigned char* images) override {
    EXPECT_EQ(record, 7u);
    std::memcpy(images, Image(firstSlot), count * DummyPooled::kArchiveSize);
    ++reads;
  }
  // Loads one image into a memory stream and runs DummyPooled's restoring constructor at the given
  // address. When no image is passed, it takes the slot's image from the record.
  void BuildObject(void* address, unsigned int record, unsigned int slot,
                   const unsigned char* image) override {
    EXPECT_EQ(record, 7u);
    Lyr_CorrStream_Memory stream("image");
    const char* from = image ? reinterpret_cast<const char*>(image) : Image(slot);
    std::memcpy(stream.Reset(DummyPooled::kArchiveSize), from, DummyPooled::kArchiveSize);
    Lyr_CorrStorageData context;
    Lyr_CorrStorage storage("db", &stream, context);
    new (address) DummyPooled(storage, nullptr);
    ++builds;
  }
  // Gives the same answer for every record number; tests set atHand to false to take the
  // not-at-hand path.
  bool IsRecordAtHand(unsigned int) const override { return atHand; }
  int reads = 0;
  int builds = 0;
  bool atHand = true;

 private:
  // 20 header bytes, then kArchiveSize bytes per slot.
  const char* Image(unsigned int slot) const {
    return m_record.data() + 20 + slot * DummyPooled::kArchiveSize;
  }
  std::string m_record;
};

// A pool restored for first use from a record's in-use bits and ID has the slots, free runs
// and ID that Restore gives, builds an object only when its slot is reached, archives to the
// bytes it was read from, and builds from a kept copy once it has one.
TEST_F(PoolRecordTest, PoolRestoredForFirstUseBuildsObjectsWhenReached) {
  m_pool->SetID(42);
  Fill();
  // Releasing 0, 3, 4, 9 and 127 leaves 123 objects and the runs {0, 3, 9, 127}.
  for (unsigned int slot : {0u, 3u, 4u, 9u, 127u}) m_pool->Release(m_pool->GetPtrByOffset(slot));
  Write(*m_pool);
  const std::string record = Bytes();
  ASSERT_EQ(record.size(), kRecordSize);

  RecordBuilder builder(record);
  {
    DummyPool kept;
    // Only the in-use bits and the ID are taken up front: the 123 slots count as live and pending,
    // and nothing is built yet.
    kept.RestoreOnFirstUse(reinterpret_cast<const unsigned char*>(record.data()), 7, &builder,
                           DummyPooled::kArchiveSize);
    EXPECT_EQ(kept.GetID(), 42u);
    EXPECT_EQ(kept.GetLiveCount(), 123u);
    EXPECT_EQ(kept.GetPendingCount(), 123u);
    EXPECT_EQ(kept.GetFreeRuns(), (Runs{0, 3, 9, 127}));
    EXPECT_EQ(builder.builds, 0);
    EXPECT_EQ(kept.GetPtrByOffset(3), nullptr);
    EXPECT_EQ(kept.GetPtrByOffset(126)->value, 126);
    // Looking up the same slot twice returns the same object, and builds stays at 1.
    EXPECT_EQ(kept.GetPtrByOffset(126), kept.GetPtrByOffset(126));
    EXPECT_EQ(builder.builds, 1);
    EXPECT_TRUE(kept.DbgValidateState());
    // Archiving a pool with pending slots must reproduce the original record byte for byte without
    // building them.
    Bytes().clear();
    Write(kept);
    EXPECT_TRUE(Bytes() == record);
    EXPECT_EQ(builder.builds, 1);

    // After KeepPendingImages, archiving and building slot 5 read nothing more from the builder.
    // Pending drops to 121 because slots 126 and 5 are built.
    kept.KeepPendingImages();
    const int reads = builder.reads;
    Bytes().clear();
    Write(kept);
    EXPECT_TRUE(Bytes() == record);
    EXPECT_EQ(kept.GetPtrByOffset(5)->value, 5);
    EXPECT_EQ(builder.reads, reads);  // from the copy
    EXPECT_EQ(kept.GetPendingCount(), 121u);
    EXPECT_EQ(DummyPooled::s_live, m_liveBefore + 123 + 2);  // m_pool's and the two built
  }
  // Destroying kept destroyed only its two built objects; pending slots hold no object to destroy.
  EXPECT_EQ(DummyPooled::s_live, m_liveBefore + 123);
}

// A pool reached again once its record is no longer at hand copies all its images in one read
// and builds from the copy from then on.
TEST_F(PoolRecordTest, PoolReachedLaterCopiesItsImagesOnce) {
  Fill();
  Write(*m_pool);
  const std::string record = Bytes();
  RecordBuilder builder(record);
  // The pool must then treat record 7 as no longer available.
  builder.atHand = false;
  DummyPool kept;
  kept.RestoreOnFirstUse(reinterpret_cast<const unsigned char*>(record.data()), 7, &builder,
                         DummyPooled::kArchiveSize);
  EXPECT_EQ(kept.GetPtrByOffset(40)->value, 40);
  EXPECT_EQ(kept.GetPtrByOffset(90)->value, 90);
  // The first reach copies every image in one read, and the second reach needs none.
  EXPECT_EQ(builder.reads, 1);
  EXPECT_EQ(builder.builds, 2);
  Bytes().clear();
  Write(kept);
  EXPECT_TRUE(Bytes() == record);
  EXPECT_EQ(builder.reads, 1);
}

// DbgValidateState also checks each live object, and a value of -1 makes it fail.
TEST_F(PoolTest, ValidationChecksObjects) {
  Construct(1);
  DummyPooled* bad = Construct(2);
  EXPECT_TRUE(m_pool->DbgValidateState());
  bad->value = -1;
  EXPECT_FALSE(m_pool->DbgValidateState());
}

// Each dump level indents three more spaces, and 3 of 128 slots prints as 2.343750 %. A full pool
// prints the short "100% full" line with no count of unused ranges.
TEST_F(PoolTest, DumpTexts) {
  m_pool->SetID(17);
  Construct(1);
  Construct(2);
  Construct(3);
  std::ostringstream out;
  m_pool->DbgDump(out, 1);
  EXPECT_EQ(out.str(),
            "   DummyPool\n"
            "   {\n"
            "      ID: 17\n"
            "      Pool contains 3 objects out of a possible 128.  (2.343750 % full)\n"
            "      Pool has 1 unused ranges.\n"
            "   }\n");
  Fill();
  out.str("");
  m_pool->DbgDump(out, 0);
  EXPECT_EQ(out.str(), "DummyPool\n{\n   ID: 17\n   Pool is 100% full.\n}\n");
}

}  // namespace
