// lyrcorr run as a process: import, every query, export formats, import errors and the
// errors of opening and naming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbFileBytes.h"
#include "Lyr_CorrInternal.h"
#include "LyrcorrRunner.h"

namespace {

// Three containers: /a/ feeds /b/ through explicit links (a merge, then a split); /b/ maps
// into /c/ by implicit relationships that rename NAME to NAME_c and back.
const char kFlow[] =
    "# a small flow\n"
    "container /a/ /b/ /c/\n"
    "item /a/x /a/y\n"
    "\n"
    "link /a/x /a/y -> /b/m\n"
    "link /b/m -> /b/n /b/o\n"
    "prop /a/x weight int 7\n"
    "prop /b/n \"long name\" string \"hello world\"\n"
    "prop /b/ stage int -2\n"
    "implicit /b/ /c/ src-to-dst create \"^(.+)$\" \"$1_c\"\n"
    "implicit /b/ /c/ dst-to-src no-create \"^(.+)_c$\" $1\n"
    "item /c/n_c\r\n";

// Each test starts from a database imported from kFlow. The expected summary counts every line,
// including the comment, the blank line and the CRLF-ended last line: 12 lines in all. It also
// counts the containers /a/, /b/ and /c/, the items x, y, m, n, o and n_c, two links, two implicit
// relationships and the three prop lines.
class LyrcorrFlowTest : public LyrcorrTest {
 protected:
  void SetUp() override {
    LyrcorrTest::SetUp();
    db = Path("flow.lcdb");
    WriteAll(Path("flow.txt"), kFlow);
    ToolResult result = Run({"import", db, Path("flow.txt")});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.out,
              "imported 12 lines: 3 new containers, 6 new items, 2 links, "
              "2 implicit relationships, 3 properties\n");
  }
  std::string db;
};

// Each case leaves args[1] empty, and the loop puts in the database path, which is known only
// after SetUp. For sources /b/n the immediate source /b/m comes before /a/x and /a/y. --in and
// --beneath keep only the names in, or under, the given container. The show /b/ case counts 0
// sub-containers and 3 items.
TEST_F(LyrcorrFlowTest, QueriesPrintOneAbsoluteNamePerLine) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"sources", "", "/b/n"}, "/b/m\n/a/x\n/a/y\n"},
      {{"sources", "", "/b/n", "--in", "/a/"}, "/a/x\n/a/y\n"},
      {{"sources", "", "/b/n", "--in", "/b/"}, "/b/m\n"},
      {{"sources", "", "/b/n", "--beneath=/a/"}, "/a/x\n/a/y\n"},
      // No explicit link upstream of /c/n_c: the dst-to-src rewrite maps it to /b/n.
      {{"sources", "", "/c/n_c", "--beneath", "/a/"}, "/a/x\n/a/y\n"},
      {{"immediate", "", "/c/n_c"}, "/b/n\n"},
      {{"immediate", "", "/b/m"}, "/a/x\n/a/y\n"},
      {{"immediate", "", "/a/x"}, ""},
      // Downstream the src-to-dst relationship creates /c/o_c (in memory only).
      {{"derived", "", "/a/x", "--beneath", "/c/"}, "/c/n_c\n/c/o_c\n"},
      {{"derived", "", "/a/y"}, "/b/m\n/b/n\n/c/n_c\n/b/o\n/c/o_c\n"},
      {{"ls", ""}, "/a/\n/b/\n/c/\n"},
      {{"ls", "", "/b/"}, "/b/m\n/b/n\n/b/o\n"},
      {{"ls", "", "/", "-R"}, "/a/\n/a/x\n/a/y\n/b/\n/b/m\n/b/n\n/b/o\n/c/\n/c/n_c\n"},
      {{"show", "", "/b/n"},
       "item /b/n\n"
       "container /b/\n"
       "property \"long name\" string \"hello world\"\n"
       "incoming link /b/m -> /b/n /b/o\n"
       "downstream via implicit /b/ /c/ src-to-dst create ^(.+)$ $1_c\n"},
      {{"show", "", "/c/n_c"},
       "item /c/n_c\n"
       "container /c/\n"
       "upstream via implicit /b/ /c/ dst-to-src no-create ^(.+)_c$ $1\n"},
      {{"show", "", "/a/x"},
       "item /a/x\ncontainer /a/\nproperty weight int 7\noutgoing link /a/x /a/y -> /b/m\n"},
      {{"show", "", "/b/"},
       "container /b/\nparent /\ncontainers 0\nitems 3\nproperty stage int -2\n"
       "outgoing implicit /b/ /c/ src-to-dst create ^(.+)$ $1_c\n"
       "outgoing implicit /b/ /c/ dst-to-src no-create ^(.+)_c$ $1\n"},
  };
  // A byte snapshot taken before any query and compared after the loop.
  std::string before = ReadAll(db);
  for (Case& c : cases) {
    c.args[1] = db;
    EXPECT_EQ(Ok(c.args), c.expected) << Describe(c.args);
  }
  // Queries open read-only: even the items created by the walk leave the file untouched.
  EXPECT_TRUE(ReadAll(db) == before) << "a query changed the database";
}

