#!/usr/bin/env python3
"""Times `lyrcorr batch` answering many queries on one opening of a large database.

usage: bench/lyrcorr_batch_bench.py [build/bin/lyrcorr] [--items N] [--links N]
                                    [--queries N] [--reps N]

Builds the flow of bench/lyrcorr_import_bench.py (by default 1,000,000 items and 800,000
explicit relationships in 2,000 containers) with `lyrcorr import`, then runs `lyrcorr batch`
on it with an empty command file (opening only) and with N queries (default 1,000: sources
--beneath, derived --beneath, immediate and show on random items, in turn), in text and in
--json mode. Prints the median wall-clock time of each case and the time of the queries
alone (the case minus opening), wall-clock and CPU (user + system) time: on a loaded machine
the CPU time is the figure to compare. Every answer is checked: a failed command fails the run.
"""
import argparse
import json
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lyrcorr_import_bench import generate  # noqa: E402


def queries(count, blocks, per_block):
    rng = random.Random(7)
    lines = []
    for i in range(count):
        b = rng.randrange(blocks)
        j = rng.randrange(per_block)
        kind = i % 4
        if kind == 0:
            lines.append(f"sources /s1/b{b}/m{j} --beneath /s0/")
        elif kind == 1:
            lines.append(f"derived /s0/b{b}/n{j} --beneath /s1/")
        elif kind == 2:
            lines.append(f"immediate /s1/b{b}/m{j}")
        else:
            lines.append(f"show /s0/b{b}/n{j}")
    return "\n".join(lines) + "\n"


def timed(args, stdin_text):
    """Wall-clock and CPU (user + system) seconds of one run, and its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    run = subprocess.run(args, input=stdin_text.encode(), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if run.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({run.returncode}): {run.stderr.decode()[:500]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, run.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lyrcorr", nargs="?", default="build/bin/lyrcorr")
    parser.add_argument("--items", type=int, default=1_000_000)
    parser.add_argument("--links", type=int, default=800_000)
    parser.add_argument("--queries", type=int, default=1000)
    parser.add_argument("--reps", type=int, default=3)
    args = parser.parse_args()
    tool = os.path.abspath(args.lyrcorr)
    work = tempfile.mkdtemp(prefix="lyrcorr-batch-bench-")
    try:
        source = os.path.join(work, "flow.txt")
        database = os.path.join(work, "flow.lcdb")
        items, links = generate(source, args.items, args.links)
        subprocess.run([tool, "import", database, source], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.remove(source)
        per_block = max(1, args.items // 2000)
        text = queries(args.queries, 1000, per_block)
        print(f"items: {items}  links: {links}  queries: {args.queries}  "
              f"database: {os.path.getsize(database) >> 20} MB")
        results = {}
        for name, extra, commands in (("open only", [], ""),
                                      ("queries, text", [], text),
                                      ("queries, --json", ["--json"], text)):
            times, cpus = [], []
            for _ in range(args.reps):
                wall, cpu, out = timed([tool, "batch", database, "-"] + extra, commands)
                times.append(wall)
                cpus.append(cpu)
            if extra:
                answers = [json.loads(line) for line in out.decode().splitlines()]
                if len(answers) != args.queries or not all(a["ok"] for a in answers):
                    sys.exit("wrong --json answers")
            results[name] = (statistics.median(times), statistics.median(cpus))
            print(f"batch {name:16}: {results[name][0]:6.3f} s wall, {results[name][1]:6.3f} s cpu "
                  f"(medians of {args.reps})")
        for name in ("queries, text", "queries, --json"):
            wall = results[name][0] - results["open only"][0]
            cpu = results[name][1] - results["open only"][1]
            print(f"{args.queries} queries after opening ({name.split(', ')[1]}): {wall:6.3f} s wall, "
                  f"{cpu:6.3f} s cpu, {cpu / args.queries * 1e3:.3f} ms cpu per query")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
