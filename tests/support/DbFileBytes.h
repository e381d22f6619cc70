// Whole-file helpers of the database-file tests: raw bytes in and out, a gzip-compressed
// file written through the platform layer, and the sorted names in a directory.
#ifndef DB_FILE_BYTES_H
#define DB_FILE_BYTES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fen_File.h"

namespace DbFileBytes {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void WriteCompressedFile(const std::filesystem::path& path, const std::string& bytes) {
  Fen::Stream* out = Fen::File::open(path.string(), Fen::File::ACCESS_WRITE_COMPRESSED, true);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write(bytes.data(), bytes.size()));
  Fen::File::close(out);
}

inline std::vector<std::string> Listing(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace DbFileBytes

#endif  // DB_FILE_BYTES_H
