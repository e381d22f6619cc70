// Lyr_CorrObjMgrT: the paging manager of one kind of pooled object.
//
// Owns every pool of its kind and the storage of its pool stream; the database and the
// object owner given to OpenDb are not owned. Objects are addressed by 32-bit handles,
// (pool index + 1) * 128 + slot, 0 for none; handles stay valid across flushing, reloading
// and reopening, addresses only while their pool is in memory. Pools are loaded from the pool
// stream the first time one of their handles is resolved, written back by the flush
// operations and Commit, and may be dropped from memory. New objects go into the pools of
// their owner identifier (a container's items share pools); emptied pools are recycled.
//
// Used by one thread at a time; no locks.
//
// States of a pool index i < pool count:
//   in memory  table[i] set, address-index entry present
//   on disk    table[i] null, record i of the pool stream valid
//   spare      table[i] null, i in the spare list, record i stale (never read again)
// LoadPool: on disk -> in memory. FlushPool(i, true): in memory -> on disk. Destroy of the
// last object: in memory -> spare (or the index is dropped when it is the last one).
// CreateNewPool: spare, or a new index at the end -> in memory. Pool lists, pool count and
// header reach the database only through Commit; pool records through any flush.
//
// Pool kinds that say PoolT::kBuildsOnFirstUse (items and explicit relationships) are loaded
// without building their objects: LoadPool reads the in-use bits and the ID, and each object
// is built from its image in the pool stream the first time its handle is resolved. Objects
// of a loaded pool that were never reached cost no memory, name object, data record or list,
// and are written back with the bytes they were read with. The stream is the place of those
// images: a flush writes them back unchanged, and CloseDb gives the pools a copy of them.
//
// Streams (see doc/file-format.md):
//   pool stream "<name>":  word 0, pool record size, pool count, then pool i's record at
//                          12 + i * record size (record: see Lyr_ObjectPoolT.h).
//   pool-list stream "<data stream name>": word 0, key count, then per key in ascending
//                          order: key, n, n pool indices. Key 0xFFFFFFFF is the spare list.
#ifndef LYR_CORR_OBJ_MGR_T_H
#define LYR_CORR_OBJ_MGR_T_H

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

#include "Fen_Coding.h"
#include "Fen_Exception.h"
#include "Fen_String.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrPtrSwizzlerT.h"
#include "Lyr_CorrScopedStream.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStorageData.h"
#include "Lyr_CorrStream.h"
#include "Lyr_CorrStream_Memory.h"
#include "Lyr_ObjectPoolT.h"

class Lyr_CorrObjectOwner;

namespace Lyr_CorrObjMgrTData {

[[maybe_unused]] constexpr const char* kLyrSourceFile = "../s/Lyr_CorrObjMgrT";

constexpr unsigned int kSlotsPerPool = 128;
constexpr unsigned int kSlotMask = kSlotsPerPool - 1;
constexpr unsigned int kSlotBits = 7;
static_assert(1u << kSlotBits == kSlotsPerPool, "handles split at bit 7");
// Header of the pool stream: three words.
constexpr unsigned int kHeaderSize = 12;
// A pool record starts with the 16 bytes of in-use bits and the ID word.
constexpr unsigned int kPoolRecordPrefix = kSlotsPerPool / 8 + 4;
// Pool-list key of the spare list.
constexpr unsigned int kSpareListKey = 0xFFFFFFFFu;

inline unsigned int ReadRawWord(Lyr_CorrStream& stream) {
  char bytes[Fen::kFixed32Size];
  stream.read(bytes, Fen::kFixed32Size);
  return Fen::DecodeFixed32(bytes);
}

inline void WriteRawWord(Lyr_CorrStream& stream, unsigned int value) {
  char bytes[Fen::kFixed32Size];
  Fen::EncodeFixed32(bytes, value);
  stream.write(bytes, Fen::kFixed32Size);
}

template <class T, class H = unsigned int, class PoolT = Lyr_ObjectPoolT<T, kSlotsPerPool>>
class Lyr_CorrObjMgrT {
 public:
  // Forwards to the manager; made by GetNewSwizzler, owned by its caller, must not outlive
  // the manager.
  class ManagedSwizzler : public Lyr_CorrPtrSwizzlerT<T, H> {
   public:
    explicit ManagedSwizzler(Lyr_CorrObjMgrT* manager) : m_manager(manager) {}
    H GetHandle(const T* object) override { return m_manager->GetHandle(object); }
    T* GetPtr(H handle) override { return m_manager->GetPtr(handle); }