// The lines are searched for rather than matched whole, so the order of the other lines does not
// matter. The container count is four, one more than the three kFlow names; show gives / as the
// parent of /b/.
TEST_F(LyrcorrFlowTest, InfoCountsObjectsAndStreams) {
  std::string info = Ok({"info", db, "--streams"});
  for (const char* line :
       {"compressed: no\n", "containers: 4\n", "items: 6\n", "explicit relationships: 2\n",
        "implicit relationships: 2\n", "relationship pools: 1\n", "  info: "}) {
    EXPECT_NE(info.find(line), std::string::npos) << line << " in\n" << info;
  }
  // The reported size must equal the byte length of the file as read here.
  EXPECT_NE(info.find("size: " + std::to_string(ReadAll(db).size()) + "\n"), std::string::npos);
}

// The link line brings in container /d/ and item "/d/q r". The item line names /a/x, which already
// exists, so the summary counts one new container and one new item. The new name reaches /a/x and
// /a/y through /b/o and then /b/m.
TEST_F(LyrcorrFlowTest, ImportExtendsAnExistingDatabase) {
  ToolResult result = Run({"import", db, "-"}, "link /b/o -> \"/d/q r\"\nitem /a/x\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "imported 2 lines: 1 new containers, 1 new items, 1 links, "
            "0 implicit relationships, 0 properties\n");
  EXPECT_EQ(Ok({"sources", db, "/d/q r", "--in", "/a/"}), "/a/x\n/a/y\n");
  EXPECT_EQ(Ok({"show", db, "/d/q r"}),
            "item \"/d/q r\"\ncontainer /d/\nincoming link /b/o -> \"/d/q r\"\n");
}

TEST_F(LyrcorrFlowTest, BadImportLineNamesTheLineAndChangesNothing) {
  struct Case {
    const char* text;
    const char* error;  // after "FILE:"
  } cases[] = {
      {"item /a/z\nlnk /a/x -> /b/m\n",
       "2: unknown keyword 'lnk' (expected container, item, "
       "link, implicit or prop)"},
      {"item /a/z\n\nlink /a/x /b/m\n",
       "3: link needs '->' between the source items and the derived items"},
      {"link ->\n", "1: link needs at least one source or derived item"},
      {"link /a/x -> /a/x\n", "1: '/a/x' is both a source and a derived item"},
      {"item a/x\n", "1: 'a/x' is not an absolute item name (like /stage/block/net)"},
      {"item /a/p /a/q\nitem /a/r /a/s/\n",
       "2: '/a/s/' is not an absolute item name (like /stage/block/net)"},
      {"link /a/x -> /a//x\n", "1: empty container name in '/a//'"},
      {"container /a/b\n", "1: '/a/b' is not an absolute container name (like /stage/block/)"},
      {"prop /a/x w int 12x\n", "1: '12x' is not a 32-bit integer"},
      {"prop /a/x w int 2147483648\n", "1: '2147483648' is not a 32-bit integer"},
      {"prop /a/x w float 1\n", "1: property type 'float' is not int or string"},
      {"item \"/a/open\n", "1: unterminated quoted string"},
      {"item \"/a/\\q\"\n", "1: unknown escape \\q in a quoted string"},
      {"implicit /a/ /b/ sideways create\n",
       "1: direction 'sideways' is not src-to-dst, dst-to-src or both"},
      {"implicit /a/ /b/ both maybe\n", "1: 'maybe' is not create or no-create"},
      {"implicit /a/ /a/ both create\n",
       "1: an implicit relationship needs two different containers"},
      {"implicit /a/ /b/ both create \"(\" x\n", "1: '(' is not a valid regular expresssion."},
      {"implicit /a/ /b/ both\n",
       "1: implicit needs SOURCE DESTINATION DIRECTION create|no-create [PATTERN FORMAT]"},
  };
  std::string before = ReadAll(db);
  for (const Case& c : cases) {
    std::string input = Path("bad.txt");
    WriteAll(input, c.text);
    ToolResult result = Run({"import", db, input});
    EXPECT_EQ(result.status, 1) << c.text;
    EXPECT_EQ(result.err, "lyrcorr: " + input + ":" + c.error + "\n") << c.text;
    EXPECT_EQ(result.out, "");
    // The whole file is compared, so a good earlier line such as item /a/z must not be kept when a
    // later line fails.
    EXPECT_TRUE(ReadAll(db) == before) << "database changed by " << c.text;
  }
  // After every case, /a/ still holds only x and y, so none of /a/z, /a/p, /a/q or /a/r was
  // stored.
  EXPECT_EQ(Ok({"ls", db, "/a/"}), "/a/x\n/a/y\n");
}

