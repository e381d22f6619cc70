// The SQLite peer of the flow benchmark: the schema, pragmas and statements a careful user
// would choose for the same store. Link tables are clustered on (rel, item) with a secondary
// index on item; "beneath a container" is a prefix test on the container's stored path.
// Every statement is prepared once and reused; all user values are bound parameters.
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "flow.h"

namespace flow {

namespace {

// Containers form a tree by parent. Each row stores its full path, ending in '/', so a subtree is
// selected by a path prefix. A relationship is a bare id tied to its source items in rel_src and
// its derived items in rel_dst. WITHOUT ROWID stores those link rows and the properties ordered by
// their primary key.
const char* const kSchema = R"sql(
CREATE TABLE containers(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES containers(id),
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  UNIQUE(parent, name));
CREATE TABLE items(
  id INTEGER PRIMARY KEY,
  container INTEGER NOT NULL REFERENCES containers(id),
  name TEXT NOT NULL,
  UNIQUE(container, name));
CREATE TABLE rels(id INTEGER PRIMARY KEY);
CREATE TABLE rel_src(rel INTEGER NOT NULL REFERENCES rels(id),
                     item INTEGER NOT NULL REFERENCES items(id),
                     PRIMARY KEY(rel, item)) WITHOUT ROWID;
CREATE INDEX rel_src_item ON rel_src(item);
CREATE TABLE rel_dst(rel INTEGER NOT NULL REFERENCES rels(id),
                     item INTEGER NOT NULL REFERENCES items(id),
                     PRIMARY KEY(rel, item)) WITHOUT ROWID;
CREATE INDEX rel_dst_item ON rel_dst(item);
CREATE TABLE props(kind INTEGER NOT NULL, obj INTEGER NOT NULL, name TEXT NOT NULL,
                   type INTEGER NOT NULL, ival INTEGER, sval TEXT,
                   PRIMARY KEY(kind, obj, name)) WITHOUT ROWID;
)sql";

// A negative cache_size is in KiB, here about 2000 KiB. These settings belong to one connection,
// so they are run again after every open.
const char* const kPragmas =
    "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-2000;";

// ?1 is the start item and ?2 the scope container. Each step goes from an item to the
// relationships that derive it (rel_dst), then to their sources (rel_src). UNION drops rows
// already produced, so converging paths end the recursion instead of repeating it. The start item
// is excluded, and items are kept only if their container's path begins with the scope's path.
const char* const kQueryUp = R"sql(
WITH RECURSIVE
  walk(item) AS (SELECT ?1 UNION
                 SELECT s.item FROM walk JOIN rel_dst d ON d.item = walk.item
                                         JOIN rel_src s ON s.rel = d.rel),
  scope(p) AS (SELECT path FROM containers WHERE id = ?2)
SELECT walk.item FROM walk, scope, items i, containers c
WHERE walk.item <> ?1 AND i.id = walk.item AND c.id = i.container
  AND substr(c.path, 1, length(scope.p)) = scope.p)sql";

// The mirror of kQueryUp: each step goes from an item to the relationships that use it as a
// source, then to the items they derive.
const char* const kQueryDown = R"sql(
WITH RECURSIVE
  walk(item) AS (SELECT ?1 UNION
                 SELECT d.item FROM walk JOIN rel_src s ON s.item = walk.item
                                         JOIN rel_dst d ON d.rel = s.rel),
  scope(p) AS (SELECT path FROM containers WHERE id = ?2)
SELECT walk.item FROM walk, scope, items i, containers c
WHERE walk.item <> ?1 AND i.id = walk.item AND c.id = i.container
  AND substr(c.path, 1, length(scope.p)) = scope.p)sql";

// Takes one step upstream with no scope. DISTINCT counts a source once even if two relationships
// share it.
const char* const kImmediate = R"sql(
SELECT DISTINCT s.item FROM rel_dst d JOIN rel_src s ON s.rel = d.rel
WHERE d.item = ?1 AND s.item <> ?1)sql";

