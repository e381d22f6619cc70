// Fen::File operations and UT_DIR: temporary directories, removal, sizes, listing.
#include "Fen_File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FenTestDir.h"

namespace {

namespace File = Fen::File;

// Masks off the file type and keeps the permission bits together with setuid, setgid and sticky.
mode_t PermissionBits(const std::string& path) {
  struct stat status;
  EXPECT_EQ(0, ::stat(path.c_str(), &status)) << path;
  return status.st_mode & 07777;
}

class FenFile : public FenTestDir {};

TEST_F(FenFile, TmpnamMakesDistinctPrivateDirectories) {
  // One parent is given without a trailing slash and one with it; each result must start with the
  // parent and a slash, have no doubled or trailing slash, and be a directory with mode 0700.
  const std::string first = File::tmpnam(m_dir.c_str()).str();
  const std::string second = File::tmpnam((m_dir + "/").c_str()).str();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(0u, name.rfind(m_dir + "/", 0)) << name;
    EXPECT_NE('/', name.back());
    EXPECT_EQ(std::string::npos, name.find("//")) << name;
    EXPECT_TRUE(File::isdir(name));
    EXPECT_EQ(0700u, PermissionBits(name)) << name;
  }
  File::remtmpnam(first);
  EXPECT_TRUE(File::remove_r(first));
  EXPECT_FALSE(File::exist(first));

  // A parent that does not exist yields an empty name.
  EXPECT_EQ(Fen::String(""), File::tmpnam(Path("missing/parent").c_str()));
}

