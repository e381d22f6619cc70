// Files written by earlier builds of the library must keep opening, with all their content, and
// files written now must hold the same streams, so that earlier builds can open them too.
//
// tests/correlation/data/old_writer.cpd (uncompressed) and old_writer_gz.cpd (the same graph
// written with DRV_LYR_USE_COMPRESSION set) are the bytes the writer of 2026-12-13 (commit
// 584675c) produced for BuildGraph below. They were made with the disabled test of this file:
//
//   LYR_CORR_FIXTURE_DIR=tests/correlation/data \
//     build/bin/correlation_tests --gtest_also_run_disabled_tests \
//     --gtest_filter='FileBytesTest.DISABLED_WriteFixtures'
//
// Never regenerate them with a newer writer: their worth is that they are old bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DbFileBytes.h"
#include "GraphWalk.h"
#include "GzipBytes.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrDb_Internal.h"

namespace {

constexpr int kLongList = 300;  // items of /rtl/top/: three item pools, a long item list
constexpr int kNets = 40;       // items of /syn/top/

std::string Numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%03d", prefix, i);
  return text;
}

// Containers with and without properties; items that share their container's default record
// (most of them) and items with records of their own (int, string, bytes with a NUL); explicit
// relationships with one and several items per side, one-sided ones and properties;
// implicit relationships with a name rewrite, without one, in both directions, one that may
// create items.
void BuildGraph(Lyr_CorrMgr& mgr) {
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  top->SetProperty_String("flow", "compat");
  Lyr_CorrContainer* rtl = top->CreateContainer("rtl");
  rtl->SetProperty_INT32("stage", 1);
  Lyr_CorrContainer* rtlTop = rtl->CreateContainer("top");
  Lyr_CorrContainer* syn = top->CreateContainer("syn");
  Lyr_CorrContainer* synTop = syn->CreateContainer("top");
  Lyr_CorrContainer* empty = top->CreateContainer("empty");
  empty->SetProperty_String("note", "no items");
  Lyr_CorrContainer* rep = top->CreateContainer("reports");

  std::vector<Lyr_CorrItem*> sigs, nets;
  // Created out of name order, so that the sorted list differs from creation order.
  for (int i = 0; i < kLongList; ++i) {
    const int n = (i * 7) % kLongList;
    Lyr_CorrItem* item = rtlTop->CreateItem(Numbered("sig_", n));
    if (n % 50 == 0) item->SetProperty_INT32("width", n / 10 + 1);
    if (n % 75 == 0) item->SetProperty_String("kind", "bus " + std::to_string(n));
  }
  for (int i = 0; i < kLongList; ++i) sigs.push_back(rtlTop->FindItem(Numbered("sig_", i)));
  for (int i = 0; i < kNets; ++i) {
    nets.push_back(synTop->CreateItem(Numbered("n_", i)));
    if (i % 9 == 0) nets.back()->SetProperty_String("cell", std::string("AND\0X", 5));
  }
  Lyr_CorrItem* odd = synTop->CreateItem("name with blanks\tand tab");
  odd->SetProperty_INT32("odd", -7);
  Lyr_CorrItem* timing = rep->CreateItem("timing");

  for (int i = 0; i < 80; ++i) {
    Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(sigs[i], nets[i % kNets]);
    if (i % 5 == 0) rel->AddSrcItem(sigs[i + 100]);  // two sources: overflow lists
    if (i % 16 == 3) rel->AddDstItem(odd);           // many incoming on one item
    if (i % 4 == 0) rel->SetProperty_INT32("weight", i);
    if (i % 10 == 1) rel->SetProperty_String("via", "rule " + std::to_string(i));
  }
  Lyr_CorrExplicitRelationship* report = mgr.CreateExplicitRelationship(nets[0], timing);
  for (int i = 1; i < 6; ++i) report->AddSrcItem(nets[i]);
  mgr.CreateExplicitRelationship(sigs[299], nullptr)->SetProperty_String("side", "one-sided");
  mgr.CreateExplicitRelationship(nullptr, nets[39]);

  Lyr_CorrImplicitRelationship* rewrite = mgr.CreateImplicitRelationship(
      rtlTop, synTop, false, Lyr_CorrImplicitRelationship::SRC_TO_DST, "sig_0*([0-9]+)", "n_$1");
  rewrite->SetProperty_INT32("rule", 3);
  mgr.CreateImplicitRelationship(syn, empty, false, Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
  mgr.CreateImplicitRelationship(synTop, rep, true, Lyr_CorrImplicitRelationship::DST_TO_SRC);
}

std::filesystem::path FixturePath(const char* name) {
  return std::filesystem::path(LYR_CORR_TEST_DATA_DIR) / name;
}

struct StoredStream {
  bool gzip = false;
  std::string content;  // expanded when gzip
};

// The streams of an uncompressed database file by name; gzip streams expanded with zlib, as
// earlier readers read them.
std::map<std::string, StoredStream> ExpandedStreams(const std::string& file) {
  std::map<std::string, StoredStream> streams;
  std::size_t at = 4 + 16;  // the magic as a string
  auto u32 = [&](std::size_t pos) {
    return static_cast<uint32_t>(static_cast<unsigned char>(file.at(pos))) |
           static_cast<uint32_t>(static_cast<unsigned char>(file.at(pos + 1))) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(file.at(pos + 2))) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(file.at(pos + 3))) << 24;
  };
  const uint32_t count = u32(at);
  at += 4;
  std::vector<std::pair<std::string, uint32_t>> directory;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = u32(at);
    std::string name = file.substr(at + 4, length);
    at += 4 + length;
    directory.emplace_back(std::move(name), u32(at));
    at += 4;
  }
  for (const auto& [name, length] : directory) {
    std::string bytes = file.substr(at, length);
    at += length;
    StoredStream stream;
    stream.gzip = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
                  static_cast<unsigned char>(bytes[1]) == 0x8b;
    if (stream.gzip) {
      bool ok = false;
      bytes = GzipBytes::Expand(bytes, &ok);
      EXPECT_TRUE(ok) << "gzip stream " << name;
    }
    stream.content = std::move(bytes);
    streams.emplace(name, std::move(stream));
  }
  EXPECT_EQ(at, file.size());
  return streams;
}

