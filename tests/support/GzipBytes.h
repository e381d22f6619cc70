// gzip bytes expanded with zlib's own inflate, as every earlier reader of the library read its
// compressed streams: all members one after the other, to the end. Tests that link zlib only.
#ifndef GZIP_BYTES_H
#define GZIP_BYTES_H

#include <zlib.h>

#include <string>

namespace GzipBytes {

// The content of `bytes` when they are whole gzip members and nothing else; sets `ok` false
// for anything else. `members` counts the members.
inline std::string Expand(const std::string& bytes, bool* ok, unsigned* members = nullptr) {
  std::string out;
  z_stream z{};
  *ok = inflateInit2(&z, 15 + 16) == Z_OK;
  if (!*ok) return out;
  std::string input = bytes;
  z.next_in = reinterpret_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  unsigned count = 0;
  char buffer[16384];
  int rc = Z_OK;
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (rc == Z_STREAM_END) {
      ++count;
      if (z.avail_in == 0) break;
      rc = inflateReset(&z);  // the next member
      if (rc != Z_OK) break;
      continue;
    }
    if (rc != Z_OK) break;
  }
  inflateEnd(&z);
  *ok = rc == Z_STREAM_END && count > 0;
  if (members) *members = count;
  return out;
}

}  // namespace GzipBytes

#endif  // GZIP_BYTES_H