TEST_F(LyrcorrTest, FailedImportIntoANewDatabaseLeavesNoFile) {
  std::string db = Path("new.lcdb");
  ToolResult result = Run({"import", db, "-"}, "item /a/x\nlink /a/x -> /a/y\nbogus\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "lyrcorr: <stdin>:3: unknown keyword 'bogus' (expected container, item, "
            "link, implicit or prop)\n");
  EXPECT_FALSE(Exists(db));
}

// The three names hold an escaped double quote, a tab, and the byte 0x01 followed by a backslash.
// All three sit in the container "/s p/", whose name has a space.
TEST_F(LyrcorrTest, QuotedTokensCarryAnyByte) {
  std::string db = Path("q.lcdb");
  ToolResult result =
      Run({"import", db, "-"}, "item \"/s p/a\\\"b\" \"/s p/tab\\there\" \"/s p/\\x01\\\\\"\n");
  // The expected listing sorts the 0x01 name before the names starting with 'a' and 't'.
  ASSERT_EQ(result.status, 0) << result.err;
  // Listings escape the bytes that would make a name ambiguous or break the line.
  EXPECT_EQ(Ok({"ls", db, "/s p/"}), "/s p/\\x01\\\\\n/s p/a\"b\n/s p/tab\\there\n");
  // show quotes what the import format would need quoted, so its lines can be read back.
  EXPECT_EQ(Ok({"show", db, "/s p/a\"b"}), "item \"/s p/a\\\"b\"\ncontainer \"/s p/\"\n");
  // The argument carries the real bytes 0x01 and backslash, as they are stored, while show writes
  // them back as escapes.
  EXPECT_EQ(Ok({"show", db, "/s p/\x01\\"}), "item \"/s p/\\x01\\\\\"\ncontainer \"/s p/\"\n");
}

TEST_F(LyrcorrFlowTest, JsonExportParsesAndHoldsTheLineage) {
  if (!Exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  std::string json = Path("up.json");
  WriteAll(json, Ok({"export", db, "/c/n_c", "--up", "--format", "json"}));
  // A strict parser, then a compact digest of what it read.
  const char* digest =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]),parse_constant=lambda c: sys.exit('bad constant'))\n"
      "print(d['start'], d['direction'])\n"
      "print(' '.join(i['name'] for i in d['items']))\n"
      "for r in d['explicit']: print(' '.join(r['sources']), '->', ' '.join(r['derived']))\n"
      "for r in d['implicit']: print(r['source'], r['destination'], r['direction'], r['create'],"
      " r['pattern'], r['format'])\n"
      "for m in d['mappings']: print(m['implicit'], m['source'], m['derived'])\n";
  // The digest prints one line for each part of the export. parse_constant exits on NaN or
  // Infinity, which strict JSON lacks, so such output fails the run. The expected lines give items
  // in walk order and the explicit links nearest first. They also give the dst-to-src relationship
  // with create False, and one mapping from /b/n to /c/n_c whose implicit field is 0, the position
  // of the only implicit entry.
  ToolResult parsed = RunProgram("/usr/bin/python3", {"-c", digest, json});
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out,
            "/c/n_c up\n"
            "/c/n_c /b/n /b/m /a/x /a/y\n"
            "/b/m -> /b/n\n"
            "/a/x /a/y -> /b/m\n"
            "/b/ /c/ dst-to-src False ^(.+)_c$ $1\n"
            "0 /b/n /c/n_c\n");

  // --beneath keeps only the paths that end beneath the container.
  WriteAll(json, Ok({"export", db, "/a/x", "--down", "--beneath", "/b/", "--format", "json"}));
  // Under --beneath /b/ the /c/ items and the implicit relationship drop out, because each kept
  // path ends in /b/.
  parsed = RunProgram("/usr/bin/python3", {"-c", digest, json});
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out,
            "/a/x down\n"
            "/a/x /b/m /b/n /b/o\n"
            "/a/x -> /b/m\n"
            "/b/m -> /b/n /b/o\n");
}