// Owns one connection and closes it on destruction. Every failure is reported as a
// std::runtime_error.
class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // sqlite3_open_v2 leaves the handle null only when memory ran out. Closing a null handle is
      // a no-op.
      std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
      sqlite3_close(m_db);
      throw std::runtime_error("sqlite open: " + message);
    }
  }
  ~Db() { sqlite3_close(m_db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // sqlite3_exec runs every statement in the string, so a whole script such as kSchema or kPragmas
  // works in one call.
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error("sqlite: " + message);
    }
  }
  sqlite3* Handle() const { return m_db; }
  void Fail(const char* what) const {
    throw std::runtime_error(std::string("sqlite ") + what + ": " + sqlite3_errmsg(m_db));
  }

 private:
  sqlite3* m_db = nullptr;
};

// A prepared statement, reused with bind / step / reset.
class Stmt {
 public:
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused for a long time.
  Stmt(Db& db, const char* sql) : m_db(db) {
    if (sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) !=
        SQLITE_OK)
      db.Fail("prepare");
  }
  ~Stmt() { sqlite3_finalize(m_stmt); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
  }
  Stmt& BindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
  }
  // The text must stay alive until the statement is reset.
  Stmt& Bind(int index, const std::string& text) {
    sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_STATIC);
    return *this;
  }
  // Returns true while rows remain and false at the end; any other result code throws.
  bool Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) m_db.Fail("step");
    return false;
  }
  int64_t Column(int index) const { return sqlite3_column_int64(m_stmt, index); }
  // Clearing the bindings means each use must bind every parameter again. A parameter left unbound
  // reads as NULL.
  void Reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
  }
  // Runs an INSERT to its end and returns the new row id.
  int64_t Insert() {
    // The rowid is read from the connection after the step. Inserts into WITHOUT ROWID tables do
    // not change it, and those callers discard the result.
    Step();
    Reset();
    return sqlite3_last_insert_rowid(m_db.Handle());
  }

 private:
  Db& m_db;
  sqlite3_stmt* m_stmt = nullptr;
};

// Formats one extra report field as key=value with six decimals.
std::string Extra(const char* key, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s=%.6f", key, value);
  return buffer;
}

