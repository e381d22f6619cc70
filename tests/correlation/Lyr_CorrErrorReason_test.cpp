// What a failure says: damage read from a file is always InvalidDatabaseFormat (or, for the
// container and implicit-relationship records, CannotReadDatabase), whichever check finds it;
// a failed write keeps its text and carries the operating system's reason beside it.
#include "Lyr_CorrErrorReason.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <typeinfo>

#include "DbFileBytes.h"
#include "Fen_File.h"
#include "GraphWalk.h"
#include "StreamCapture.h"
#include "Lyr_Corr.h"

namespace {

namespace fs = std::filesystem;
using namespace DbFileBytes;
namespace Faults = Fen::FaultInjection;

void SetWord(std::string& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

class DamageTest : public DbScratchTest {
 protected:
  void SetUp() override {
    DbScratchTest::SetUp();
    m_path = m_dbDir / "damaged.cpd";
  }

  std::string Committed() {
    {
      Lyr_CorrMgr mgr(m_path.string(), "");
      GraphWalk::BuildSampleGraph(mgr, 3, 1);
      mgr.Commit();
    }
    return ReadFile(m_path);
  }

  // Opens and walks the file; the class name of what was thrown, or "" when nothing was.
  std::string Outcome() {
    try {
      Lyr_CorrMgr mgr(m_path.string(), "", Lyr_CorrMgr::DB_READONLY);
      GraphWalk::DescribeGraph(mgr, 2);
    } catch (const Lyr_CorrException::InvalidDatabaseFormat&) {
      return "InvalidDatabaseFormat";
    } catch (const Lyr_CorrException::CannotReadDatabase&) {
      return "CannotReadDatabase";
    } catch (const std::exception& error) {
      return typeid(error).name() + std::string(" ") + error.what();
    }
    m_reports.Clear();
    return "";
  }

  // A word at every offset of the stream's first bytes (the header and the first records)
  // set to each value in turn: each damaged file opens, or is refused as damage.
  void SweepStream(const std::string& image, const std::string& stream,
                   std::initializer_list<uint32_t> values) {
    const auto [offset, length] = StreamContents(image, stream);
    ASSERT_GT(length, 0u) << stream;
    const std::size_t end = offset + std::min<std::size_t>(length, 128);
    unsigned refused = 0;
    for (std::size_t at = offset; at + 4 <= end; ++at) {
      for (uint32_t value : values) {
        std::string damaged = image;
        SetWord(damaged, at, value);
        WriteFile(m_path, damaged);
        const std::string outcome = Outcome();
        if (!outcome.empty()) ++refused;
        EXPECT_TRUE(outcome.empty() || outcome == "InvalidDatabaseFormat" ||
                    outcome == "CannotReadDatabase")
            << stream << " word at " << at - offset << " = " << value << ": " << outcome;
      }
    }
    EXPECT_GT(refused, 0u) << stream;
  }

  fs::path m_path;
  StreamCapture m_reports{std::cerr};  // the library's reports of damage, kept out of the log
};

TEST_F(DamageTest, DamagedPropertyRecordsAndItemPoolsAreFormatErrors) {
  SetCompression(false);
  const std::string image = Committed();
  SweepStream(image, "shared_item_data", {7, 0x00FFFFFF});
  SweepStream(image, "shared_rel_data", {7, 0x00FFFFFF});
  SweepStream(image, "Lyr_CorrManagedItemMgr", {0x00FFFFFF});
  SweepStream(image, "Lyr_CorrManagedExpRelMgr", {0x00FFFFFF});
}

// ---------------------------------------------------------------------------------------
// Reasons of failed writes

class WriteReasonTest : public DbScratchTest {
 protected:
  void TearDown() override {
    Faults::Reset();
    DbScratchTest::TearDown();
  }
};

// Every operation of a commit that can fail, failing once with an error of the operating
// system: whatever the commit throws keeps its text and carries that error.
TEST_F(WriteReasonTest, EveryFailingCommitCarriesTheSystemError) {
  SetCompression(false);
  const std::string path = (m_dbDir / "graph.cpd").string();
  Lyr_CorrMgr mgr(path, "");
  GraphWalk::BuildSampleGraph(mgr, 3, 1);
  const struct {
    Faults::Kind kind;
    int error;
  } faults[] = {{Faults::WRITE, ENOSPC}, {Faults::FLUSH, ENOSPC}, {Faults::OPEN, EROFS},
                {Faults::RENAME, EROFS}};
  for (const auto& fault : faults) {
    unsigned failures = 0;
    for (unsigned n = 1; n < 1000; ++n) {
      mgr.GetTopContainer()->CreateItem("change_" + std::to_string(fault.kind) + "_" +
                                        std::to_string(n));
      Faults::Arm(fault.kind, n, fault.error);
      try {
        mgr.Commit();
        Faults::Disarm();
        break;
      } catch (const Lyr_CorrException::Base& error) {
        Faults::Disarm();
        ++failures;
        const std::string text = error.what();
        EXPECT_TRUE(
            text.rfind("Lyr_CorrException::CannotWriteDatabase. Unable to write '", 0) == 0 ||
            text.rfind("Lyr_CorrException::CannotReadDatabase. Unable to read '", 0) == 0)
            << text;
        const Lyr_CorrErrorReason* reason = Lyr_CorrErrorReason::Of(error);
        ASSERT_NE(reason, nullptr) << "kind " << fault.kind << " call " << n << ": " << text;
        EXPECT_EQ(reason->GetErrorNumber(), fault.error) << "kind " << fault.kind << " call " << n;
        EXPECT_EQ(reason->GetReason(), std::strerror(fault.error));
      }
    }
    EXPECT_GT(failures, 0u) << "kind " << fault.kind;
  }
}

// A real error of the operating system: under a file size limit the commit's writes fail with
// EFBIG. Run in a child process; exits 0 when the commit failed with that reason.
[[noreturn]] void CommitUnderFileSizeLimit(const std::string& path) {
  Lyr_CorrMgr mgr(path, "");
  Lyr_CorrContainer* top = mgr.GetTopContainer();
  for (int i = 0; i < 2000; ++i) top->CreateItem("item_" + std::to_string(i));
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{32 * 1024, 32 * 1024};
  setrlimit(RLIMIT_FSIZE, &limit);
  int status = 1;
  try {
    mgr.Commit();
  } catch (const Lyr_CorrException::CannotWriteDatabase& error) {
    const Lyr_CorrErrorReason* reason = Lyr_CorrErrorReason::Of(error);
    if (reason && reason->GetErrorNumber() == EFBIG) status = 0;
    std::cerr << error.what() << (reason ? reason->GetReason() : "no reason") << "\n";
  }
  std::_Exit(status);
}

TEST_F(WriteReasonTest, FileSizeLimitIsReportedAsFileTooLarge) {
  SetCompression(false);
  const std::string path = (m_dbDir / "big.cpd").string();
  EXPECT_EXIT(CommitUnderFileSizeLimit(path), ::testing::ExitedWithCode(0), "");
}

TEST(ErrorReason, PlainExceptionsCarryNone) {
  Lyr_CorrException::CannotWriteDatabase plain("LyrEngine", "file", "1", 1, "x");
  EXPECT_EQ(Lyr_CorrErrorReason::Of(plain), nullptr);
  std::runtime_error other("x");
  EXPECT_EQ(Lyr_CorrErrorReason::Of(other), nullptr);
}

}  // namespace
