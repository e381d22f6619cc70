#!/usr/bin/env python3
"""The flow workload from Python: the lyrcorr module against Python's sqlite3, in one run.

Both sides build the same graph in the same order (S stages of G groups of B blocks of I
items; item k of a block derived from item k and, when k % 8 == 0, item (k+1) % I of the
same block one stage up; "width" and "kind" properties on every 16th item), commit, reopen
and run the three query phases on the same xorshift64 picks. Every answer is checked against
the closed form; a mismatch fails the run. The sqlite3 side uses the schema, pragmas, single
transaction and recursive queries of bench/flow's SQLite peer.

    PYTHONPATH=build/python python3 bench/python/flow.py            # 100k items, Q = 1000
    PYTHONPATH=build/python python3 bench/python/flow.py --blocks 100  # 1M items

One line per side and phase (side=... phase=... seconds=...), then a table of both sides
(medians when --reps runs more than once).
"""
import argparse
import os
import sqlite3
import sys
import tempfile
import time

import lyrcorr


# ---- the workload -------------------------------------------------------------------

class Params:
    def __init__(self, a):
        self.S, self.G, self.B, self.I, self.Q, self.seed = (
            a.stages, a.groups, a.blocks, a.items, a.queries, a.seed)

    def per_stage(self):
        return self.G * self.B * self.I

    def describe(self):
        return "S=%d G=%d B=%d I=%d Q=%d seed=%d items=%d" % (
            self.S, self.G, self.B, self.I, self.Q, self.seed, self.S * self.per_stage())


def stage_name(s):
    return "stage%d" % s


def group_name(g):
    return "g%03d" % g


def block_name(b):
    return "b%03d" % b


def item_name(k):
    return "net_%05d" % k


def source_count(p, k):
    return 2 if k % 8 == 0 and p.I > 1 else 1


def second_source(p, k):
    return (k + 1) % p.I


