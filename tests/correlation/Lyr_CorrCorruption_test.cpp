// Damaged database files: small committed databases cut at every length, every byte of the
// file header and stream directory changed in several ways, and a fixed-seed sample of byte
// changes in the stream contents, plain and gzip-compressed. Each damaged file either opens
// to a graph that can be walked whole (containers, items, relationships, properties), checked
// and queried, or is refused with one of the library's exceptions (Lyr_CorrException::Base,
// which is a Fen::Exception). Nothing else may happen: no other exception, no crash, no file
// left behind outside the database's own temporary directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DbFileBytes.h"
#include "Fen_File.h"
#include "GraphWalk.h"
#include "StreamCapture.h"
#include "Lyr_Corr.h"
#include "Lyr_CorrDb_Internal.h"

namespace {

namespace fs = std::filesystem;
using namespace DbFileBytes;

std::string Gunzip(const fs::path& path) {
  Fen::Stream* in = Fen::File::open(path.string(), Fen::File::ACCESS_READ_COMPRESSED, false);
  std::string bytes;
  char buffer[4096];
  for (std::size_t n; in && (n = in->read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  Fen::File::close(in);
  return bytes;
}

uint32_t WordAt(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Where the stream contents start: after the magic, the count and the directory entries.
std::size_t ContentsOffset(const std::string& file) {
  std::size_t at = 4 + WordAt(file, 0);
  const uint32_t count = WordAt(file, at);
  at += 4;
  for (uint32_t i = 0; i < count; ++i) at += 4 + WordAt(file, at) + 4;
  return at;
}

struct Tally {
  unsigned opened = 0;     // opened, walked, checked and queried
  unsigned refused = 0;    // Lyr_CorrException::Base
  unsigned unchecked = 0;  // opened, but the consistency check reported a problem
  unsigned cases = 0;
  unsigned takenApart = 0;  // of those opened, how many were then deleted whole
  std::vector<std::string> faults;  // anything else
};

class Corruption : public DbScratchTest {
 protected:
  void SetUp() override {
    DbScratchTest::SetUp();
    m_path = m_dbDir / "damaged.cpd";
  }

  // A committed sample database; returns the file's bytes.
  std::string Committed(unsigned items) {
    fs::remove(m_path);
    {
      Lyr_CorrMgr mgr(m_path.string(), "");
      GraphWalk::BuildSampleGraph(mgr, items, 3);
      mgr.Commit();
    }
    return ReadFile(m_path);
  }

  // Opens a damaged graph read-write and takes it apart, walking it between the steps: every
  // item deleted, the four delete modes in turn, then every container. Objects that do not
  // list each other back (an item missing from its relationship's list, or the reverse) must
  // not leave a dangling reference behind; the sanitizer build reports any. Not committed.
  void DeleteEverything() {
    Lyr_CorrMgr mgr(m_path.string(), "");
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    std::vector<Lyr_CorrContainer*> containers{top};
    for (std::size_t i = 0; i < containers.size(); ++i) {
      for (Lyr_CorrContainer* child : containers[i]->GetContainers()) containers.push_back(child);
    }
    unsigned mode = 0;
    for (Lyr_CorrContainer* container : containers) {
      const std::vector<Lyr_CorrItem*> items = container->GetItems();
      for (Lyr_CorrItem* item : items) {
        item->Delete(static_cast<Lyr_CorrItem::DELETE_MODE>(mode++ % 4));
      }
    }
    GraphWalk::DescribeGraph(mgr, 2);
    top->DeleteContainers(Lyr_CorrContainer::DELETE_ORPHANED_RELATIONSHIPS);
    GraphWalk::DescribeGraph(mgr, 2);
  }

  // Opens the file at m_path and walks it; records what happened. A graph that opens
  // inconsistent, and every 4th one that opens consistent, is then taken apart as well.
  void Try(const std::string& what, Tally& tally) {
    ++tally.cases;
    std::string fault;
    try {
      bool takeApart = false;
      {
        Lyr_CorrMgr mgr(m_path.string(), "", Lyr_CorrMgr::DB_READONLY);
        GraphWalk::DescribeGraph(mgr, 2);
        if (mgr.DbgValidateState()) {
          ++tally.opened;
          takeApart = tally.opened % 4 == 0;
        } else {
          ++tally.unchecked;
          takeApart = true;
        }
      }
      if (takeApart) {
        ++tally.takenApart;
        // A damaged pool first read while taking the graph apart may still be refused.
        try {
          DeleteEverything();
        } catch (const Lyr_CorrException::Base&) {
        }
      }
    } catch (const Lyr_CorrException::Base&) {
      ++tally.refused;
    } catch (const Fen::Exception& e) {
      fault = std::string("Fen::Exception ") + e.what();
    } catch (const std::exception& e) {
      fault = std::string(typeid(e).name()) + " " + e.what();
    } catch (...) {
      fault = "unknown exception";
    }
    if (fault.empty() && !fs::is_empty(m_root / "tmp")) fault = "temporary files left behind";
    if (fault.empty() && fs::directory_iterator(m_root / "db") != fs::directory_iterator() &&
        std::next(fs::directory_iterator(m_root / "db")) != fs::directory_iterator()) {
      fault = "files written beside the database";
    }
    if (!fault.empty() && tally.faults.size() < 20) tally.faults.push_back(what + ": " + fault);
    if (!fault.empty()) {
      for (const auto& entry : fs::directory_iterator(m_root / "tmp")) fs::remove_all(entry);
    }
    m_reports.Clear();
  }

  // Cuts within the header and directory, near the start and end of every stream and every
  // 11th length between; LYR_CORR_FULL_SWEEP set in the environment takes every length.
  static bool CutHere(const std::string& image, std::size_t length) {
    static const bool full = ::getenv("LYR_CORR_FULL_SWEEP") != nullptr;
    const std::size_t contents = ContentsOffset(image);
    if (full || length <= contents || length % 11 == 0) return true;
    std::size_t start = contents;
    const uint32_t count = WordAt(image, 4 + WordAt(image, 0));
    std::size_t entry = 8 + WordAt(image, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t end = start + WordAt(image, entry + 4 + WordAt(image, entry));
      if ((length >= start && length < start + 16) || (length + 16 > end && length <= end)) {
        return true;
      }
      entry += 8 + WordAt(image, entry);
      start = end;
    }
    return false;
  }

  // Every length, every header and directory byte changed five ways, and `flips` sampled
  // changes of the contents. `store` writes the damaged image the way the database is kept.
  template <class Store>
  void Sweep(const std::string& image, unsigned flips, Store store, Tally& tally, bool cutImage) {
    if (cutImage) {
      for (std::size_t length = 0; length < image.size(); ++length) {
        if (!CutHere(image, length)) continue;
        store(image.substr(0, length));
        Try("cut at " + std::to_string(length), tally);
      }
    }
    const std::size_t contents = ContentsOffset(image);
    for (std::size_t at = 0; at < contents; ++at) {
      const unsigned char old = static_cast<unsigned char>(image[at]);
      for (unsigned char value :
           {static_cast<unsigned char>(old ^ 0x01), static_cast<unsigned char>(old ^ 0x80),
            static_cast<unsigned char>(old + 1), static_cast<unsigned char>(0),
            static_cast<unsigned char>(0xFF)}) {
        if (value == old) continue;
        std::string damaged = image;
        damaged[at] = static_cast<char>(value);
        store(damaged);
        Try("byte " + std::to_string(at) + " = " + std::to_string(value), tally);
      }
    }
    std::mt19937 random(20240607u);
    std::uniform_int_distribution<std::size_t> position(contents, image.size() - 1);
    for (unsigned i = 0; i < flips; ++i) {
      std::string damaged = image;
      const std::size_t at = position(random);
      // Half single-bit flips, half whole-byte replacements.
      if (i % 2 == 0) {
        damaged[at] = static_cast<char>(damaged[at] ^ (1u << (random() % 8)));
      } else {
        damaged[at] = static_cast<char>(random() % 256);
      }
      store(damaged);
      Try("contents byte " + std::to_string(at), tally);
    }
  }

  void Report(const char* name, const Tally& tally) {
    std::cout << "[ corruption ] " << name << ": " << tally.cases << " cases, " << tally.opened
              << " opened, " << tally.unchecked << " opened but inconsistent, " << tally.refused
              << " refused; " << tally.takenApart << " taken apart\n";
    for (const std::string& fault : tally.faults) ADD_FAILURE() << name << ": " << fault;
  }

  fs::path m_path;
  StreamCapture m_reports{std::cerr};  // the library's reports of damage, kept out of the log
};

TEST_F(Corruption, PlainDatabase) {
  SetCompression(false);
  const std::string image = Committed(2);
  Tally tally;
  Sweep(
      image, 1500, [&](const std::string& bytes) { WriteFile(m_path, bytes); }, tally, true);
  Report("plain", tally);
  EXPECT_GT(tally.refused, 0u);
  EXPECT_GT(tally.opened, 0u);
}

// The damage is done to the expanded image, then compressed, so it reaches the reader; the
// compressed bytes themselves are cut at every length and flipped at sampled places.
TEST_F(Corruption, CompressedDatabase) {
  SetCompression(true);
  Committed(2);
  const std::string packed = ReadFile(m_path);
  const std::string image = Gunzip(m_path);
  ASSERT_EQ(WordAt(image, 0), 16u);
  Tally tally;
  Sweep(
      image, 600, [&](const std::string& bytes) { WriteCompressedFile(m_path, bytes); }, tally,
      false);
  for (std::size_t length = 0; length < packed.size(); ++length) {
    WriteFile(m_path, packed.substr(0, length));
    Try("compressed file cut at " + std::to_string(length), tally);
  }
  std::mt19937 random(7u);
  for (unsigned i = 0; i < 600; ++i) {
    std::string damaged = packed;
    damaged[random() % damaged.size()] ^= static_cast<char>(1u << (random() % 8));
    WriteFile(m_path, damaged);
    Try("compressed byte flip", tally);
  }
  Report("compressed", tally);
  EXPECT_GT(tally.refused, 0u);
}

// Hand-made files: each is refused with the format error or opens as the empty new database,
// and nothing is written outside the temporary directory.
TEST_F(Corruption, CraftedFiles) {
  SetCompression(false);
  const std::string image = Committed(2);
  const std::size_t contents = ContentsOffset(image);
  auto word = [](uint32_t value) {
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                       static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  };
  auto str = [&](const std::string& text) { return word(text.size()) + text; };
  const std::string magic = str("DRAVIK CPD V1.0\n");
  // The same directory with one entry's name or length replaced.
  auto withEntry = [&](const std::string& name, uint32_t length) {
    return magic + word(1) + str(name) + word(length) + std::string(16, 'x');
  };
  const std::vector<std::pair<std::string, std::string>> files = {
      {"wrong magic", str("DRAVIK CPD V2.0\n") + image.substr(20)},
      {"magic without newline", str("DRAVIK CPD V1.0") + word(0)},
      {"text file", "hello, world\n"},
      {"stream ../x", withEntry("../x", 1)},
      {"stream /etc/passwd", withEntry("/etc/passwd", 1)},
      {"stream ..", withEntry("..", 1)},
      {"huge stream count", magic + word(0xFFFFFFFF) + image.substr(24)},
      {"huge stream length", withEntry("info", 0xFFFFFFFF)},
      {"huge name length", magic + word(1) + word(0x7FFFFFFF) + "info"},
      {"contents missing", image.substr(0, contents)},
      {"contents doubled", image + image.substr(contents)},
      {"info stream only", withEntry("info", 16)},
  };
  Tally tally;
  for (const auto& [what, bytes] : files) {
    WriteFile(m_path, bytes);
    Try(what, tally);
    EXPECT_FALSE(fs::exists(m_root / "x")) << what;
    EXPECT_FALSE(fs::exists(m_root / "db" / "x")) << what;
  }
  Report("crafted", tally);

  // A zero-length file is a new, empty database.
  WriteFile(m_path, "");
  Lyr_CorrMgr mgr(m_path.string(), "", Lyr_CorrMgr::DB_READONLY);
  EXPECT_TRUE(mgr.GetTopContainer()->GetContainers().empty());
  EXPECT_TRUE(mgr.GetTopContainer()->GetItems().empty());
}

// One damaged overflow record: a relationship with four sources keeps them in the
// relationship-to-item overflow stream, and an item with two outgoing relationships keeps
// them in the item-to-relationship stream; four zero bytes over the first handle of each
// leave an entry that names nothing. The lists handed out leave such entries out, and the
// consistency check reports them.
class DamagedOverflow : public DbScratchTest {
 protected:
  // Builds the database and zeroes the first handle of the first entry of `stream`.
  void Damage(const std::string& stream) {
    m_path = m_dbDir / "overflow.cpd";
    {
      Lyr_CorrMgr mgr(m_path.string(), "");
      Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("c");
      std::vector<Lyr_CorrItem*> sources;
      for (const char* name : {"s1", "s2", "s3", "s4"}) sources.push_back(c->CreateItem(name));
      Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(sources[0], c->CreateItem("d"));
      for (std::size_t i = 1; i < sources.size(); ++i) rel->AddSrcItem(sources[i]);
      mgr.CreateExplicitRelationship(sources[0], c->CreateItem("e"));
      mgr.Commit();
    }
    std::string image = ReadFile(m_path);
    const auto contents = StreamContents(image, stream);
    // Version, entry count, then the first entry: owner handle, side, count, handles.
    ASSERT_GE(contents.second, 24u) << stream;
    image.replace(contents.first + 20, 4, std::string(4, '\0'));
    WriteFile(m_path, image);
  }

  fs::path m_path;
};

TEST_F(DamagedOverflow, RelationshipListsLeaveOutItemsThatCannotBeHad) {
  Damage("rel_item_overflow");
  Lyr_CorrMgr mgr(m_path.string(), "", Lyr_CorrMgr::DB_READONLY);
  Lyr_CorrItem* d = mgr.GetTopContainer()->FindContainer("c")->FindItem("d");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetIncomingRelationships().size(), 1u);
  Lyr_CorrExplicitRelationship* rel = d->GetIncomingRelationships()[0];
  std::vector<std::string> names;
  for (const Lyr_CorrItem* item : static_cast<const Lyr_CorrExplicitRelationship*>(rel)->GetSrcItems()) {
    ASSERT_NE(item, nullptr);
    names.push_back(item->GetAbsoluteName().str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"/c/s2", "/c/s3", "/c/s4"}));
  for (Lyr_CorrItem* item : rel->GetSrcItems()) EXPECT_NE(item, nullptr);
  EXPECT_EQ(Lyr_CorrAlgo::GetImmediateSources(d).size(), 3u);

  std::ostringstream reports;
  std::streambuf* old = std::cerr.rdbuf(reports.rdbuf());
  const bool valid = rel->DbgValidateState();
  std::cerr.rdbuf(old);
  EXPECT_FALSE(valid);
  EXPECT_NE(reports.str().find("Relationship has a source entry (handle 0) that names no item."),
            std::string::npos)
      << reports.str();
}

TEST_F(DamagedOverflow, ItemListsLeaveOutRelationshipsThatCannotBeHad) {
  Damage("item_rel_overflow");
  Lyr_CorrMgr mgr(m_path.string(), "", Lyr_CorrMgr::DB_READONLY);
  Lyr_CorrItem* s1 = mgr.GetTopContainer()->FindContainer("c")->FindItem("s1");
  ASSERT_NE(s1, nullptr);
  const auto outgoing = static_cast<const Lyr_CorrItem*>(s1)->GetOutgoingRelationships();
  ASSERT_EQ(outgoing.size(), 1u);
  EXPECT_NE(outgoing[0], nullptr);
  for (Lyr_CorrExplicitRelationship* rel : s1->GetOutgoingRelationships()) EXPECT_NE(rel, nullptr);

  std::ostringstream reports;
  std::streambuf* old = std::cerr.rdbuf(reports.rdbuf());
  const bool valid = s1->DbgValidateState();
  std::cerr.rdbuf(old);
  EXPECT_FALSE(valid);
  EXPECT_NE(reports.str().find("Item '/c/s1' lists an outgoing relationship (handle 0) that "
                               "names no relationship."),
            std::string::npos)
      << reports.str();
}

}  // namespace
