// Lyr_CorrRecordTableT: a numbered table of shared data records (Lyr_CorrItemData or
// Lyr_CorrRelData), the common part of the item and relationship data managers.
//
// Each entry is empty, shared or private (the state the stream stores). Indices are stable:
// entries are emptied, never removed, and reused lowest first.
//
// Records read from a stream are not decoded when the table is read: the stream's bytes are
// kept as they are, with the place of each record, and are checked in one pass so that damage
// still fails the opening. A record is decoded when it is first asked for, and lives as long as
// somebody uses it; when its last user lets go (its items or relationships left memory), the
// decoded record goes and the next request decodes it again from the same bytes. A record
// whose user is about to change it (Pin), and every record made in memory, is held by the
// table until its entry is freed: its bytes in the stream no longer describe it.
// A record that is not decoded is written back by copying its bytes.
//
// The item and relationship data managers derive from it and add what differs: container
// defaults for items, the default record 0 for relationships.
// Ownership: the table holds its pinned records and the stream bytes; users hold decoded
// records through boost::shared_ptr. One thread at a time (the thread of the owning manager).
#ifndef LYR_CORR_RECORD_TABLE_T_H
#define LYR_CORR_RECORD_TABLE_T_H

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "Lyr_CorrFreeEntries.h"

class Lyr_CorrContainer;
class Lyr_CorrObjectOwner;
class Lyr_CorrStorage;

template <class Record>
class Lyr_CorrRecordTableT {
 public:
  using Ptr = boost::shared_ptr<Record>;
  // Entry states, in memory and in the stream.
  enum : unsigned char { kEmpty = 0, kShared = 1, kPrivate = 2 };

  Lyr_CorrRecordTableT(const Lyr_CorrRecordTableT&) = delete;
  Lyr_CorrRecordTableT& operator=(const Lyr_CorrRecordTableT&) = delete;

  // True when the record is in the table as the private record of one object; false for a
  // shared record and for one that is not in the table.
  bool IsPrivate(const Record* data) const;
  // As IsPrivate; when true, the caller is about to change the record, and the table keeps
  // it in memory from now on.
  bool PrepareWrite(const Ptr& data);
  // Throws InvalidRequest when the record is not in the table.
  unsigned int GetIndex(const Ptr& data) const;
  std::size_t GetTableSize() const { return m_state.size(); }
  uint32_t GetFreeCount() const { return m_freeCount; }
  // Records decoded and in memory now (for tests and statistics).
  std::size_t GetDecodedCount() const { return m_indexOf.size(); }
  void DbgDump(std::ostream& os, unsigned int indent) const;
  void DbgDump() const;

 protected:
  explicit Lyr_CorrRecordTableT(Lyr_CorrObjectOwner* owner);
  // Virtual so that DbgDump names the manager.
  virtual ~Lyr_CorrRecordTableT();

  // Frees the entry of the caller's private record; a shared record stays. The use count is
  // no test of privacy; it only keeps an entry that, against the rules, some other object in
  // memory still refers to.
  void Release(const Ptr& data);

  // Takes charge of a new record (not yet in the table, see Insert).
  Ptr Adopt(Record* record);
  // Puts a record made by Adopt into the lowest reusable empty entry, or appends it; the table
  // holds it until the entry is freed. Returns its index.
  unsigned int Insert(const Ptr& record, unsigned char state);
  // Empties an entry; the record lives on with its remaining users, outside the table.
  void Free(unsigned int index);

  // The record of an entry, decoded if it was not in memory; null for an empty entry. Throws
  // InvalidRequest when the index is not below the table size.
  Ptr Get(unsigned int index);
  // Stores the entry of `record` in `index`; false when the record is not in the table.
  bool Find(const Record* record, unsigned int& index) const;
  // The record's user is about to change it: the table holds it from now on.
  void Pin(unsigned int index);
  // How many of a record's references belong to the table (0 or 1).
  long TableUses(unsigned int index) const { return m_held[index] ? 1 : 0; }

  std::size_t Size() const { return m_state.size(); }
  unsigned char GetState(unsigned int index) const { return m_state[index]; }
  // Items only: the container of a record read from the stream and not yet decoded (the
  // record's own when it is decoded); null for other entries.
  Lyr_CorrContainer* GetStoredContainer(unsigned int index) const;
  // Whether a non-empty entry has no properties, without decoding it.
  bool HasNoProperties(unsigned int index) const;

  // Writes the entries from `first` on: the format word, the free count, the entry count,
  // then per entry its state and, unless empty, its record.
  void ArchiveEntries(Lyr_CorrStorage& storage, unsigned int first) const;
  // How a stored state reads back, given whether the record has properties.
  using StateOf = unsigned char (*)(unsigned char stored, bool noProperties);
  // Reads what ArchiveEntries wrote into entries `first` and on; entries below `first` stay. The
  // states as stored go to `stored`, when given, one per entry read. Damage throws
  // InvalidDatabaseFormat.
  void RestoreEntries(Lyr_CorrStorage& storage, unsigned int first, StateOf stateOf,
                      std::vector<unsigned char>* stored = nullptr);
  // Drops the entries from `first` on.
  void Truncate(unsigned int first);

 private:
  class Deleter;
  struct Link;

  void Append(unsigned char state);
  void ReadStream(Lyr_CorrStorage& storage);
  // Checks the stored record at `at` in m_bytes, notes what the entry needs from it, and
  // moves `at` past it. Throws InvalidDatabaseFormat on damage.
  void Scan(std::size_t& at, Lyr_CorrStorage& storage, unsigned int index);
  // A new record made from the entry's stored bytes.
  Record* DecodeStored(unsigned int index) const;
  void WriteRecord(Lyr_CorrStorage& storage, const Record& record) const;
  void WriteStored(Lyr_CorrStorage& storage, unsigned int index) const;
  // The record of the entry if it is in memory, without decoding; null otherwise.
  Record* InMemory(unsigned int index) const;
  // Called by the deleter of a record the table made.
  void Forget(const Record* record);
  void Track(const Ptr& record, unsigned int index);

  Lyr_CorrObjectOwner* m_recordOwner;
  Link* m_link;
  // Per entry: the state; the table's own reference (records made in memory and pinned
  // ones); the decoded record in memory, if any; the stored bytes, if any.
  std::vector<unsigned char> m_state;
  std::vector<Ptr> m_held;
  std::vector<boost::weak_ptr<Record>> m_live;
  std::vector<uint32_t> m_offset;
  std::vector<uint32_t> m_length;
  // Items: the container each stored record names, resolved while the stream was read.
  std::vector<Lyr_CorrContainer*> m_container;
  // The bytes of the stream the table was read from, and the name for errors.
  std::string m_bytes;
  std::string m_name;
  // Where each record in memory stands in the table, and the last answer of Find (the
  // objects of a pool mostly share one record).
  std::unordered_map<const Record*, unsigned int> m_indexOf;
  mutable const Record* m_lastRecord = nullptr;
  mutable unsigned int m_lastIndex = 0;
  uint32_t m_freeCount = 0;
  Lyr_CorrFreeEntries m_empty;
};

#endif  // LYR_CORR_RECORD_TABLE_T_H