   private:
    Lyr_CorrObjMgrT* m_manager;
  };

  // `name` names the pool stream (and the trace lines), `dataStreamName` the pool-list
  // stream; `objectArchiveSize` is the size of one object image in a pool record.
  Lyr_CorrObjMgrT(const Fen::StringBase<char>& name, Fen::StringBase<char> dataStreamName,
                  unsigned int objectArchiveSize)
      : m_objectArchiveSize(objectArchiveSize),
        m_poolRecordSize(ComputedRecordSize(objectArchiveSize)),
        m_name(name),
        m_dataStreamName(std::move(dataStreamName)),
        m_builder(this) {}
  Lyr_CorrObjMgrT(const Lyr_CorrObjMgrT&) = delete;
  Lyr_CorrObjMgrT& operator=(const Lyr_CorrObjMgrT&) = delete;

  // Deletes every pool (objects destroyed in memory, nothing written).
  virtual ~Lyr_CorrObjMgrT() {
    DeletePools();
    m_poolLists.clear();
    delete m_storage;
  }

  // Reads the pool lists and the pool-stream header of `db` (creating the pool stream when
  // it does not exist); loads no pool. Throws InvalidDatabaseFormat (database name) for a
  // malformed header or pool list, CannotWriteDatabase (stream name) when the pool stream
  // cannot be opened. On failure the manager holds no pool and no database.
  // REQUIRES: called once, before any other use but construction.
  void OpenDb(Lyr_CorrDb* db, Lyr_CorrStorageData& storageData, Lyr_CorrObjectOwner* owner) {
    m_db = db;
    m_owner = owner;
    m_dbName = db->GetName();
    try {
      PoolLists lists = ReadPoolLists();
      bool exists = db->StreamExists(m_name);
      LYR_TRACE("POOL", 10, "Opening data stream " << m_name);
      int mode = Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_WRITE;
      if (!exists) mode |= Lyr_CorrDb::STREAM_CREATE;
      Lyr_CorrStream* stream = db->OpenStream(m_name, mode);
      if (!stream) LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_name.c_str());
      OpenStorage(stream, storageData);
      if (!exists) WriteHeader();
      unsigned int count = ReadHeader();
      CheckPoolCount(count, lists);
      LYR_TRACE("POOL", 11, "Data stream " << m_name << " contains " << count << " pools.");
      m_pools.assign(count, nullptr);
      for (auto& entry : lists) {
        std::vector<unsigned int>& list = m_poolLists[entry.first];
        list.insert(list.end(), entry.second.begin(), entry.second.end());
      }
    } catch (...) {
      DeletePools();
      CloseStorage();
      m_db = nullptr;
      throw;
    }
  }

  // Closes the pool stream and cuts it to the size of the last commit, so that records of
  // pools dropped from the end of the table go. Writes nothing: what was not committed is
  // lost. In-memory pools stay usable; pools not in memory can no longer be loaded.
  void CloseDb() {
    if (!m_db) return;
    KeepPendingImages();
    CloseStorage();
    if (m_streamSize != 0) m_db->SetStreamSize(m_name, static_cast<int>(m_streamSize));
    m_db = nullptr;
  }

  // Writes the pool lists, the header and every in-memory pool (which stay in memory).
  // Throws CannotWriteDatabase when the pool-list stream cannot be opened or a pool record
  // comes out at the wrong length. REQUIRES: OpenDb succeeded.
  void Commit() const {
    {
      Lyr_CorrScopedStream stream(
          m_db,
          m_db->OpenStream(m_dataStreamName, Lyr_CorrDb::STREAM_WRITE | Lyr_CorrDb::STREAM_CREATE |
                                                 Lyr_CorrDb::STREAM_COMPRESSED));
      if (!stream) LYR_THROW_ERRNO(errno, CannotWriteDatabase, m_dataStreamName.c_str());
      WritePoolLists(*stream);
    }
    WriteHeader();
    WriteAllPools();
    m_streamSize = GetNumPools() * m_poolRecordSize + m_headerSize;
  }

  // Writes 0, the pool record size and the pool count at the start of the pool stream.
  // Throws InvalidDatabaseFormat (database name) when the header is not 12 bytes.
  void WriteHeader() const {
    Stream().SeekPos(0);
    if (m_headerSize != kHeaderSize) LYR_THROW(InvalidDatabaseFormat, DbName().c_str());
    m_storage->WriteUINT32(0);
    m_storage->WriteUINT32(m_poolRecordSize);
    m_storage->WriteUINT32(GetNumPools());
  }

