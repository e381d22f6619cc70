// lyrcorr in scripts: the --json documents (read back with python3), batch mode, imports that
// can be repeated and checked, names that survive export and import, diff, drawings with
// property values, version and help.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "LyrcorrRunner.h"

namespace {

// The shared fixture: links into /b/ make /b/m, /b/n and /b/o items; the src-to-dst implicit
// relationship maps an item of /b/ to one of /c/ by appending _c (n to n_c), the dst-to-src one
// maps back by dropping it, and /c/n_c exists so that both have something to match.
const char kFlow[] =
    "# a small flow\n"
    "container /a/ /b/ /c/\n"
    "item /a/x /a/y\n"
    "link /a/x /a/y -> /b/m\n"
    "link /b/m -> /b/n /b/o\n"
    "prop /a/x weight int 7\n"
    "prop /b/n label string \"hello world\"\n"
    "prop /b/ stage int -2\n"
    "implicit /b/ /c/ src-to-dst create \"^(.+)$\" \"$1_c\"\n"
    "implicit /b/ /c/ dst-to-src no-create \"^(.+)_c$\" $1\n"
    "item /c/n_c\n";

const char kPython[] = "/usr/bin/python3";

// SetUp imports kFlow into a fresh flow.lcdb before each test; a failed import is fatal in SetUp,
// so gtest skips that test's body.
class LyrcorrScriptTest : public LyrcorrTest {
 protected:
  void SetUp() override {
    LyrcorrTest::SetUp();
    db = Path("flow.lcdb");
    ASSERT_EQ(Run({"import", db, "-"}, kFlow).status, 0);
  }

  // Parses each JSON text with python3 and prints the value of `expression` (over `d`, the
  // parsed document) as Python writes it; one line per text.
  std::string Digest(const std::vector<std::pair<std::string, std::string>>& textAndExpression) {
    // The script takes (file, expression) pairs from argv, loads each file as JSON and prints eval
    // of the expression with d bound to the document. parse_constant rejects NaN and Infinity,
    // which strict JSON lacks. print uses Python's repr, so the expected strings are written in
    // Python notation: single quotes, True, False and None.
    std::vector<std::string> args{"-c",
                                  "import json,sys\n"
                                  "a=sys.argv[1:]\n"
                                  "for i in range(0,len(a),2):\n"
                                  "  d=json.load(open(a[i],'rb'),parse_constant=lambda c: "
                                  "sys.exit('bad constant'))\n"
                                  "  print(eval(a[i+1]))\n"};
    // Each document gets a file of its own, and all pairs go to one Python run, so the output
    // holds one line per pair in their order.
    for (std::size_t i = 0; i < textAndExpression.size(); ++i) {
      std::string file = Path("doc" + std::to_string(i) + ".json");
      WriteAll(file, textAndExpression[i].first);
      args.push_back(file);
      args.push_back(textAndExpression[i].second);
    }
    ToolResult parsed = RunProgram(kPython, args);
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    return parsed.out;
  }

