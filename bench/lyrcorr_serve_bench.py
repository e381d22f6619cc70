#!/usr/bin/env python3
"""Times `lyrcorr serve` answering lineage requests on a large database.

usage: bench/lyrcorr_serve_bench.py [build/bin/lyrcorr] [--db FILE] [--stages S] [--groups G]
                                    [--blocks B] [--items I] [--reps N] [--requests N]
                                    [--clients N]

Without --db it builds, with `lyrcorr import`, the database of the flow workload of bench/flow
(S stages of G groups of B blocks of I items, by default 5 x 10 x 100 x 200 = 1,000,000 items;
item net_K of a block derived from net_K of the same block in the previous stage, and from
net_K+1 too when K is a multiple of 8) in a temporary directory that is removed afterwards.
Then, one line per case:

  open            seconds from starting `lyrcorr serve` to its listening line
  first lineage   the first request after opening: /api/lineage, both ways, depth 3, on an item
                  of the middle stage (each rep a fresh server; the server's own figure from its
                  log, and the client's wall-clock time)
  lineage         N more such requests on random items of one server, one at a time
  concurrent      the same N requests from several clients at once (total wall-clock time)

Every answer is checked (status 200, the start item first, and at least the 5 items of its own
chain through the stages); a wrong one fails the run.
"""
import argparse
import http.client
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


def generate(path, stages, groups, blocks, items):
    with open(path, "w") as out:
        for s in range(stages):
            for g in range(groups):
                for b in range(blocks):
                    base = f"/stage{s}/g{g:03d}/b{b:03d}/"
                    for k in range(0, items, 20):
                        out.write("item " + " ".join(f"{base}net_{j:05d}"
                                                     for j in range(k, min(items, k + 20))) + "\n")
        for s in range(1, stages):
            for g in range(groups):
                for b in range(blocks):
                    here = f"/stage{s}/g{g:03d}/b{b:03d}/"
                    before = f"/stage{s - 1}/g{g:03d}/b{b:03d}/"
                    for k in range(items):
                        sources = f"{before}net_{k:05d}"
                        if k % 8 == 0 and items > 1:
                            sources += f" {before}net_{(k + 1) % items:05d}"
                        out.write(f"link {sources} -> {here}net_{k:05d}\n")
    return stages * groups * blocks * items


class Server:
    def __init__(self, tool, database, log):
        start = time.monotonic()
        self.process = subprocess.Popen([tool, "serve", database, "--port", "0"],
                                        stdout=subprocess.PIPE, stderr=log)
        line = self.process.stdout.readline().decode()
        self.open_seconds = time.monotonic() - start
        match = re.search(r":(\d+)/$", line.strip())
        if not match:
            sys.exit("lyrcorr serve did not start: %r" % line)
        self.port = int(match.group(1))

    def lineage(self, name):
        target = "/api/lineage?" + urllib.parse.urlencode(
            {"name": name, "direction": "both", "depth": "3", "max_nodes": "500"})
        start = time.monotonic()
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        connection.request("GET", target)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        seconds = time.monotonic() - start
        document = json.loads(body)
        if response.status != 200 or document["nodes"][0]["name"] != name or \
                len(document["nodes"]) < 5:
            sys.exit("wrong answer for %s: %d %s" % (name, response.status, body[:300]))
        return seconds

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)


def middle_items(args, count, seed):
    rng = random.Random(seed)
    s = args.stages // 2
    return [f"/stage{s}/g{rng.randrange(args.groups):03d}/b{rng.randrange(args.blocks):03d}/"
            f"net_{rng.randrange(args.items):05d}" for _ in range(count)]


def server_ms(log_path):
    """The milliseconds the server logged for its last request."""
    with open(log_path) as log:
        lines = [line for line in log if "/api/lineage" in line]
    return float(lines[-1].split()[-2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lyrcorr", nargs="?", default="build/bin/lyrcorr")
    parser.add_argument("--db")
    parser.add_argument("--stages", type=int, default=5)
    parser.add_argument("--groups", type=int, default=10)
    parser.add_argument("--blocks", type=int, default=100)
    parser.add_argument("--items", type=int, default=200)
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--requests", type=int, default=400)
    parser.add_argument("--clients", type=int, default=8)
    args = parser.parse_args()
    tool = os.path.abspath(args.lyrcorr)
    work = tempfile.mkdtemp(prefix="lyrcorr-serve-bench-")
    try:
        database = args.db
        if not database:
            source = os.path.join(work, "flow.txt")
            database = os.path.join(work, "flow.lcdb")
            total = generate(source, args.stages, args.groups, args.blocks, args.items)
            start = time.monotonic()
            subprocess.run([tool, "import", database, source], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.remove(source)
            print(f"items: {total}  database: {os.path.getsize(database) >> 20} MB  "
                  f"import: {time.monotonic() - start:.1f} s")
        log_path = os.path.join(work, "serve.log")
        opens, firsts, firsts_server = [], [], []
        for rep, name in enumerate(middle_items(args, args.reps, 1)):
            with open(log_path, "w") as log:
                server = Server(tool, database, log)
                firsts.append(server.lineage(name))
                server.stop()
            opens.append(server.open_seconds)
            firsts_server.append(server_ms(log_path))
        print(f"open          : {statistics.median(opens):8.3f} s    (median of {args.reps})")
        print(f"first lineage : {statistics.median(firsts_server):8.1f} ms server, "
              f"{statistics.median(firsts) * 1e3:8.1f} ms client (median of {args.reps}; "
              f"max {max(firsts_server):.1f} ms server)")
        names = middle_items(args, args.requests, 2)
        with open(log_path, "w") as log:
            server = Server(tool, database, log)
            times = sorted(server.lineage(name) for name in names)
            print(f"lineage       : {statistics.median(times) * 1e3:8.2f} ms median, "
                  f"{times[int(len(times) * 0.95)] * 1e3:.2f} ms p95, {times[-1] * 1e3:.2f} ms max "
                  f"({args.requests} requests, one at a time, client wall-clock)")
            shares = [names[i::args.clients] for i in range(args.clients)]
            start = time.monotonic()
            threads = [threading.Thread(target=lambda part: [server.lineage(n) for n in part],
                                        args=(part,)) for part in shares]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            wall = time.monotonic() - start
            print(f"concurrent    : {wall:8.3f} s for {args.requests} requests from "
                  f"{args.clients} clients ({args.requests / wall:.0f} requests/s; one at a time: "
                  f"{args.requests / sum(times):.0f} requests/s)")
            server.stop()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
