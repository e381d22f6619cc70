// Watches the largest single allocation made through operator new between Start and Stop,
// so a test can prove that a length read from a file was not trusted with memory.
#ifndef ALLOCATION_WATCH_H
#define ALLOCATION_WATCH_H

#include <cstddef>

namespace AllocationWatch {
void Start();
// Returns the largest allocation since Start, in bytes.
std::size_t Stop();
}  // namespace AllocationWatch

#endif  // ALLOCATION_WATCH_H