  std::string db;
};

TEST_F(LyrcorrScriptTest, EveryDataCommandWritesOneJsonDocument) {
  if (!Exists(kPython)) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    // The command and its arguments without the database, which the loop inserts after the command
    // word, with --json appended.
    std::vector<std::string> args;
    const char* expression;
    // Python repr of the expression. For example sources /c/n_c reaches /b/n through the
    // src-to-dst implicit relationship (n to n_c), then /b/m through a link, then /a/x and /a/y;
    // info counts 4 containers because "/" is one, 6 items including those that the links made,
    // and 2 explicit relationships because a link line with several names is one relationship.
    const char* expected;
  } cases[] = {
      {{"ls", "/", "-R"},
       "(d['container'], d['containers'], d['items'])",
       "('/', ['/a/', '/b/', '/c/'], ['/a/x', '/a/y', '/b/m', '/b/n', '/b/o', '/c/n_c'])"},
      {{"ls", "/b/"}, "(d['containers'], d['items'])", "([], ['/b/m', '/b/n', '/b/o'])"},
      {{"show", "/b/n"},
       "(d['kind'], d['name'], d['container'], d['properties'], "
       "[(r['sources'], r['derived'], r['properties']) for r in d['incoming']], d['outgoing'], "
       "[(r['destination'], r['direction'], r['create'], r['pattern'], r['format']) "
       "for r in d['downstream_via']], d['upstream_via'])",
       "('item', '/b/n', '/b/', {'label': 'hello world'}, [(['/b/m'], ['/b/n', '/b/o'], {})], "
       "[], [('/c/', 'src-to-dst', True, '^(.+)$', '$1_c')], [])"},
      {{"show", "/a/x"},
       "(d['properties'], [(r['sources'], r['derived']) for r in d['outgoing']])",
       "({'weight': 7}, [(['/a/x', '/a/y'], ['/b/m'])])"},
      {{"show", "/b/"},
       "(d['kind'], d['name'], d['parent'], d['containers'], d['items'], d['properties'], "
       "[(r['source'], r['destination'], r['direction'], r['format']) for r in d['outgoing']], "
       "d['incoming'])",
       "('container', '/b/', '/', 0, 3, {'stage': -2}, [('/b/', '/c/', 'src-to-dst', '$1_c'), "
       "('/b/', '/c/', 'dst-to-src', '$1')], [])"},
      {{"show", "/"}, "(d['name'], d['parent'], d['containers'])", "('/', None, 3)"},
      {{"sources", "/b/n", "--in", "/a/"},
       "(d['item'], d['in'], d['sources'])",
       "('/b/n', '/a/', ['/a/x', '/a/y'])"},
      {{"sources", "/c/n_c"},
       "(d['item'], d['beneath'], d['sources'])",
       "('/c/n_c', '/', ['/b/n', '/b/m', '/a/x', '/a/y'])"},
      {{"derived", "/a/x", "--beneath", "/c/"},
       "(d['item'], d['beneath'], d['derived'])",
       "('/a/x', '/c/', ['/c/n_c', '/c/o_c'])"},
      {{"immediate", "/c/n_c"}, "(d['item'], d['sources'])", "('/c/n_c', ['/b/n'])"},
      {{"immediate", "/a/x"}, "d['sources']", "[]"},
      {{"info"},
       "(d['compressed'], d['containers'], d['items'], d['explicit_relationships'], "
       "d['implicit_relationships'], d['top_level'], 'streams' in d, d['size'] > 0)",
       "(False, 4, 6, 2, 2, [{'container': '/a/', 'items': 2}, {'container': '/b/', 'items': 3}, "
       "{'container': '/c/', 'items': 1}], False, True)"},
      {{"info", "--streams"},
       "[s['size'] > 0 for s in d['streams'] if s['name'] == 'info']",
       "[True]"},
      {{"validate"}, "d['valid']", "True"},
      {{"export", "/c/n_c", "--up"},
       "([i['name'] for i in d['items']], [(m['source'], m['derived']) for m in d['mappings']])",
       "(['/c/n_c', '/b/n', '/b/m', '/a/x', '/a/y'], [('/b/n', '/c/n_c')])"},
  };
  // The documents are gathered so that one Python run parses them all at the end.
  std::vector<std::pair<std::string, std::string>> documents;
  std::string expected;
  for (Case& c : cases) {
    c.args.insert(c.args.begin() + 1, db);
    c.args.push_back("--json");
    // Ok also requires status 0 and an empty stderr for every command.
    std::string out = Ok(c.args);
    // One document, and on one line (but the indented lineage of export, documented so):
    // it can go into JSON Lines as it is.
    if (c.args[0] != "export") {
      // The only newline must be the last character.
      EXPECT_EQ(out.find('\n'), out.size() - 1) << Describe(c.args) << "\n" << out;
    }
    documents.emplace_back(out, c.expression);
    // Expected lines are kept in case order, matching Digest's one line per document.
    expected += std::string(c.expected) + "\n";
  }
  EXPECT_EQ(Digest(documents), expected);
}

