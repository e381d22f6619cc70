"""The README's Python example runs as written and prints what the README says."""
import os
import pathlib
import re
import subprocess
import sys

SOURCE_DIR = pathlib.Path(os.environ.get("LYR_CORR_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))


def readme_section():
    text = (SOURCE_DIR / "README.md").read_text()
    return text.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]


def test_example_runs_as_written(tmp_path):
    section = readme_section()
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    promised = re.search(r"It prints `([^`]*)`", section).group(1)
    script = tmp_path / "example.py"
    script.write_text(example)
    run = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == promised
    assert (tmp_path / "flow.lyr").exists()
