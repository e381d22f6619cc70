// Lyr_SingleOptContainerT: a list that keeps one element inline and more in an owned vector.
//
// Items and explicit relationships keep their member handles in it, and the list getters of
// both return it. Most lists hold exactly one element, so that case allocates nothing: the
// object is a mode word and one storage word, which is either the inline element (mode 1) or
// the pointer to the owned vector (mode 2). Order of insertion is kept.
//
// A value type: copying copies the vector, never shares it; destruction frees it. T is a
// handle or a pointer (trivially copyable). Used by one thread at a time; no locks.
#ifndef LYR_SINGLE_OPT_CONTAINER_T_H
#define LYR_SINGLE_OPT_CONTAINER_T_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class Lyr_SingleOptContainerT {
  static_assert(std::is_trivially_copyable<T>::value,
                "elements live in a union with the vector pointer");

 public:
  enum Mode : uint32_t { EMPTY = 0, SINGLE = 1, VECTOR = 2 };

  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Lyr_SingleOptContainerT() : m_mode(EMPTY) { m_storage.vector = nullptr; }
  Lyr_SingleOptContainerT(const Lyr_SingleOptContainerT& other) : m_mode(other.m_mode) {
    if (m_mode == VECTOR) {
      m_storage.vector = new std::vector<T>(*other.m_storage.vector);
    } else {
      m_storage = other.m_storage;
    }
  }
  Lyr_SingleOptContainerT(Lyr_SingleOptContainerT&& other) noexcept
      : m_mode(other.m_mode), m_storage(other.m_storage) {
    other.m_mode = EMPTY;
    other.m_storage.vector = nullptr;
  }
  Lyr_SingleOptContainerT& operator=(const Lyr_SingleOptContainerT& other) {
    if (this != &other) {
      Lyr_SingleOptContainerT copy(other);
      Swap(copy);
    }
    return *this;
  }
  Lyr_SingleOptContainerT& operator=(Lyr_SingleOptContainerT&& other) noexcept {
    if (this != &other) {
      Lyr_SingleOptContainerT moved(std::move(other));
      Swap(moved);
    }
    return *this;
  }
  ~Lyr_SingleOptContainerT() { FreeVector(); }

  // 0 empty, 1 one element inline, 2 elements in the owned vector.
  Mode GetMode() const { return m_mode; }

  std::size_t size() const {
    switch (m_mode) {
      case SINGLE:
        return 1;
      case VECTOR:
        return m_storage.vector->size();
      default:
        return 0;
    }
  }
  bool empty() const { return size() == 0; }

  iterator begin() { return Data(); }
  iterator end() { return Data() + size(); }
  const_iterator begin() const { return Data(); }
  const_iterator end() const { return Data() + size(); }

  // REQUIRES: index < size().
  T& operator[](std::size_t index) { return Data()[index]; }
  const T& operator[](std::size_t index) const { return Data()[index]; }

  // Appends at the end. On an allocation failure the list keeps its previous contents.
  void push_back(const T& value) {
    switch (m_mode) {
      case EMPTY:
        m_storage.single = value;
        m_mode = SINGLE;
        break;
      case SINGLE:
        m_storage.vector = new std::vector<T>{m_storage.single, value};
        m_mode = VECTOR;
        break;
      case VECTOR:
        m_storage.vector->push_back(value);
        break;
    }
  }

  // Prepares room for `count` elements in one allocation, so that a getter that will append
  // several elements allocates once. Nothing happens for a count of 0 or 1.
  void reserve(std::size_t count) {
    if (count <= 1) return;
    if (m_mode == VECTOR) {
      m_storage.vector->reserve(count);
      return;
    }
    auto* vector = new std::vector<T>();
    vector->reserve(count);
    if (m_mode == SINGLE) vector->push_back(m_storage.single);
    m_storage.vector = vector;
    m_mode = VECTOR;
  }

  // Removes the first element equal to `value`; the others keep their order. A vector left
  // with one element goes back inline, with none to empty. Returns whether one was removed.
  bool Remove(const T& value) {
    switch (m_mode) {
      case SINGLE:
        if (!(m_storage.single == value)) return false;
        m_mode = EMPTY;
        m_storage.vector = nullptr;
        return true;
      case VECTOR:
        return RemoveFromVector(value);
      default:
        return false;
    }
  }

  bool Contains(const T& value) const {
    for (const T& element : *this) {
      if (element == value) return true;
    }
    return false;
  }

  void clear() {
    FreeVector();
    m_mode = EMPTY;
    m_storage.vector = nullptr;
  }

  friend bool operator==(const Lyr_SingleOptContainerT& a, const Lyr_SingleOptContainerT& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }
  friend bool operator!=(const Lyr_SingleOptContainerT& a, const Lyr_SingleOptContainerT& b) {
    return !(a == b);
  }

 private:
  union Storage {
    T single;
    std::vector<T>* vector;
  };

  T* Data() { return m_mode == VECTOR ? m_storage.vector->data() : &m_storage.single; }
  const T* Data() const { return m_mode == VECTOR ? m_storage.vector->data() : &m_storage.single; }

  bool RemoveFromVector(const T& value) {
    std::vector<T>& vector = *m_storage.vector;
    for (auto it = vector.begin(); it != vector.end(); ++it) {
      if (*it == value) {
        vector.erase(it);
        Collapse();
        return true;
      }
    }
    return false;
  }

  // Back to inline storage (one element) or empty (none) after a removal.
  void Collapse() {
    std::vector<T>* vector = m_storage.vector;
    if (vector->size() > 1) return;
    if (vector->size() == 1) {
      T last = vector->front();
      delete vector;
      m_storage.single = last;
      m_mode = SINGLE;
    } else {
      delete vector;
      m_storage.vector = nullptr;
      m_mode = EMPTY;
    }
  }

  void FreeVector() {
    if (m_mode == VECTOR) delete m_storage.vector;
  }

  void Swap(Lyr_SingleOptContainerT& other) noexcept {
    std::swap(m_mode, other.m_mode);
    std::swap(m_storage, other.m_storage);
  }

  Mode m_mode;
  Storage m_storage;
};

#endif  // LYR_SINGLE_OPT_CONTAINER_T_H