TEST_F(LyrcorrScriptTest, BatchAnswersEveryLineAndReportsTheFailedOnes) {
  const std::string commands =
      "# questions\n"
      "sources /b/n --in /a/\n"
      "\n"
      "   \n"
      "show /nope\n"
      "immediate /c/n_c\n"
      "frobnicate\n"
      "import x y\n"
      "sources \"/b/n\" --beneath '/a/'\n"
      "ls /b/ --bogus\n";
  std::string before = ReadAll(db);
  ToolResult text = Run({"batch", db}, commands);
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "/a/x\n/a/y\n\n\n/b/n\n\n\n\n/a/x\n/a/y\n\n\n");
  EXPECT_EQ(text.err,
            "lyrcorr: <stdin>:5: no item /nope\n"
            "lyrcorr: <stdin>:7: unknown command 'frobnicate'\n"
            "lyrcorr: <stdin>:8: import cannot run in batch\n"
            "lyrcorr: <stdin>:10: unknown option --bogus for ls (see lyrcorr --help)\n");

  std::string file = Path("commands.txt");
  WriteAll(file, commands);
  // With --json the errors travel inside the answers, so stderr stays empty while the status still
  // shows a failure.
  ToolResult json = Run({"batch", db, file, "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "");
  // Batch only reads: the file is compared byte for byte.
  EXPECT_TRUE(ReadAll(db) == before) << "batch changed the database";
  // Only good lines: exit status 0.
  EXPECT_EQ(Run({"batch", db}, "immediate /c/n_c\nls /c/\n").status, 0);
  if (!Exists(kPython)) GTEST_SKIP() << "python3 is not installed";
  ToolResult parsed = RunProgram(
      kPython, {"-c",
                "import json,sys\n"
                "for line in open(sys.argv[1]):\n"
                "  a=json.loads(line)\n"
                "  print(a['line'], a['command'], a['ok'], a['result'] if a['ok'] else a['error'])",
                Path("answers.jsonl")},
      "");
  // The JSON answers saved as JSON Lines, one object per command line.
  WriteAll(Path("answers.jsonl"), json.out);
  // Each object carries the line number, the command as written with its quotes, ok, and the
  // result or the error; comment and blank lines get no object.
  parsed = RunProgram(kPython,
                      {"-c",
                       "import json,sys\n"
                       "for line in open(sys.argv[1]):\n"
                       "  a=json.loads(line)\n"
                       "  print(a['line'], a['command'], a['ok'],"
                       " a['result'] if a['ok'] else a['error'])",
                       Path("answers.jsonl")});
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out,
            "2 sources /b/n --in /a/ True {'item': '/b/n', 'in': '/a/', 'sources': ['/a/x', "
            "'/a/y']}\n"
            "5 show /nope False no item /nope\n"
            "6 immediate /c/n_c True {'item': '/c/n_c', 'sources': ['/b/n']}\n"
            "7 frobnicate False unknown command 'frobnicate'\n"
            "8 import x y False import cannot run in batch\n"
            "9 sources \"/b/n\" --beneath '/a/' True {'item': '/b/n', 'beneath': '/a/', "
            "'sources': ['/a/x', '/a/y']}\n"
            "10 ls /b/ --bogus False unknown option --bogus for ls (see lyrcorr --help)\n");
}

TEST_F(LyrcorrScriptTest, BatchAnswersTheSameAsSeparateRuns) {
  const std::vector<std::vector<std::string>> commands = {
      {"show", "/b/n"}, {"ls", "/", "-R"}, {"export", "/b/n", "--up"}, {"derived", "/a/y"}};
  // Each separate run's stdout plus the empty line that batch puts after an answer.
  std::string lines, expected;
  for (const auto& words : commands) {
    std::vector<std::string> args = words;
    args.insert(args.begin() + 1, db);
    expected += Ok(args) + "\n";
    // Words joined with a trailing blank on each line, which batch must accept.
    for (const std::string& word : words) lines += word + " ";
    lines += "\n";
  }
  // "-" names standard input as the command source explicitly.
  ToolResult batch = Run({"batch", db, "-"}, lines);
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.out, expected);
}

