#include "Serve.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include "Api.h"
#include "Database.h"
#include "Viewer.h"

namespace lyrcorr {

namespace {

const char kJsonType[] = "application/json; charset=utf-8";
const char kHtmlType[] = "text/html; charset=utf-8";
// Only GET requests are answered; a body sent with another method is read (and dropped) up to
// this size before the 405.
constexpr std::size_t kMaxBody = 64 * 1024;

using Clock = std::chrono::steady_clock;
// When the request the current server thread handles arrived (each request is handled by one
// thread from routing to logging).
thread_local Clock::time_point t_requestStart;
thread_local bool t_requestTimed = false;

int ParsePort(const Arguments& args) {
  const std::string text = args.Get("--port", "8080");
  char* end = nullptr;
  errno = 0;
  const bool digits = !text.empty() && text[0] >= '0' && text[0] <= '9';
  const unsigned long value = digits ? std::strtoul(text.c_str(), &end, 10) : 0;
  if (!digits || *end != '\0' || errno == ERANGE || value > 65535) {
    throw ToolError("--port must be a number from 0 to 65535, not '" + text + "'", 2);
  }
  return static_cast<int>(value);
}

// A request target or method in a log line: printable ASCII as it is, other bytes as \xNN, so
// that a request cannot forge or garble log lines.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '\\') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UrlOf(const std::string& address, int port) {
  const bool ipv6 = address.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

// Waits for SIGINT or SIGTERM (blocked in every thread of the server, so that only this one
// takes them) and stops the server; Finish ends the watch.
class SignalWatch {
 public:
  SignalWatch() {
    sigemptyset(&m_signals);
    // A signal that whoever started the tool ignores (a background job's SIGINT) stays ignored.
    for (int signal : {SIGINT, SIGTERM}) {
      struct sigaction current {};
      ::sigaction(signal, nullptr, &current);
      if (current.sa_handler != SIG_IGN) sigaddset(&m_signals, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &m_signals, &m_previousMask);
  }
  ~SignalWatch() {
    Finish();
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  void Start(httplib::Server& server) {
    m_thread = std::thread([this, &server] {
      const struct timespec pause = {0, 100 * 1000 * 1000};
      while (!m_done) {
        const int signal = ::sigtimedwait(&m_signals, nullptr, &pause);
        if (signal > 0) m_caught = signal;
        // Until the server has stopped: a stop before it started listening does nothing.
        if (m_caught) server.stop();
      }
    });
  }
  void Finish() {
    m_done = true;
    if (m_thread.joinable()) m_thread.join();
  }
  int Caught() const { return m_caught; }

 private:
  sigset_t m_signals;
  sigset_t m_previousMask;
  std::thread m_thread;
  std::atomic<bool> m_done{false};
  std::atomic<int> m_caught{0};
};

// The errors the HTTP library answers by itself.
const char* StatusText(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "not found";
    case 413:
      return "request body too large";
    case 414:
      return "request target too long";
    case 431:
      return "request header fields too large";
    default:
      return status >= 500 ? "internal error" : "request refused";
  }
}

void DropBrotli(httplib::Request& req) {
  auto accepted = req.headers.find("Accept-Encoding");
  if (accepted == req.headers.end()) return;
  std::string kept;
  std::size_t start = 0;
  const std::string& value = accepted->second;
  while (start <= value.size()) {
    std::size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    std::string coding = value.substr(start, end - start);
    coding.erase(0, coding.find_first_not_of(" \t"));
    if (!coding.empty() && coding.compare(0, 2, "br") != 0) kept += (kept.empty() ? "" : ", ") + coding;
    start = end + 1;
  }
  accepted->second = kept;
}

void SetJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, kJsonType);
}

}  // namespace