class FileBytesTest : public DbFileBytes::DbScratchTest {};

class FileCompatTest : public DbFileBytes::DbScratchTest,
                       public ::testing::WithParamInterface<bool> {
 protected:
  // The graph as BuildGraph makes it, never stored.
  static std::string Expected() {
    Lyr_CorrMgr mgr("", "");
    BuildGraph(mgr);
    return GraphWalk::DescribeGraph(mgr, 400);
  }
  static std::string Describe(const std::filesystem::path& path) {
    Lyr_CorrMgr mgr(path.string(), "", Lyr_CorrMgr::DB_READONLY);
    EXPECT_TRUE(mgr.DbgValidateState());
    return GraphWalk::DescribeGraph(mgr, 400);
  }
  const char* FixtureName() const { return GetParam() ? "old_writer_gz.cpd" : "old_writer.cpd"; }
  // A copy of the fixture in the scratch directory, with compression set to match it.
  std::filesystem::path CopyFixture() {
    SetCompression(GetParam());
    const std::filesystem::path copy = m_dbDir / "old.cpd";
    std::filesystem::copy_file(FixturePath(FixtureName()), copy);
    return copy;
  }
};

TEST_P(FileCompatTest, OldFileOpensWithItsWholeContent) {
  const std::string expected = Expected();
  // What the walk must have seen, so that an empty or partial description cannot pass.
  EXPECT_NE(expected.find(" T sig_299 out 1 in 0\n"), std::string::npos);
  EXPECT_NE(expected.find(" T sig_150 [kind=\"bus 150\"] [width=16]"), std::string::npos);
  EXPECT_NE(expected.find("R { /rtl/top/sig_035 /rtl/top/sig_135 } -> "
                          "{ /syn/top/n_035 /syn/top/name with blanks\tand tab }"),
            std::string::npos);
  EXPECT_NE(expected.find("T name with blanks\tand tab [odd=-7] out 0 in 5\n"),
            std::string::npos);
  EXPECT_NE(expected.find("/sig_0*([0-9]+)/ /n_$1/ [rule=3]"), std::string::npos);
  const std::filesystem::path copy = CopyFixture();
  EXPECT_EQ(Describe(copy), expected);
}