  // The live object of a handle, loading its pool when needed; null for 0, for a handle out
  // of range (traced), an unused slot (traced), a spare pool, or a pool not in memory while
  // there is no database. Throws what the storage throws for a bad pool record; for pools
  // built on first use, an image that cannot be built fails its own handle (each time it is
  // asked for), not the other objects of its pool.
  T* GetPtr(H handle) {
    if (handle == 0) return nullptr;
    unsigned int index = GetPoolIndex(handle);
    if (index >= GetNumPools()) {
      LYR_TRACE("POOL", 1,
                "ERROR: Request to get item for handle but handle is out of range. "
                "Returning NULL.");
      return nullptr;
    }
    PoolT* pool = LoadPool(index);
    if (!pool) return nullptr;
    return pool->GetPtrByOffset(static_cast<unsigned int>(handle) & kSlotMask);
  }

  // The handle of an object in an in-memory pool; 0 for null or any other address.
  H GetHandle(const T* object) const {
    if (!object) return 0;
    // Objects are mostly asked for in runs of the same pool (creation, archiving): the pool
    // of the last answer is tried before the index.
    if (m_lastPool && m_lastPool->Contains(object)) {
      return static_cast<H>(m_lastHandleBase + m_lastPool->GetPtrOffset(object));
    }
    auto found = FindPool(object);
    if (found == m_addressIndex.end()) return 0;
    unsigned int base = found->second.handleBase;
    const PoolT* pool = m_pools[base / kSlotsPerPool - 1];
    H handle = static_cast<H>(base + pool->GetPtrOffset(object));
    m_lastPool = pool;
    m_lastHandleBase = base;
    return handle;
  }

  // A new swizzler over this manager, owned by the caller. It may load pools, hence
  // the manager is reached through a non-const pointer.
  Lyr_CorrPtrSwizzlerT<T, H>* GetNewSwizzler() const {
    return new ManagedSwizzler(const_cast<Lyr_CorrObjMgrT*>(this));
  }

  // Destroys an object in its pool. A pool left empty is deleted: its index leaves the table
  // when it is the last one, otherwise it becomes spare. Null, or an address in no in-memory
  // pool, does nothing; an address inside a pool that is not a live object throws the pool's
  // int 1 (Lyr_ObjectPoolT::Release).
  void Destroy(T* object) {
    if (!object) return;
    auto found = FindPool(object);
    if (found == m_addressIndex.end()) return;
    unsigned int index = found->second.handleBase / kSlotsPerPool - 1;
    PoolT* pool = m_pools[index];
    pool->Release(object);
    if (!pool->IsEmpty()) {
      std::vector<unsigned int>& list = m_poolLists[pool->GetID()];
      if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
      return;
    }
    auto listEntry = m_poolLists.find(pool->GetID());
    if (listEntry != m_poolLists.end()) {
      std::vector<unsigned int>& list = listEntry->second;
      list.erase(std::remove(list.begin(), list.end(), index), list.end());
      if (list.empty()) m_poolLists.erase(listEntry);
    }
    if (index + 1 == GetNumPools()) {
      m_pools.pop_back();
    } else {
      m_poolLists[kSpareListKey].push_back(index);
      m_pools[index] = nullptr;
    }
    UnindexPool(found);
    delete pool;
  }