int RunServe(const Arguments& args, std::ostream& out) {
  const int port = ParsePort(args);
  const std::string address = args.Get("--bind", "127.0.0.1");
  if (address.empty()) throw ToolError("--bind needs an address", 2);
  std::unique_ptr<Lyr_CorrMgr> mgr = OpenDatabase(args.positional[0], OpenMode::kReadOnly);
  const std::string_view page = ViewerPage();

  // One manager, used by one thread at a time.
  std::mutex library;
  std::mutex log;
  httplib::Server server;
  server.set_payload_max_length(kMaxBody);
  // The library's default also sets SO_REUSEPORT, with which a second server on the same port
  // would share it silently; a port in use must be an error.
  socket_t listening = INVALID_SOCKET;
  server.set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;  // the last socket tried is the one bound
  });
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    t_requestStart = Clock::now();
    t_requestTimed = true;
    if (req.method != "GET" && req.method != "HEAD")
      return httplib::Server::HandlerResponse::Unhandled;
    if (req.path == "/") {
      // The HTTP library compresses a text answer in the encoding the client prefers; brotli
      // at its fixed quality takes seconds for the page (gzip, milliseconds), so the page goes
      // out gzip'd or as it is. The library reads the request's header only to choose.
      DropBrotli(const_cast<httplib::Request&>(req));
      res.status = 200;
      res.set_content(page.data(), page.size(), kHtmlType);
    } else if (req.path.compare(0, 5, "/api/") == 0) {
      ApiAnswer answer;
      {
        std::lock_guard<std::mutex> hold(library);
        answer = AnswerApi(*mgr, req.path, req.params);
      }
      SetJson(res, answer.status, answer.body);
    } else {
      SetJson(res, 404, ErrorJson("not found: " + req.path));
    }
    res.set_header("Cache-Control", "no-store");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Every other method, whatever the path.
  auto refuse = [](const httplib::Request& req, httplib::Response& res) {
    SetJson(res, 405, ErrorJson("method " + req.method + " not allowed: only GET"));
    res.set_header("Allow", "GET, HEAD");
  };
  server.Post(".*", refuse).Put(".*", refuse).Patch(".*", refuse).Delete(".*", refuse);
  server.Options(".*", refuse);
  // What the HTTP library answers itself (a malformed request, a method it routes nowhere, a
  // body too large) comes with a JSON error as well.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                   httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (!req.method.empty() && req.method != "GET" && req.method != "HEAD" && res.status != 413) {
      SetJson(res, 405, ErrorJson("method " + req.method + " not allowed: only GET"));
      res.set_header("Allow", "GET, HEAD");
    } else {
      SetJson(res, res.status, ErrorJson(StatusText(res.status)));
    }
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
        std::string message = "internal error";
        try {
          if (failure) std::rethrow_exception(failure);
        } catch (const std::exception& error) {
          message = error.what();
        } catch (...) {
        }
        SetJson(res, 500, ErrorJson(message));
      });
  server.set_logger([&log](const httplib::Request& req, const httplib::Response& res) {
    std::string line = "lyrcorr serve: " + Printable(req.method) + " " + Printable(req.target) +
                       " " + std::to_string(res.status) + " ";
    if (t_requestTimed) {
      const double ms =
          std::chrono::duration<double, std::milli>(Clock::now() - t_requestStart).count();
      char text[32];
      std::snprintf(text, sizeof text, "%.1f ms", ms);
      line += text;
    } else {
      line += "- ms";
    }
    t_requestTimed = false;
    std::lock_guard<std::mutex> hold(log);
    std::cerr << line << "\n" << std::flush;
  });

  // Blocked before the server starts its threads, which inherit the mask.
  SignalWatch signals;
  ::signal(SIGPIPE, SIG_IGN);
  int bound = port;
  if (port == 0) {
    bound = server.bind_to_any_port(address);
  } else if (!server.bind_to_port(address, port)) {
    bound = -1;
  }
  if (bound < 0) {
    const int error = errno;
    throw ToolError("cannot listen on " + address + " port " + std::to_string(port) +
                    (error ? std::string(": ") + std::strerror(error) : std::string()));
  }
  // The library listens with a backlog of 5: a burst of connections from a page (or several
  // clients) beyond that waits for the client's SYN retry, a second or more. A second listen()
  // only raises the backlog.
  if (listening != INVALID_SOCKET) ::listen(listening, SOMAXCONN);
  signals.Start(server);
  out << "lyrcorr serve: listening on " << UrlOf(address, bound) << std::endl;
  const bool listened = server.listen_after_bind();
  signals.Finish();
  if (!listened && !signals.Caught()) throw ToolError("the server stopped unexpectedly");
  return 0;
}

}  // namespace lyrcorr
