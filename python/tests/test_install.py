"""cmake --install puts the module where the prefix's Python looks, and it runs from there."""
import os
import pathlib
import subprocess
import sys

import pytest

BINARY_DIR = os.environ.get("LYR_CORR_BINARY_DIR")


@pytest.mark.skipif(not BINARY_DIR, reason="needs the build tree (run under ctest)")
def test_installed_module_imports_from_the_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    # cmake itself runs without the sanitizer runtime a sanitizer build preloads.
    plain = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    install = subprocess.run(["cmake", "--install", BINARY_DIR, "--prefix", str(prefix)],
                             env=plain, capture_output=True, text=True, timeout=300)
    assert install.returncode == 0, install.stderr
    (module,) = prefix.rglob("lyrcorr*.so")
    assert (module.parent / "lyrcorr.pyi").exists()
    # A Python whose prefix is `prefix` searches these directories.
    probe = "import site, sys; print('\\n'.join(site.getsitepackages(prefixes=[sys.argv[1]])))"
    searched = subprocess.run([sys.executable, "-c", probe, str(prefix)], check=True,
                              capture_output=True, text=True).stdout.split()
    assert str(module.parent) in searched
    # Imported from there, with no build tree on the path: the installed library is found
    # through the module's run path.
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(module.parent)
    check = ("import lyrcorr, sys; db = lyrcorr.open(None, mode='w'); "
             "print(db.top.create_item('a').path, lyrcorr.__file__)")
    run = subprocess.run([sys.executable, "-c", check], cwd=tmp_path, env=env,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    path, where = run.stdout.split()
    assert path == "/a" and pathlib.Path(where).parent == module.parent
    maps = subprocess.run([sys.executable, "-c", "import lyrcorr; print(open('/proc/self/maps').read())"],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=60).stdout
    loaded = {line.split()[-1] for line in maps.splitlines() if "libLyr_Corr" in line}
    assert loaded and all(p.startswith(str(prefix)) for p in loaded), loaded