// Walking from /b/m, the items /a/x, /a/y, /b/n and /b/o are one hop away and /c/n_c is two. All
// of them fall inside the default limit of 3 hops, so the output is not cut.
TEST_F(LyrcorrFlowTest, LineagePrintsNodesBreadthFirstInEachFormat) {
  // Both ways within 3 hops by default; /b/o has no counterpart in /c/ and none is created.
  EXPECT_EQ(Ok({"lineage", db, "/b/m"}),
            "0 start /b/m\n1 up /a/x\n1 up /a/y\n1 down /b/n\n1 down /b/o\n2 down /c/n_c\n");
  EXPECT_EQ(Ok({"lineage", db, "/b/m", "--up"}), "0 start /b/m\n1 up /a/x\n1 up /a/y\n");
  EXPECT_EQ(Ok({"lineage", db, "/a/x", "--down", "--depth", "unlimited"}),
            "0 start /a/x\n1 down /b/m\n2 down /b/n\n2 down /b/o\n3 down /c/n_c\n");
  // A cut lineage says so on stderr, and still succeeds.
  ToolResult cut = Run({"lineage", db, "/b/m", "--depth", "1"});
  // With --depth 1, /c/n_c is two hops away and left out. Only the note on stderr shows the cut,
  // and the exit status stays 0.
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.out, "0 start /b/m\n1 up /a/x\n1 up /a/y\n1 down /b/n\n1 down /b/o\n");
  EXPECT_EQ(cut.err, "lyrcorr: note: the lineage goes on beyond --depth or --max-nodes\n");
  // A budget of two nodes holds the start and the first node found, /a/x. At each hop, up nodes
  // come before down ones.
  EXPECT_EQ(Run({"lineage", db, "/b/m", "--max-nodes", "2", "--both"}).out,
            "0 start /b/m\n1 up /a/x\n");

  // The one-hop limit leaves out /b/n and /b/o, so the drawing marks itself truncated. The start
  // node gets a thick border.
  EXPECT_EQ(Ok({"lineage", db, "/a/x", "--down", "--depth", "1", "--format", "mermaid"}),
            "flowchart LR\n"
            "  %% truncated: the hop limit or node budget left items out\n"
            "  n0[\"/a/x\"]\n"
            "  n1[\"/b/m\"]\n"
            "  n0 --> n1\n"
            "  style n0 stroke-width:3px\n");
  // The implicit edge is dashed and labelled, and it runs from source to derived, n1 -> n0, even
  // in an upward walk.
  EXPECT_EQ(Ok({"lineage", db, "/c/n_c", "--up", "--depth", "1", "--format", "dot"}),
            "digraph lineage {\n"
            "  // truncated: the hop limit or node budget left items out\n"
            "  rankdir=LR;\n"
            "  node [shape=box, fontname=\"Helvetica\"];\n"
            "  edge [fontname=\"Helvetica\", fontsize=10];\n"
            "  n0 [label=\"/c/n_c\", style=\"bold,filled\", fillcolor=\"lightyellow\"];\n"
            "  n1 [label=\"/b/n\"];\n"
            "  n1 -> n0 [style=dashed, label=\"implicit\"];\n"
            "}\n");

  // Quotes and the characters Mermaid reads as markup become entity codes.
  ASSERT_EQ(Run({"import", db, "-"}, "link /b/o -> \"/e/q\\\"#<\"\n").status, 0);
  // The characters '"', '#' and '<' appear as #34;, #35; and #60;, their decimal character codes.
  std::string mermaid = Ok({"lineage", db, "/b/o", "--down", "--format", "mermaid"});
  EXPECT_NE(mermaid.find("  n1[\"/e/q#34;#35;#60;\"]\n"), std::string::npos) << mermaid;
}

TEST_F(LyrcorrFlowTest, LineageJsonParsesAndHoldsNodesAndEdges) {
  if (!Exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  std::string json = Path("lineage.json");
  WriteAll(json, Ok({"lineage", db, "/c/n_c", "--up", "--format", "json"}));
  const char* digest =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]),parse_constant=lambda c: sys.exit('bad constant'))\n"
      "print(d['start'], d['truncated'])\n"
      "for n in d['nodes']: print(n['hops'], n['direction'], n['name'])\n"
      "for e in d['edges']: print(e['from'], '->', e['to'], e['kind'])\n";
  ToolResult parsed = RunProgram("/usr/bin/python3", {"-c", digest, json});
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  // Walking up from /c/n_c reaches /a/x and /a/y at hop 3, inside the default depth, and nothing
  // lies beyond them, so truncated is False. Edges are listed from source to derived.
  EXPECT_EQ(parsed.out,
            "/c/n_c False\n"
            "0 start /c/n_c\n1 up /b/n\n2 up /b/m\n3 up /a/x\n3 up /a/y\n"
            "/b/n -> /c/n_c implicit\n/b/m -> /b/n explicit\n"
            "/a/x -> /b/m explicit\n/a/y -> /b/m explicit\n");

  WriteAll(json, Ok({"lineage", db, "/b/m", "--max-nodes", "1", "--format", "json"}));
  parsed = RunProgram("/usr/bin/python3", {"-c", digest, json});
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  // A one-node budget keeps only the start and sets truncated to True.
  EXPECT_EQ(parsed.out, "/b/m True\n0 start /b/m\n");
}

