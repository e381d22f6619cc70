// Lyr_ObjectPoolT: a fixed block of N objects (128 in the library) constructed in place.
//
// Items and explicit relationships live by the million; they are never allocated one by one
// but placed into slots of a pool, which the paging manager (Lyr_CorrObjMgrT) loads from and
// writes to one fixed-size record of its pool stream. The pool owns the objects in its slots:
// Release and Clear destroy them in place, and so does the destructor. The caller of Allocate
// constructs the object in the returned slot.
//
// T provides T(Lyr_CorrStorage&, Lyr_CorrObjectOwner*) (reads one object image),
// void Archive(Lyr_CorrStorage&) const (writes one), bool DbgValidateState() const and a
// destructor. Used by one thread at a time; no locks.
//
// A pool read from its record either builds all its objects at once (Restore) or reads only
// the in-use bits and the ID and builds each object the first time its slot is reached
// (RestoreOnFirstUse): a query that reaches ten objects of a pool then pays for ten, not for
// 128. An object not yet built is, for everyone else, like an object of a pool that is not in
// memory: its image stays where it is stored (the pool stream, read through the manager's
// ObjectBuilder, or a copy the pool keeps once the stream is gone), and Archive writes that
// image back unchanged.
//
// Invariants:
//  1. Bit s of the in-use set is set exactly when slot s holds an object, built or not yet
//     built; a slot holds a constructed object exactly when it is in use and not pending.
//  2. Each entry of the free-run list is an unused slot that starts a run of unused slots;
//     every unused slot that is slot 0 or follows a used slot stands in the list.
//  3. The list is empty exactly when the pool is full. The last entry is used first.
//  4. Pending slots are in use. A kept copy of the images exists only while some slot is
//     pending.
//
// Pool record (see doc/file-format.md): 16 bytes of in-use bits (byte k holds slots 8k to
// 8k+7, slot 8k in the least significant bit), the ID as a 32-bit word, then one image per
// slot in slot order; an unused slot holds object-archive-size zero bytes.
#ifndef LYR_OBJECT_POOL_T_H
#define LYR_OBJECT_POOL_T_H

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "Fen_Messages.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStream.h"

class Lyr_CorrObjectOwner;

namespace Lyr_ObjectPoolTData {

[[maybe_unused]] constexpr const char* kLyrSourceFile = "../s/Lyr_ObjectPoolT";

template <class T, unsigned int N = 128>
class Lyr_ObjectPoolT {
  static_assert(N > 0 && N % 8 == 0, "the in-use set is stored as whole bytes");

 public:
  static constexpr unsigned int kSlots = N;
  // A record starts with the in-use bits and the ID word.
  static constexpr unsigned int kRecordPrefix = N / 8 + 4;
  // Pool kinds whose paging manager loads them with RestoreOnFirstUse say so here.
  static constexpr bool kBuildsOnFirstUse = false;

  // Reads stored images and builds objects from them: supplied by the paging manager to the
  // pools that it loads with RestoreOnFirstUse, and must outlive them. `record` is the number
  // of the pool's record (its pool index).
  class ObjectBuilder {
   public:
    // Copies the stored images of `count` slots from `firstSlot` on into `images`.
    virtual void ReadImages(unsigned int record, unsigned int firstSlot, unsigned int count,
                            unsigned char* images) = 0;
    // True when one image of `record` is cheap to read now (the last read was in it).
    virtual bool IsRecordAtHand(unsigned int record) const = 0;
    // Constructs a T at `address` from `image`, or from the stored image of the slot when
    // `image` is null. When it throws, no object was constructed.
    virtual void BuildObject(void* address, unsigned int record, unsigned int slot,
                             const unsigned char* image) = 0;

   protected:
    ~ObjectBuilder() = default;
  };

  // An empty pool: no slot in use, free-run list [0], ID 0.
  Lyr_ObjectPoolT() : m_freeRuns{0} {}
  Lyr_ObjectPoolT(const Lyr_ObjectPoolT&) = delete;
  Lyr_ObjectPoolT& operator=(const Lyr_ObjectPoolT&) = delete;
  // Destroys every live object in place.
  virtual ~Lyr_ObjectPoolT() { Clear(); }