TEST_F(LyrcorrScriptTest, LineageAndFindAnswerJsonAlsoInBatch) {
  if (!Exists(kPython)) GTEST_SKIP() << "python3 is not installed";
  // lineage --json is --format json; another --format contradicts it.
  EXPECT_EQ(Ok({"lineage", db, "/b/m", "--up", "--json"}),
            Ok({"lineage", db, "/b/m", "--up", "--format", "json"}));
  ToolResult contradiction = Run({"lineage", db, "/b/m", "--json", "--format", "dot"});
  // A contradiction of options is a usage error, status 2.
  EXPECT_EQ(contradiction.status, 2);
  EXPECT_EQ(contradiction.err, "lyrcorr: --json and --format dot contradict each other\n");

  // find --json: the pattern and the names that the text form prints, on one line.
  std::string items = Ok({"find", db, "/b/*", "--json"});
  // One document on one line.
  EXPECT_EQ(items.find('\n'), items.size() - 1) << items;
  std::string containers = Ok({"find", db, "**", "--containers", "--json"});
  // Turns newline-ended text into Python's list repr, for example "/b/m\n/b/n\n/b/o\n" into
  // ['/b/m', '/b/n', '/b/o']; a last line without newline is dropped.
  auto pythonList = [](const std::string& lines) {
    std::string list = "[";
    for (std::size_t pos = 0, end; (end = lines.find('\n', pos)) != std::string::npos;
         pos = end + 1) {
      // The list holds more than "[" only after the first name, so only later names get the ", "
      // before them.
      list += (list.size() > 1 ? ", '" : "'") + lines.substr(pos, end - pos) + "'";
    }
    return list + "]";
  };
  EXPECT_EQ(pythonList(Ok({"find", db, "/b/*"})), "['/b/m', '/b/n', '/b/o']");
  // The JSON names match the text form, and the key of the other kind of name is absent.
  EXPECT_EQ(Digest({{items, "(d['pattern'], d['items'], 'containers' in d)"},
                    {containers, "(d['pattern'], d['containers'], 'items' in d)"}}),
            "('/b/*', ['/b/m', '/b/n', '/b/o'], False)\n('**', " +
                pythonList(Ok({"find", db, "**", "--containers"})) + ", False)\n");

  // Both run in batch: as separate runs in text, as their --json documents in JSON Lines.
  const std::string lines = "lineage /b/m --up\nfind /b/*\n";
  ToolResult text = Run({"batch", db, "-"}, lines);
  EXPECT_EQ(text.status, 0) << text.err;
  // Each answer equals the separate run's stdout followed by the batch's empty line.
  EXPECT_EQ(text.out, Ok({"lineage", db, "/b/m", "--up"}) + "\n" + Ok({"find", db, "/b/*"}) + "\n");
  ToolResult json = Run({"batch", db, "-", "--json"}, lines);
  EXPECT_EQ(json.status, 0) << json.err;
  // Two JSON lines: the first is split off at the first newline, and the second keeps its trailing
  // newline, which the JSON parser accepts.
  std::size_t newline = json.out.find('\n');
  ASSERT_NE(newline, std::string::npos) << json.out;
  // Batch wraps each command's --json document as result beside ok.
  EXPECT_EQ(Digest({{json.out.substr(0, newline),
                     "(d['ok'], d['result']['start'], [n['name'] for n in d['result']['nodes']])"},
                    {json.out.substr(newline + 1), "(d['ok'], d['result'])"}}),
            "(True, '/b/m', ['/b/m', '/a/x', '/a/y'])\n"
            "(True, {'pattern': '/b/*', 'items': ['/b/m', '/b/n', '/b/o']})\n");
}

