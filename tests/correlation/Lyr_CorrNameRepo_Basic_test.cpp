// The basic name repository: slots, free-slot reuse, ordering, the table stream and handles.
#include "Lyr_CorrNameRepo_Basic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeDb.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStorageData.h"
#include "Lyr_CorrStream_Internal.h"

namespace {

using Fen::String;

// Word packs a 32-bit value into four little-endian bytes, so Word(2) is the bytes 02 00 00 00.
// These are the units of both the table stream and the handle records.
std::string Word(uint32_t value) {
  return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                     static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

// Text is a length word followed by the raw bytes: Text("x") is 01 00 00 00 'x', and Text("") is a
// zero word alone.
std::string Text(const std::string& text) { return Word(text.size()) + text; }

// This is the stream name Archive and Restore use, and the key into the FakeDb maps.
constexpr const char* kStream = "Lyr_CorrNameRepo_Basic";

// The fixture tracks each handle it creates in m_live and discards the rest in its destructor.
// Release drops a handle from m_live first, so the destructor never touches it a second time.
class NameRepoTest : public ::testing::Test {
 protected:
  ~NameRepoTest() override {
    for (Lyr_CorrNameHandle handle : m_live) m_repo.DiscardHandle(handle);
  }
  Lyr_CorrNameHandle Create(const String& text) {
    Lyr_CorrNameHandle handle = m_repo.CreateHandle(text);
    m_live.push_back(handle);
    return handle;
  }
  uint32_t Index(Lyr_CorrNameHandle handle) {
    // The slot index is read through Lyr_CorrName_Basic, so the handle must come from a basic
    // repository.
    return dynamic_cast<Lyr_CorrName_Basic*>(handle.Get())->m_index;
  }
  void Release(Lyr_CorrNameHandle handle) {
    // The handle must be in m_live. Release is only for handles made by Create.
    m_live.erase(std::find(m_live.begin(), m_live.end(), handle));
    m_repo.ReleaseHandle(handle);
  }
  std::vector<std::string> Table() const {
    std::vector<std::string> table;
    // Table lists every slot text in index order, slot 0 included, so a freed slot shows as "".
    for (std::size_t i = 0; i < m_repo.GetTableSize(); ++i)
      table.push_back(m_repo.GetSlot(i).str());
    return table;
  }
  void ExpectCounters(uint32_t firstFree, uint32_t freeCount) const {
    EXPECT_EQ(m_repo.GetFirstFreeSlot(), firstFree);
    EXPECT_EQ(m_repo.GetFreeSlotCount(), freeCount);
  }

  Lyr_CorrNameRepo_Basic m_repo;
  std::vector<Lyr_CorrNameHandle> m_live;
};

// ---------------------------------------------------------------------------------------------
// Slots

TEST_F(NameRepoTest, EmptyTextIsTheSharedEmptyName) {
  // Empty text never takes a slot. Both spellings return the shared name at slot 0, the table
  // stays at size 1, and both counters stay 0.
  Lyr_CorrNameHandle a = m_repo.CreateHandle("");
  Lyr_CorrNameHandle b = m_repo.CreateHandle(String());
  EXPECT_EQ(a, m_repo.GetEmptyName());
  EXPECT_EQ(a, b);
  EXPECT_EQ(m_repo.GetString(a), "");
  EXPECT_EQ(m_repo.GetTableSize(), 1u);
  // A first free slot of 0 means there is none, since slot 0 is never free.
  ExpectCounters(0, 0);
  EXPECT_EQ(m_repo.CopyHandle(a), a);
}

// Equal texts are not merged: each gets its own slot, 1 and 2, yet the two compare equal and
// neither is less.
TEST_F(NameRepoTest, SameTextTakesTwoSlots) {
  Lyr_CorrNameHandle a = Create("item");
  Lyr_CorrNameHandle b = Create("item");
  EXPECT_NE(a, b);
  EXPECT_EQ(Index(a), 1u);
  EXPECT_EQ(Index(b), 2u);
  EXPECT_TRUE(m_repo.IsEqual(a, b));
  EXPECT_FALSE(m_repo.IsLess(a, b));
  EXPECT_FALSE(m_repo.IsLess(b, a));
  EXPECT_EQ(m_repo.GetString(b), "item");
}

TEST_F(NameRepoTest, ReleasingLowerSlotMakesItFirstFreeAndIsReusedFirst) {
  std::vector<Lyr_CorrNameHandle> names;
  for (const char* text : {"a", "b", "c", "d", "e"}) names.push_back(Create(text));
  // Five names fill slots 1 to 5. Freeing 5 gives counters (5, 1).
  Release(names[4]);  // slot 5
  ExpectCounters(5, 1);
  // Freeing 3 afterwards makes the lower slot 3 the first free one and raises the count to 2. The
  // freed slot's text is cleared to "".
  Release(names[2]);  // slot 3
  ExpectCounters(3, 2);
  EXPECT_EQ(m_repo.GetSlot(3), "");
  Lyr_CorrNameHandle reused = Create("new");
  EXPECT_EQ(Index(reused), 3u);
  ExpectCounters(5, 1);
  // After 3 is reused the first free slot returns to 5. Filling 5 as well resets the counters to
  // (0, 0), and the table stays at six slots.
  EXPECT_EQ(Index(Create("newer")), 5u);
  ExpectCounters(0, 0);
  EXPECT_EQ(m_repo.GetTableSize(), 6u);
}

TEST_F(NameRepoTest, ReleaseKeepsSlotWhileCopiesRemain) {
  Lyr_CorrNameHandle a = Create("a");
  // CopyHandle returns the same handle and adds a holder. The first release therefore keeps slot 1
  // alive; only the second frees it.
  EXPECT_EQ(m_repo.CopyHandle(a), a);
  m_repo.ReleaseHandle(a);
  EXPECT_EQ(m_repo.GetString(a), "a");
  ExpectCounters(0, 0);
  Release(a);
  ExpectCounters(1, 1);
}

TEST_F(NameRepoTest, FillingTheOnlyFreeSlotResetsCounters) {
  Create("a");
  Lyr_CorrNameHandle b = Create("b");
  Create("c");
  Release(b);
  ExpectCounters(2, 1);
  // Filling the only free slot, 2, resets both counters to 0 rather than leaving a stale index.
  EXPECT_EQ(Index(Create("x")), 2u);
  ExpectCounters(0, 0);
}

TEST_F(NameRepoTest, ReleaseAndDiscardOfIndexZeroLeaveTableAndSharedName) {
  Create("a");
  Lyr_CorrNameHandle empty = m_repo.GetEmptyName();
  // Releasing or discarding the shared empty name must never free slot 0 or clear the table.
  m_repo.ReleaseHandle(empty);
  m_repo.DiscardHandle(empty);
  EXPECT_EQ(Table(), (std::vector<std::string>{"", "a"}));
  ExpectCounters(0, 0);
  // The shared object is still alive and still handed out.
  EXPECT_EQ(m_repo.CreateHandle(""), empty);
  EXPECT_EQ(m_repo.GetString(empty), "");
}

TEST_F(NameRepoTest, InvalidHandlesAreHarmless) {
  Lyr_CorrNameHandle a = Create("a");
  Lyr_CorrName_Basic outside(1, 7);
  Lyr_CorrNameHandle bad(&outside);
  // bad points at a name object the repository never made, and none is an empty handle. Both must
  // read as "", order as never less than anything, and survive release and discard without
  // touching the table or the object's count.
  Lyr_CorrNameHandle none;
  EXPECT_EQ(m_repo.GetString(bad), "");
  EXPECT_EQ(m_repo.GetString(none), "");
  EXPECT_FALSE(m_repo.IsLess(a, bad));
  EXPECT_FALSE(m_repo.IsLess(bad, a));
  EXPECT_FALSE(m_repo.IsEqual(a, bad));
  EXPECT_TRUE(m_repo.IsEqual(bad, bad));
  m_repo.ReleaseHandle(bad);
  m_repo.ReleaseHandle(none);
  m_repo.DiscardHandle(none);
  EXPECT_EQ(outside.m_referenceCount, 1u);
  EXPECT_EQ(m_repo.GetTableSize(), 2u);
  ExpectCounters(0, 0);
}

// ---------------------------------------------------------------------------------------------
// Ordering

TEST_F(NameRepoTest, OrdersBytesAsUnsignedWithPrefixFirst) {
  // Each pair is (lower, higher). The pairs check a prefix ordering first, bytes compared as
  // unsigned (so \xE9 and \x80 sort above ASCII), and an embedded NUL compared as an ordinary
  // byte: "a\0b" < "ab" because 0 < 'b'.
  const std::vector<std::pair<std::string, std::string>> less = {{"ab", "abc"},
                                                                 {"abc", "abd"},
                                                                 {"z", "\xE9"},
                                                                 {"a", std::string("a\0", 2)},
                                                                 {std::string("a\0b", 3), "ab"},
                                                                 {"Z", "a"},
                                                                 {"\x7F", "\x80"}};
  for (const auto& [low, high] : less) {
    Lyr_CorrNameHandle a = Create(low);
    Lyr_CorrNameHandle b = Create(high);
    EXPECT_TRUE(m_repo.IsLess(a, b)) << low << " < " << high;
    EXPECT_FALSE(m_repo.IsLess(b, a)) << high << " < " << low;
    EXPECT_FALSE(m_repo.IsEqual(a, b)) << low << " == " << high;
    EXPECT_FALSE(m_repo.IsLess(a, a));
  }
}

// ---------------------------------------------------------------------------------------------
// The table stream

TEST_F(NameRepoTest, ArchivesTableWithCountersAndRestoresIt) {
  // The table becomes "", "x", "" with slot 2 freed.
  Create("x");
  Release(Create("y"));
  FakeDb db;
  m_repo.Archive(&db);
  EXPECT_EQ(db.lastMode[kStream], 14);
  // Zero open streams means Archive closed the stream it opened.
  EXPECT_EQ(db.openStreams, 0);
  // The stream holds format word 0, first free 2, free count 1, and a count of 2 texts. Slot 0 is
  // not stored. Then come "x" and the freed slot as "".
  EXPECT_EQ(db.streams[kStream], Word(0) + Word(2) + Word(1) + Word(2) + Text("x") + Text(""));

  Lyr_CorrNameRepo_Basic restored;
  restored.Restore(&db);
  EXPECT_EQ(db.lastMode[kStream], 9);
  EXPECT_EQ(db.openStreams, 0);
  ASSERT_EQ(restored.GetTableSize(), 3u);
  EXPECT_EQ(restored.GetSlot(1), "x");
  EXPECT_EQ(restored.GetSlot(2), "");
  EXPECT_EQ(restored.GetFirstFreeSlot(), 2u);
  EXPECT_EQ(restored.GetFreeSlotCount(), 1u);
}

// A table far larger than one read block, with free slots, long texts and texts that
// straddle block boundaries, restores slot for slot and archives back to the same bytes.
TEST_F(NameRepoTest, LargeTableRestoresSlotForSlotAndArchivesIdentically) {
  std::vector<Lyr_CorrNameHandle> released;
  for (int i = 0; i < 30000; ++i) {
    // Every 997th text is at least 70000 bytes long and the others are short names. That mix puts
    // texts across read-block boundaries, and every fifth handle (i % 5 == 3) is freed to leave
    // gaps.
    const std::string text = i % 997 == 0 ? std::string(70000 + i, char('a' + i % 26))
                                          : "name_" + std::to_string(i * 7919 % 100003);
    Lyr_CorrNameHandle handle = Create(text);
    if (i % 5 == 3) released.push_back(handle);
  }
  for (Lyr_CorrNameHandle handle : released) Release(handle);
  FakeDb db;
  m_repo.Archive(&db);
  const std::string archived = db.streams[kStream];

  Lyr_CorrNameRepo_Basic restored;
  restored.Restore(&db);
  ASSERT_EQ(restored.GetTableSize(), m_repo.GetTableSize());
  for (std::size_t slot = 0; slot < m_repo.GetTableSize(); ++slot) {
    ASSERT_EQ(restored.GetSlot(slot), m_repo.GetSlot(slot)) << slot;
  }
  EXPECT_EQ(restored.GetFirstFreeSlot(), m_repo.GetFirstFreeSlot());
  EXPECT_EQ(restored.GetFreeSlotCount(), m_repo.GetFreeSlotCount());
  restored.Archive(&db);
  // The comparison uses EXPECT_TRUE, so a mismatch reports a boolean instead of printing two
  // multi-megabyte strings.
  EXPECT_TRUE(db.streams[kStream] == archived);
}

// A restored table fills its slots when they are first used: slots read out of order, a free
// slot reused in a part not yet used, and compaction under churn all see the stored texts.
TEST_F(NameRepoTest, RestoredTableServesSlotsInAnyOrderThroughChanges) {
  std::vector<std::string> expected{""};
  std::vector<Lyr_CorrNameHandle> freed;
  for (int i = 0; i < 1000; ++i) {
    Lyr_CorrNameHandle handle = Create("n" + std::to_string(i));
    // expected[k] is slot k: slot 0 is "", and name i sits in slot i + 1. Each i with i % 10 == 3
    // is freed, which makes slots 4, 14, … free: 100 in all.
    expected.push_back(i % 10 == 3 ? "" : "n" + std::to_string(i));
    if (i % 10 == 3) freed.push_back(handle);
  }
  for (Lyr_CorrNameHandle handle : freed) Release(handle);
  FakeDb db;
  m_repo.Archive(&db);
  Lyr_CorrNameRepo_Basic restored;
  restored.Restore(&db);
  // Slot 1000 is read first, before any lower slot, so the restored table must serve a slot out of
  // order.
  EXPECT_EQ(restored.GetSlot(1000), expected[1000]);
  EXPECT_EQ(restored.GetFirstFreeSlot(), 4u);
  EXPECT_EQ(restored.GetFreeSlotCount(), 100u);
  std::vector<Lyr_CorrNameHandle> handles{restored.CreateHandle("new")};
  expected[4] = "new";
  // "new" fills slot 4, the lowest free one, and the next free slot is 14.
  EXPECT_EQ(restored.GetFirstFreeSlot(), 14u);
  for (int round = 0; round < 300; ++round) {
    std::vector<Lyr_CorrNameHandle> batch;
    // Each round creates and releases 50 names. Since 99 slots are free, the rounds reuse free
    // slots without growing the table, churning stored texts while the live ones must stay intact.
    for (int i = 0; i < 50; ++i) batch.push_back(restored.CreateHandle(std::string(100, 'x')));
    for (Lyr_CorrNameHandle handle : batch) restored.ReleaseHandle(handle);
  }
  ASSERT_EQ(restored.GetTableSize(), expected.size());
  // Slots are checked from the highest down, another order than the one they were written in.
  for (std::size_t slot = expected.size(); slot-- > 0;) {
    ASSERT_EQ(restored.GetSlot(slot), expected[slot]) << slot;
  }
  // These handles belong to the restored repository, not m_live, so they are released here.
  for (Lyr_CorrNameHandle handle : handles) restored.ReleaseHandle(handle);
}

// Texts freed and replaced over and over leave garbage that is compacted away; no text moves
// to another slot or changes, and the order of names follows the texts throughout.
TEST_F(NameRepoTest, ChurnKeepsEveryLiveTextInItsSlot) {
  std::vector<std::pair<Lyr_CorrNameHandle, std::string>> kept;
  for (int i = 0; i < 200; ++i) {
    const std::string text = "keep" + std::to_string(i);
    kept.emplace_back(Create(text), text);
  }
  for (int round = 0; round < 300; ++round) {
    std::vector<Lyr_CorrNameHandle> batch;
    // The first round grows the table by 50 slots (201 to 250). Every later round reuses exactly
    // those 50 freed slots, which is why the size below is 251.
    for (int i = 0; i < 50; ++i) batch.push_back(Create(std::string(100, char('A' + round % 26))));
    for (Lyr_CorrNameHandle handle : batch) Release(handle);
  }
  const std::size_t size = m_repo.GetTableSize();
  EXPECT_EQ(size, 1u + 200u + 50u);  // freed slots were reused
  for (const auto& [handle, text] : kept) {
    EXPECT_EQ(m_repo.GetString(handle), text);
    EXPECT_EQ(m_repo.GetSlot(Index(handle)), text);
  }
  EXPECT_TRUE(m_repo.IsLess(kept[10].first, kept[2].first));  // "keep10" < "keep2"
  // A new handle for "keep7" takes a fresh slot but still compares equal to the kept one.
  EXPECT_TRUE(m_repo.IsEqual(kept[7].first, Create("keep7")));
}

TEST_F(NameRepoTest, RestoreWithoutStreamLeavesSlotZeroAlone) {
  Create("a");
  Release(Create("b"));
  FakeDb db;
  // With no stream in the database, Restore still drops the prior contents ("a" and the freed
  // "b"), keeping only slot 0 and zero counters.
  m_repo.Restore(&db);
  EXPECT_EQ(Table(), std::vector<std::string>{""});
  ExpectCounters(0, 0);
}

TEST_F(NameRepoTest, RestoreRejectsDamagedStreamsAndKeepsOnlySlotZero) {
  const std::vector<std::string> damaged = {
      Word(1) + Word(0) + Word(0) + Word(0),                            // format word
      Word(0) + Word(0) + Word(0),                                      // no count
      Word(0) + Word(0) + Word(0) + Word(2) + Text("a"),                // one string short
      Word(0) + Word(0) + Word(0) + Word(0xFFFFFFFF) + Text("a"),       // huge count
      Word(0) + Word(0) + Word(0) + Word(1) + Word(0xFFFFFFF0) + "ab",  // huge string
  };
  // Each damaged stream must throw InvalidDatabaseFormat, leave only slot 0 with zero counters,
  // and close the stream. Create("a") first gives Restore earlier contents to discard.
  for (const std::string& contents : damaged) {
    Create("a");
    FakeDb db;
    db.streams[kStream] = contents;
    try {
      m_repo.Restore(&db);
      ADD_FAILURE() << "accepted a damaged table";
    } catch (const Lyr_CorrException::InvalidDatabaseFormat&) {
    }
    EXPECT_EQ(Table(), std::vector<std::string>{""});
    ExpectCounters(0, 0);
    EXPECT_EQ(db.openStreams, 0);
  }
}

TEST_F(NameRepoTest, ArchiveWithoutStreamThrowsCannotWriteDatabase) {
  FakeDb db;
  // FakeDb refuses to open this stream, and the exception text must contain "fake.cpd".
  db.refuseOpen.insert(kStream);
  try {
    m_repo.Archive(&db);
    FAIL() << "no exception";
  } catch (const Lyr_CorrException::CannotWriteDatabase& e) {
    EXPECT_NE(std::string(e.what()).find("fake.cpd"), std::string::npos);
  }
}

// Counters stored by a damaged or foreign writer must never let CreateHandle write outside
// the table: they are derived from the texts.
TEST_F(NameRepoTest, CountersThatBreakTheInvariantsAreRecomputed) {
  struct Case {
    uint32_t firstFree, freeCount;
  };
  for (const Case& stored :
       {Case{99, 5}, Case{0, 3}, Case{3, 1}, Case{1, 0}, Case{2, 0xFFFFFFFF}}) {
    FakeDb db;
    db.streams[kStream] = Word(0) + Word(stored.firstFree) + Word(stored.freeCount) + Word(3) +
                          Text("a") + Text("") + Text("c");
    Lyr_CorrNameRepo_Basic repo;
    repo.Restore(&db);
    // In the table "", "a", "", "c", the only empty slot after slot 0 is 2, so the counters become
    // (2, 1).
    EXPECT_EQ(repo.GetFirstFreeSlot(), 2u);
    EXPECT_EQ(repo.GetFreeSlotCount(), 1u);
    std::vector<Lyr_CorrNameHandle> made;
    for (const char* text : {"p", "q", "r"}) made.push_back(repo.CreateHandle(text));
    std::vector<uint32_t> indices;
    for (Lyr_CorrNameHandle h : made) indices.push_back(Index(h));
    // "p" fills slot 2, and with no free slot left "q" and "r" are appended as 4 and 5, giving six
    // slots.
    EXPECT_EQ(indices, (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_EQ(repo.GetTableSize(), 6u);
    EXPECT_EQ(repo.GetSlot(1), "a");
    EXPECT_EQ(repo.GetSlot(3), "c");
    for (Lyr_CorrNameHandle h : made) repo.ReleaseHandle(h);
  }
}

// ---------------------------------------------------------------------------------------------
// Handle records

class NameHandleRecordTest : public NameRepoTest {
 protected:
  // Members are built in declaration order. m_bytes, m_stream and m_context therefore exist before
  // m_storage's constructor uses them.
  NameHandleRecordTest() : m_stream(&m_bytes), m_storage("memory.db", &m_stream, m_context) {}
  std::stringstream m_bytes;
  Lyr_CorrStream_Internal m_stream;
  Lyr_CorrStorageData m_context;
  Lyr_CorrStorage m_storage;
};

TEST_F(NameHandleRecordTest, WritesCountAndIndex) {
  Create("a");
  Lyr_CorrNameHandle b = Create("b");
  m_repo.CopyHandle(b);
  Lyr_CorrName foreign;
  // A record is a holder-count word followed by an index word, 8 bytes in all. b has two holders
  // after CopyHandle, so it writes (2, 2). The shared empty name and a foreign Lyr_CorrName both
  // write (0, 0).
  m_repo.ArchiveHandle(m_storage, b);
  m_repo.ArchiveHandle(m_storage, m_repo.GetEmptyName());
  m_repo.ArchiveHandle(m_storage, Lyr_CorrNameHandle(&foreign));
  EXPECT_EQ(m_repo.GetHandleArchiveSize(), 8u);
  EXPECT_EQ(m_bytes.str(), Word(2) + Word(2) + Word(0) + Word(0) + Word(0) + Word(0));

  // The restored object has one holder, whatever count was written with it.
  Lyr_CorrNameHandle restored = m_repo.RestoreHandle(m_storage);
  EXPECT_NE(restored, b);
  EXPECT_EQ(Index(restored), 2u);
  EXPECT_EQ(dynamic_cast<Lyr_CorrName_Basic*>(restored.Get())->m_referenceCount, 1u);
  EXPECT_TRUE(m_repo.IsEqual(restored, b));
  m_repo.DiscardHandle(restored);
  EXPECT_EQ(m_repo.GetString(b), "b");
}

// Records as a damaged file may hold them: a count above 1 or of 0, an index of a free slot.
// Releasing each restored name gives its object back (the sanitizer build reports a leak
// otherwise) and frees a live slot exactly once. An index past the table is refused.
TEST_F(NameHandleRecordTest, ReleasingRestoredNamesOfAnyStoredCountFreesThem) {
  Create("a");
  Create("b");
  Release(Create("c"));  // slot 3 free
  ExpectCounters(3, 1);
  // The records, as (count, index), are (7, 2), (0, 1), (5, 3) and (1, 4). Slot 3 is already free,
  // and index 4 lies past the four-slot table.
  m_bytes.str(Word(7) + Word(2) + Word(0) + Word(1) + Word(5) + Word(3) + Word(1) + Word(4));
  // Releasing the first two frees slots 2 and 1. The third, whose slot is already free, adds
  // nothing, so the counters end at (1, 3).
  for (int record = 0; record < 3; ++record) m_repo.ReleaseHandle(m_repo.RestoreHandle(m_storage));
  EXPECT_THROW(m_repo.RestoreHandle(m_storage), Lyr_CorrException::InvalidDatabaseFormat);
  EXPECT_EQ(m_repo.GetSlot(1), "");
  EXPECT_EQ(m_repo.GetSlot(2), "");
  EXPECT_EQ(m_repo.GetTableSize(), 4u);
  ExpectCounters(1, 3);
  // The freed slots 1, 2 and 3 are reused lowest first, and "w" is appended as slot 4.
  EXPECT_EQ(Index(Create("x")), 1u);
  EXPECT_EQ(Index(Create("y")), 2u);
  EXPECT_EQ(Index(Create("z")), 3u);
  EXPECT_EQ(Index(Create("w")), 4u);
}

TEST_F(NameHandleRecordTest, EmptyNameRecordRestoresAsNewObject) {
  m_repo.ArchiveHandle(m_storage, m_repo.GetEmptyName());
  m_repo.ArchiveHandle(m_storage, m_repo.GetEmptyName());
  Lyr_CorrNameHandle first = m_repo.RestoreHandle(m_storage);
  Lyr_CorrNameHandle second = m_repo.RestoreHandle(m_storage);
  // An empty-name record restores as a private object at index 0, not the shared name. Copying it
  // yields the shared name.
  EXPECT_NE(first, m_repo.GetEmptyName());
  EXPECT_EQ(Index(first), 0u);
  EXPECT_EQ(m_repo.GetString(first), "");
  EXPECT_TRUE(m_repo.IsEqual(first, m_repo.GetEmptyName()));
  EXPECT_EQ(m_repo.CopyHandle(first), m_repo.GetEmptyName());
  // Both forms of dropping the private object leave the shared one and the table alone.
  m_repo.ReleaseHandle(first);
  m_repo.DiscardHandle(second);
  EXPECT_EQ(m_repo.CreateHandle(""), m_repo.GetEmptyName());
  EXPECT_EQ(m_repo.GetString(m_repo.GetEmptyName()), "");
  EXPECT_EQ(m_repo.GetTableSize(), 1u);
  ExpectCounters(0, 0);
}

TEST_F(NameHandleRecordTest, ShortRecordThrows) {
  // A count word followed by only two bytes is shorter than an 8-byte record, so RestoreHandle
  // must throw.
  m_bytes.str(Word(1) + "xy");
  EXPECT_THROW(m_repo.RestoreHandle(m_storage), Lyr_CorrException::InvalidDatabaseFormat);
}

// ---------------------------------------------------------------------------------------------
// Traces and the default repository

class ArchiveTraceTest : public NameRepoTest {
 protected:
  ArchiveTraceTest() {
    // s_Tracer is process-wide. The destructor removes the trace and restores std::clog, so later
    // tests do not write into this fixture's stream.
    Lyr_CorrDbg::s_Tracer->SetOutput(m_trace);
    Lyr_CorrDbg::s_Tracer->SetTraceLevel("STRING_ARCHIVE", 10);
  }
  ~ArchiveTraceTest() override {
    Lyr_CorrDbg::s_Tracer->RemoveTrace("STRING_ARCHIVE");
    Lyr_CorrDbg::s_Tracer->SetOutput(std::clog);
  }
  std::ostringstream m_trace;
};

TEST_F(ArchiveTraceTest, ArchiveAndRestoreReportCounts) {
  Create("x");
  Create("y");
  Create("x");
  // The table is "", x, y, x and one freed slot. The trace must report 5 strings written, 1 empty
  // slot, 2 duplicates or empties (the second x and the freed slot) and 4 read back.
  Release(Create("gone"));
  FakeDb db;
  m_repo.Archive(&db);
  Lyr_CorrNameRepo_Basic restored;
  restored.Restore(&db);
  const std::string trace = m_trace.str();
  for (const char* line :
       {"): Wrote 5 total strings. (including empty slots)\n",
        "): Currently there are 1 empty slots in the string table.\n",
        "): There are 2 strings that were duplicates of other strings or were empty slots.\n",
        "): Read in 4 strings.\n"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\nin:\n" << trace;
  }
  // Each trace line begins with the trace name, its level and the source file.
  EXPECT_NE(trace.find("LYR_CORR_TRACE:STRING_ARCHIVE:10:../s/Lyr_CorrNameRepo_Basic("),
            std::string::npos);
}

TEST(DefaultNameRepositoryTest, IsOneBasicRepositoryForTheProcess) {
  Lyr_CorrNameRepository* repo = Lyr_CorrNameRepository::GetDefaultRepository();
  // The default repository must be a Lyr_CorrNameRepo_Basic, and every call must return the same
  // pointer.
  ASSERT_NE(dynamic_cast<Lyr_CorrNameRepo_Basic*>(repo), nullptr);
  EXPECT_EQ(repo, Lyr_CorrNameRepository::GetDefaultRepository());
  Lyr_CorrNameHandle handle = repo->CreateHandle("default");
  EXPECT_EQ(repo->GetString(handle), "default");
  // The handle is released so the process-wide repository keeps no slot held by this test.
  repo->ReleaseHandle(handle);
}

}  // namespace
