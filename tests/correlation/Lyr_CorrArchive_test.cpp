// The archive: a whole graph committed and reopened read-write and read-only, the "info"
// stream of a new database, FlushAll and reloading, read-only commits, the modified flag,
// and two databases open at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CorrGraphTestUtil.h"
#include "Lyr_CorrInternal.h"

namespace {

using Imp = Lyr_CorrImplicitRelationship;

std::string Properties(const Lyr_CorrObject* object) {
  std::string text = "{";
  for (const auto& [name, value] : object->GetProperties()) {
    text += " " + name.str() + "=";
    text += value.GetType() == Lyr_CorrPropertyValue::PROPERTY_INT32
                ? "i" + std::to_string(value.GetINT32())
                : "s'" + value.GetString().str() + "'";
  }
  return text + " }";
}

std::string Join(const std::vector<std::string>& names) {
  std::string text = "[";
  for (const std::string& n : names) text += " " + n;
  return text + " ]";
}

template <class Handles>
std::string HandleList(const Handles& handles) {
  std::string text = "#[";
  for (uint32_t h : handles) text += " " + std::to_string(h);
  return text + " ]";
}

std::string Describe(const Lyr_CorrExplicitRelationship* rel) {
  return Properties(rel) + " " + Join(SrcNames(rel)) + " -> " + Join(DstNames(rel));
}

std::string Describe(const Lyr_CorrImplicitRelationship* rel) {
  std::ostringstream text;
  text << rel->GetSrcContainer()->GetAbsoluteName().str() << " => "
       << rel->GetDstContainer()->GetAbsoluteName().str() << " create=" << rel->CanCreateItems()
       << " dir=" << rel->GetDirection()
       << " pattern=" << (rel->GetSrcExpression() ? rel->GetSrcExpression() : "<none>")
       << " format=" << (rel->GetDstExpression() ? rel->GetDstExpression() : "<none>") << " "
       << Properties(rel);
  return text.str();
}

// Everything a client can see of a graph, one line per fact, in tree order: containers with
// their parents, properties and implicit relationships; items in list order with their
// handles, parents, properties, relationship handles and lists; and the four queries from
// every item.
class Snapshot {
 public:
  explicit Snapshot(Lyr_CorrMgr& mgr) : m_mgr(mgr) { Visit(mgr.GetTopContainer()); }
  std::string Text() const { return m_text.str(); }

 private:
  void Visit(Lyr_CorrContainer* c) {
    m_text << "C " << c->GetAbsoluteName().str()
           << " parent=" << (c->GetParent() ? c->GetParent()->GetAbsoluteName().str() : "<none>")
           << " " << Properties(c) << "\n";
    for (const Lyr_CorrImplicitRelationship* rel : c->GetOutgoingRelationships()) {
      m_text << "  out " << Describe(rel) << "\n";
    }
    for (const Lyr_CorrImplicitRelationship* rel : c->GetIncomingRelationships()) {
      m_text << "  in " << Describe(rel) << "\n";
    }
    for (Lyr_CorrItem* item : c->GetItems()) VisitItem(c, item);
    for (Lyr_CorrContainer* child : c->GetContainers()) {
      if (child->GetParent() != c) m_text << "  child with a wrong parent\n";
      Visit(child);
    }
  }

  void VisitItem(Lyr_CorrContainer* c, Lyr_CorrItem* item) {
    auto* managed = static_cast<Lyr_CorrManagedItem*>(item);
    m_text << "  I " << item->GetName().str() << " #" << m_mgr.GetDataMgr()->GetItemHandle(item)
           << (item->GetParent() == c ? "" : " wrong parent") << " " << Properties(item) << "\n";
    m_text << "    in " << HandleList(managed->GetIncomingHandles()) << "\n";
    for (const Lyr_CorrExplicitRelationship* rel : item->GetIncomingRelationships()) {
      m_text << "      " << Describe(rel) << "\n";
    }
    m_text << "    out " << HandleList(managed->GetOutgoingHandles()) << "\n";
    for (const Lyr_CorrExplicitRelationship* rel : item->GetOutgoingRelationships()) {
      m_text << "      " << Describe(rel) << "\n";
    }
    Lyr_CorrContainer* top = m_mgr.GetTopContainer();
    m_text << "    sources beneath / "
           << Join(Names(Lyr_CorrAlgo::FindSourcesBeneathContainer(item, top))) << "\n"
           << "    derived beneath / "
           << Join(Names(Lyr_CorrAlgo::FindDerivedBeneathContainer(item, top))) << "\n"
           << "    immediate " << Join(Names(Lyr_CorrAlgo::GetImmediateSources(item))) << "\n"
           << "    sources in /a/ "
           << Join(Names(Lyr_CorrAlgo::FindSourcesInContainer(item, top->FindContainer("a"))))
           << "\n";
  }

