"""Shared fixtures of the lyrcorr tests: databases in memory and on disk, a small flow."""
import pytest

import lyrcorr


@pytest.fixture
def mem():
    """A read-write database held in memory."""
    db = lyrcorr.open(None, mode="w")
    yield db
    db.close()


@pytest.fixture
def path(tmp_path):
    """The path of a database file that does not exist yet."""
    return str(tmp_path / "flow.lyr")


class Flow:
    """Three stages rtl -> syn -> lay with two nets each: syn/n{k} comes from rtl/n{k}
    (and syn/n0 also from rtl/n1), lay/n{k} from syn/n{k}."""

    def __init__(self, db):
        self.db = db
        self.stages = [db.top.create_container(name) for name in ("rtl", "syn", "lay")]
        self.items = [[stage.create_item("n%d" % k) for k in range(2)] for stage in self.stages]
        rtl, syn, lay = self.items
        self.rels = [
            db.relate([rtl[0], rtl[1]], [syn[0]]),
            db.relate([rtl[1]], [syn[1]]),
            db.relate([syn[0]], [lay[0]]),
            db.relate([syn[1]], [lay[1]]),
        ]

    def item(self, stage, k):
        return self.items[stage][k]


@pytest.fixture
def flow(mem):
    return Flow(mem)


def paths(objects):
    return [o.path for o in objects]
