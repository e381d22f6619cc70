// A fresh private directory per test, removed afterwards, and whole-file helpers.
#ifndef FEN_TESTDIR_H
#define FEN_TESTDIR_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Fen_File.h"

class FenTestDir : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = Fen::File::tmpnam(nullptr).str();
    // An empty name stops the test here, before any path is built from it.
    ASSERT_FALSE(m_dir.empty());
  }
  // Removes the directory and everything under it, also after a failed assertion.
  void TearDown() override { Fen::File::remove_r(m_dir); }

  // Path("a.db") gives m_dir followed by "/a.db".
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  static std::string ReadAll(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    // Truncation replaces any earlier contents, and binary mode keeps every byte unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string m_dir;
};

#endif  // FEN_TESTDIR_H
