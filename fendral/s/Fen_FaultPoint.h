// The fault points of the file layer: the cheap test that every counted call passes first.
//
// Internal to libFendral. While nothing is armed a fault point costs one relaxed load of a
// process-wide flag; only armed tests pay for the counters behind it.
#ifndef FEN_FAULTPOINT_H
#define FEN_FAULTPOINT_H

#include <atomic>

#include "Fen_File.h"

namespace Fen {
namespace FaultInjection {

// True from Arm to Disarm/Reset.
extern std::atomic<bool> g_counting;

inline bool Hit(Kind kind) {
  return g_counting.load(std::memory_order_relaxed) && ShouldFail(kind);
}

}  // namespace FaultInjection
}  // namespace Fen

#endif  // FEN_FAULTPOINT_H