TEST_F(LyrcorrFlowTest, LineageSvgRendersWithGraphviz) {
  if (!Exists("/usr/bin/dot")) GTEST_SKIP() << "Graphviz is not installed";
  std::string svg = Path("lineage.svg");
  // With --svg the drawing goes to the file and nothing is printed on stdout.
  EXPECT_EQ(Ok({"lineage", db, "/b/m", "--svg", svg}), "");
  std::string drawing = ReadAll(svg);
  EXPECT_NE(drawing.find("<svg"), std::string::npos);
  EXPECT_NE(drawing.find("/c/n_c"), std::string::npos);
}

// The patterns are globs: * stays within one level, [mn] is a set, and ** spans levels; results
// are sorted. --limit 2 keeps the first two sorted names, and --containers matches containers
// instead of items. --prop NAME needs the property to exist, while NAME=VALUE also checks its
// value written as text. The name ends at the first '=', so "long name" can hold a space and
// stage=-2 matches the int -2.
TEST_F(LyrcorrFlowTest, FindPrintsMatchingNamesSorted) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"find", "", "/b/*"}, "/b/m\n/b/n\n/b/o\n"},
      {{"find", "", "/b/[mn]"}, "/b/m\n/b/n\n"},
      {{"find", "", "**/n*"}, "/b/n\n/c/n_c\n"},
      {{"find", "", "/zz/*"}, ""},
      {{"find", "", "/*/", "--containers"}, "/a/\n/b/\n/c/\n"},
      {{"find", "", "**", "--limit", "2"}, "/a/x\n/a/y\n"},
      {{"find", "", "**", "--prop", "weight"}, "/a/x\n"},
      {{"find", "", "**", "--prop", "weight=7"}, "/a/x\n"},
      {{"find", "", "**", "--prop", "weight=8"}, ""},
      {{"find", "", "**", "--prop", "long name=hello world"}, "/b/n\n"},
      {{"find", "", "**", "--containers", "--prop=stage=-2"}, "/b/\n"},
  };
  for (Case& c : cases) {
    c.args[1] = db;
    EXPECT_EQ(Ok(c.args), c.expected) << Describe(c.args);
  }
}

// Within --in /a/ nothing is derived, because /a/ only feeds /b/. immediate --down on /b/n follows
// the src-to-dst relationship to /c/n_c, and nothing lies below /c/n_c.
TEST_F(LyrcorrFlowTest, DerivedInAndImmediateDown) {
  EXPECT_EQ(Ok({"derived", db, "/a/x", "--in", "/b/"}), "/b/m\n/b/n\n/b/o\n");
  // The query's src-to-dst relationship creates /c/o_c, in memory only.
  EXPECT_EQ(Ok({"derived", db, "/a/x", "--in", "/c/"}), "/c/n_c\n/c/o_c\n");
  EXPECT_EQ(Ok({"derived", db, "/a/x", "--in", "/a/"}), "");
  EXPECT_EQ(Ok({"immediate", db, "/b/m", "--down"}), "/b/n\n/b/o\n");
  EXPECT_EQ(Ok({"immediate", db, "/b/n", "--down"}), "/c/n_c\n");
  EXPECT_EQ(Ok({"immediate", db, "/b/m", "--up"}), "/a/x\n/a/y\n");
  EXPECT_EQ(Ok({"immediate", db, "/c/n_c", "--down"}), "");
}

// The item name holds a quote, a backslash, 0x01 and 0xff. Python reads the file as bytes, and
// ascii() prints the name with escapes. The expected output shows 0x01 as U+0001 and 0xff as
// U+00FF, so each byte comes back as the code point of the same value.
TEST_F(LyrcorrFlowTest, JsonEscapesNamesThatAreNotPlainText) {
  if (!Exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(Run({"import", db, "-"}, "link /b/n -> \"/e/q\\\"\\\\\\x01\\xff\"\n").status, 0);
  std::string json = Path("odd.json");
  WriteAll(json, Ok({"export", db, "/a/x", "--down", "--format", "json"}));
  ToolResult parsed =
      RunProgram("/usr/bin/python3",
                 {"-c",
                  "import json,sys\nd=json.load(open(sys.argv[1],'rb'))\n"
                  "print(ascii([i['name'] for i in d['items'] if i['name'].startswith('/e/')]))",
                  json});
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "['/e/q\"\\\\\\x01\\xff']\n");
}