  // The pool of an index, read from the pool stream when not in memory. Null for an index
  // out of range, a spare index, or when there is no database to read from. On a failed read
  // the pool is not kept and the storage's exception propagates.
  PoolT* LoadPool(unsigned int poolIndex) {
    if (poolIndex >= GetNumPools()) return nullptr;
    if (m_pools[poolIndex]) return m_pools[poolIndex];
    if (!m_storage || IsSpare(poolIndex)) return nullptr;
    LYR_TRACE("POOL", 8, "Pool " << m_name << ": Loading pool " << poolIndex << " from disk.");
    // `new PoolT` and not `new PoolT()`: a pool class that inherits its constructor would be
    // zero-filled first, 128 object slots of fresh memory touched for nothing.
    std::unique_ptr<PoolT> pool(new PoolT);
    try {
      m_pools[poolIndex] = pool.get();
      IndexPool(poolIndex, *pool);
      if constexpr (PoolT::kBuildsOnFirstUse) {
        unsigned char prefix[kPoolRecordPrefix];
        m_recordAtHand = kNoRecord;
        Stream().SeekPos(RecordPosition(poolIndex));
        Stream().read(reinterpret_cast<char*>(prefix), kPoolRecordPrefix);
        m_recordAtHand = poolIndex;
        // Objects are built later, possibly after the archive and its context are gone: they
        // see the record formats (revision words) as they are now.
        const Lyr_CorrStorageData& context = m_storage->GetContext();
        std::copy(std::begin(context.m_revisions), std::end(context.m_revisions),
                  std::begin(m_buildContext.m_revisions));
        pool->RestoreOnFirstUse(prefix, poolIndex, &m_builder, m_objectArchiveSize);
        TraceInMemoryCount();
        return pool.release();
      }
      // The record is read in one piece and rebuilt from memory. The buffer is this call's
      // own while it runs (rebuilding an object may resolve handles that load other pools),
      // taken from and given back to the spare buffers: a new one each time cost fresh,
      // zeroed memory on every load.
      SpareRecord record(m_spareRecords, m_name);
      Stream().SeekPos(RecordPosition(poolIndex));
      Stream().read(record->Reset(m_poolRecordSize), m_poolRecordSize);
      Lyr_CorrStorage storage(m_storage->GetName(), record.get(), m_storage->GetContext());
      try {
        pool->Restore(storage, m_owner, m_objectArchiveSize);
      } catch (const Lyr_CorrException::InvalidRequest&) {
        // A record that names shared data the table does not hold is damage in the file.
        LYR_THROW(InvalidDatabaseFormat, m_dbName.c_str());
      } catch (const Lyr_CorrException::IncorrectPropertyType&) {
        LYR_THROW(InvalidDatabaseFormat, m_dbName.c_str());
      }
    } catch (...) {
      UnindexPool(pool->GetArrayBegin());
      m_pools[poolIndex] = nullptr;
      throw;
    }
    TraceInMemoryCount();
    return pool.release();
  }

  // Writes pool `poolIndex` to its record when it is in memory (and there is a database),
  // then with `remove` deletes it from memory; its handles reload it on the next GetPtr.
  void FlushPool(unsigned int poolIndex, bool remove) {
    if (!PoolInMemory(poolIndex) || !m_storage) return;
    WritePool(poolIndex);
    if (!remove) return;
    PoolT* pool = m_pools[poolIndex];
    m_pools[poolIndex] = nullptr;
    UnindexPool(pool->GetArrayBegin());
    delete pool;
    TraceInMemoryCount();
  }

  void FlushAllPools(bool remove) {
    if (!remove) {
      WriteAllPools();
      return;
    }
    TraceFlushAll(true);
    for (unsigned int i = 0; i < GetNumPools(); ++i) FlushPool(i, true);
  }

  // Flushes the in-memory pools of one owner identifier (a container drops its item pools).
  void FlushPools(unsigned int id, bool remove) {
    LYR_TRACE("POOL", 11, "Pool " << m_name << ": Flushing all pools with ID " << id);
    unsigned int count = 0;
    for (unsigned int i = 0; i < GetNumPools(); ++i) {
      if (m_pools[i] && m_pools[i]->GetID() == id) {
        FlushPool(i, remove);
        ++count;
      }
    }
    LYR_TRACE("POOL", 11,
              "Pool " << m_name << ": Flushed " << count << " pools"
                      << (remove ? " and removed them from memory." : "."));
  }

  static unsigned int GetPoolIndex(H handle) {
    return (static_cast<unsigned int>(handle) >> kSlotBits) - 1;
  }
  unsigned int GetNumPools() const { return static_cast<unsigned int>(m_pools.size()); }
  bool PoolInMemory(unsigned int poolIndex) const {
    return poolIndex < GetNumPools() && m_pools[poolIndex] != nullptr;
  }
  unsigned int GetInMemoryCount() const { return static_cast<unsigned int>(m_addressIndex.size()); }

  // True when every in-memory pool validates and is indexed, and every index entry names the
  // pool at its table position. Prints nothing of its own.
  bool DbgValidateState() const {
    for (unsigned int i = 0; i < GetNumPools(); ++i) {
      const PoolT* pool = m_pools[i];
      if (!pool) continue;
      if (!pool->DbgValidateState()) return false;
      if (m_addressIndex.find(pool->GetArrayBegin()) == m_addressIndex.end()) return false;
    }
    for (const auto& entry : m_addressIndex) {
      unsigned int index = entry.second.handleBase / kSlotsPerPool - 1;
      if (!PoolInMemory(index) || m_pools[index]->GetArrayBegin() != entry.first) return false;
    }
    return true;
  }

