#!/usr/bin/env python3
"""Times `lyrcorr import` of a generated flow: by default 1,000,000 items and 800,000
explicit relationships in 2,000 containers, items given in shuffled order.

usage: bench/lyrcorr_import_bench.py [build/bin/lyrcorr] [--items N] [--links N]

Prints one line per case: the parameters, wall-clock seconds, CPU seconds of the tool (user +
system), peak memory and the size of the database. The input and the database live in a
temporary directory that is removed afterwards.
"""
import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def generate(path, items, links):
    """Two stages /s0/ and /s1/ of 1000 blocks each; links from s0 to s1, every fifth one
    merging two sources, then further links shifted by seven items."""
    blocks = 1000
    per_block = max(1, items // (2 * blocks))
    rng = random.Random(1)
    written = 0
    with open(path, "w") as out:
        out.write("implicit /s0/ /s1/ both no-create\n")
        for stage, prefix in (("s0", "n"), ("s1", "m")):
            for b in range(blocks):
                names = [f"/{stage}/b{b}/{prefix}{j}" for j in range(per_block)]
                rng.shuffle(names)
                for i in range(0, per_block, 10):
                    out.write("item " + " ".join(names[i:i + 10]) + "\n")
        shift = 0
        while written < links:
            for b in range(blocks):
                for j in range(per_block):
                    if written >= links:
                        break
                    k = (j + shift) % per_block
                    if shift == 0 and j % 5 == 4:
                        out.write(f"link /s0/b{b}/n{j} /s0/b{b}/n{j - 1} -> /s1/b{b}/m{k}\n")
                    else:
                        out.write(f"link /s0/b{b}/n{j} -> /s1/b{b}/m{k}\n")
                    written += 1
            shift += 7
    return 2 * blocks * per_block, written


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lyrcorr", nargs="?", default="build/bin/lyrcorr")
    parser.add_argument("--items", type=int, default=1_000_000)
    parser.add_argument("--links", type=int, default=800_000)
    args = parser.parse_args()
    tool = os.path.abspath(args.lyrcorr)
    work = tempfile.mkdtemp(prefix="lyrcorr-bench-")
    try:
        source = os.path.join(work, "flow.txt")
        database = os.path.join(work, "flow.lcdb")
        items, links = generate(source, args.items, args.links)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        subprocess.run([tool, "import", database, source], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        print(f"items: {items}  links: {links}  input: {os.path.getsize(source) >> 20} MB")
        print(f"lyrcorr import : {wall:6.2f} s wall; {cpu:6.2f} s cpu; "
              f"{after.ru_maxrss >> 10} MB peak; database {os.path.getsize(database) >> 20} MB")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
