// Runs work on a thread with a small stack, so that a walk which recurses once per level of
// a deep structure overflows at a few thousand levels instead of hundreds of thousands.
//
// Use inside a death-test style child process (EXPECT_EXIT), since an overflow kills the
// whole process:
//   EXPECT_EXIT(ExitWithResultOf([&] { ...; return ok; }), ::testing::ExitedWithCode(0), "");
#ifndef SMALL_STACK_H
#define SMALL_STACK_H

#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>

constexpr std::size_t kSmallStackBytes = 128 * 1024;

// True when `work` returned true without throwing on a thread of `stackBytes`.
inline bool RunOnSmallStack(const std::function<bool()>& work,
                            std::size_t stackBytes = kSmallStackBytes) {
  struct Job {
    const std::function<bool()>* work;
    bool ok;
  } job{&work, false};
  auto body = [](void* argument) -> void* {
    auto* j = static_cast<Job*>(argument);
    try {
      j->ok = (*j->work)();
    } catch (const std::exception& error) {
      std::cerr << "exception: " << error.what() << "\n";
    }
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, body, &job) != 0) return false;
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return job.ok;
}

// Ends the (child) process with status 0 when the work succeeded on a small stack, else 1.
[[noreturn]] inline void ExitWithResultOf(const std::function<bool()>& work) {
  std::cerr.flush();
  std::_Exit(RunOnSmallStack(work) ? 0 : 1);
}

#endif  // SMALL_STACK_H