TEST_F(LyrcorrFlowTest, DotExportRendersWithGraphviz) {
  // The text is checked before the Graphviz check, so this part runs even where dot is missing.
  std::string dotText = Ok({"export", db, "/c/n_c", "--up", "--format", "dot"});
  // rfind at position 0 only tests the start, so the output must begin with the digraph header.
  EXPECT_EQ(dotText.rfind("digraph lineage {\n", 0), 0u);
  if (!Exists("/usr/bin/dot")) GTEST_SKIP() << "Graphviz is not installed";
  std::string dot = Path("up.dot");
  WriteAll(dot, dotText);
  ToolResult rendered = RunProgram("/usr/bin/dot", {"-Tsvg", dot});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  // An empty stderr means dot read the text without any warning.
  EXPECT_EQ(rendered.err, "");
  EXPECT_NE(rendered.out.find("<svg"), std::string::npos);
  // Every item of the lineage is a node of the drawing.
  for (const char* name : {"/c/n_c", "/b/n", "/b/m", "/a/x", "/a/y"}) {
    EXPECT_NE(rendered.out.find(name), std::string::npos) << name;
  }

  std::string svg = Path("up.svg");
  // --svg renders straight to the file and leaves stdout empty.
  EXPECT_EQ(Ok({"export", db, "/c/n_c", "--up", "--svg", svg}), "");
  EXPECT_NE(ReadAll(svg).find("<svg"), std::string::npos);
}

// PATH holds only m_dir, so no dot program is found. The tool must exit with status 1, name the
// install command, and leave no file behind.
TEST_F(LyrcorrFlowTest, SvgWithoutGraphvizSaysHowToInstallIt) {
  ToolResult result =
      RunProgram(LYRCORR_PATH, {"export", db, "/a/x", "--down", "--svg", Path("x.svg")}, "",
                 {"PATH=" + m_dir});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("apt-get install graphviz"), std::string::npos) << result.err;
  EXPECT_FALSE(Exists(Path("x.svg")));
}

TEST_F(LyrcorrTest, DemoWritesAValidDatabase) {
  std::string db = Path("demo.lcdb");
  // The demo prints text that includes a lyrcorr sources command.
  EXPECT_NE(Ok({"demo", db}).find("lyrcorr sources"), std::string::npos);
  EXPECT_EQ(Ok({"validate", db}), db + ": valid\n");
  EXPECT_EQ(Ok({"sources", db, "/route/top/sum_r", "--beneath", "/rtl/"}),
            "/rtl/top/a\n/rtl/top/b\n/rtl/top/sum\n");
  EXPECT_EQ(Ok({"derived", db, "/rtl/top/clk", "--beneath", "/route/"}), "/route/top/clk_r\n");
  EXPECT_EQ(Ok({"sources", db, "/reports/timing/path_1", "--in", "/rtl/top/"}),
            "/rtl/top/data\n/rtl/top/a\n/rtl/top/b\n/rtl/top/sum\n");
  EXPECT_NE(Ok({"dump", db}).find("path_1"), std::string::npos);
  // /synth/ maps into /place/ through two relationships: the lineage draws one edge.
  std::string mermaid =
      Ok({"lineage", db, "/rtl/top/clk", "--down", "--depth", "unlimited", "--format", "mermaid"});
  // The walk crosses three implicit hops from /rtl/top/clk to /route/top/clk_r. Between /synth/
  // and /place/ only one edge is drawn, although two relationships join them.
  EXPECT_EQ(mermaid,
            "flowchart LR\n"
            "  n0[\"/rtl/top/clk\"]\n"
            "  n1[\"/synth/top/clk\"]\n"
            "  n2[\"/place/top/clk\"]\n"
            "  n3[\"/route/top/clk_r\"]\n"
            "  n0 -.->|implicit| n1\n"
            "  n1 -.->|implicit| n2\n"
            "  n2 -.->|implicit| n3\n"
            "  style n0 stroke-width:3px\n");

  // An existing file is replaced only on request.
  ToolResult again = Run({"demo", db});
  // A second run without --force exits with status 1 and names the file. The run with --force goes
  // through Ok.
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "lyrcorr: " + db + ": exists; use --force to replace it\n");
  Ok({"demo", db, "--force"});
}