// Deletes the database and any journal, WAL or shared-memory file next to it. Files that do not
// exist are ignored.
void RemoveDatabase(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

// Prepares the build statements once against db. They must be destroyed before db is.
struct Inserts {
  explicit Inserts(Db& db)
      : container(db, "INSERT INTO containers(parent, name, path) VALUES(?1, ?2, ?3)"),
        item(db, "INSERT INTO items(container, name) VALUES(?1, ?2)"),
        rel(db, "INSERT INTO rels(id) VALUES(NULL)"),
        dst(db, "INSERT INTO rel_dst(rel, item) VALUES(?1, ?2)"),
        src(db, "INSERT INTO rel_src(rel, item) VALUES(?1, ?2)"),
        prop(db,
             "INSERT INTO props(kind, obj, name, type, ival, sval) VALUES(1, ?1, ?2, ?3, ?4, ?5)") {
  }
  Stmt container, item, rel, dst, src, prop;
};

void Load(const Params& p, Inserts& ins) {
  std::vector<std::string> itemNames;
  for (int k = 0; k < p.items; ++k) itemNames.push_back(ItemName(k));
  // The bound strings live in named variables because text is bound without a copy. It must stay
  // valid until the statement is reset.
  const std::string width = "width", kind = "kind", net = "net", empty, root = "/";
  const int64_t perStage = p.ItemsPerStage();
  // previous and current hold one stage's item ids, indexed by p.Index. They are swapped at the
  // end of each stage, so previous always holds the stage just built.
  std::vector<int64_t> previous, current(size_t(perStage), 0);

  // The top container has a NULL parent, an empty name and the path "/". Queries::top finds it by
  // exactly these values.
  const int64_t top = ins.container.BindNull(1).Bind(2, empty).Bind(3, root).Insert();
  for (int s = 0; s < p.stages; ++s) {
    const std::string stageName = StageName(s), stagePath = "/" + stageName + "/";
    const int64_t stage = ins.container.Bind(1, top).Bind(2, stageName).Bind(3, stagePath).Insert();
    for (int g = 0; g < p.groups; ++g) {
      const std::string groupName = GroupName(g), groupPath = stagePath + groupName + "/";
      const int64_t group =
          ins.container.Bind(1, stage).Bind(2, groupName).Bind(3, groupPath).Insert();
      for (int b = 0; b < p.blocks; ++b) {
        const std::string blockName = BlockName(b), blockPath = groupPath + blockName + "/";
        const int64_t block =
            ins.container.Bind(1, group).Bind(2, blockName).Bind(3, blockPath).Insert();
        int64_t* items = &current[size_t(p.Index(g, b, 0))];
        for (int k = 0; k < p.items; ++k) {
          items[k] = ins.item.Bind(1, block).Bind(2, itemNames[size_t(k)]).Insert();
          // For example, items 0, 16 and 32 each get "width" (type 1, integer value k) and "kind"
          // (type 2, text "net").
          if (k % 16 == 0) {
            ins.prop.Bind(1, items[k]).Bind(2, width).Bind(3, 1).Bind(4, k).BindNull(5).Insert();
            ins.prop.Bind(1, items[k]).Bind(2, kind).Bind(3, 2).BindNull(4).Bind(5, net).Insert();
          }
        }
        // Stage 0 items have no sources, so they get no relationships.
        if (s == 0) continue;
        const int64_t* sources = &previous[size_t(p.Index(g, b, 0))];
        for (int k = 0; k < p.items; ++k) {
          const int64_t rel = ins.rel.Insert();
          ins.dst.Bind(1, rel).Bind(2, items[k]).Insert();
          ins.src.Bind(1, rel).Bind(2, sources[k]).Insert();
          // For example, with I = 10 and k = 8, the relationship has sources 8 and 9 of the
          // previous stage. With k = 3 it has source 3 only.
          if (SourceCount(p, k) == 2)
            ins.src.Bind(1, rel).Bind(2, sources[SecondSource(p, k)]).Insert();
        }
      }
    }
    previous.swap(current);
    current.assign(size_t(perStage), 0);
  }
}

// The statements of the query process, all prepared when the database is opened.
struct Queries {
  explicit Queries(Db& db)
      : top(db, "SELECT id FROM containers WHERE parent IS NULL AND name = ''"),
        child(db, "SELECT id FROM containers WHERE parent = ?1 AND name = ?2"),
        item(db, "SELECT id FROM items WHERE container = ?1 AND name = ?2"),
        up(db, kQueryUp),
        down(db, kQueryDown),
        immediate(db, kImmediate) {}
  Stmt top, child, item, up, down, immediate;
};

// Returns the first column of the first row, then resets the statement. It throws when no row
// matches.
int64_t SelectId(Stmt& stmt) {
  const int64_t id = stmt.Step() ? stmt.Column(0) : -1;
  stmt.Reset();
  if (id < 0) throw std::runtime_error("sqlite: cannot resolve a name");
  return id;
}

int64_t ResolveContainer(Queries& q, int64_t parent, const std::string& name) {
  return SelectId(q.child.Bind(1, parent).Bind(2, name));
}

// Finds an item by name from the top down: top, stage, group, block, then the item. That is five
// lookups per item.
int64_t ResolveItem(Queries& q, int s, const Pick& pick) {
  int64_t id = SelectId(q.top);
  id = ResolveContainer(q, id, StageName(s));
  id = ResolveContainer(q, id, GroupName(pick.group));
  id = ResolveContainer(q, id, BlockName(pick.block));
  const std::string name = ItemName(pick.item);
  return SelectId(q.item.Bind(1, id).Bind(2, name));
}

enum class Query { kUp, kDown, kImmediate };

// A negative scope leaves parameter 2 unbound, which suits kImmediate, the only statement without
// ?2.
void RunQuery(Stmt& stmt, int64_t start, int64_t scope, std::vector<int64_t>& out) {
  out.clear();
  stmt.Bind(1, start);
  if (scope >= 0) stmt.Bind(2, scope);
  while (stmt.Step()) out.push_back(stmt.Column(0));
  stmt.Reset();
}

int64_t Expected(Query query, const Params& p, int k) {
  switch (query) {
    case Query::kUp:
      return ExpectedUp(p, k);
    case Query::kDown:
      return ExpectedDown(p, k);
    case Query::kImmediate:
      break;
  }
  return ExpectedImmediate(p, k);
}

// Resolves all start items first, timed as resolve_seconds. It then runs every query twice: the
// first pass is the reported time and the second is repeat_seconds. The second pass overwrites the
// results, so the size checks use the repeated answers.
PhaseResult QueryPhase(const char* name, Query query, const Params& p, Queries& q,
                       const std::vector<Pick>& picks, int64_t& mismatches) {
  Stopwatch resolveClock;
  // Up starts in the last stage, scoped to stage 0. Down starts in stage 0, scoped to the whole
  // tree. Immediate starts in the last stage with no scope.
  const int stage = query == Query::kDown ? 0 : p.stages - 1;
  int64_t scope = -1;
  if (query == Query::kUp)
    scope = ResolveContainer(q, SelectId(q.top), StageName(0));
  else if (query == Query::kDown)
    scope = SelectId(q.top);
  std::vector<int64_t> starts;
  starts.reserve(picks.size());
  for (const Pick& pick : picks) starts.push_back(ResolveItem(q, stage, pick));
  const double resolveSeconds = resolveClock.Seconds();

  Stmt& stmt = query == Query::kUp ? q.up : query == Query::kDown ? q.down : q.immediate;
  std::vector<std::vector<int64_t>> results(picks.size());
  Stopwatch clock;
  for (size_t i = 0; i < starts.size(); ++i) RunQuery(stmt, starts[i], scope, results[i]);
  const double seconds = clock.Seconds();
  const double cpuSeconds = clock.CpuSeconds();

  Stopwatch repeatClock;
  for (size_t i = 0; i < starts.size(); ++i) RunQuery(stmt, starts[i], scope, results[i]);
  const double repeatSeconds = repeatClock.Seconds();

  PhaseResult r;
  r.phase = name;
  r.seconds = seconds;
  r.cpuSeconds = cpuSeconds;
  r.returned = 0;
  for (size_t i = 0; i < picks.size(); ++i) {
    r.returned += int64_t(results[i].size());
    if (int64_t(results[i].size()) != Expected(query, p, picks[i].item)) ++mismatches;
  }
  // For example, 0.5 s over 1000 picks gives 500 µs per query. With no picks the figure is 0.
  r.usPerQuery = picks.empty() ? 0 : seconds * 1e6 / double(picks.size());
  // VmHWM is the peak RSS since the last ResetPeakRss.
  r.rssKb = ReadStatusKb("VmHWM");
  r.extra = Extra("resolve_seconds", resolveSeconds) + " " +
            Extra("repeat_seconds", repeatSeconds) + " " +
            Extra("qps", seconds > 0 ? double(picks.size()) / seconds : 0);
  return r;
}

}  // namespace