  // The raw address of a slot now marked in use, or null when the pool is full. The caller
  // constructs the object there.
  T* Allocate() {
    if (m_freeRuns.empty()) return nullptr;
    unsigned int slot = m_freeRuns.back();
    m_inUse.set(slot);
    if (slot == N - 1 || m_inUse.test(slot + 1) || InFreeRuns(slot + 1)) {
      m_freeRuns.pop_back();
    } else {
      m_freeRuns.back() = slot + 1;
    }
    return reinterpret_cast<T*>(SlotAddress(slot));
  }

  // Destroys the object in place and frees its slot (an object not built yet is only
  // forgotten). Throws the int 1, changing nothing, when `object` is not the address of a live
  // slot of this pool: the pool managers and their callers catch that type (Destroy passes it
  // on), so it stays an int.
  void Release(T* object) {
    unsigned int slot = 0;
    if (!SlotOf(object, slot) || !m_inUse.test(slot)) throw 1;
    if (m_pending.test(slot)) {
      m_pending.reset(slot);
    } else {
      object->~T();
    }
    FreeSlot(slot);
  }

  // Gives back a slot from Allocate whose object was never constructed (its constructor
  // threw). Throws the int 1, changing nothing, for an address that is not a used slot, as
  // Release does.
  void Unallocate(T* slotAddress) {
    unsigned int slot = 0;
    if (!SlotOf(slotAddress, slot) || !m_inUse.test(slot)) throw 1;
    FreeSlot(slot);
  }

  // The live object in a slot, built from the kept record when reached for the first time;
  // null (traced) for an unused slot. Throws std::out_of_range for a slot of N or more, and
  // what the builder throws for an image it cannot build (the slot then stays pending and
  // the next call tries again).
  T* GetPtrByOffset(unsigned int slot) {
    if (!m_inUse.test(slot)) {
      LYR_TRACE("POOL", 2,
                "Attempt to get pointer by offset but given offset is not in use currently.");
      return nullptr;
    }
    if (m_pending.test(slot)) BuildPending(slot);
    return LiveObject(slot);
  }
  // Pools are made only by `new` of a non-const pool, so building an object on this path
  // modifies no const object.
  const T* GetPtrByOffset(unsigned int slot) const {
    return const_cast<Lyr_ObjectPoolT*>(this)->GetPtrByOffset(slot);
  }

  // The slot of an address inside the object array. Throws std::invalid_argument for an
  // address outside it.
  unsigned int GetPtrOffset(const T* object) const {
    if (!Contains(object)) throw std::invalid_argument("GetPtrOffset called with invalid pointer");
    return static_cast<unsigned int>((reinterpret_cast<const unsigned char*>(object) - m_objects) /
                                     sizeof(T));
  }

  // True when from > to, otherwise when no slot of [from, to] is in use. Throws
  // std::out_of_range for a slot of N or more.
  bool IsRangeFree(unsigned int from, unsigned int to) const {
    if (from > to) return true;
    for (unsigned int slot = from;; ++slot) {
      if (m_inUse.test(slot)) return false;
      if (slot == to) return true;
    }
  }

  // Destroys every live object; the pool becomes empty with free-run list [0].
  void Clear() {
    for (unsigned int slot = 0; slot < N; ++slot) {
      if (m_inUse.test(slot)) {
        if (!m_pending.test(slot)) LiveObject(slot)->~T();
        m_inUse.reset(slot);
      }
    }
    DropPending();
    m_freeRuns.assign(1, 0);
  }

  // Writes one pool record at the storage's position. A live object writes its own image,
  // which must be `objectArchiveSize` bytes (the manager checks the record's length); an
  // object not built yet writes the image it was read with.
  void Archive(Lyr_CorrStorage& storage, unsigned int objectArchiveSize) const {
    for (unsigned int byte = 0; byte < N / 8; ++byte) {
      unsigned char bits = 0;
      for (unsigned int bit = 0; bit < 8; ++bit) {
        if (m_inUse.test(byte * 8 + bit)) bits |= static_cast<unsigned char>(1u << bit);
      }
      storage.WriteUINT8(bits);
    }
    storage.WriteUINT32(m_id);
    std::unique_ptr<unsigned char[]> stored;
    const unsigned char* images = m_images.get();
    if (m_pending.any() && !images) {
      stored.reset(new unsigned char[N * m_imageSize]);
      m_builder->ReadImages(m_recordIndex, 0, N, stored.get());
      images = stored.get();
    }
    for (unsigned int slot = 0; slot < N; ++slot) {
      if (m_pending.test(slot)) {
        storage.GetStream()->write(reinterpret_cast<const char*>(images + slot * m_imageSize),
                                   m_imageSize);
      } else if (m_inUse.test(slot)) {
        LiveObject(slot)->Archive(storage);
      } else {
        for (unsigned int i = 0; i < objectArchiveSize; ++i) storage.WriteUINT8(0);
      }
    }
  }