// A relationship of direction "both" serves both walks, so derived finds from one end what
// sources finds from the other; an item's explicit link still takes precedence over it.
TEST_F(LyrcorrTest, BothWaysRelationshipIsFollowedDownstreamToo) {
  std::string db = Path("both.lcdb");
  // The implicit relationship has no PATTERN or FORMAT, and the expected results pair names with
  // the same last part, /p/x with /q/x. derived /s/a follows the link to /p/x and then the
  // relationship to /q/x, and sources /q/x walks the same path back.
  ToolResult imported = Run({"import", db, "-"},
                            "item /p/x /q/x /p/y /q/y\n"
                            "link /s/a -> /p/x\n"
                            "link /p/y -> /s/buf\n"
                            "implicit /p/ /q/ both no-create\n");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(Ok({"derived", db, "/s/a"}), "/p/x\n/q/x\n");
  EXPECT_EQ(Ok({"sources", db, "/q/x"}), "/p/x\n/s/a\n");
  EXPECT_EQ(Ok({"derived", db, "/p/y"}), "/s/buf\n");
  EXPECT_EQ(Ok({"sources", db, "/q/y"}), "/p/y\n");
  std::string dot = Ok({"export", db, "/s/a", "--down", "--format", "dot"});
  // In the dot export, /q/x appears as a node tooltip.
  EXPECT_NE(dot.find("tooltip=\"/q/x\""), std::string::npos) << dot;
}

TEST_F(LyrcorrTest, ValidateFailsOnAnInconsistentGraph) {
  std::string db = Path("bad.lcdb");
  {
    // The file is built through the library instead of an import, so an inconsistent entry can be
    // written: z gets an incoming entry for rel, whose own item lists name only x and y. The scope
    // ends the manager before the tool opens the file.
    Lyr_CorrMgr mgr(db, "");
    Lyr_CorrContainer* a = mgr.GetTopContainer()->CreateContainer("a");
    Lyr_CorrItem* x = a->CreateItem("x");
    Lyr_CorrItem* y = a->CreateItem("y");
    Lyr_CorrItem* z = a->CreateItem("z");
    Lyr_CorrExplicitRelationship* rel = mgr.CreateExplicitRelationship(x, y);
    // z lists the relationship as incoming, but the relationship does not list z.
    mgr.GetDataMgr()->AddItemRelationship(rel, z, 1);
    mgr.Commit();
  }
  ToolResult result = Run({"validate", db});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // Only the last line is checked as a whole, and a report earlier in stderr must name '/a/z'.
  // ASSERT_GE keeps substr in range.
  std::string last = "lyrcorr: " + db + ": validation failed (the reports above say where)\n";
  ASSERT_GE(result.err.size(), last.size());
  EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last);
  EXPECT_NE(result.err.find("'/a/z'"), std::string::npos) << result.err;
}

// A relationship whose overflow record names an item that is not there (four zero bytes over
// a handle): show and export print what can be had, validate names the damage.
TEST_F(LyrcorrTest, DamagedOverflowRecordIsShownExportedAndReported) {
  std::string db = Path("damaged.lcdb");
  {
    // The relationship starts as s1 -> d, and s2 and s3 are then added as further sources.
    Lyr_CorrMgr mgr(db, "");
    Lyr_CorrContainer* c = mgr.GetTopContainer()->CreateContainer("c");
    Lyr_CorrExplicitRelationship* rel =
        mgr.CreateExplicitRelationship(c->CreateItem("s1"), c->CreateItem("d"));
    rel->AddSrcItem(c->CreateItem("s2"));
    rel->AddSrcItem(c->CreateItem("s3"));
    mgr.Commit();
  }
  // StreamContents gives the stream's offset within the file image and its length. The length
  // check keeps bytes 20 to 23 inside the stream before they are overwritten.
  std::string image = DbFileBytes::ReadFile(db);
  const auto overflow = DbFileBytes::StreamContents(image, "rel_item_overflow");
  ASSERT_GE(overflow.second, 24u);
  image.replace(overflow.first + 20, 4, std::string(4, '\0'));
  DbFileBytes::WriteFile(db, image);

  // The expected outputs list /c/s2 and /c/s3 but not /c/s1. The entry that names no item is left
  // out, the rest still prints, and the commands succeed.
  EXPECT_EQ(Ok({"show", db, "/c/d"}), "item /c/d\ncontainer /c/\nincoming link /c/s2 /c/s3 -> /c/d\n");
  EXPECT_EQ(Ok({"sources", db, "/c/d"}), "/c/s2\n/c/s3\n");
  std::string json = Ok({"export", db, "/c/d", "--up", "--format", "json"});
  EXPECT_NE(json.find("/c/s3"), std::string::npos) << json;
  EXPECT_NE(Ok({"export", db, "/c/d", "--up"}).find("digraph"), std::string::npos);
  // validate exits with status 1 and describes the bad source entry.
  ToolResult result = Run({"validate", db});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Relationship has a source entry (handle 0) that names no item."),
            std::string::npos)
      << result.err;
}

