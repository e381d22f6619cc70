// Fen::FaultInjection: counts file operations by kind and fails the armed one.
//
// State: per kind a call counter and a target (0 = none). Counting is on from the first Arm
// until Disarm or Reset. Arm restarts its kind's counter, so the target is met by exactly
// one call. The counters are atomic so that a test may arm faults while another thread
// works; ordering between kinds is not guaranteed.
#include <atomic>
#include <cerrno>

#include "Fen_FaultPoint.h"

namespace Fen {
namespace FaultInjection {

std::atomic<bool> g_counting{false};

namespace {

std::atomic<unsigned> g_calls[KIND_COUNT];
std::atomic<unsigned> g_failAt[KIND_COUNT];
std::atomic<int> g_error[KIND_COUNT];

bool Valid(Kind kind) { return kind >= 0 && kind < KIND_COUNT; }

}  // namespace

void Arm(Kind kind, unsigned n) { Arm(kind, n, EIO); }

void Arm(Kind kind, unsigned n, int errorNumber) {
  if (!Valid(kind)) return;
  g_error[kind].store(errorNumber);
  g_calls[kind].store(0);
  g_failAt[kind].store(n);
  g_counting.store(true);
}

void Disarm() {
  g_counting.store(false);
  for (auto& target : g_failAt) target.store(0);
}

unsigned Calls(Kind kind) { return Valid(kind) ? g_calls[kind].load() : 0; }

void Reset() {
  Disarm();
  for (auto& calls : g_calls) calls.store(0);
}

bool ShouldFail(Kind kind) {
  if (!g_counting.load(std::memory_order_relaxed) || !Valid(kind)) return false;
  const unsigned call = g_calls[kind].fetch_add(1) + 1;
  // The counter only grows until the next Arm, so exactly one call meets the target.
  if (call != g_failAt[kind].load() || call == 0) return false;
  errno = g_error[kind].load();
  return true;
}

}  // namespace FaultInjection
}  // namespace Fen