TEST_P(FileCompatTest, OldFileChangedAndCommittedReopensEqual) {
  const std::filesystem::path copy = CopyFixture();
  std::string expected;
  {
    Lyr_CorrMgr mgr(copy.string(), "");
    Lyr_CorrContainer* rtlTop = mgr.GetTopContainer()->FindContainer("rtl")->FindContainer("top");
    rtlTop->CreateItem("sig_300")->SetProperty_INT32("width", 9);
    rtlTop->FindItem("sig_001")->SetProperty_String("kind", "late");
    mgr.CreateExplicitRelationship(rtlTop->FindItem("sig_300"), rtlTop->FindItem("sig_002"));
    expected = GraphWalk::DescribeGraph(mgr, 400);
    mgr.Commit();
  }
  EXPECT_EQ(Describe(copy), expected);
}

TEST_P(FileCompatTest, NewFileReopensEqual) {
  SetCompression(GetParam());
  const std::filesystem::path path = m_dbDir / "new.cpd";
  {
    Lyr_CorrMgr mgr(path.string(), "");
    BuildGraph(mgr);
    mgr.Commit();
  }
  EXPECT_EQ(Describe(path), Expected());
}

INSTANTIATE_TEST_SUITE_P(Compression, FileCompatTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Gzip" : "Plain");
                         });

// The new writer stores the same streams as the old one: the same names, and the compressed
// streams (item lists, the name table) equal once expanded by zlib, as earlier builds read
// them, though their gzip bytes may differ. (The other streams hold tables in an order of
// addresses, which differs from run to run; the whole-content tests above cover them.)
TEST_F(FileBytesTest, NewWriterStoresTheStreamsOfTheOldOne) {
  const std::filesystem::path path = m_dbDir / "new.cpd";
  {
    Lyr_CorrMgr mgr(path.string(), "");
    BuildGraph(mgr);
    mgr.Commit();
  }
  const auto oldStreams = ExpandedStreams(DbFileBytes::ReadFile(FixturePath("old_writer.cpd")));
  const auto newStreams = ExpandedStreams(DbFileBytes::ReadFile(path));
  ASSERT_GT(oldStreams.size(), 10u);
  ASSERT_EQ(newStreams.size(), oldStreams.size());
  unsigned compressed = 0;
  for (const auto& [name, stream] : oldStreams) {
    const auto found = newStreams.find(name);
    ASSERT_NE(found, newStreams.end()) << name;
    EXPECT_EQ(found->second.gzip, stream.gzip) << "stream " << name;
    if (!stream.gzip) continue;
    ++compressed;
    EXPECT_EQ(found->second.content, stream.content) << "stream " << name;
  }
  // The name table, the item lists of the seven containers, the two pool managers' lists.
  EXPECT_EQ(compressed, 10u);
}

// Writes the fixtures into LYR_CORR_FIXTURE_DIR (see the top of this file).
TEST_F(FileBytesTest, DISABLED_WriteFixtures) {
  const char* dir = std::getenv("LYR_CORR_FIXTURE_DIR");
  ASSERT_NE(dir, nullptr);
  for (bool gzip : {false, true}) {
    SetCompression(gzip);
    const std::filesystem::path path =
        std::filesystem::path(dir) / (gzip ? "old_writer_gz.cpd" : "old_writer.cpd");
    std::filesystem::remove(path);
    Lyr_CorrMgr mgr(path.string(), "");
    BuildGraph(mgr);
    mgr.Commit();
  }
}

}  // namespace