  // Rebuilds the pool from one record at the storage's position. A slot's in-use bit is set
  // only once its object is constructed: when a record fails part-way (the storage throws),
  // the pool holds just the objects already built, and Clear or the destructor destroys
  // exactly those.
  void Restore(Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner,
               unsigned int objectArchiveSize) {
    Clear();
    m_freeRuns.clear();
    std::bitset<N> recorded;
    for (unsigned int byte = 0; byte < N / 8; ++byte) {
      unsigned char bits = storage.ReadUINT8();
      for (unsigned int bit = 0; bit < 8; ++bit) {
        if (bits & (1u << bit)) recorded.set(byte * 8 + bit);
      }
    }
    m_id = storage.ReadUINT32();
    for (unsigned int slot = 0; slot < N; ++slot) {
      if (recorded.test(slot)) {
        new (SlotAddress(slot)) T(storage, owner);
        m_inUse.set(slot);
        continue;
      }
      if (slot == 0 || recorded.test(slot - 1)) m_freeRuns.push_back(slot);
      for (unsigned int i = 0; i < objectArchiveSize; ++i) storage.ReadUINT8();
    }
  }

  // Takes the start of pool record `record` (its kRecordPrefix bytes: in-use bits and ID)
  // and builds no object: the object of a slot in use is built by `builder` from its stored
  // image the first time the slot is reached. Slots, free runs and ID are as after Restore.
  void RestoreOnFirstUse(const unsigned char* prefix, unsigned int record,
                         ObjectBuilder* builder, unsigned int imageSize) {
    Clear();
    m_freeRuns.clear();
    for (unsigned int slot = 0; slot < N; ++slot) {
      if (prefix[slot / 8] & (1u << (slot % 8))) {
        m_inUse.set(slot);
      } else if (slot == 0 || m_inUse.test(slot - 1)) {
        m_freeRuns.push_back(slot);
      }
    }
    const unsigned char* id = prefix + N / 8;
    m_id = id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<unsigned int>(id[3]) << 24);
    m_pending = m_inUse;
    m_builder = builder;
    m_recordIndex = record;
    m_imageSize = imageSize;
  }

  // Copies the stored images of the objects not built yet into the pool, which builds them
  // from the copy from now on: the manager calls it before the stored images become
  // unreachable. Throws what the builder throws; the pool is then unchanged.
  void KeepPendingImages() {
    if (m_pending.none() || m_images) return;
    std::unique_ptr<unsigned char[]> images(new unsigned char[N * m_imageSize]);
    m_builder->ReadImages(m_recordIndex, 0, N, images.get());
    m_images = std::move(images);
  }

  // How many objects are in use but not built yet.
  unsigned int GetPendingCount() const { return static_cast<unsigned int>(m_pending.count()); }

  unsigned int GetID() const { return m_id; }
  void SetID(unsigned int id) { m_id = id; }
  bool IsFull() const { return m_freeRuns.empty(); }
  bool IsEmpty() const { return m_inUse.none(); }
  unsigned int GetLiveCount() const { return static_cast<unsigned int>(m_inUse.count()); }
  // Throws std::out_of_range for a slot of N or more.
  bool IsInUse(unsigned int slot) const { return m_inUse.test(slot); }
  const std::vector<unsigned int>& GetFreeRuns() const { return m_freeRuns; }

  // The object array's address range [begin, end): what the manager's address index keys.
  const unsigned char* GetArrayBegin() const { return m_objects; }
  const unsigned char* GetArrayEnd() const { return m_objects + sizeof(m_objects); }
  bool Contains(const void* address) const {
    auto* byte = static_cast<const unsigned char*>(address);
    std::less<const unsigned char*> before;
    return !before(byte, GetArrayBegin()) && before(byte, GetArrayEnd());
  }