  Lyr_CorrMgr& m_mgr;
  std::ostringstream m_text;
};

class ArchiveTest : public ::testing::Test {
 protected:
  Fen::String DbPath() const { return m_dir.Path("graph.cpd"); }

  std::unique_ptr<Lyr_CorrMgr> Open(Lyr_CorrMgr::DB_MODE mode = Lyr_CorrMgr::DB_READWRITE) {
    return std::make_unique<Lyr_CorrMgr>(DbPath(), "", mode);
  }

  // Nested containers; items in several containers; an explicit relationship with 5 sources
  // and 4 derived items, an item with 3 outgoing and one with 2 incoming relationships
  // (both overflow stores); an implicit relationship with a transform and one without; and
  // properties on every kind of object.
  static void BuildGraph(Lyr_CorrMgr& mgr) {
    Lyr_CorrContainer* top = mgr.GetTopContainer();
    top->SetProperty_String("db", "graph");
    // Created out of name order, so that list order is seen.
    for (const char* path :
         {"/a/a3",   "/a/a1",     "/a/a5", "/a/a2", "/a/a4", "/a/a6", "/a/b/b2", "/a/b/b1",
          "/a/b/b3", "/a/b/c/c1", "/d/d2", "/d/d1", "/d/d3", "/d/d4", "/d/e/e1", "/f/f1",
          "/f/f3",   "/f/c/c1",   "/g/d1", "/g/d4", "/g/d2", "/g/d3"}) {
      MakeItemAt(top, path);
    }
    auto at = [top](const char* path) { return ItemAt(top, path); };
    Lyr_CorrContainer* a = top->FindContainer("a");
    a->SetProperty_INT32("level", 1);
    a->FindContainer("b")->SetProperty_String("role", "inner");
    at("/a/a1")->SetProperty_INT32("weight", 7);
    at("/a/a1")->SetProperty_String("note", "first");
    at("/a/a6")->SetProperty_String("note", "alone");
    at("/d/e/e1")->SetProperty_INT32("weight", -3);

    Lyr_CorrExplicitRelationship* wide = mgr.CreateExplicitRelationship(at("/a/a1"), at("/d/d1"));
    for (const char* s : {"/a/a5", "/a/a3", "/a/a2", "/a/a4"}) wide->AddSrcItem(at(s));
    for (const char* d : {"/d/d4", "/d/d2", "/d/d3"}) wide->AddDstItem(at(d));
    wide->SetProperty_String("kind", "wide");
    mgr.CreateExplicitRelationship(at("/a/a1"), at("/a/b/b1"))->SetProperty_INT32("n", 2);
    mgr.CreateExplicitRelationship(at("/a/a1"), at("/a/b/c/c1"));
    Lyr_CorrExplicitRelationship* pair = mgr.CreateExplicitRelationship(at("/a/b/b2"), at("/d/d1"));
    pair->AddSrcItem(at("/a/b/b1"));
    pair->SetProperty_INT32("n", 4);
    mgr.CreateExplicitRelationship(at("/d/d4"), at("/g/d4"));
    mgr.CreateExplicitRelationship(at("/d/e/e1"), nullptr);  // one-sided

    Imp* transform = mgr.CreateImplicitRelationship(a->FindContainer("b"), top->FindContainer("f"),
                                                    false, Imp::SRC_TO_DST, "b(.*)", "f$1");
    transform->SetProperty_String("kind", "transform");
    // Walked both ways; every item of /d/ that falls back on it has its counterpart in /g/,
    // so that no walk creates an item.
    Imp* plain = mgr.CreateImplicitRelationship(top->FindContainer("d"), top->FindContainer("g"),
                                                true, Imp::BIDIRECTIONAL);
    plain->SetProperty_INT32("n", 9);
  }

