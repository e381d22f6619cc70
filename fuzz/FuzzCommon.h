// Shared by the fuzz targets: a private scratch directory, file helpers, gzip in memory, and
// the whole-graph walk that every opened database goes through.
//
// A target accepts two outcomes only: the database opens and every object can be visited,
// checked and queried, or opening (or a later lazy read) throws Lyr_CorrException::Base.
// Any other exception aborts, so libFuzzer reports it with the input that caused it.
#ifndef LYR_CORR_FUZZ_COMMON_H
#define LYR_CORR_FUZZ_COMMON_H

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "GraphWalk.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrDb_Internal.h"

namespace Fuzz {

// A private directory for the database file and the library's temporary directories, on a
// memory file system when there is one.
inline const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    Fen::StringBase<char> made = Fen::File::tmpnam(base);
    if (made.IsEmpty()) abort();
    setenv("TMPDIR", made.c_str(), 1);
    return made.str();
  }();
  return directory;
}

inline std::string DatabasePath() { return ScratchDirectory() + "/fuzz.cpd"; }

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) abort();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The gzip form of `bytes` (what the compressed file access writes and reads).
inline std::string Gzip(const std::string& bytes) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void SetCompression(bool on) {
  if (on) {
    setenv("DRV_LYR_USE_COMPRESSION", "1", 1);
  } else {
    unsetenv("DRV_LYR_USE_COMPRESSION");
  }
  Lyr_CorrDb_Internal::ResetCompressionForTesting();
}

// Reports of the consistency check go to a sink: a damaged file that opens may well be
// inconsistent, which the check is there to say.
inline void Quiet() {
  static std::ostringstream sink;
  std::cerr.rdbuf(sink.rdbuf());
  sink.str("");
}

// Opens the database at `path` read-only and walks it whole.
inline void OpenAndWalk(const std::string& path) {
  Quiet();
  try {
    Lyr_CorrMgr mgr(path, "", Lyr_CorrMgr::DB_READONLY);
    GraphWalk::DescribeGraph(mgr, 2);
    mgr.DbgValidateState();
  } catch (const Lyr_CorrException::Base&) {
  }
}

// The streams of a plain database image, in directory order; empty when it is not one.
inline std::vector<std::pair<std::string, std::string>> SplitImage(const std::string& image) {
  std::vector<std::pair<std::string, std::string>> streams;
  auto word = [&](std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(image[at + i]);
    return value;
  };
  std::size_t at = 4 + word(0);
  const uint32_t count = word(at);
  at += 4;
  std::vector<uint32_t> lengths;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t nameLength = word(at);
    streams.emplace_back(image.substr(at + 4, nameLength), std::string());
    at += 4 + nameLength;
    lengths.push_back(word(at));
    at += 4;
  }
  for (uint32_t i = 0; i < count; ++i) {
    streams[i].second = image.substr(at, lengths[i]);
    at += lengths[i];
  }
  return streams;
}

inline std::string JoinImage(const std::vector<std::pair<std::string, std::string>>& streams) {
  auto word = [](uint32_t value) {
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                       static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  };
  const std::string magic = "DRAVIK CPD V1.0\n";
  std::string image = word(magic.size()) + magic + word(streams.size());
  for (const auto& [name, contents] : streams) {
    image += word(name.size()) + name + word(contents.size());
  }
  for (const auto& entry : streams) image += entry.second;
  return image;
}

// A committed sample database (plain), as file bytes.
inline std::string SampleImage(unsigned items, unsigned stamp) {
  SetCompression(false);
  const std::string path = ScratchDirectory() + "/sample.cpd";
  unlink(path.c_str());
  {
    Lyr_CorrMgr mgr(path, "");
    GraphWalk::BuildSampleGraph(mgr, items, stamp);
    mgr.Commit();
  }
  std::string image = ReadFile(path);
  unlink(path.c_str());
  return image;
}

inline bool IsGzip(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

}  // namespace Fuzz

#endif  // LYR_CORR_FUZZ_COMMON_H