TEST_F(FenFile, TmpnamWithoutParentUsesTMPDIR) {
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved ? saved : "";
  ::setenv("TMPDIR", m_dir.c_str(), 1);
  // Both a null and an empty parent fall back to TMPDIR; TMPDIR is restored before any check runs.
  const std::string name = File::tmpnam(nullptr).str();
  const std::string empty = File::tmpnam("").str();
  if (saved) {
    ::setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(0u, name.rfind(m_dir + "/", 0)) << name;
  EXPECT_EQ(0u, empty.rfind(m_dir + "/", 0)) << empty;
  EXPECT_TRUE(File::isdir(name));
}

TEST_F(FenFile, RemoveRDeletesTheTreeButNotWhatLinksPointTo) {
  const std::string outside = Path("outside");
  ASSERT_TRUE(File::mkdir(outside + "/kept", true));
  WriteAll(outside + "/kept/file", "precious");
  WriteAll(outside + "/single", "also precious");

  const std::string tree = Path("tree");
  ASSERT_TRUE(File::mkdir(tree + "/a/b/c", true));
  WriteAll(tree + "/top", "x");
  WriteAll(tree + "/a/b/c/deep", "y");
  // The links point outside the tree: removing the tree must delete the links themselves, not the
  // directory or file they point to, and the dangling link must not stop the removal.
  ASSERT_EQ(0, ::symlink((outside + "/kept").c_str(), (tree + "/a/link-to-dir").c_str()));
  ASSERT_EQ(0, ::symlink((outside + "/single").c_str(), (tree + "/a/b/link-to-file").c_str()));
  ASSERT_EQ(0, ::symlink("/nonexistent/target", (tree + "/dangling").c_str()));

  EXPECT_TRUE(File::remove_r(tree));
  EXPECT_FALSE(File::exist(tree));
  EXPECT_EQ("precious", ReadAll(outside + "/kept/file"));
  EXPECT_EQ("also precious", ReadAll(outside + "/single"));

  // The path itself a link: the link goes, its target stays.
  ASSERT_EQ(0, ::symlink(outside.c_str(), Path("top-link").c_str()));
  EXPECT_TRUE(File::remove_r(Path("top-link")));
  EXPECT_EQ("precious", ReadAll(outside + "/kept/file"));

  // A path that does not exist reports false.
  EXPECT_FALSE(File::remove_r(Path("never-there")));
}

TEST_F(FenFile, TruncateCutsZeroExtendsAndCreatesPrivately) {
  WriteAll(Path("f"), "abcdef");
  // Shrinking cuts to 3 bytes; growing back to 6 fills with NUL bytes rather than bringing back
  // "def".
  ASSERT_TRUE(File::truncate(Path("f"), 3));
  EXPECT_EQ("abc", ReadAll(Path("f")));
  ASSERT_TRUE(File::truncate(Path("f"), 6));
  EXPECT_EQ(std::string("abc\0\0\0", 6), ReadAll(Path("f")));

  // A missing file is created at the asked size, with mode 0600.
  ASSERT_TRUE(File::truncate(Path("new"), 5));
  EXPECT_EQ(std::string(5, '\0'), ReadAll(Path("new")));
  EXPECT_EQ(0600u, PermissionBits(Path("new")));

  EXPECT_FALSE(File::truncate(Path("no/such/dir/f"), 1));
}

TEST_F(FenFile, ExistenceSizesAndSimpleOperations) {
  EXPECT_TRUE(File::isdir(m_dir));
  EXPECT_TRUE(File::canwrite_dir(m_dir));
  EXPECT_FALSE(File::exist(Path("f")));
  // A missing file reports size 0 rather than an error.
  EXPECT_EQ(0u, File::getsize_noopen(Path("f")));

  ASSERT_TRUE(File::touchfile(Path("f")));
  EXPECT_TRUE(File::exist(Path("f")));
  EXPECT_FALSE(File::isdir(Path("f")));
  EXPECT_FALSE(File::canwrite_dir(Path("f")));
  WriteAll(Path("f"), "12345");
  ASSERT_TRUE(File::touchfile(Path("f")));
  EXPECT_EQ(5u, File::getsize_noopen(Path("f"))) << "touching keeps the contents";

  // Without parents the missing x makes this fail; with parents a trailing slash is accepted and
  // an existing directory counts as success, while without parents it does not.
  EXPECT_FALSE(File::mkdir(Path("x/y"), false));
  EXPECT_TRUE(File::mkdir(Path("x/y/"), true));
  EXPECT_TRUE(File::mkdir(Path("x/y"), true)) << "parents: an existing directory is fine";
  EXPECT_FALSE(File::mkdir(Path("x/y"), false));
  EXPECT_FALSE(File::mkdir(Path("f/sub"), true)) << "a file in the way";
  EXPECT_TRUE(File::syncdir(Path("x")));
  // syncdir refuses a regular file.
  EXPECT_FALSE(File::syncdir(Path("f")));

  WriteAll(Path("g"), "replacement");
  EXPECT_TRUE(File::rename(Path("g"), Path("f")));
  EXPECT_EQ("replacement", ReadAll(Path("f")));
  EXPECT_FALSE(File::exist(Path("g")));
  // The source is gone after the first rename, so a second rename fails.
  EXPECT_FALSE(File::rename(Path("g"), Path("f")));

  EXPECT_FALSE(File::remove_f(Path("x"))) << "remove_f leaves directories alone";
  EXPECT_TRUE(File::remove_f(Path("f")));
  // A second remove_f of the same file fails since nothing is left.
  EXPECT_FALSE(File::remove_f(Path("f")));
}

class FenDir : public FenTestDir {};

TEST_F(FenDir, ListsNamesSortedByteWise) {
  for (const char* name : {"b", "a", "\xE9t\xE9", "Z", "a.b", ".hidden"}) WriteAll(Path(name), "");
  ASSERT_TRUE(File::mkdir(Path("sub"), false));
  ASSERT_EQ(0, ::symlink(Path("a").c_str(), Path("link").c_str()));

  // With true only regular files are listed: the directory "sub" and the symbolic link "link" are
  // left out, even though the link points at a file.
  const UT_DIR files(m_dir, true);
  ASSERT_TRUE(files.ok());
  std::vector<std::string> names;
  for (const Fen::String& name : files) names.push_back(name.str());
  // Order is by unsigned byte value: '.' (0x2E) before 'Z' (0x5A) before 'a', a name before its
  // longer extensions, and 0xE9 after every ASCII byte.
  EXPECT_EQ((std::vector<std::string>{".hidden", "Z", "a", "a.b", "b", "\xE9t\xE9"}), names);

  const UT_DIR all(m_dir, false);
  ASSERT_TRUE(all.ok());
  names.clear();
  for (const Fen::String& name : all) names.push_back(name.str());
  EXPECT_EQ((std::vector<std::string>{".hidden", "Z", "a", "a.b", "b", "link", "sub", "\xE9t\xE9"}),
            names);
  EXPECT_EQ(8u, all.size());

  // A directory that cannot be opened gives ok() false and an empty list.
  const UT_DIR missing(Path("missing"), false);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(0u, missing.size());
}

}  // namespace
