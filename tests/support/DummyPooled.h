// DummyPooled: a small pooled object for tests of the pools and the paging manager.
//
// Its image is 28 bytes, the size of items and explicit relationships: the value as a word
// and 24 pattern bytes. It counts live instances so that a test sees every object destroyed
// exactly once, and has switches to misbehave: Archive can write more or fewer bytes, and a
// record holding kPoison makes the reading constructor throw.
#ifndef LYR_CORR_TESTS_DUMMY_POOLED_H
#define LYR_CORR_TESTS_DUMMY_POOLED_H

#include <stdexcept>

#include "Lyr_CorrStorage.h"
#include "Lyr_ObjectPoolT.h"

class Lyr_CorrObjectOwner;

struct DummyPooled {
  static constexpr unsigned int kArchiveSize = 28;
  static constexpr unsigned int kPatternBytes = kArchiveSize - 4;
  static constexpr int kPoison = -99;
  static inline int s_live = 0;
  static inline int s_extraBytes = 0;  // Archive writes this many bytes more (or fewer)

  explicit DummyPooled(int v) : value(v) { ++s_live; }
  DummyPooled(Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* o)
      : value(static_cast<int>(storage.ReadUINT32())), owner(o) {
    for (unsigned int i = 0; i < kPatternBytes; ++i) storage.ReadUINT8();
    if (value == kPoison) throw std::runtime_error("poisoned record");
    ++s_live;
  }
  ~DummyPooled() { --s_live; }
  DummyPooled(const DummyPooled&) = delete;
  DummyPooled& operator=(const DummyPooled&) = delete;

  void Archive(Lyr_CorrStorage& storage) const {
    storage.WriteUINT32(static_cast<unsigned int>(value));
    for (int i = 0; i < static_cast<int>(kPatternBytes) + s_extraBytes; ++i) {
      storage.WriteUINT8(static_cast<unsigned char>(0xA0 + i));
    }
  }
  bool DbgValidateState() const { return value >= 0; }

  int value;
  Lyr_CorrObjectOwner* owner = nullptr;
};

// The pool class of the tests, as the library derives one per object kind.
class DummyPool : public Lyr_ObjectPoolT<DummyPooled> {};

// The same, of a kind whose objects are built when first reached after loading.
class DummyFirstUsePool : public Lyr_ObjectPoolT<DummyPooled> {
 public:
  static constexpr bool kBuildsOnFirstUse = true;
};

#endif  // LYR_CORR_TESTS_DUMMY_POOLED_H