  // True when every free-run entry is an unused slot (an entry of N or more throws
  // std::out_of_range), every unused slot that is slot 0 or follows a used one stands in the
  // list, and every built object validates (one not built yet is, like an object of a pool
  // on disk, only its stored image). Reports the first violation.
  bool DbgValidateState() const {
    for (unsigned int entry : m_freeRuns) {
      if (m_inUse.test(entry)) {
        Fen_MsgManData::debugStub("Pool free range list names slot %u, which is in use.\n", entry);
        return false;
      }
    }
    for (unsigned int slot = 0; slot < N; ++slot) {
      if (m_inUse.test(slot)) {
        if (!m_pending.test(slot) && !LiveObject(slot)->DbgValidateState()) return false;
      } else if ((slot == 0 || m_inUse.test(slot - 1)) && !InFreeRuns(slot)) {
        Fen_MsgManData::debugStub("Pool slot %u starts an unused range that is not listed.\n",
                                  slot);
        return false;
      }
    }
    return true;
  }

  void DbgDump(std::ostream& os, unsigned int indent) const {
    Lyr_CorrDbg::Println(os, indent, "%s", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
    Lyr_CorrDbg::Println(os, indent, "{");
    Lyr_CorrDbg::Println(os, indent + 1, "ID: %d", static_cast<int>(m_id));
    if (!m_freeRuns.empty()) {
      unsigned int live = GetLiveCount();
      Lyr_CorrDbg::Println(os, indent + 1,
                           "Pool contains %d objects out of a possible %d.  (%lf %% full)",
                           static_cast<int>(live), static_cast<int>(N), live * 100.0 / N);
      Lyr_CorrDbg::Println(os, indent + 1, "Pool has %d unused ranges.",
                           static_cast<int>(m_freeRuns.size()));
    } else {
      Lyr_CorrDbg::Println(os, indent + 1, "Pool is 100%% full.");
    }
    Lyr_CorrDbg::Println(os, indent, "}");
  }
  void DbgDump() const { DbgDump(std::cerr, 0); }

 private:
  unsigned char* SlotAddress(unsigned int slot) { return m_objects + slot * sizeof(T); }
  const unsigned char* SlotAddress(unsigned int slot) const { return m_objects + slot * sizeof(T); }
  T* LiveObject(unsigned int slot) { return std::launder(reinterpret_cast<T*>(SlotAddress(slot))); }
  const T* LiveObject(unsigned int slot) const {
    return std::launder(reinterpret_cast<const T*>(SlotAddress(slot)));
  }

  // The slot whose address `object` is exactly; false for any other address.
  bool SlotOf(const T* object, unsigned int& slot) const {
    if (!Contains(object)) return false;
    std::size_t offset =
        static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(object) - m_objects);
    if (offset % sizeof(T) != 0) return false;
    slot = static_cast<unsigned int>(offset / sizeof(T));
    return true;
  }

  // The first objects are read one by one while the record is at hand (a pool is mostly
  // reached right after its load); a pool reached again later takes a copy of its images
  // with one read, rather than one read per object.
  void BuildPending(unsigned int slot) {
    if (!m_images && !m_builder->IsRecordAtHand(m_recordIndex)) KeepPendingImages();
    const unsigned char* image = m_images ? m_images.get() + slot * m_imageSize : nullptr;
    m_builder->BuildObject(SlotAddress(slot), m_recordIndex, slot, image);
    m_pending.reset(slot);
    if (m_pending.none()) m_images.reset();
  }
  void DropPending() {
    m_pending.reset();
    m_images.reset();
  }

  // Clears a slot's bit; the run that starts at the last entry may now reach this slot,
  // otherwise the slot starts a new run.
  void FreeSlot(unsigned int slot) {
    if (m_pending.none()) m_images.reset();
    m_inUse.reset(slot);
    if (!m_freeRuns.empty() && m_freeRuns.back() <= slot && IsRangeFree(m_freeRuns.back(), slot)) {
      return;
    }
    m_freeRuns.push_back(slot);
  }

  bool InFreeRuns(unsigned int slot) const {
    return std::find(m_freeRuns.begin(), m_freeRuns.end(), slot) != m_freeRuns.end();
  }

  alignas(T) unsigned char m_objects[N * sizeof(T)];
  std::bitset<N> m_inUse;
  std::vector<unsigned int> m_freeRuns;
  unsigned int m_id = 0;
  // Slots whose object is still only its stored image (see RestoreOnFirstUse), the builder
  // that reads and builds them, and the kept copy of the images, if any.
  std::bitset<N> m_pending;
  ObjectBuilder* m_builder = nullptr;
  unsigned int m_recordIndex = 0;
  unsigned int m_imageSize = 0;
  std::unique_ptr<unsigned char[]> m_images;
};

}  // namespace Lyr_ObjectPoolTData

using Lyr_ObjectPoolTData::Lyr_ObjectPoolT;

#endif  // LYR_OBJECT_POOL_T_H