  void DbgDump(std::ostream& os, unsigned int indent) const {
    Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
    Lyr_CorrDbg::Println(os, indent, "{");
    Lyr_CorrDbg::Println(os, indent + 1, "Contains %d object pools",
                         static_cast<int>(GetNumPools()));
    Lyr_CorrDbg::Println(os, indent + 1, "%d pools are currently loaded",
                         static_cast<int>(GetInMemoryCount()));
    for (unsigned int i = 0; i < GetNumPools(); ++i) {
      if (m_pools[i]) {
        Lyr_CorrDbg::Println(os, indent + 1, "Pool %d:", static_cast<int>(i));
        m_pools[i]->DbgDump(os, indent + 1);
      } else {
        Lyr_CorrDbg::Println(os, indent + 1, "Pool %d is not loaded.", static_cast<int>(i));
      }
    }
    Lyr_CorrDbg::Println(os, indent, "}");
  }
  void DbgDump() const { DbgDump(std::cerr, 0); }

 protected:
  // The pool where a new object of owner `id` goes: the last pool of the owner's list that
  // has a free slot (full ones leave the list), else a spare index, else a new index.
  PoolT* GetNextPoolWithFreeSlot(unsigned int id) {
    std::vector<unsigned int>& list = m_poolLists[id];
    while (!list.empty()) {
      PoolT* pool = LoadPool(list.back());
      if (pool && !pool->IsFull()) return pool;
      list.pop_back();
    }
    std::vector<unsigned int>& spare = m_poolLists[kSpareListKey];
    if (spare.empty()) {
      CheckRoomForPool(GetNumPools());
      m_pools.push_back(nullptr);
      return CreateNewPool(list, GetNumPools() - 1, id);
    }
    unsigned int index = spare.back();
    spare.pop_back();
    return CreateNewPool(list, index, id);
  }

  // A new empty pool of owner `id` at table entry `poolIndex` (which must exist and be
  // null), appended to `list`. It exists only in memory until flushed.
  PoolT* CreateNewPool(std::vector<unsigned int>& list, unsigned int poolIndex, unsigned int id) {
    LYR_TRACE("POOL", 5, "Pool " << m_name << ": Creating a new pool for container Id " << id);
    std::unique_ptr<PoolT> pool(new PoolT);
    pool->SetID(id);
    IndexPool(poolIndex, *pool);
    list.push_back(poolIndex);
    m_pools[poolIndex] = pool.get();
    return pool.release();
  }

 private:
  using PoolLists = std::map<unsigned int, std::vector<unsigned int>>;

  // Reads images and builds objects for the pools loaded for first use; a member, so that the
  // manager's own virtual slots stay as they are.
  class PendingObjectBuilder : public PoolT::ObjectBuilder {
   public:
    explicit PendingObjectBuilder(Lyr_CorrObjMgrT* manager) : m_manager(manager) {}
    void ReadImages(unsigned int record, unsigned int firstSlot, unsigned int count,
                    unsigned char* images) override {
      m_manager->ReadStoredImages(record, firstSlot, count, images);
    }
    bool IsRecordAtHand(unsigned int record) const override {
      return m_manager->m_storage && m_manager->m_recordAtHand == record;
    }
    void BuildObject(void* address, unsigned int record, unsigned int slot,
                     const unsigned char* image) override {
      m_manager->BuildObject(address, record, slot, image);
    }

   private:
    Lyr_CorrObjMgrT* m_manager;
  };

  // Reads images of pool record `record` from the pool stream. Every write of that record
  // writes the images of objects not yet built back unchanged, so the stream holds them
  // for as long as it is open.
  void ReadStoredImages(unsigned int record, unsigned int firstSlot, unsigned int count,
                        unsigned char* images) const {
    if (!m_storage) LYR_THROW(CannotReadDatabase, m_dbName.c_str());
    const unsigned int offset = kPoolRecordPrefix + firstSlot * m_objectArchiveSize;
    m_recordAtHand = kNoRecord;
    Stream().SeekPos(RecordPosition(record) + offset);
    Stream().read(reinterpret_cast<char*>(images), count * m_objectArchiveSize);
    m_recordAtHand = record;
  }

  // Before the pool stream closes, the in-memory pools copy the images of their objects not
  // yet built. A pool whose images cannot be read keeps reading them from the stream, and its
  // objects not yet built then fail to build (CannotReadDatabase).
  void KeepPendingImages() noexcept {
    if constexpr (PoolT::kBuildsOnFirstUse) {
      for (PoolT* pool : m_pools) {
        if (!pool) continue;
        try {
          pool->KeepPendingImages();
        } catch (...) {
          // Left reading from the stream; see above.
        }
      }
    }
  }