TEST_F(LyrcorrScriptTest, ImportingWhatIsThereChangesNothing) {
  std::string before = ReadAll(db);
  ToolResult again = Run({"import", db, "-"}, kFlow);
  ASSERT_EQ(again.status, 0) << again.err;
  // A repeated import leaves the file byte for byte as it was.
  EXPECT_TRUE(ReadAll(db) == before) << "a repeated import changed the file";
  // The summary goes to stderr. Items count only item lines (/a/x, /a/y, /c/n_c), not the names
  // that links made; links and implicit relationships count per line.
  EXPECT_EQ(again.err,
            "import summary: created 0 containers, 0 items, 0 links, 0 implicit relationships, 0 "
            "property values; skipped 3 containers, 3 items, 2 links, 2 implicit relationships, "
            "3 property values (already in the database)\n");

  // Equal relationships written differently are recognised; those that differ in one field
  // are new.
  ToolResult other = Run({"import", db, "-"},
                         "link /a/y /a/x /a/y -> /b/m\n"
                         "link /a/x -> /b/m\n"
                         "link /b/m -> /b/o /b/n\n"
                         "link /b/m -> /b/o /b/n\n"
                         "implicit /b/ /c/ dst-to-src no-create \"^(.+)_c$\" \"$1\"\n"
                         "implicit /b/ /c/ dst-to-src create \"^(.+)_c$\" \"$1\"\n"
                         "implicit /b/ /c/ dst-to-src no-create \"^(.+)_c$\" \"$1_\"\n"
                         "implicit /b/ /c/ dst-to-src no-create\n"
                         "implicit /b/ /c/ both no-create \"^(.+)_c$\" \"$1\"\n"
                         "prop /a/x weight int 7\n"
                         "prop /a/x weight string 7\n");
  // Traced: link sources in another order or repeated match the x,y link and the m link twice (3
  // skipped); x alone to m is new. Only the implicit line whose format differs just by quoting
  // matches; create, another format, no pattern and both are new (4). weight int 7 matches; weight
  // string 7 differs in type and is new.
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.err,
            "import summary: created 0 containers, 0 items, 1 links, 4 implicit relationships, 1 "
            "property values; skipped 0 containers, 0 items, 3 links, 1 implicit relationships, "
            "1 property values (already in the database)\n");
  // The new string value replaced the int value of weight, and the new single-source link sits
  // beside the old one.
  EXPECT_EQ(Ok({"show", db, "/a/x"}),
            "item /a/x\ncontainer /a/\nproperty weight string 7\n"
            "outgoing link /a/x /a/y -> /b/m\noutgoing link /a/x -> /b/m\n");
}

TEST_F(LyrcorrScriptTest, StrictImportRefusesUnknownNames) {
  std::string before = ReadAll(db);
  struct Case {
    const char* text;
    // The error text follows "FILE:", the path of the input file, because the input is a file and
    // not stdin.
    const char* error;  // after "FILE:"
  } cases[] = {
      {"item /a/new\nprop /a/new w int 1\nprop /a/nwe w int 2\n",
       "3: no item /a/nwe (with --strict it must exist or come from an earlier line)"},
      {"link /a/x -> /b/mm\n",
       "1: no item /b/mm (with --strict it must exist or come from an earlier line)"},
      {"link /a/x -> /zz/m\n",
       "1: no item /zz/m (with --strict it must exist or come from an earlier line)"},
      {"prop /bb/ w int 1\n",
       "1: no container /bb/ (with --strict it must exist or come from an earlier line)"},
  };
  // Each case fails at its first unknown name, with earlier valid lines of the same file stored
  // nothing (checked by comparing the database bytes).
  for (const Case& c : cases) {
    std::string input = Path("strict.txt");
    WriteAll(input, c.text);
    ToolResult result = Run({"import", db, input, "--strict"});
    EXPECT_EQ(result.status, 1) << c.text;
    EXPECT_EQ(result.err, "lyrcorr: " + input + ":" + c.error + "\n") << c.text;
    EXPECT_TRUE(ReadAll(db) == before) << "database changed by " << c.text;
  }
  // Declared by earlier lines, or there already: accepted.
  ToolResult good = Run({"import", db, "-", "--strict"},
                        "item /a/new\ncontainer /d/\nprop /a/new w int 1\nprop /d/ w int 2\n"
                        "link /a/new -> /b/o\nprop /b/o w int 3\n");
  EXPECT_EQ(good.status, 0) << good.err;
  // The new link adds /a/new after the two original sources of /b/o.
  EXPECT_EQ(Ok({"sources", db, "/b/o", "--in", "/a/"}), "/a/x\n/a/y\n/a/new\n");
  // Without --strict a misspelt name still makes a new item, as it always did.
  EXPECT_EQ(Run({"import", db, "-"}, "prop /a/nwe w int 2\n").status, 0);
  // The misspelt name made /a/nwe, listed beside /a/new.
  EXPECT_EQ(Ok({"ls", db, "/a/"}), "/a/new\n/a/nwe\n/a/x\n/a/y\n");
}

