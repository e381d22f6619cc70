// Lyr_CorrPtrSwizzlerT: translates between pooled objects and their 32-bit handles.
//
// Storages and overflow stores hold one to write object references as handles and read them
// back as addresses; the pool managers implement it (Lyr_CorrObjMgrT::ManagedSwizzler).
// Used by one thread at a time.
#ifndef LYR_CORR_PTR_SWIZZLER_T_H
#define LYR_CORR_PTR_SWIZZLER_T_H

template <class T, class H = unsigned int>
class Lyr_CorrPtrSwizzlerT {
 public:
  virtual ~Lyr_CorrPtrSwizzlerT() = default;
  // 0 for null or for an address in no in-memory pool.
  virtual H GetHandle(const T* object) = 0;
  // Null for 0 or for a handle that names nothing; may load the object's pool.
  virtual T* GetPtr(H handle) = 0;
};

#endif  // LYR_CORR_PTR_SWIZZLER_T_H