  ScratchDir m_dir;
};

TEST_F(ArchiveTest, WholeGraphSurvivesCommitAndReopen) {
  std::string before;
  {
    auto mgr = Open();
    BuildGraph(*mgr);
    before = Snapshot(*mgr).Text();
    // Taking a snapshot changes nothing (no walk creates an item).
    ASSERT_EQ(Snapshot(*mgr).Text(), before);
    // Spot checks that the snapshot sees what the graph was built for.
    ASSERT_NE(before.find("  I a1 #"), std::string::npos);
    ASSERT_NE(before.find("{ kind=s'wide' } [ /a/a1 /a/a5 /a/a3 /a/a2 /a/a4 ] -> "
                          "[ /d/d1 /d/d4 /d/d2 /d/d3 ]"),
              std::string::npos);
    ASSERT_NE(before.find("/a/b/ => /f/ create=0 dir=0 pattern=b(.*) format=f$1"),
              std::string::npos);
    ASSERT_NE(before.find("sources beneath / [ /d/d1 /a/a1 /a/a5 /a/a3 /a/a2 /a/a4 /a/b/b2 "
                          "/a/b/b1 ]"),
              std::string::npos);  // from /g/d1, through the implicit relationship
    ASSERT_NE(before.find("derived beneath / [ /f/c/c1 ]"), std::string::npos);
    ASSERT_NE(before.find("derived beneath / [ /f/f3 ]"), std::string::npos);  // from b3
    EXPECT_TRUE(mgr->DbgValidateState());
    mgr->Commit();
    EXPECT_FALSE(mgr->IsModified());
  }
  for (Lyr_CorrMgr::DB_MODE mode : {Lyr_CorrMgr::DB_READWRITE, Lyr_CorrMgr::DB_READONLY}) {
    auto mgr = Open(mode);
    EXPECT_FALSE(mgr->IsModified()) << "mode " << mode;
    EXPECT_EQ(Snapshot(*mgr).Text(), before) << "mode " << mode;
    EXPECT_EQ(mgr->GetDataMgr()->GetImplicitRelationships().size(), 2u);
    EXPECT_TRUE(mgr->DbgValidateState());
    EXPECT_FALSE(mgr->IsModified()) << "mode " << mode;
  }
  // Committing the reopened graph again without changes, and with one, keeps everything.
  {
    auto mgr = Open();
    mgr->Commit();
    ItemAt(mgr->GetTopContainer(), "/a/a6")->SetProperty_INT32("late", 1);
    ASSERT_TRUE(mgr->IsModified());
    mgr->Commit();
    EXPECT_FALSE(mgr->IsModified());
  }
  auto mgr = Open(Lyr_CorrMgr::DB_READONLY);
  std::string after = Snapshot(*mgr).Text();
  EXPECT_NE(after.find("I a6 #"), std::string::npos);
  EXPECT_NE(after.find("{ late=i1 note=s'alone' }"), std::string::npos);
}

// Reopening reads most streams in place from the file; committing the reopened graph must
// still write every stream, unchanged, whether nothing was touched, a query loaded some pools,
// or everything was read.
TEST_F(ArchiveTest, ReopenedGraphCommitsTheSameFile) {
  auto fileBytes = [this] {
    std::ifstream in(DbPath().c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string snapshot;
  {
    auto mgr = Open();
    BuildGraph(*mgr);
    mgr->Commit();
    snapshot = Snapshot(*mgr).Text();
  }
  // A commit of the reopened graph fixes the file's form (the pools as read back).
  Open()->Commit();
  const std::string committed = fileBytes();
  const std::vector<std::function<void(Lyr_CorrMgr&)>> touches = {
      [](Lyr_CorrMgr&) {},
      [](Lyr_CorrMgr& mgr) {
        Lyr_CorrContainer* top = mgr.GetTopContainer();
        ASSERT_EQ(Lyr_CorrAlgo::FindSourcesBeneathContainer(ItemAt(top, "/d/d1"), top).size(), 7u);
      },
      [&snapshot](Lyr_CorrMgr& mgr) { ASSERT_EQ(Snapshot(mgr).Text(), snapshot); },
  };
  for (std::size_t t = 0; t < touches.size(); ++t) {
    {
      auto mgr = Open();
      touches[t](*mgr);
      mgr->Commit();
    }
    ASSERT_TRUE(fileBytes() == committed) << "touch " << t;
    EXPECT_EQ(Snapshot(*Open(Lyr_CorrMgr::DB_READONLY)).Text(), snapshot) << "touch " << t;
  }
}

// A database file cut anywhere is refused when it is opened, in either mode, with the
// library's format error; nothing is left to fail later when a stream is first read.
TEST_F(ArchiveTest, FileCutAnywhereIsRefusedAtOpening) {
  {
    auto mgr = Open();
    BuildGraph(*mgr);
    mgr->Commit();
  }
  std::string bytes;
  {
    std::ifstream in(DbPath().c_str(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 1000u);
  for (std::size_t length = 1; length < bytes.size(); length += bytes.size() / 37 + 1) {
    std::ofstream(DbPath().c_str(), std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
    for (Lyr_CorrMgr::DB_MODE mode : {Lyr_CorrMgr::DB_READWRITE, Lyr_CorrMgr::DB_READONLY}) {
      EXPECT_THROW(Open(mode), Lyr_CorrException::InvalidDatabaseFormat)
          << "length " << length << " mode " << mode;
    }
  }
}

TEST_F(ArchiveTest, FlushAllThenTouchingEveryItemReloadsThemEqual) {
  auto mgr = Open();
  BuildGraph(*mgr);
  mgr->Commit();
  const std::string committed = Snapshot(*mgr).Text();
  mgr->FlushAll();
  EXPECT_FALSE(mgr->IsModified());
  EXPECT_EQ(Snapshot(*mgr).Text(), committed);

  // Changes made after the commit are flushed too, and kept through the next commit,
  // including items added to containers whose lists were flushed.
  mgr->FlushAll();
  MakeItemAt(mgr->GetTopContainer(), "/a/b/added");
  MakeItemAt(mgr->GetTopContainer(), "/a/new/x");
  EXPECT_EQ(mgr->GetTopContainer()->FindContainer("a")->FindContainer("b")->GetItems().size(), 4u);
  Lyr_CorrItem* b2 = ItemAt(mgr->GetTopContainer(), "/a/b/b2");
  b2->SetProperty_INT32("flushed", 1);
  mgr->CreateExplicitRelationship(b2, ItemAt(mgr->GetTopContainer(), "/d/d3"));
  const std::string changed = Snapshot(*mgr).Text();
  ASSERT_NE(changed, committed);
  mgr->FlushAll();
  EXPECT_EQ(Snapshot(*mgr).Text(), changed);
  EXPECT_TRUE(mgr->DbgValidateState());
  mgr->Commit();
  mgr.reset();

  auto readOnly = Open(Lyr_CorrMgr::DB_READONLY);
  EXPECT_EQ(Snapshot(*readOnly).Text(), changed);
  readOnly->FlushAll();
  EXPECT_EQ(Snapshot(*readOnly).Text(), changed);
}

// Objects reached through relationships only (their containers' lists never read) are built
// one by one from pools that keep the rest as stored. Changing some of them and committing
// must write the others back as they were.
TEST_F(ArchiveTest, CommitWithPartlyReachedPoolsKeepsTheObjectsNotReached) {
  {
    auto mgr = Open();
    BuildGraph(*mgr);
    mgr->Commit();
  }
  std::string expected;
  {
    auto mgr = Open();
    Lyr_CorrContainer* top = mgr->GetTopContainer();
    Lyr_CorrItem* d1 = ItemAt(top, "/d/d1");
    Lyr_CorrExplicitRelationship* wide = d1->GetIncomingRelationships()[0];
    const auto sources = wide->GetSrcItems();
    ASSERT_EQ(sources.size(), 5u);
    Lyr_CorrItem* a3 = sources[2];
    a3->SetProperty_INT32("reached", 3);
    mgr->CreateExplicitRelationship(a3, ItemAt(top, "/d/d2"))->SetProperty_INT32("late", 1);
    mgr->CreateExplicitRelationship(a3, d1);
    mgr->Commit();
    expected = Snapshot(*mgr).Text();
    ASSERT_NE(expected.find("{ reached=i3 }"), std::string::npos);
    ASSERT_NE(expected.find("{ note=s'first' weight=i7 }"), std::string::npos);
    EXPECT_TRUE(mgr->DbgValidateState());
  }
  auto mgr = Open(Lyr_CorrMgr::DB_READONLY);
  EXPECT_EQ(Snapshot(*mgr).Text(), expected);
  EXPECT_TRUE(mgr->DbgValidateState());
}

// Deleting objects that own shared data (properties) and overflow entries renumbers the
// tables that records refer to; the objects left must read back unchanged. With `flushFirst`
// every pool is out of memory when the deletions start.
class ArchiveDeletionTest : public ArchiveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ArchiveDeletionTest, DeletionsBeforeACommitLeaveTheOtherObjectsIntact) {
  std::string expected;
  {
    auto mgr = Open();
    BuildGraph(*mgr);
    mgr->Commit();
    if (GetParam()) mgr->FlushAll();
    Lyr_CorrContainer* top = mgr->GetTopContainer();
    ItemAt(top, "/a/a2")->Delete(Lyr_CorrItem::DELETE_ORPHANED_RELATIONSHIPS);
    ItemAt(top, "/d/e/e1")->Delete(Lyr_CorrItem::DELETE_ORPHANED_OUTGOING);
    ItemAt(top, "/d/d1")->GetIncomingRelationships()[1]->Delete();  // the "n=4" pair
    ItemAt(top, "/a/a1")->DestroyProperty("note");
    top->FindContainer("f")->GetIncomingRelationships()[0]->Delete();
    top->FindContainer("g")->Delete(Lyr_CorrContainer::KEEP_RELATIONSHIPS);
    expected = Snapshot(*mgr).Text();
    ASSERT_EQ(expected.find("/a/a2"), std::string::npos);
    ASSERT_EQ(expected.find("n=i4"), std::string::npos);
    ASSERT_EQ(expected.find("transform"), std::string::npos);
    ASSERT_EQ(expected.find("n=i9"), std::string::npos);
    ASSERT_NE(expected.find("{ kind=s'wide' } [ /a/a1 /a/a5 /a/a3 /a/a4 ]"), std::string::npos);
    ASSERT_NE(expected.find("{ } [ /d/d4 ] -> [ ]"), std::string::npos);
    ASSERT_TRUE(mgr->DbgValidateState());
    mgr->Commit();
  }
  auto mgr = Open(Lyr_CorrMgr::DB_READONLY);
  EXPECT_EQ(Snapshot(*mgr).Text(), expected);
  EXPECT_TRUE(mgr->GetDataMgr()->GetImplicitRelationships().empty());
  EXPECT_TRUE(mgr->DbgValidateState());
}

INSTANTIATE_TEST_SUITE_P(Flush, ArchiveDeletionTest, ::testing::Bool());

TEST_F(ArchiveTest, ReadOnlyDatabaseRefusesToCommitWithItsPath) {
  Open().reset();
  auto mgr = Open(Lyr_CorrMgr::DB_READONLY);
  EXPECT_FALSE(mgr->CanCommit());
  mgr->GetTopContainer()->CreateItem("x");
  try {
    mgr->Commit();
    FAIL() << "no exception";
  } catch (const Lyr_CorrException::DatabaseIsReadonly& e) {
    EXPECT_EQ(e.getDescription(), "Lyr_CorrException::DatabaseIsReadonly. Unable to commit to '" +
                                      DbPath().str() + "'. Database is read only.\n");
  }
  mgr.reset();
  EXPECT_EQ(Open(Lyr_CorrMgr::DB_READONLY)->GetTopContainer()->FindItem("x"), nullptr);
}

TEST_F(ArchiveTest, NewDatabaseHasAnInfoStreamForTheTopContainerOnly) {
  {
    auto mgr = Open();
    EXPECT_FALSE(mgr->IsModified());
  }
  std::string info;
  {
    Lyr_CorrDb_Internal db(DbPath());
    Lyr_CorrStream* stream = db.OpenStream("info", Lyr_CorrDb::STREAM_READ);
    ASSERT_NE(stream, nullptr);
    stream->SeekEnd();
    info.resize(stream->GetPos());
    stream->SeekPos(0);
    stream->read(&info[0], static_cast<unsigned int>(info.size()));
    db.CloseStream(stream);
  }
  ASSERT_EQ(info.size(), 60u);
  auto word = [&info](std::size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(info[offset + i]);
    return value;
  };
  EXPECT_EQ(word(0), 16u);
  EXPECT_EQ(info.substr(4, 16), "Lyr_Corr_Archive");
  EXPECT_EQ(word(20), 1u);  // version
  EXPECT_EQ(word(24), 2u);  // container table: null entry and "/"
  EXPECT_EQ(word(28), 1u);  // implicit-relationship table: null entry only
  EXPECT_EQ(word(32), 1u);  // container record revision
  EXPECT_EQ(word(52), 1u);  // top container index
  EXPECT_EQ(word(56), 1u);  // next container id: "/" took 0

  auto mgr = Open(Lyr_CorrMgr::DB_READONLY);
  EXPECT_EQ(mgr->GetTopContainer()->GetAbsoluteName(), "/");
  EXPECT_TRUE(mgr->GetTopContainer()->GetContainers().empty());
  EXPECT_TRUE(mgr->GetDataMgr()->GetImplicitRelationships().empty());
}

// Unusual settings of implicit relationships: a direction outside the table and an empty
// pattern (no transform, the format dropped). A second commit of the reopened graph writes
// records of the same sizes.
TEST_F(ArchiveTest, UnusualImplicitRelationshipsReadBackAndRecommitUnchanged) {
  {
    auto mgr = Open();
    Lyr_CorrContainer* top = mgr->GetTopContainer();
    Lyr_CorrContainer* p = top->CreateContainer("p");
    Lyr_CorrContainer* q = top->CreateContainer("q");
    mgr->CreateImplicitRelationship(p, q, true, static_cast<Imp::DIRECTION>(7));
    mgr->CreateImplicitRelationship(q, p, false, Imp::DST_TO_SRC, "", "dropped");
    mgr->Commit();
  }
  auto streamSizes = [this]() {
    Lyr_CorrDb_Internal db(DbPath());
    std::vector<unsigned int> sizes;
    for (const char* name : {"containers", "irels", "info"}) {
      Lyr_CorrStream* stream = db.OpenStream(name, Lyr_CorrDb::STREAM_READ);
      EXPECT_NE(stream, nullptr) << name;
      if (!stream) return sizes;
      stream->SeekEnd();
      sizes.push_back(stream->GetPos());
      db.CloseStream(stream);
    }
    return sizes;
  };
  const std::vector<unsigned int> first = streamSizes();
  {
    auto mgr = Open();
    Lyr_CorrContainer* p = mgr->GetTopContainer()->FindContainer("p");
    ASSERT_EQ(p->GetOutgoingRelationships().size(), 1u);
    ASSERT_EQ(p->GetIncomingRelationships().size(), 1u);
    const Imp* odd = p->GetOutgoingRelationships()[0];
    EXPECT_EQ(static_cast<uint32_t>(odd->GetDirection()), 7u);
    EXPECT_TRUE(odd->CanCreateItems());
    const Imp* empty = p->GetIncomingRelationships()[0];
    EXPECT_EQ(empty->GetDirection(), Imp::DST_TO_SRC);
    EXPECT_EQ(empty->GetSrcExpression(), nullptr);
    EXPECT_EQ(empty->GetDstExpression(), nullptr);
    // Direction 7 maps both ways.
    Lyr_CorrItem* made = p->GetOutgoingRelationships()[0]->GetDstItem(p->CreateItem("i"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetAbsoluteName(), "/q/i");
    made->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
    p->FindItem("i")->Delete(Lyr_CorrItem::KEEP_RELATIONSHIPS);
    mgr->Commit();
  }
  EXPECT_EQ(streamSizes(), first);
}

// The default name repository holds one database's names; a second database opened while
// the first is alive must not disturb the first one's names or its next commit.
TEST_F(ArchiveTest, TwoDatabasesOpenAtOnceKeepTheirOwnNames) {
  ScratchDir otherDir;
  Fen::String otherPath = otherDir.Path("other.cpd");
  std::string first, second;
  {
    auto mgr = Open();
    BuildGraph(*mgr);
    mgr->Commit();
    {
      Lyr_CorrMgr other(otherPath, "");
      MakeItemAt(other.GetTopContainer(), "/x/only_here");
      MakeItemAt(other.GetTopContainer(), "/a/a1");
      second = Snapshot(other).Text();
      other.Commit();
    }
    MakeItemAt(mgr->GetTopContainer(), "/a/late");
    first = Snapshot(*mgr).Text();
    mgr->Commit();
  }
  EXPECT_EQ(Snapshot(*Open(Lyr_CorrMgr::DB_READONLY)).Text(), first);
  Lyr_CorrMgr other(otherPath, "", Lyr_CorrMgr::DB_READONLY);
  EXPECT_EQ(Snapshot(other).Text(), second);
}

}  // namespace