def draw_picks(p):
    """Three phases of Q picks (g, b, k) from one xorshift64 generator."""
    mask = (1 << 64) - 1
    x = p.seed if p.seed else 0x9E3779B97F4A7C15
    phases = []
    for _ in range(3):
        picks = []
        for _ in range(p.Q):
            x ^= (x << 13) & mask
            x ^= x >> 7
            x ^= (x << 17) & mask
            idx = x % p.per_stage()
            picks.append((idx // (p.B * p.I), (idx // p.I) % p.B, idx % p.I))
        phases.append(picks)
    return phases


def expected_up(p, k):
    if p.S < 2:
        return 0
    reached = {k}
    for _ in range(p.S - 1, 0, -1):
        reached = reached | {second_source(p, j) for j in reached if source_count(p, j) == 2}
    return len(reached)


def expected_down(p, k):
    reached, total = {k}, 0
    for _ in range(1, p.S):
        nxt = set(reached)
        for j in reached:
            m = (j - 1 + p.I) % p.I
            if source_count(p, m) == 2 and second_source(p, m) == j:
                nxt.add(m)
        reached = nxt
        total += len(reached)
    return total


def expected_immediate(p, k):
    return 0 if p.S < 2 else source_count(p, k)


EXPECTED = {"query-up": expected_up, "query-down": expected_down, "immediate": expected_immediate}


class Report:
    def __init__(self):
        self.rows = {}  # (side, phase) -> {field: [value of each run]}
        self.mismatches = 0

    def line(self, side, phase, **fields):
        row = self.rows.setdefault((side, phase), {})
        for key, value in fields.items():
            row.setdefault(key, []).append(value)
        text = " ".join("%s=%s" % (k, ("%.6f" % v) if isinstance(v, float) else v)
                        for k, v in fields.items())
        print("side=%s phase=%s %s" % (side, phase, text), flush=True)


def run_queries(report, side, p, picks, resolve, query):
    """The three phases: resolve the picks (timed apart), run the Q queries, check, repeat."""
    for phase, stage, pick_list in (("query-up", p.S - 1, picks[0]),
                                    ("query-down", 0, picks[1]),
                                    ("immediate", p.S - 1, picks[2])):
        t0 = time.perf_counter()
        starts, scope = resolve(phase, stage, pick_list)
        resolve_seconds = time.perf_counter() - t0
        t0, c0 = time.perf_counter(), time.process_time()
        results = [query(phase, start, scope) for start in starts]
        seconds, cpu = time.perf_counter() - t0, time.process_time() - c0
        t0 = time.perf_counter()
        for start in starts:
            query(phase, start, scope)
        repeat_seconds = time.perf_counter() - t0
        returned = 0
        for (g, b, k), result in zip(pick_list, results):
            returned += len(result)
            if len(result) != EXPECTED[phase](p, k):
                report.mismatches += 1
        report.line(side, phase, seconds=seconds, cpu_seconds=cpu,
                    us_per_query=(seconds * 1e6 / len(starts)) if starts else 0.0,
                    returned=returned, resolve_seconds=resolve_seconds,
                    repeat_seconds=repeat_seconds)


# ---- lyrcorr ------------------------------------------------------------------------

def lyrcorr_side(p, directory, report, picks):
    path = os.path.join(directory, "flow.lyr")
    if os.path.exists(path):
        os.remove(path)
    names = [item_name(k) for k in range(p.I)]
    t_total, c_total = time.perf_counter(), time.process_time()
    db = lyrcorr.open(path, mode="w")
    relate = db.relate
    t_insert = time.perf_counter()
    top = db.top
    previous = []
    for s in range(p.S):
        stage = top.create_container(stage_name(s))
        current = []
        for g in range(p.G):
            group = stage.create_container(group_name(g))
            for b in range(p.B):
                block = group.create_container(block_name(b))
                create = block.create_item
                items = [create(name) for name in names]
                for k in range(0, p.I, 16):
                    props = items[k].properties
                    props["width"] = k
                    props["kind"] = "net"
                if s:
                    base = len(current)
                    sources = previous[base:base + p.I]
                    for k in range(p.I):
                        if k % 8 == 0 and p.I > 1:
                            relate([sources[k], sources[(k + 1) % p.I]], [items[k]])
                        else:
                            relate([sources[k]], [items[k]])
                current.extend(items)
        previous = current
    insert_seconds = time.perf_counter() - t_insert
    t0 = time.perf_counter()
    db.commit()
    commit_seconds = time.perf_counter() - t0
    t0 = time.perf_counter()
    db.close()
    close_seconds = time.perf_counter() - t0
    report.line("lyrcorr", "build", seconds=time.perf_counter() - t_total,
                cpu_seconds=time.process_time() - c_total,
                insert_seconds=insert_seconds, commit_seconds=commit_seconds,
                close_seconds=close_seconds, file_bytes=os.path.getsize(path))

    t0 = time.perf_counter()
    db = lyrcorr.open(path)
    top = db.top
    report.line("lyrcorr", "reopen", seconds=time.perf_counter() - t0)

    def resolve(phase, stage, pick_list):
        prefix = "/%s/" % stage_name(stage)
        starts = [db.item("%s%s/%s/%s" % (prefix, group_name(g), block_name(b), item_name(k)))
                  for g, b, k in pick_list]
        scope = db.container("/stage0/") if phase == "query-up" else top
        return starts, scope

    def query(phase, start, scope):
        if phase == "query-up":
            return start.sources(beneath=scope)
        if phase == "query-down":
            return start.derived(beneath=scope)
        return start.immediate_sources()

    run_queries(report, "lyrcorr", p, picks, resolve, query)
    db.close()
    os.remove(path)


# ---- sqlite3 ------------------------------------------------------------------------

SCHEMA = """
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
"""

PRAGMAS = ("PRAGMA journal_mode=DELETE", "PRAGMA synchronous=NORMAL", "PRAGMA cache_size=-2000")

WALK = """
WITH RECURSIVE
  walk(item) AS (SELECT ?1 UNION
                 SELECT %s),
  scope(p) AS (SELECT path FROM containers WHERE id = ?2)
SELECT walk.item FROM walk, scope, items i, containers c
WHERE walk.item <> ?1 AND i.id = walk.item AND c.id = i.container
  AND substr(c.path, 1, length(scope.p)) = scope.p"""
QUERY_UP = WALK % ("s.item FROM walk JOIN rel_dst d ON d.item = walk.item "
                   "JOIN rel_src s ON s.rel = d.rel")
QUERY_DOWN = WALK % ("d.item FROM walk JOIN rel_src s ON s.item = walk.item "
                     "JOIN rel_dst d ON d.rel = s.rel")
IMMEDIATE = """
SELECT DISTINCT s.item FROM rel_dst d JOIN rel_src s ON s.rel = d.rel
WHERE d.item = ?1 AND s.item <> ?1"""


def connect(path):
    con = sqlite3.connect(path, isolation_level=None, cached_statements=64)
    for pragma in PRAGMAS:
        con.execute(pragma)
    return con


def sqlite_side(p, directory, report, picks):
    path = os.path.join(directory, "flow.sqlite")
    for suffix in ("", "-journal", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    names = [item_name(k) for k in range(p.I)]
    t_total, c_total = time.perf_counter(), time.process_time()
    con = connect(path)
    con.execute("BEGIN")
    con.executescript(SCHEMA)  # commits the schema transaction
    cur = con.cursor()
    execute = cur.execute
    ins_container = "INSERT INTO containers(parent, name, path) VALUES(?, ?, ?)"
    ins_item = "INSERT INTO items(container, name) VALUES(?, ?)"
    ins_prop = "INSERT INTO props(kind, obj, name, type, ival, sval) VALUES(1, ?, ?, ?, ?, ?)"
    ins_rel = "INSERT INTO rels(id) VALUES(NULL)"
    ins_dst = "INSERT INTO rel_dst(rel, item) VALUES(?, ?)"
    ins_src = "INSERT INTO rel_src(rel, item) VALUES(?, ?)"
    t_insert = time.perf_counter()
    execute("BEGIN")
    top = execute(ins_container, (None, "", "/")).lastrowid
    previous = []
    for s in range(p.S):
        stage_path = "/%s/" % stage_name(s)
        stage = execute(ins_container, (top, stage_name(s), stage_path)).lastrowid
        current = []
        for g in range(p.G):
            group_path = stage_path + group_name(g) + "/"
            group = execute(ins_container, (stage, group_name(g), group_path)).lastrowid
            for b in range(p.B):
                block = execute(ins_container, (group, block_name(b),
                                                group_path + block_name(b) + "/")).lastrowid
                items = []
                for k in range(p.I):
                    item = execute(ins_item, (block, names[k])).lastrowid
                    items.append(item)
                    if k % 16 == 0:
                        execute(ins_prop, (item, "width", 1, k, None))
                        execute(ins_prop, (item, "kind", 2, None, "net"))
                if s:
                    base = len(current)
                    sources = previous[base:base + p.I]
                    for k in range(p.I):
                        rel = execute(ins_rel).lastrowid
                        execute(ins_dst, (rel, items[k]))
                        execute(ins_src, (rel, sources[k]))
                        if k % 8 == 0 and p.I > 1:
                            execute(ins_src, (rel, sources[(k + 1) % p.I]))
                current.extend(items)
        previous = current
    insert_seconds = time.perf_counter() - t_insert
    t0 = time.perf_counter()
    execute("COMMIT")
    commit_seconds = time.perf_counter() - t0
    t0 = time.perf_counter()
    cur.close()
    con.close()
    close_seconds = time.perf_counter() - t0
    report.line("sqlite3", "build", seconds=time.perf_counter() - t_total,
                cpu_seconds=time.process_time() - c_total,
                insert_seconds=insert_seconds, commit_seconds=commit_seconds,
                close_seconds=close_seconds, file_bytes=os.path.getsize(path))

    t0 = time.perf_counter()
    con = connect(path)
    cur = con.cursor()
    # Preparing the statements reads the schema, as the C peer does on reopening.
    for sql in (QUERY_UP, QUERY_DOWN, IMMEDIATE):
        cur.execute("EXPLAIN " + sql, (0, 0) if "?2" in sql else (0,)).fetchall()
    report.line("sqlite3", "reopen", seconds=time.perf_counter() - t0)

    child = "SELECT id FROM containers WHERE parent = ? AND name = ?"
    find_item = "SELECT id FROM items WHERE container = ? AND name = ?"

    def select_id(sql, args):
        row = cur.execute(sql, args).fetchone()
        if row is None:
            raise RuntimeError("sqlite3: cannot resolve a name")
        return row[0]

    def resolve(phase, stage, pick_list):
        root = select_id("SELECT id FROM containers WHERE parent IS NULL AND name = ''", ())
        stage_id = select_id(child, (root, stage_name(stage)))
        starts = []
        for g, b, k in pick_list:
            cid = select_id(child, (root, stage_name(stage)))
            cid = select_id(child, (cid, group_name(g)))
            cid = select_id(child, (cid, block_name(b)))
            starts.append(select_id(find_item, (cid, item_name(k))))
        if phase == "query-up":
            scope = stage_id if stage == 0 else select_id(child, (root, stage_name(0)))
        else:
            scope = root
        return starts, scope

    def query(phase, start, scope):
        if phase == "query-up":
            return [row[0] for row in cur.execute(QUERY_UP, (start, scope))]
        if phase == "query-down":
            return [row[0] for row in cur.execute(QUERY_DOWN, (start, scope))]
        return [row[0] for row in cur.execute(IMMEDIATE, (start,))]

    run_queries(report, "sqlite3", p, picks, resolve, query)
    cur.close()
    con.close()
    os.remove(path)


# ---- main ---------------------------------------------------------------------------

def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def table(report):
    """Markdown table of both sides (medians of the runs) and the ratio sqlite3 / lyrcorr
    (above 1: lyrcorr faster). "all phases" adds up build, reopen, resolving and querying."""
    for side in ("lyrcorr", "sqlite3"):
        runs = len(report.rows.get((side, "build"), {}).get("seconds", []))
        if not runs:
            continue
        totals = []
        for run in range(runs):
            total = 0.0
            for (s, phase), fields in report.rows.items():
                if s != side:
                    continue
                total += fields["seconds"][run] + fields.get("resolve_seconds", [0.0] * runs)[run]
            totals.append(total)
        report.rows[(side, "all")] = {"seconds": totals}
    rows = [("all phases (build, reopen, resolve, queries), s", "all", "seconds"),
            ("build: inserts + commit + close, s", "build", "seconds"),
            ("  CPU time of the build, s", "build", "cpu_seconds"),
            ("  of which inserts, s", "build", "insert_seconds"),
            ("  of which commit, s", "build", "commit_seconds"),
            ("file bytes", "build", "file_bytes"),
            ("reopen, ms", "reopen", "seconds"),
            ("query-up, us/query", "query-up", "us_per_query"),
            ("  CPU time of the Q query-ups, ms", "query-up", "cpu_seconds"),
            ("query-down, us/query", "query-down", "us_per_query"),
            ("immediate, us/query", "immediate", "us_per_query"),
            ("resolve Q start items (query-up), ms", "query-up", "resolve_seconds")]
    out = ["| figure | lyrcorr | sqlite3 | sqlite3 / lyrcorr |", "|---|---|---|---|"]
    for label, phase, field in rows:
        a = report.rows.get(("lyrcorr", phase), {}).get(field)
        b = report.rows.get(("sqlite3", phase), {}).get(field)
        if a is None or b is None:
            continue
        a, b = median(a), median(b)
        scale = 1000.0 if label.endswith(", ms") else 1.0
        fmt = "{:,.0f}" if field == "file_bytes" else "{:.3f}"
        ratio = ("%.2f" % (b / a)) if a else "-"
        out.append("| %s | %s | %s | %s |" % (label, fmt.format(a * scale), fmt.format(b * scale),
                                               ratio))
    for phase in ("query-up", "query-down", "immediate"):
        a = report.rows.get(("lyrcorr", phase), {}).get("returned", [None])[0]
        b = report.rows.get(("sqlite3", phase), {}).get("returned", [None])[0]
        out.append("| %s returned (checksum) | %s | %s | |" % (phase, a, b))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stages", type=int, default=5)
    parser.add_argument("--groups", type=int, default=10)
    parser.add_argument("--blocks", type=int, default=10)
    parser.add_argument("--items", type=int, default=200)
    parser.add_argument("--queries", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=12345)
    parser.add_argument("--dir", default=None, help="where the database files go (a new "
                        "temporary directory by default)")
    parser.add_argument("--side", choices=["both", "lyrcorr", "sqlite3"], default="both")
    parser.add_argument("--reps", type=int, default=1, help="runs of each side; the table "
                        "shows medians")
    args = parser.parse_args()
    p = Params(args)
    if min(p.S, p.G, p.B, p.I) < 1 or p.Q < 0 or p.G > 1000 or p.B > 1000 or p.I > 100000:
        parser.error("S, G, B, I >= 1; Q >= 0; G, B <= 1000; I <= 100000")
    print("flow.py %s python=%s sqlite=%s" % (p.describe(), sys.version.split()[0],
                                               sqlite3.sqlite_version), flush=True)
    picks = draw_picks(p)
    report = Report()
    with tempfile.TemporaryDirectory(dir=args.dir) as directory:
        for _ in range(max(1, args.reps)):
            if args.side in ("both", "lyrcorr"):
                lyrcorr_side(p, directory, report, picks)
            if args.side in ("both", "sqlite3"):
                sqlite_side(p, directory, report, picks)
    print()
    print(table(report))
    for phase in ("query-up", "query-down", "immediate"):
        sums = {n for key in report.rows if key[1] == phase for n in report.rows[key]["returned"]}
        if len(sums) > 1:
            print("checksums differ in %s: %s" % (phase, sorted(sums)), file=sys.stderr)
            return 1
    if report.mismatches:
        print("%d answers differ from the expected sizes" % report.mismatches, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
