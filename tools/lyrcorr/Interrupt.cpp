// Interrupt: signal handler writing to a pipe (the self-pipe), and input that polls the pipe
// beside the data, so that a signal arriving just before a blocking read is not missed.
#include "Interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lyrcorr {

namespace {

volatile sig_atomic_t g_caught = 0;
int g_pipe[2] = {-1, -1};

extern "C" void NoteSignal(int signal) {
  const int saved = errno;
  g_caught = signal;
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  }
  errno = saved;
}

struct Input {
  int fd;
  bool owned;
};

ssize_t ReadInput(void* cookie, char* buffer, size_t size) {
  const Input& input = *static_cast<Input*>(cookie);
  for (;;) {
    if (g_caught != 0) {
      errno = EINTR;
      return -1;
    }
    struct pollfd watched[2] = {{input.fd, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    const int ready = ::poll(watched, g_pipe[0] >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0 || g_caught != 0) continue;
    const ssize_t got = ::read(input.fd, buffer, size);
    if (got >= 0 || (errno != EINTR && errno != EAGAIN)) return got;
  }
}

int CloseInput(void* cookie) {
  Input* input = static_cast<Input*>(cookie);
  const int status = input->owned ? ::close(input->fd) : 0;
  delete input;
  return status;
}

}  // namespace

Interrupt::Interrupt() {
  g_caught = 0;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocked system call returns, and the import looks at the signal.
  action.sa_flags = 0;
  // A signal ignored by whoever started the tool (a background job's SIGINT) stays ignored.
  ::sigaction(SIGINT, nullptr, &m_previousInt);
  ::sigaction(SIGTERM, nullptr, &m_previousTerm);
  if (m_previousInt.sa_handler != SIG_IGN) ::sigaction(SIGINT, &action, nullptr);
  if (m_previousTerm.sa_handler != SIG_IGN) ::sigaction(SIGTERM, &action, nullptr);
  m_installed = true;
}

Interrupt::~Interrupt() {
  Restore();
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int Interrupt::Caught() const { return g_caught; }

FILE* Interrupt::OpenInput(int fd, bool owned) {
  cookie_io_functions_t functions = {};
  functions.read = ReadInput;
  functions.close = CloseInput;
  Input* input = new Input{fd, owned};
  FILE* stream = ::fopencookie(input, "r", functions);
  if (stream == nullptr) delete input;
  return stream;
}

void Interrupt::Restore() {
  if (!m_installed) return;
  ::sigaction(SIGINT, &m_previousInt, nullptr);
  ::sigaction(SIGTERM, &m_previousTerm, nullptr);
  m_installed = false;
}

void Interrupt::Reraise() {
  const int signal = g_caught;
  Restore();
  if (signal == 0) return;
  // Ended as the signal says, as a shell expects of an interrupted program.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  const struct sigaction& previous = signal == SIGINT ? m_previousInt : m_previousTerm;
  if (previous.sa_handler == SIG_IGN) return;
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

}  // namespace lyrcorr