// The import, info and sources runs all pass DRV_LYR_USE_COMPRESSION=1.
TEST_F(LyrcorrTest, CompressedDatabasesAreReportedAndReadWithTheVariable) {
  std::string db = Path("z.lcdb");
  const std::vector<std::string> compressed{"DRV_LYR_USE_COMPRESSION=1"};
  ASSERT_EQ(RunProgram(LYRCORR_PATH, {"import", db, "-"}, "link /a/x -> /b/y\n", compressed).status,
            0);
  ToolResult info = RunProgram(LYRCORR_PATH, {"info", db, "--streams"}, "", compressed);
  ASSERT_EQ(info.status, 0) << info.err;
  // The line "  containers: " is one of the stream lines added by --streams.
  for (const char* line :
       {"compressed: yes\n", "items: 2\n", "explicit relationships: 1\n", "  containers: "}) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
  }
  EXPECT_EQ(RunProgram(LYRCORR_PATH, {"sources", db, "/b/y"}, "", compressed).out, "/a/x\n");

  // This run passes only PATH, without the variable, and must fail with a message that names the
  // variable.
  ToolResult plain = RunProgram(LYRCORR_PATH, {"info", db}, "", {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "lyrcorr: " + db +
                           ": a compressed database; set DRV_LYR_USE_COMPRESSION=1 to read it\n");
}

// Status 1 marks failures with files, names and lookups, and status 2 marks wrong usage, such as
// clashing or malformed options. In every case stdout stays empty and stderr holds one line after
// "lyrcorr: ".
TEST_F(LyrcorrFlowTest, ErrorsAreOneLineOnStderr) {
  std::string garbage = Path("garbage.lcdb");
  WriteAll(garbage, "this is not a database, just some text that is long enough\n");
  std::string missing = Path("missing.lcdb");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{"info", missing}, 1, missing + ": No such file or directory"},
      {{"ls", garbage}, 1, garbage + ": not a correlation database, or a damaged one"},
      {{"show", db, "/a/nothing"}, 1, "no item /a/nothing"},
      {{"show", db, "/nowhere/"}, 1, "no container /nowhere/"},
      {{"sources", db, "/b/n", "--in", "/zz/"}, 1, "no container /zz/"},
      {{"sources", db, "b/n"}, 1, "'b/n': not an absolute item name (like /stage/block/net)"},
      {{"sources", db, "/b/n", "--in", "/a/", "--beneath", "/"},
       2,
       "sources takes --in or --beneath, not both"},
      {{"export", db, "/b/n"}, 2, "export needs one of --up and --down"},
      {{"export", db, "/b/n", "--up", "--format", "xml"},
       2,
       "--format must be dot, json, mermaid or html, not 'xml'"},
      {{"derived", db, "/b/n", "--in", "/a/", "--beneath", "/"},
       2,
       "derived takes --in or --beneath, not both"},
      {{"immediate", db, "/b/n", "--up", "--down"}, 2, "immediate takes --up or --down, not both"},
      {{"lineage", db, "/b/n", "--up", "--both"},
       2,
       "lineage takes one of --up, --down and --both"},
      {{"lineage", db, "/b/n", "--depth", "x"},
       2,
       "--depth must be a number or 'unlimited', not 'x'"},
      {{"lineage", db, "/b/n", "--depth", "-1"},
       2,
       "--depth must be a number or 'unlimited', not '-1'"},
      {{"lineage", db, "/b/n", "--max-nodes", "0"}, 2, "--max-nodes must be at least 1"},
      {{"lineage", db, "/b/n", "--format", "png"},
       2,
       "--format must be text, json, dot or mermaid, not 'png'"},
      {{"lineage", db, "/b/nope"}, 1, "no item /b/nope"},
      {{"find", db, "*", "--limit", "some"}, 2, "--limit must be a number, not 'some'"},
      {{"find", db, "*", "--prop", "=1"}, 2, "--prop needs a property name"},
      {{"ls", db, "--bogus"}, 2, "unknown option --bogus for ls (see lyrcorr --help)"},
      {{"show", db}, 2, "wrong number of arguments for show (see lyrcorr --help)"},
      {{"frobnicate", db}, 2, "unknown command 'frobnicate' (see lyrcorr --help)"},
      {{"import", db, missing}, 1, missing + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << Describe(c.args);
    EXPECT_EQ(result.err, "lyrcorr: " + c.error + "\n") << Describe(c.args);
    EXPECT_EQ(result.out, "") << Describe(c.args);
  }
  // Reading never creates a database.
  EXPECT_FALSE(Exists(missing));
  // --help succeeds, and its text shows the import form of the command.
  ToolResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("import DB FILE|-"), std::string::npos);
}

}  // namespace
