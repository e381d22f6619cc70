// lyrcorr at the edges: very deep container trees on a small stack, import lines past the
// line limit, SVG export of large lineages, and the reason of a failed write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LyrcorrRunner.h"

namespace {

// Adds RunLimited, which starts lyrcorr under /bin/sh so that shell builtins such as ulimit and
// trap set limits that the tool then inherits; tests that need no limit use the plain Run of
// LyrcorrTest.
class LyrcorrLimitsTest : public LyrcorrTest {
 protected:
  // Runs lyrcorr through the shell after `setup` (ulimit, trap), so limits apply from exec.
  ToolResult RunLimited(const std::string& setup, const std::vector<std::string>& args,
                        const std::string& input = "") const {
    // With sh -c the word after the command string becomes $0 and the rest become $1 onward, so
    // exec "$0" "$@" replaces the shell by the tool with every argument passed unsplit and
    // unexpanded, and the tool's own exit status becomes the result. For setup "ulimit -s 64" and
    // args {validate, db} the shell runs ulimit -s 64 and then execs LYRCORR_PATH validate db.
    std::string command = setup + "; exec \"$0\" \"$@\"";
    std::vector<std::string> shellArgs{"-c", command, LYRCORR_PATH};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return RunProgram("/bin/sh", shellArgs, input);
  }
};

// Deep enough that one stack frame per level overflows a 64 KiB stack. (Each level costs
// the tool a stream file when its item list is loaded, so the tree is kept this small.)
constexpr int kDepth = 2000;

TEST_F(LyrcorrLimitsTest, DeepTreeOnASmallStack) {
  std::string path = "/";
  // The path is "/" followed by kDepth copies of "d/", 4001 characters in all, naming 2000 nested
  // containers that are all called d.
  for (int i = 0; i < kDepth; ++i) path += "d/";
  const std::string db = Path("deep.lcdb");
  // Two lines only: the container line makes every level of the path, and the item line adds x at
  // the deepest one.
  WriteAll(Path("deep.txt"), "container " + path + "\nitem " + path + "x\n");
  const std::string stack = "ulimit -s 64";
  ToolResult imported = RunLimited(stack, {"import", db, Path("deep.txt")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "imported 2 lines: " + std::to_string(kDepth) +
                " new containers, 1 new items, 0 links, 0 implicit relationships, 0 properties\n");

  ToolResult listed = RunLimited(stack, {"ls", db, "-R"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::size_t lines = 0;
  for (char c : listed.out) lines += c == '\n';
  // One line per container of the chain, plus one for the item.
  EXPECT_EQ(lines, static_cast<std::size_t>(kDepth) + 1);
  // The listing ends with the deepest item, so its last path.size() + 2 characters are that path,
  // the x and the newline.
  EXPECT_EQ(listed.out.substr(listed.out.size() - path.size() - 2), path + "x\n");

  // Validation walks the whole tree again under the same 64 KiB stack.
  ToolResult validated = RunLimited(stack, {"validate", db});
  EXPECT_EQ(validated.status, 0) << validated.err;
  EXPECT_EQ(validated.out, db + ": valid\n");
}

TEST_F(LyrcorrLimitsTest, ImportLinesPastTheLimitStopAtTheirLine) {
  const std::string db = Path("lines.lcdb");
  // /dev/zero never ends a line, so only the limit stops the read; the first line is reported, and
  // the failed import leaves no database file behind.
  ToolResult zeros = Run({"import", db, "/dev/zero", "--max-line-length", "1000"});
  EXPECT_EQ(zeros.status, 1);
  EXPECT_EQ(zeros.err,
            "lyrcorr: /dev/zero:1: line longer than 1000 bytes (the limit of --max-line-length)\n");
  EXPECT_FALSE(Exists(db));

  // The 8 bytes of "item /a/" plus 92 more make exactly 100, which the limit still accepts; the
  // second copy has no newline and names the same item.
  const std::string atLimit = "item /a/" + std::string(92, 'y');  // 100 bytes
  ToolResult ok = Run({"import", db, "-", "--max-line-length=100"}, atLimit + "\n" + atLimit);
  EXPECT_EQ(ok.status, 0) << ok.err;

  ToolResult over = Run({"import", db, "-", "--max-line-length=100"},
                        "item /a/x\n" + atLimit + "z\nitem /a/w\n");
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err,
            "lyrcorr: <stdin>:2: line longer than 100 bytes (the limit of --max-line-length)\n");
  EXPECT_EQ(Ok({"ls", db, "/a/"}), "/a/" + atLimit.substr(8) + "\n");

  // A zero, negative, non-numeric or empty limit is a usage error, status 2, unlike the status 1
  // of bad input.
  for (const char* bad : {"0", "-5", "ten", ""}) {
    EXPECT_EQ(Run({"import", db, "-", "--max-line-length", bad}, "").status, 2) << bad;
  }
}

TEST_F(LyrcorrLimitsTest, UnknownKeywordIsReportedBeforeTheRestIsRead) {
  // The quote is never closed and 100000 bytes follow it, yet the error names the keyword with
  // status 1, so the keyword is judged before the quoted text is read.
  ToolResult result = Run({"import", Path("k.lcdb"), "-"}, "bogus \"never closed " +
                                                               std::string(100000, 'q') + "\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "lyrcorr: <stdin>:1: unknown keyword 'bogus' (expected container, item, link, "
            "implicit or prop)\n");
}

TEST_F(LyrcorrLimitsTest, SvgOfALargeLineageAsksFirst) {
  const std::string db = Path("chain.lcdb");
  std::string text = "item /a/n0\n";
  // Five links chain n0 to n5, so the upstream lineage of /a/n5 has six nodes.
  for (int i = 0; i < 5; ++i) {
    text += "link /a/n" + std::to_string(i) + " -> /a/n" + std::to_string(i + 1) + "\n";
  }
  ASSERT_EQ(Run({"import", db, "-"}, text).status, 0);
  const std::string svg = Path("chain.svg");
  // Six nodes against --max-nodes 5: refused with status 1 and no SVG file written.
  ToolResult refused = Run({"export", db, "/a/n5", "--up", "--svg", svg, "--max-nodes", "5"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "lyrcorr: the lineage has 6 nodes, more than 5 for --svg; Graphviz may take very "
            "long. Use --force to render it anyway, or --max-nodes to raise the limit\n");
  EXPECT_FALSE(Exists(svg));
  EXPECT_EQ(Run({"export", db, "/a/n5", "--up", "--svg", svg, "--max-nodes", "x"}).status, 2);
  if (!Exists("/usr/bin/dot")) GTEST_SKIP() << "Graphviz is not installed";
  // --force renders past the limit and prints nothing on success.
  EXPECT_EQ(Ok({"export", db, "/a/n5", "--up", "--svg", svg, "--max-nodes", "5", "--force"}), "");
  EXPECT_NE(ReadAll(svg).find("<svg"), std::string::npos);
  // A limit equal to the node count is accepted without --force.
  EXPECT_EQ(Ok({"export", db, "/a/n5", "--up", "--svg", svg, "--max-nodes", "6"}), "");
}

TEST_F(LyrcorrLimitsTest, AFailedWriteSaysWhy) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "item /a/item_" + std::to_string(i) + "\n";
  WriteAll(Path("many.txt"), text);
  const std::string db = Path("many.lcdb");
  // 64 blocks of 512 or 1024 bytes, depending on the shell: the commit needs more.
  ToolResult result = RunLimited("trap '' XFSZ; ulimit -f 64", {"import", db, Path("many.txt")});
  // trap '' XFSZ makes the shell and the tool ignore the signal, so a write past the file size
  // limit fails with EFBIG instead of killing the tool; the tool then exits with 1 and reports
  // strerror's text under its usual prefix.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("(File too large)\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.rfind("lyrcorr: ", 0), 0u) << result.err;
}

}  // namespace
