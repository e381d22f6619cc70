// lyrcorr serve: the lineage browser over HTTP (cpp-httplib).
//
// `lyrcorr serve DB [--port N] [--bind ADDR]` opens DB read-only and answers GET requests:
// "/" is the browser page (Viewer.h), "/api/..." the JSON API (Api.h); every other path is a
// 404 with a JSON error, every other method a 405. No file of the file system is served.
// It listens on 127.0.0.1:8080 unless told otherwise (port 0 picks a free port), prints
// "lyrcorr serve: listening on http://ADDR:PORT/" on stdout once it accepts connections, logs
// one line per request on stderr (method, target, status, milliseconds) and ends with status 0
// on SIGINT or SIGTERM, after the requests under way are answered.
//
// Threads: the server answers on a pool of threads; the library calls of all of them go through
// one lock, since a manager is used by one thread at a time.
#ifndef LYRCORR_SERVE_H
#define LYRCORR_SERVE_H

#include <ostream>

#include "Commands.h"

namespace lyrcorr {

int RunServe(const Arguments& args, std::ostream& out);

}  // namespace lyrcorr

#endif  // LYRCORR_SERVE_H