  // Constructs one object from its image with the storage constructor, as Restore does; a
  // record naming shared data that the tables do not hold is InvalidDatabaseFormat.
  void BuildObject(void* address, unsigned int record, unsigned int slot,
                   const unsigned char* image) {
    // Building reads no other object's image (records hold handles, not objects); should it
    // ever do, the nested build reads from a stream of its own.
    std::unique_ptr<Lyr_CorrStream_Memory> nestedImage;
    std::unique_ptr<Lyr_CorrStorage> nestedStorage;
    Lyr_CorrStream_Memory* stream = &m_image;
    Lyr_CorrStorage* storage = m_imageStorage.get();
    if (m_building || !storage) {
      nestedImage.reset(new Lyr_CorrStream_Memory(m_name));
      nestedStorage.reset(new Lyr_CorrStorage(m_dbName, nestedImage.get(), m_buildContext));
      stream = nestedImage.get();
      storage = nestedStorage.get();
    }
    char* bytes = stream->Reset(m_objectArchiveSize);
    if (image) {
      std::memcpy(bytes, image, m_objectArchiveSize);
    } else {
      ReadStoredImages(record, slot, 1, reinterpret_cast<unsigned char*>(bytes));
    }
    struct BuildingScope {
      bool& flag;
      bool was;
      ~BuildingScope() { flag = was; }
    } scope{m_building, m_building};
    m_building = true;
    try {
      new (address) T(*storage, m_owner);
    } catch (const Lyr_CorrException::InvalidRequest&) {
      LYR_THROW(InvalidDatabaseFormat, m_dbName.c_str());
    } catch (const Lyr_CorrException::IncorrectPropertyType&) {
      LYR_THROW(InvalidDatabaseFormat, m_dbName.c_str());
    }
  }

  // Address index entry of an in-memory pool, keyed by the start of its object array.
  struct IndexEntry {
    const unsigned char* end;
    unsigned int handleBase;
  };
  using AddressIndex = std::map<const unsigned char*, IndexEntry>;

  // Handles and record positions are 32-bit: a pool whose last handle or whose record end
  // lies past 0xFFFFFFFF would wrap around onto earlier objects. It is refused instead, with
  // the error a commit gives for a stream of 4 GiB.
  void CheckRoomForPool(unsigned int poolIndex) const {
    const uint64_t lastHandle = (static_cast<uint64_t>(poolIndex) + 2) * kSlotsPerPool - 1;
    const uint64_t recordEnd =
        m_headerSize + (static_cast<uint64_t>(poolIndex) + 1) * m_poolRecordSize;
    if (lastHandle > 0xFFFFFFFFu || recordEnd > 0xFFFFFFFFu) {
      throw Fen::Exception(LYR_CORR_COMPONENT, kLyrSourceFile, LYR_CORR_REVISION, __LINE__,
                           "The correlation data has grown to be larger than 4GB. Lyr is "
                           "unable to store that much data.");
    }
  }

  static unsigned int ComputedRecordSize(unsigned int objectArchiveSize) {
    return kSlotsPerPool * objectArchiveSize + kPoolRecordPrefix;
  }

  Lyr_CorrStream& Stream() const { return *m_storage->GetStream(); }
  Fen::StringBase<char> DbName() const { return m_db->GetName(); }
  unsigned int RecordPosition(unsigned int poolIndex) const {
    return m_headerSize + poolIndex * m_poolRecordSize;
  }
  bool IsSpare(unsigned int poolIndex) const {
    auto spare = m_poolLists.find(kSpareListKey);
    return spare != m_poolLists.end() &&
           std::find(spare->second.begin(), spare->second.end(), poolIndex) != spare->second.end();
  }

  typename AddressIndex::const_iterator FindPool(const void* address) const {
    auto* byte = static_cast<const unsigned char*>(address);
    auto found = m_addressIndex.upper_bound(byte);
    if (found == m_addressIndex.begin()) return m_addressIndex.end();
    --found;
    if (!std::less<const unsigned char*>()(byte, found->second.end)) return m_addressIndex.end();
    return found;
  }
  // Removes an in-memory pool from the address index (and from the last-answer cache, since
  // a later pool may be allocated at the same address under another index).
  template <class Key>
  void UnindexPool(Key key) {
    m_lastPool = nullptr;
    m_addressIndex.erase(key);
  }
  void IndexPool(unsigned int poolIndex, const PoolT& pool) {
    m_addressIndex[pool.GetArrayBegin()] =
        IndexEntry{pool.GetArrayEnd(), (poolIndex + 1) * kSlotsPerPool};
  }

