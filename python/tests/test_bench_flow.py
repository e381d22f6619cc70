"""bench/python/flow.py at a small size: both sides build, reopen and answer every query
right (the script checks each answer and the checksums, and fails otherwise)."""
import os
import pathlib
import re
import subprocess
import sys

SOURCE_DIR = pathlib.Path(os.environ.get("LYR_CORR_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))


def test_small_flow_runs_and_agrees(tmp_path):
    script = SOURCE_DIR / "bench" / "python" / "flow.py"
    run = subprocess.run([sys.executable, str(script), "--stages", "4", "--groups", "2",
                          "--blocks", "3", "--items", "24", "--queries", "60", "--dir",
                          str(tmp_path)], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    returned = {}
    for side, phase, n in re.findall(r"side=(\w+) phase=([\w-]+) .*?returned=(\d+)", run.stdout):
        returned.setdefault(phase, {})[side] = int(n)
    assert set(returned) == {"query-up", "query-down", "immediate"}
    for phase, sides in returned.items():
        assert set(sides) == {"lyrcorr", "sqlite3"} and len(set(sides.values())) == 1, phase
    assert list(tmp_path.iterdir()) == []   # the script cleans up after itself
