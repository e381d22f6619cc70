// The inventory of a database: its streams as the file lists them, the counts of its objects
// and pools, and every relationship, without changing a read-only database.
#include "Lyr_CorrInventory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DbFileBytes.h"
#include "Fen_File.h"
#include "Lyr_Corr.h"

namespace {

// 300 items in pools of 128 need 128 + 128 + 44, so three pools.
constexpr int kItems = 300;          // three pools of 128
// 150 relationships fill 128 + 22, so two pools. Deleting one frees a slot but leaves both pools
// in place.
constexpr int kRelationships = 150;  // two pools, one slot freed again

// The (name, length) entries of a database file's directory, read independently of the
// library: magic string, count, then a (name, length) pair per stream.
std::vector<std::pair<std::string, uint64_t>> Directory(const std::string& file) {
  // Reads a little-endian 32-bit word: byte at+3 is shifted in first, so byte at ends lowest.
  auto word = [&file](std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(file.at(at + i));
    return value;
  };
  // The first word is the magic string's length; the string follows it and is skipped.
  std::size_t at = 4 + word(0);
  const uint32_t count = word(at);
  at += 4;
  std::vector<std::pair<std::string, uint64_t>> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = word(at);
    // Each entry is a name length, the name bytes, then the stream length, so the cursor moves by
    // 8 plus the name length. The value widens to uint64_t to compare with the inventory's sizes.
    entries.emplace_back(file.substr(at + 4, length), word(at + 4 + length));
    at += 8 + length;
  }
  return entries;
}

std::string Inflated(const std::string& path) {
  // Opened with ACCESS_READ_COMPRESSED; its output serves as the plain layout that Directory
  // parses. Reading stops when read returns 0.
  Fen::Stream* in = Fen::File::open(path, Fen::File::ACCESS_READ_COMPRESSED, false);
  EXPECT_NE(in, nullptr);
  if (!in) return "";
  std::string bytes;
  char buffer[4096];
  for (std::size_t got; (got = in->read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  Fen::File::close(in);
  return bytes;
}

class InventoryTest : public DbFileBytes::DbScratchTest {
 protected:
  // Builds /a with 300 items and 150 explicit relationships, each from item i to item i+1, deletes
  // one of them, and adds two implicit relationships. The manager is destroyed on return, after
  // the commit.
  std::string Build(const std::string& name = "inventory.cpd") {
    const std::string path = (m_dbDir / name).string();
    Lyr_CorrMgr mgr(path, "");
    Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
    Lyr_CorrContainer* b = mgr.GetTopContainer()->CreateContainer("b");
    std::vector<Lyr_CorrItem*> items;
    for (int i = 0; i < kItems; ++i) items.push_back(a->CreateItem("x" + std::to_string(i)));
    std::vector<Lyr_CorrExplicitRelationship*> links;
    for (int i = 0; i < kRelationships; ++i) {
      links.push_back(mgr.CreateExplicitRelationship(items[i], items[i + 1]));
    }
    // The deleted relationship is the one whose source is x7; the visit test checks that x7 never
    // appears.
    links[7]->Delete();
    mgr.CreateImplicitRelationship(a, b, false, Lyr_CorrImplicitRelationship::SRC_TO_DST);
    mgr.CreateImplicitRelationship(b, a, false, Lyr_CorrImplicitRelationship::BIDIRECTIONAL);
    mgr.Commit();
    return path;
  }
};

TEST_F(InventoryTest, CountsEveryLiveObjectAndPool) {
  const std::string path = Build();
  Lyr_CorrMgr mgr(path, "", Lyr_CorrMgr::DB_READONLY);
  const Lyr_CorrInventory::Counts counts = Lyr_CorrInventory::Count(mgr);
  EXPECT_EQ(counts.items, static_cast<std::size_t>(kItems));
  EXPECT_EQ(counts.explicitRelationships, static_cast<std::size_t>(kRelationships - 1));
  EXPECT_EQ(counts.implicitRelationships, 2u);
  EXPECT_EQ(counts.itemPools, 3u);
  EXPECT_EQ(counts.relationshipPools, 2u);
}

TEST_F(InventoryTest, VisitsEveryExplicitRelationshipOnce) {
  const std::string path = Build();
  Lyr_CorrMgr mgr(path, "", Lyr_CorrMgr::DB_READONLY);
  std::set<std::string> sources;
  int visits = 0;
  Lyr_CorrInventory::ForEachExplicitRelationship(mgr, [&](Lyr_CorrExplicitRelationship* rel) {
    ++visits;
    // Each relationship was made with exactly one source, so the sources are distinct names, one
    // per live relationship.
    ASSERT_EQ(rel->GetSrcItems().size(), 1u);
    sources.insert(rel->GetSrcItems()[0]->GetName().str());
  });
  EXPECT_EQ(visits, kRelationships - 1);
  EXPECT_EQ(sources.size(), static_cast<std::size_t>(kRelationships - 1));
  EXPECT_EQ(sources.count("x7"), 0u) << "the deleted relationship";

  const std::vector<Lyr_CorrImplicitRelationship*> implicitOnes =
      Lyr_CorrInventory::GetImplicitRelationships(mgr);
  std::multiset<std::string> implicitSources;
  for (const Lyr_CorrImplicitRelationship* rel : implicitOnes) {
    implicitSources.insert(rel->GetSrcContainer()->GetName().str());
  }
  EXPECT_EQ(implicitSources, (std::multiset<std::string>{"a", "b"}));
}

// The streams, plain and compressed file alike, are those of the file's directory with the
// lengths it records; surveying leaves the file as it was.
TEST_F(InventoryTest, StreamsAreThoseTheFileLists) {
  // Runs once per compression setting; the compressed file's directory is read only after Fen
  // inflates it.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    SetCompression(compressed);
    const std::string path = Build(compressed ? "compressed.cpd" : "plain.cpd");
    const std::string before = DbFileBytes::ReadFile(path);
    const auto directory = Directory(compressed ? Inflated(path) : before);
    ASSERT_FALSE(directory.empty());

    std::vector<std::pair<std::string, uint64_t>> listed;
    {
      Lyr_CorrMgr mgr(path, "", Lyr_CorrMgr::DB_READONLY);
      // Count runs before GetStreams, so the byte comparison below covers both surveys leaving the
      // file unchanged.
      Lyr_CorrInventory::Count(mgr);
      for (const Lyr_CorrInventory::StreamInfo& stream : Lyr_CorrInventory::GetStreams(mgr)) {
        listed.emplace_back(stream.name, stream.size);
      }
    }
    EXPECT_EQ(listed, directory);
    EXPECT_TRUE(DbFileBytes::ReadFile(path) == before) << "surveying changed the file";
  }
}

// A manager held in memory lists no streams, while Count still reports its objects.
TEST_F(InventoryTest, DatabaseHeldInMemoryHasNoStreams) {
  Lyr_CorrMgr mgr("", "");
  mgr.GetTopContainer()->CreateItem("x");
  EXPECT_TRUE(Lyr_CorrInventory::GetStreams(mgr).empty());
  EXPECT_EQ(Lyr_CorrInventory::Count(mgr).items, 1u);
}

}  // namespace