  void OpenStorage(Lyr_CorrStream* stream, Lyr_CorrStorageData& storageData) {
    try {
      m_storage = new Lyr_CorrStorage(m_db->GetName(), stream, storageData);
      m_recordStorage.reset(new Lyr_CorrStorage(m_db->GetName(), &m_record, storageData));
      m_imageStorage.reset(new Lyr_CorrStorage(m_dbName, &m_image, m_buildContext));
    } catch (...) {
      delete m_storage;
      m_storage = nullptr;
      m_db->CloseStream(stream);
      throw;
    }
  }
  void CloseStorage() {
    if (!m_storage) return;
    Lyr_CorrStream* stream = m_storage->GetStream();
    delete m_storage;
    m_storage = nullptr;
    m_recordStorage.reset();
    m_db->CloseStream(stream);
  }

  void DeletePools() {
    for (PoolT* pool : m_pools) delete pool;
    m_pools.clear();
    m_addressIndex.clear();
    m_lastPool = nullptr;
  }

  // The pool lists as stored; empty when the stream does not exist (a new database).
  PoolLists ReadPoolLists() const {
    PoolLists lists;
    Lyr_CorrScopedStream stream(
        m_db, m_db->OpenStream(m_dataStreamName,
                               Lyr_CorrDb::STREAM_READ | Lyr_CorrDb::STREAM_COMPRESSED));
    if (!stream) {
      // Lists that exist but cannot be opened are not empty lists.
      if (m_db->StreamExists(m_dataStreamName)) LYR_THROW(CannotReadDatabase, DbName().c_str());
      return lists;
    }
    if (stream->ReadUINT32() != 0) LYR_THROW(InvalidDatabaseFormat, DbName().c_str());
    unsigned int entries = stream->ReadUINT32();
    for (unsigned int e = 0; e < entries; ++e) {
      unsigned int key = stream->ReadUINT32();
      unsigned int count = stream->ReadUINT32();
      std::vector<unsigned int>& list = lists[key];
      // Grows entry by entry: a count larger than the stream fails at its end.
      for (unsigned int k = 0; k < count; ++k) list.push_back(ReadRawWord(*stream));
    }
    return lists;
  }

  void WritePoolLists(Lyr_CorrStream& stream) const {
    stream.WriteUINT32(0);
    stream.WriteUINT32(static_cast<unsigned int>(m_poolLists.size()));
    for (const auto& entry : m_poolLists) {
      stream.WriteUINT32(entry.first);
      stream.WriteUINT32(static_cast<unsigned int>(entry.second.size()));
      for (unsigned int index : entry.second) WriteRawWord(stream, index);
    }
  }

  // Reads the header; returns the pool count. The record size must be the one this manager
  // computes: records are read at computed positions with images of a fixed size.
  unsigned int ReadHeader() {
    Stream().SeekPos(0);
    if (m_storage->ReadUINT32() != 0) LYR_THROW(InvalidDatabaseFormat, DbName().c_str());
    unsigned int recordSize = m_storage->ReadUINT32();
    if (recordSize != ComputedRecordSize(m_objectArchiveSize)) {
      LYR_THROW(InvalidDatabaseFormat, DbName().c_str());
    }
    m_poolRecordSize = recordSize;
    unsigned int count = m_storage->ReadUINT32();
    m_headerSize = Stream().GetPos();
    return count;
  }

  // Rejects, before anything is allocated for them, pool indices at or past the pool count
  // and a pool count that the stream cannot hold. Indices past the last whole record are
  // acceptable only as spare pools (their records are never read).
  void CheckPoolCount(unsigned int count, const PoolLists& lists) {
    for (const auto& entry : lists) {
      for (unsigned int index : entry.second) {
        if (index >= count) LYR_THROW(InvalidDatabaseFormat, DbName().c_str());
      }
    }
    Stream().SeekEnd();
    unsigned int length = Stream().GetPos();
    unsigned int records = length > m_headerSize ? (length - m_headerSize) / m_poolRecordSize : 0;
    if (count <= records) return;
    std::set<unsigned int> spareBeyondRecords;
    auto spare = lists.find(kSpareListKey);
    if (spare != lists.end()) {
      for (unsigned int index : spare->second) {
        if (index >= records) spareBeyondRecords.insert(index);
      }
    }
    if (spareBeyondRecords.size() != count - records) {
      LYR_THROW(InvalidDatabaseFormat, DbName().c_str());
    }
  }

