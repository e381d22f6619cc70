// Helpers of the database-file tests: raw bytes in and out, a gzip-compressed file written
// through the platform layer, the sorted names in a directory, and a scratch-directory fixture.
#ifndef DB_FILE_BYTES_H
#define DB_FILE_BYTES_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fen_File.h"
#include "Lyr_CorrDb_Internal.h"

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

// Where the contents of the stream `name` lie in the bytes of a database file that is not
// compressed as a whole: {offset, length}, or {0, 0} when there is no such stream. The file is
// the magic string, the stream count, one (name, length) entry per stream, then the contents
// in directory order (doc/file-format.md).
inline std::pair<std::size_t, std::size_t> StreamContents(const std::string& file,
                                                          const std::string& name) {
  auto word = [&file](std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(file[at + i]);
    return static_cast<std::size_t>(value);
  };
  std::size_t at = 4 + word(0);
  const std::size_t count = word(at);
  at += 4;
  std::vector<std::pair<std::string, std::size_t>> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = word(at);
    entries.emplace_back(file.substr(at + 4, length), word(at + 4 + length));
    at += 8 + length;
  }
  for (const auto& entry : entries) {
    if (entry.first == name) return {at, entry.second};
    at += entry.second;
  }
  return {0, 0};
}

inline std::vector<std::string> Listing(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A private scratch directory per test with db/ for database files and tmp/ as TMPDIR (so the
// test sees every file a database leaves behind); compression off unless a test turns it on.
class DbScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lyr_db_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    m_dbDir = m_root / "db";
    m_tmpDir = m_root / "tmp";
    std::filesystem::create_directory(m_dbDir);
    std::filesystem::create_directory(m_tmpDir);
    const char* oldTmp = ::getenv("TMPDIR");
    m_hadTmp = oldTmp != nullptr;
    if (oldTmp) m_oldTmp = oldTmp;
    ::setenv("TMPDIR", m_tmpDir.c_str(), 1);
    SetCompression(false);
  }
  void TearDown() override {
    SetCompression(false);
    if (m_hadTmp) {
      ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(m_root);
  }
  static void SetCompression(bool on) {
    if (on) {
      ::setenv("DRV_LYR_USE_COMPRESSION", "1", 1);
    } else {
      ::unsetenv("DRV_LYR_USE_COMPRESSION");
    }
    Lyr_CorrDb_Internal::ResetCompressionForTesting();
  }

  std::filesystem::path m_root, m_dbDir, m_tmpDir;

 private:
  std::string m_oldTmp;
  bool m_hadTmp = false;
};

}  // namespace DbFileBytes

#endif  // DB_FILE_BYTES_H
