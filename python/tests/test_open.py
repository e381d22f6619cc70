"""Opening databases: modes, memory, files, the context manager, modified and commit."""
import os
import pathlib

import pytest

import lyrcorr


def test_memory_database_is_usable_but_cannot_commit():
    for path in (None, ""):
        db = lyrcorr.open(path, mode="w")
        assert db.path is None
        db.top.create_item("a")
        assert db.modified
        with pytest.raises(lyrcorr.DatabaseIsReadonly):
            db.commit()
        db.close()


def test_write_mode_creates_the_file_at_once(path):
    db = lyrcorr.open(path, mode="w")
    assert os.path.exists(path)
    assert db.path == path and not db.read_only and not db.modified
    db.close()


def test_read_mode_is_the_default_and_refuses_commit(path):
    lyrcorr.open(path, mode="w").close()
    db = lyrcorr.open(path)
    assert db.read_only
    with pytest.raises(lyrcorr.DatabaseIsReadonly) as error:
        db.commit()
    assert path in str(error.value)
    db.close()


def test_read_mode_of_a_missing_file_raises_instead_of_an_empty_graph(path):
    with pytest.raises(FileNotFoundError):
        lyrcorr.open(path)
    assert not os.path.exists(path)


def test_path_like_objects_are_accepted(path):
    with lyrcorr.open(pathlib.Path(path), mode="w") as db:
        assert db.path == path


@pytest.mark.parametrize("mode", ["rw", "a", "", "R"])
def test_unknown_modes_are_refused(path, mode):
    with pytest.raises(ValueError):
        lyrcorr.open(path, mode=mode)


def test_a_file_that_is_no_database_raises_the_library_error(path):
    with open(path, "wb") as f:
        f.write(b"not a correlation database" * 10)
    with pytest.raises(lyrcorr.Error):
        lyrcorr.open(path)


def test_context_manager_closes_without_committing(path):
    with lyrcorr.open(path, mode="w") as db:
        db.top.create_item("kept")
        db.commit()
        db.top.create_item("lost")
    assert db.closed
    with lyrcorr.open(path) as db:
        assert [i.name for i in db.top.items] == ["kept"]


def test_context_manager_closes_on_an_exception(path):
    with pytest.raises(RuntimeError):
        with lyrcorr.open(path, mode="w") as db:
            raise RuntimeError("boom")
    assert db.closed


def test_modified_follows_changes_and_commits(path):
    with lyrcorr.open(path, mode="w") as db:
        assert not db.modified
        db.top.create_container("c").create_item("a")
        assert db.modified
        db.commit()
        assert not db.modified
        db.commit()  # nothing to write: no error


def test_close_twice_and_repr(path):
    db = lyrcorr.open(path, mode="w")
    assert "w>" in repr(db)
    db.close()
    db.close()
    assert db.closed and "closed" in repr(db)
    with pytest.raises(lyrcorr.StaleObjectError):
        db.top
    with pytest.raises(lyrcorr.StaleObjectError):
        db.commit()