// The build runs in an inner scope, so both the statements and the connection are closed before
// the reopen is timed. The steps then follow in order: reopen, one cold first query, the three
// query phases and a memory flush. An exception keeps the phases already pushed and records its
// message.
SideResult RunSqlite(const Params& p, const std::string& dir) {
  SideResult side;
  const std::string path = dir + "/flow.sqlite";
  try {
    {
      RemoveDatabase(path);
      Stopwatch total;
      Stopwatch setupClock;
      auto db = std::make_unique<Db>(path);
      db->Exec(kPragmas);
      db->Exec("BEGIN");
      // The schema is committed in its own transaction, before any statement on its tables is
      // prepared.
      db->Exec(kSchema);
      db->Exec("COMMIT");
      auto ins = std::make_unique<Inserts>(*db);
      const double setup = setupClock.Seconds();
      Stopwatch insertClock;
      // The whole load is one transaction. insert_seconds therefore covers the work before COMMIT,
      // and commit_seconds covers writing it out.
      db->Exec("BEGIN");
      Load(p, *ins);
      const double insert = insertClock.Seconds();
      const double insertCpu = insertClock.CpuSeconds();
      Stopwatch commitClock;
      db->Exec("COMMIT");
      const double commit = commitClock.Seconds();
      const double commitCpu = commitClock.CpuSeconds();
      Stopwatch closeClock;
      // The statements are finalized before the connection, because sqlite3_close leaves a
      // connection open while any statement is unfinalized.
      ins.reset();
      db.reset();
      const double close = closeClock.Seconds();
      PhaseResult r;
      r.phase = "build";
      // The total covers setup, inserts, commit and close.
      r.seconds = total.Seconds();
      r.cpuSeconds = total.CpuSeconds();
      r.rssKb = ReadStatusKb("VmHWM");
      r.fileBytes = FileBytes(path);
      r.extra = Extra("setup_seconds", setup) + " " + Extra("insert_seconds", insert) + " " +
                Extra("commit_seconds", commit) + " " + Extra("close_seconds", close) + " " +
                Extra("insert_cpu_seconds", insertCpu) + " " +
                Extra("commit_cpu_seconds", commitCpu);
      side.phases.push_back(r);
    }

    // The peak is reset, so the later VmHWM readings reflect the query work rather than the build.
    ResetPeakRss();
    // The picks are drawn before the reopen clock starts, so drawing them is not counted.
    const Picks picks = DrawPicks(p);
    Stopwatch reopenClock;
    Db db(path);
    db.Exec(kPragmas);
    Queries q(db);
    PhaseResult reopen;
    reopen.phase = "reopen";
    reopen.seconds = reopenClock.Seconds();
    reopen.cpuSeconds = reopenClock.CpuSeconds();
    reopen.rssKb = ReadStatusKb("VmHWM");
    side.phases.push_back(reopen);

    // The cold first query includes resolving the item and scope names on the fresh connection.
    if (!picks.up.empty()) {
      Stopwatch firstClock;
      const int64_t start = ResolveItem(q, p.stages - 1, picks.up[0]);
      const int64_t scope = ResolveContainer(q, SelectId(q.top), StageName(0));
      std::vector<int64_t> result;
      RunQuery(q.up, start, scope, result);
      PhaseResult first;
      first.phase = "first-query";
      first.seconds = firstClock.Seconds();
      first.returned = int64_t(result.size());
      if (first.returned != ExpectedUp(p, picks.up[0].item)) ++side.mismatches;
      side.phases.push_back(first);
    }

    side.phases.push_back(QueryPhase("query-up", Query::kUp, p, q, picks.up, side.mismatches));
    side.phases.push_back(
        QueryPhase("query-down", Query::kDown, p, q, picks.down, side.mismatches));
    side.phases.push_back(
        QueryPhase("immediate", Query::kImmediate, p, q, picks.immediate, side.mismatches));

    Stopwatch flushClock;
    // Frees cache memory held by this connection. malloc_trim then returns freed heap to the
    // system before current RSS (VmRSS, not the peak) is read.
    sqlite3_db_release_memory(db.Handle());
    PhaseResult flush;
    flush.phase = "flush-all";
    flush.seconds = flushClock.Seconds();
    flush.cpuSeconds = flushClock.CpuSeconds();
    malloc_trim(0);
    flush.rssKb = ReadStatusKb("VmRSS");
    side.phases.push_back(flush);
  } catch (const std::exception& e) {
    side.error = e.what();
  }
  // The database files are removed whether the run succeeded or threw.
  RemoveDatabase(path);
  return side;
}

}  // namespace flow
