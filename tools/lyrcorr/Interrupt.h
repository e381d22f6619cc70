// Ending an import cleanly on SIGINT and SIGTERM.
//
// While an Interrupt object lives, the two signals are only noted (the handler writes one byte
// to a pipe, which is all it does); input opened through OpenInput then reports a read error
// as soon as a signal was noted, even while it waits on a pipe or FIFO, so the import stops
// between two reads and its caller can clean up and call Reraise. The previous handling is
// restored when the object goes. One object at a time, used by the main thread.
#ifndef LYRCORR_INTERRUPT_H
#define LYRCORR_INTERRUPT_H

#include <signal.h>

#include <cstdio>

namespace lyrcorr {

class Interrupt {
 public:
  Interrupt();
  ~Interrupt();
  Interrupt(const Interrupt&) = delete;
  Interrupt& operator=(const Interrupt&) = delete;

  // The signal noted, or 0.
  int Caught() const;
  // A stream reading `fd` (which it closes when `owned`) that fails with EINTR once a signal
  // was noted. Null when it cannot be made.
  FILE* OpenInput(int fd, bool owned);
  // Restores the previous handling and delivers the noted signal again, so that the process
  // ends as the signal says (exit status 128 + signal for the shell). Returns only when the
  // previous handling does not end the process.
  void Reraise();

 private:
  void Restore();

  struct sigaction m_previousInt;
  struct sigaction m_previousTerm;
  bool m_installed = false;
};

}  // namespace lyrcorr

#endif  // LYRCORR_INTERRUPT_H