TEST_F(LyrcorrTest, EscapedNamesSurviveExportAndImport) {
  std::string db = Path("odd.lcdb");
  // Names with "/", a backslash, a newline, a tab, control bytes, a blank and a quote.
  const char* text =
      "item \"/odd/a\\/b\" \"/odd/back\\\\slash\" \"/odd/nl\\nx\" \"/odd/tab\\tx\"\n"
      "item \"/odd/c\\x01x\" \"/odd/del\\x7F\" \"/odd/sp ace\" \"/odd/q\\\"uote\" /plain/x\\/y\n"
      "container \"/c\\/d/e\\\\/\"\n"
      "prop \"/c\\/d/\" k string \"v\\\\w/\"\n"
      "prop \"/odd/a\\/b\" \"a b\" int 5\n"
      "link \"/odd/a\\/b\" /odd/tab\\tx -> /plain/x\\/y\n"
      "relprop w int 3\n"
      "relprop s string \"x y\"\n"
      "implicit \"/c\\/d/\" /odd/ both no-create \"^a/(.*)$\" \"\\\\1\"\n"
      "relprop p int 1\n";
  ToolResult imported = Run({"import", db, "-"}, text);
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The listing writes the names back in the escaped form, except that a quote stays bare.
  EXPECT_EQ(Ok({"ls", db, "/", "-R"}),
            "/odd/\n/odd/a\\/b\n/odd/back\\\\slash\n/odd/c\\x01x\n/odd/del\\x7F\n/odd/nl\\nx\n"
            "/odd/q\"uote\n/odd/sp ace\n/odd/tab\\tx\n"
            "/plain/\n/plain/x\\/y\n/c\\/d/\n/c\\/d/e\\\\/\n");
  // What the listing prints names the object again.
  EXPECT_EQ(Ok({"sources", db, "/plain/x\\/y"}), "/odd/a\\/b\n/odd/tab\\tx\n");
  EXPECT_EQ(Ok({"show", db, "/c\\/d/e\\\\/"}),
            "container /c\\/d/e\\\\/\nparent /c\\/d/\ncontainers 0\nitems 0\n");

  // The export in import syntax, re-imported into an empty database, must reproduce itself, and
  // diff must find no difference.
  std::string exported = Ok({"export", db, "--all", "--format", "import"});
  std::string copy = Path("copy.lcdb");
  ToolResult again = Run({"import", copy, "-"}, exported);
  ASSERT_EQ(again.status, 0) << again.err;
  // With --all the default export output equals the import form.
  EXPECT_EQ(Ok({"export", copy, "--all"}), exported);
  ToolResult diff = Run({"diff", db, copy});
  EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
  EXPECT_EQ(diff.out, "");
  // The link's properties are printed indented under it, and the implicit relationship shows from
  // the item's side as upstream.
  EXPECT_EQ(Ok({"show", copy, "/odd/a\\/b"}),
            "item /odd/a\\/b\ncontainer /odd/\nproperty \"a b\" int 5\n"
            "outgoing link /odd/a\\/b /odd/tab\\tx -> /plain/x\\/y\n"
            "  property s string \"x y\"\n  property w int 3\n"
            "upstream via implicit /c\\/d/ /odd/ both no-create ^a/(.*)$ \"\\\\1\"\n");
  EXPECT_EQ(Ok({"show", copy, "/c\\/d/"}),
            "container /c\\/d/\nparent /\ncontainers 1\nitems 0\nproperty k string \"v\\\\w/\"\n"
            "outgoing implicit /c\\/d/ /odd/ both no-create ^a/(.*)$ \"\\\\1\"\n"
            "  property p int 1\n");

  if (!Exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  // JSON carries the names themselves.
  std::string json = Path("ls.json");
  // In JSON the names are unescaped, so /odd/a/b carries a real slash; Python's ascii() prints
  // control bytes as escapes, with \x7f in lowercase, so the expectation stays readable.
  WriteAll(json, Ok({"ls", copy, "/odd/", "--json"}));
  ToolResult parsed = RunProgram(
      "/usr/bin/python3",
      {"-c", "import json,sys\nprint(ascii(json.load(open(sys.argv[1]))['items']))", json});
  EXPECT_EQ(parsed.out,
            "['/odd/a/b', '/odd/back\\\\slash', '/odd/c\\x01x', '/odd/del\\x7f', '/odd/nl\\nx', "
            "'/odd/q\"uote', '/odd/sp ace', '/odd/tab\\tx']\n");
}

TEST_F(LyrcorrScriptTest, DiffListsWhatDiffers) {
  std::string other = Path("other.lcdb");
  // A byte copy of the database, then changed by the import below.
  WriteAll(other, ReadAll(db));
  // Traced: a new weight value, a new single-source link and a new item.
  ASSERT_EQ(Run({"import", other, "-"},
                "prop /a/x weight int 8\nlink /a/x -> /b/o\nitem /c/z\n")
                .status,
            0);
  ToolResult diff = Run({"diff", db, other});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.err, "");
  // Lines in import syntax: + for what only the second database has, - for what only the first
  // has; a changed property value is a - and a + pair, and any difference gives status 1.
  EXPECT_EQ(diff.out,
            "+item /c/z\n"
            "-prop /a/x weight int 7\n"
            "+prop /a/x weight int 8\n"
            "+link /a/x -> /b/o\n");
  // Swapping the arguments swaps every sign.
  ToolResult reverse = Run({"diff", other, db});
  EXPECT_EQ(reverse.status, 1);
  EXPECT_EQ(reverse.out,
            "-item /c/z\n"
            "-prop /a/x weight int 8\n"
            "+prop /a/x weight int 7\n"
            "-link /a/x -> /b/o\n");
  ToolResult same = Run({"diff", db, db, "--json"});
  EXPECT_EQ(same.status, 0);
  // Equal databases give status 0 and empty lists.
  EXPECT_EQ(same.out, "{\"equal\": true, \"removed\": [], \"added\": []}\n");

  // A second equal relationship is a difference too.
  ASSERT_EQ(Run({"import", other, "-"}, "container /e/\n").status, 0);
  ToolResult json = Run({"diff", db, other, "--json"});
  EXPECT_EQ(json.status, 1);
  if (!Exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  // The JSON lists hold the same lines without their signs.
  EXPECT_EQ(Digest({{json.out, "(d['equal'], d['removed'], d['added'])"}}),
            "(False, ['prop /a/x weight int 7'], ['container /e/', 'item /c/z', "
            "'prop /a/x weight int 8', 'link /a/x -> /b/o'])\n");
}

TEST_F(LyrcorrScriptTest, DrawingsShowChosenPropertyValues) {
  // Both spellings of --show-prop work, and a value is added to its node's label after <br/>;
  // nodes are grouped in subgraphs per container, the two-source link is drawn through the circle
  // r0, and the start node n0 is styled.
  EXPECT_EQ(Ok({"export", db, "/b/n", "--up", "--format", "mermaid", "--show-prop", "label",
                "--show-prop=weight"}),
            "flowchart LR\n"
            "  subgraph c0[\"/a/\"]\n"
            "    n2[\"x<br/>weight=7\"]\n"
            "    n3[\"y\"]\n"
            "  end\n"
            "  subgraph c1[\"/b/\"]\n"
            "    n0[\"n<br/>label=hello world\"]\n"
            "    n1[\"m\"]\n"
            "  end\n"
            "  n1 --> n0\n"
            "  r0((\" \"))\n"
            "  n2 --- r0\n"
            "  n3 --- r0\n"
            "  r0 --> n1\n"
            "  style n0 stroke-width:3px,fill:#ffffe0\n");
  // Here n0 is /c/n_c and n1 is /b/n: the step between them comes from the implicit relationship,
  // so it is drawn dotted and labelled implicit, never as a plain arrow.
  EXPECT_EQ(Ok({"export", db, "/c/n_c", "--up", "--format", "mermaid"}).find("  n1 --> n0\n"),
            std::string::npos);
  EXPECT_NE(Ok({"export", db, "/c/n_c", "--up", "--format", "mermaid"})
                .find("  n1 -. implicit .-> n0\n"),
            std::string::npos);
  // Markup in a label is written as entity codes.
  ASSERT_EQ(Run({"import", db, "-"}, "link /b/n -> \"/d/<a href=\\\"#\\\">&\"\n").status, 0);
  // The new name is written with #lt;, #quot;, #35; for the #, #gt; and #amp;.
  EXPECT_NE(Ok({"export", db, "/b/n", "--down", "--format", "mermaid"})
                .find("[\"#lt;a href=#quot;#35;#quot;#gt;#amp;\"]"),
            std::string::npos);
  // Without --format the drawing is Graphviz DOT: the property value follows a \n in the label,
  // and the tooltip holds the full name.
  std::string dot = Ok({"export", db, "/b/n", "--up", "--show-prop", "weight"});
  EXPECT_NE(dot.find("n2 [label=\"x\\nweight=7\", tooltip=\"/a/x\"];"), std::string::npos) << dot;
  EXPECT_NE(dot.find("n3 [label=\"y\", tooltip=\"/a/y\"];"), std::string::npos) << dot;
}

TEST_F(LyrcorrTest, VersionAndHelpOfEachCommand) {
  std::string version = Ok({"--version"});
  // The version is three dot-separated numbers after the tool name.
  EXPECT_TRUE(std::regex_match(version, std::regex("lyrcorr [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version;
  std::string overview = Ok({"--help"});
  // For every command: help NAME starts with its usage line, NAME --help prints the same text, and
  // the --help overview lists the command on an indented line.
  for (const char* name : {"demo", "info", "ls", "show", "sources", "derived", "immediate",
                           "lineage", "find", "export", "import", "diff", "batch", "validate",
                           "dump"}) {
    std::string help = Ok({"help", name});
    EXPECT_EQ(help.rfind(std::string("usage: lyrcorr ") + name + " ", 0), 0u) << help;
    EXPECT_EQ(Ok({name, "--help"}), help);
    EXPECT_NE(overview.find(std::string("\n  ") + name + " "), std::string::npos) << name;
  }
  EXPECT_NE(Ok({"help", "import"}).find("--strict"), std::string::npos);
  EXPECT_NE(Ok({"help", "ls"}).find("--json"), std::string::npos);
  // The options of the query commands, of the node guard and of the line limit.
  EXPECT_NE(Ok({"help", "derived"}).find("--in C"), std::string::npos);
  EXPECT_NE(Ok({"help", "immediate"}).find("--down"), std::string::npos);
  EXPECT_NE(Ok({"help", "lineage"}).find("--depth"), std::string::npos);
  EXPECT_NE(Ok({"help", "find"}).find("--containers"), std::string::npos);
  EXPECT_NE(Ok({"help", "export"}).find("--max-nodes"), std::string::npos);
  EXPECT_NE(Ok({"help", "export"}).find("--force"), std::string::npos);
  EXPECT_NE(Ok({"help", "import"}).find("--max-line-length"), std::string::npos);
  ToolResult unknown = Run({"help", "frobnicate"});
  // An unknown command in help is a usage error, status 2.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "lyrcorr: unknown command 'frobnicate' (see lyrcorr --help)\n");
}

#if defined(LYRCORR_CMAKE) && defined(LYRCORR_BUILD_DIR)
TEST_F(LyrcorrTest, InstalledToolRunsFromItsPrefix) {
  std::string prefix = Path("prefix");
  // cmake --install copies the built tree from LYRCORR_BUILD_DIR into a prefix inside the test's
  // directory.
  ToolResult install =
      RunProgram(LYRCORR_CMAKE, {"--install", LYRCORR_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  // No LD_LIBRARY_PATH: the tool finds the installed library beside it.
  const std::vector<std::string> env{"PATH=/usr/bin:/bin"};
  std::string tool = prefix + "/" + LYRCORR_INSTALL_BINDIR + "/lyrcorr";
  // The installed tool, started with only PATH in its environment, must print the same version as
  // the built one.
  ToolResult version = RunProgram(tool, {"--version"}, "", env);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, Ok({"--version"}));
  std::string db = Path("demo.lcdb");
  // demo writes a sample database that the sources query below reads.
  EXPECT_EQ(RunProgram(tool, {"demo", db}, "", env).status, 0);
  ToolResult sources =
      RunProgram(tool, {"sources", db, "/route/top/sum_r", "--beneath", "/rtl/"}, "", env);
  EXPECT_EQ(sources.out, "/rtl/top/a\n/rtl/top/b\n/rtl/top/sum\n") << sources.err;
}
#endif

}  // namespace
