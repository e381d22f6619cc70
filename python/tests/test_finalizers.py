"""Python code that runs in the middle of a call: a collection started while a result is
being made runs finalizers, and a finalizer may delete, flush or close. No list the library
is walking, and no pointer it handed out, may be used after that."""
import contextlib
import gc

import pytest

import lyrcorr
from conftest import Flow


class Saboteur:
    """Cyclic garbage whose finalizer does `action` once, whenever a collection finds it."""

    def __init__(self, action):
        self.action = action
        self.cycle = self

    def __del__(self):
        action, self.action = self.action, None
        if action:
            try:
                action()
            except lyrcorr.Error:
                pass


@contextlib.contextmanager
def saboteurs_waiting(action, count=20):
    """Leaves `count` saboteurs for the next collection, which comes with the next allocation."""
    threshold = gc.get_threshold()
    gc.collect()
    gc.disable()
    for _ in range(count):
        Saboteur(action)
    gc.set_threshold(1, 1, 1)
    gc.enable()
    try:
        yield
    finally:
        gc.set_threshold(*threshold)


def delete_everything(db):
    def action():
        for stage in db.top.containers:
            stage.delete(mode="orphaned")
    return action


SABOTAGE = {
    "delete": delete_everything,
    "flush": lambda db: db.flush_all,
    "close": lambda db: db.close,
}

CALLS = {
    "items": lambda f: f.stages[0].items,
    "containers": lambda f: f.db.top.containers,
    "sources": lambda f: f.item(2, 0).sources(),
    "derived": lambda f: f.item(0, 1).derived(),
    "immediate": lambda f: f.item(1, 0).immediate_sources(),
    "immediate derived": lambda f: f.item(0, 1).immediate_derived(),
    "lineage": lambda f: f.db.lineage(f.item(1, 0), depth=None).nodes,
    "find": lambda f: f.db.find("**"),
    "find containers": lambda f: f.db.find("**", containers=True),
    "incoming": lambda f: f.item(1, 0).incoming,
    "rel sources": lambda f: f.rels[0].sources,
    "mappings": lambda f: f.db.mappings,
    "properties": lambda f: f.item(0, 0).properties.items(),
    "property keys": lambda f: list(f.item(0, 0).properties),
    "repr": lambda f: repr(f.item(0, 0).properties),
}


@pytest.mark.parametrize("sabotage", sorted(SABOTAGE))
@pytest.mark.parametrize("call", sorted(CALLS))
def test_finalizers_during_a_call(path, sabotage, call):
    db = lyrcorr.open(path, mode="w")
    flow = Flow(db)
    for k in range(40):
        flow.stages[0].create_item("x%02d" % k)
        flow.item(0, 0).properties["p%02d" % k] = k
    db.map(flow.stages[0], flow.stages[1])
    db.commit()
    with saboteurs_waiting(SABOTAGE[sabotage](db)):
        try:
            result = CALLS[call](flow)
        except lyrcorr.StaleObjectError:
            result = None
    gc.collect()
    # Whatever came back is safe to use: live objects answer, dead ones raise.
    for obj in result if isinstance(result, list) else []:
        try:
            repr(obj)
            if hasattr(obj, "path"):
                obj.path
        except lyrcorr.StaleObjectError:
            pass
    db.close()