  // Writes one pool record. Every image must be exactly the object archive size, or later
  // records would be read at the wrong place.
  void WritePool(unsigned int poolIndex) const {
    LYR_TRACE("ARCHIVE", 8, "Pool " << m_name << ": Flushing pool " << poolIndex << " to disk.");
    // The record is built in memory and written in one piece; a record of the wrong length
    // is not written at all.
    m_record.Clear();
    m_pools[poolIndex]->Archive(*m_recordStorage, m_objectArchiveSize);
    if (m_record.GetSize() != m_poolRecordSize) LYR_THROW(CannotWriteDatabase, m_name.c_str());
    m_recordAtHand = kNoRecord;
    Stream().SeekPos(RecordPosition(poolIndex));
    Stream().write(m_record.Data(), m_poolRecordSize);
  }

  void WriteAllPools() const {
    TraceFlushAll(false);
    if (!m_storage) return;
    for (unsigned int i = 0; i < GetNumPools(); ++i) {
      if (m_pools[i]) WritePool(i);
    }
  }

  void TraceFlushAll(bool remove) const {
    LYR_TRACE("POOL", 11,
              "Pool " << m_name << ": " << GetInMemoryCount() << " out of " << GetNumPools()
                      << " pools are being flushed"
                      << (remove ? " and removed from memory." : "."));
  }
  void TraceInMemoryCount() const {
    LYR_TRACE("POOL", 11,
              "Pool " << m_name << ": " << GetInMemoryCount() << " out of " << GetNumPools()
                      << " pools are currently in memory.");
  }

  unsigned int m_headerSize = kHeaderSize;
  unsigned int m_objectArchiveSize;
  unsigned int m_poolRecordSize;
  mutable unsigned int m_streamSize = 0;
  std::vector<PoolT*> m_pools;
  Fen::StringBase<char> m_name;
  Fen::StringBase<char> m_dataStreamName;
  Lyr_CorrDb* m_db = nullptr;
  Lyr_CorrStorage* m_storage = nullptr;
  // One pool record on its way to the pool stream, and the storage that writes objects into
  // it (same context as m_storage).
  mutable Lyr_CorrStream_Memory m_record{"pool record"};
  // Record buffers for LoadPool, one per load under way.
  class SpareRecord {
   public:
    SpareRecord(std::vector<std::unique_ptr<Lyr_CorrStream_Memory>>& spares,
                const Fen::StringBase<char>& name)
        : m_spares(spares) {
      if (spares.empty()) {
        m_record.reset(new Lyr_CorrStream_Memory(name));
      } else {
        m_record = std::move(spares.back());
        spares.pop_back();
      }
    }
    ~SpareRecord() {
      try {
        m_spares.push_back(std::move(m_record));
      } catch (...) {
        // No room to keep it: the buffer goes with this object.
      }
    }
    SpareRecord(const SpareRecord&) = delete;
    SpareRecord& operator=(const SpareRecord&) = delete;
    Lyr_CorrStream_Memory* operator->() const { return m_record.get(); }
    Lyr_CorrStream_Memory* get() const { return m_record.get(); }

   private:
    std::vector<std::unique_ptr<Lyr_CorrStream_Memory>>& m_spares;
    std::unique_ptr<Lyr_CorrStream_Memory> m_record;
  };
  std::vector<std::unique_ptr<Lyr_CorrStream_Memory>> m_spareRecords;
  std::unique_ptr<Lyr_CorrStorage> m_recordStorage;
  Lyr_CorrObjectOwner* m_owner = nullptr;
  // What objects built on first use are read with: the database name (for errors, also after
  // CloseDb), the revision words, one image and its storage, and whether a build is under way.
  Fen::StringBase<char> m_dbName;
  Lyr_CorrStorageData m_buildContext;
  // The pool record that the pool stream was last read in (its read-ahead likely holds it),
  // or kNoRecord; other reads and writes of the stream position it anywhere.
  static constexpr unsigned int kNoRecord = 0xFFFFFFFFu;
  mutable unsigned int m_recordAtHand = kNoRecord;
  Lyr_CorrStream_Memory m_image{"pool object"};
  std::unique_ptr<Lyr_CorrStorage> m_imageStorage;
  bool m_building = false;
  PendingObjectBuilder m_builder;
  AddressIndex m_addressIndex;
  // The pool of the last GetHandle answer through the index and its handle base; null after
  // any pool leaves the index.
  mutable const PoolT* m_lastPool = nullptr;
  mutable unsigned int m_lastHandleBase = 0;
  PoolLists m_poolLists;
};

}  // namespace Lyr_CorrObjMgrTData

using Lyr_CorrObjMgrTData::Lyr_CorrObjMgrT;

#endif  // LYR_CORR_OBJ_MGR_T_H
