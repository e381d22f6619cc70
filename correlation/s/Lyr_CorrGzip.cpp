// Lyr_CorrGzip: gzip members through libdeflate, which compresses and expands whole buffers
// (faster than zlib's streaming interface for the many small streams of a database).
#include "Lyr_CorrGzip.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>

namespace {

// zlib's Z_DEFAULT_COMPRESSION, the level the platform's gzip files are written with.
constexpr int kLevel = 6;
// A gzip member is at least a 10-byte header and an 8-byte trailer.
constexpr std::size_t kMinMember = 18;

// The ISIZE field of a member ending at `end`: its content length modulo 2^32.
std::size_t TrailerSize(const unsigned char* end) {
  return static_cast<std::size_t>(end[-4]) | static_cast<std::size_t>(end[-3]) << 8 |
         static_cast<std::size_t>(end[-2]) << 16 | static_cast<std::size_t>(end[-1]) << 24;
}

}  // namespace

Lyr_CorrGzip::~Lyr_CorrGzip() {
  if (m_compressor) libdeflate_free_compressor(m_compressor);
  if (m_decompressor) libdeflate_free_decompressor(m_decompressor);
}

void Lyr_CorrGzip::AppendMember(const char* data, std::size_t size, std::string& out) {
  if (m_compressor == nullptr) {
    m_compressor = libdeflate_alloc_compressor(kLevel);
    if (m_compressor == nullptr) throw std::bad_alloc();
  }
  const std::size_t start = out.size();
  const std::size_t bound = libdeflate_gzip_compress_bound(m_compressor, size);
  out.resize(start + bound);
  const std::size_t made = libdeflate_gzip_compress(m_compressor, data, size, &out[start], bound);
  // The bound always suffices; a zero result would only mean a broken library.
  if (made == 0) throw std::bad_alloc();
  out.resize(start + made);
}

bool Lyr_CorrGzip::Expand(const char* data, std::size_t size, std::size_t limit,
                          std::string& out) {
  if (size < kMinMember) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (bytes[0] != 0x1f || bytes[1] != 0x8b) return false;
  if (m_decompressor == nullptr) {
    m_decompressor = libdeflate_alloc_decompressor();
    if (m_decompressor == nullptr) throw std::bad_alloc();
  }
  out.clear();
  // A single member (what this library writes for a small stream) states its size in its
  // trailer; with more members the buffer grows as needed.
  std::size_t capacity = TrailerSize(bytes + size);
  std::size_t at = 0;
  while (at < size) {
    if (size - at < kMinMember) return false;
    for (;;) {
      if (capacity > limit - std::min(limit, out.size())) capacity = limit - out.size();
      const std::size_t start = out.size();
      out.resize(start + capacity);
      std::size_t in = 0, produced = 0;
      const libdeflate_result result = libdeflate_gzip_decompress_ex(
          m_decompressor, data + at, size - at, capacity ? &out[start] : nullptr, capacity, &in,
          &produced);
      if (result == LIBDEFLATE_SUCCESS) {
        out.resize(start + produced);
        at += in;
        break;
      }
      out.resize(start);
      if (result != LIBDEFLATE_INSUFFICIENT_SPACE || out.size() + capacity >= limit) return false;
      capacity = capacity < 4096 ? 4096 : capacity * 2;
    }
    capacity = 4096;
  }
  return true;
}
