// Lyr_CorrGzip: whole gzip members made and read in memory (libdeflate).
//
// The database makes its small compressed streams (item lists, and every stream while it is
// still small) as one gzip member each, which it copies into the database file as it is; a
// large stream is written as a sequence of members. A file of several members is what
// zlib's gzip reader (and gunzip) reads as one stream, so files written this way read the
// same in every build. The compression level is zlib's default.
//
// Ownership: owns its compressor and decompressor, made when first needed. One thread at a
// time; no locks (each database has its own).
#ifndef LYR_CORR_GZIP_H
#define LYR_CORR_GZIP_H

#include <cstddef>
#include <string>

struct libdeflate_compressor;
struct libdeflate_decompressor;

class Lyr_CorrGzip {
 public:
  Lyr_CorrGzip() = default;
  ~Lyr_CorrGzip();
  Lyr_CorrGzip(const Lyr_CorrGzip&) = delete;
  Lyr_CorrGzip& operator=(const Lyr_CorrGzip&) = delete;

  // Appends one gzip member holding `size` bytes at `data` to `out`. Throws std::bad_alloc
  // when memory runs out.
  void AppendMember(const char* data, std::size_t size, std::string& out);
  // Replaces `out` with the content of `size` bytes at `data` when they are one or more whole
  // gzip members and nothing else, and returns true; returns false (with `out` unspecified)
  // for anything else: damaged, cut short, trailing bytes, not gzip at all. The content is
  // at most `limit` bytes; a larger one is refused too.
  bool Expand(const char* data, std::size_t size, std::size_t limit, std::string& out);

 private:
  libdeflate_compressor* m_compressor = nullptr;
  libdeflate_decompressor* m_decompressor = nullptr;
};

#endif  // LYR_CORR_GZIP_H
