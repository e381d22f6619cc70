// Replaces the global operator new of the test binary (the libraries' allocations included).
// Kept in a file of its own so the compiler never sees a replaced new and delete together
// with the code that uses them.
#include "AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};
}  // namespace

void* operator new(std::size_t size) {
  if (g_watching.load(std::memory_order_relaxed)) {
    std::size_t seen = g_largest.load();
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace AllocationWatch {

void Start() {
  g_largest = 0;
  g_watching = true;
}

std::size_t Stop() {
  g_watching = false;
  return g_largest.load();
}

}  // namespace AllocationWatch
