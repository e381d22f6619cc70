"""Deleting items and containers in each mode, and renaming items."""
import pytest

import lyrcorr
from conftest import paths


def alive(rel):
    try:
        rel.sources
        return True
    except lyrcorr.StaleObjectError:
        return False


# For deleting syn/n0 (derived of rels[0], source of rels[2]): which relationships live on.
@pytest.mark.parametrize("mode,survivors", [
    ("keep", [True, True, True, True]),
    ("orphaned", [False, True, False, True]),
    ("orphaned_outgoing", [True, True, False, True]),
    ("orphaned_incoming", [False, True, True, True]),
])
def test_item_delete_modes(flow, mode, survivors):
    flow.item(1, 0).delete(mode=mode)
    assert [alive(r) for r in flow.rels] == survivors
    assert paths(flow.stages[1].items) == ["/syn/n1"]
    assert flow.db.item("/syn/n0") is None


def test_item_delete_default_keeps_relationships(flow):
    flow.item(1, 0).delete()
    assert flow.rels[0].derived == [] and flow.rels[2].sources == []


@pytest.mark.parametrize("mode,survivors", [
    ("keep", [True, True, True, True]),
    ("orphaned", [False, False, False, False]),
])
def test_container_delete_modes(flow, mode, survivors):
    syn = flow.stages[1]
    syn.delete(mode=mode)
    assert [alive(r) for r in flow.rels] == survivors
    assert paths(flow.db.top.containers) == ["/rtl/", "/lay/"]
    assert flow.db.item("/syn/n0") is None
    assert paths(flow.item(2, 0).sources()) == []


def test_bad_modes_and_the_top_container(flow):
    with pytest.raises(ValueError):
        flow.item(0, 0).delete(mode="all")
    with pytest.raises(ValueError):
        flow.stages[0].delete(mode="")
    with pytest.raises(lyrcorr.CannotDeleteTopContainer):
        flow.db.top.delete()
    assert flow.db.top.path == "/" and len(flow.db.top.containers) == 3


def test_rename_keeps_the_object_and_its_links(flow):
    syn0 = flow.item(1, 0)
    other_proxy = flow.db.item("/syn/n0")
    syn0.rename("m0")
    assert syn0.path == "/syn/m0" and other_proxy.path == "/syn/m0"
    assert flow.db.item("/syn/m0") == syn0 and flow.db.item("/syn/n0") is None
    assert paths(flow.stages[1].items) == ["/syn/m0", "/syn/n1"]
    assert paths(flow.item(2, 0).immediate_sources()) == ["/syn/m0"]


def test_rename_to_a_taken_name_raises(flow):
    with pytest.raises(lyrcorr.DuplicateObjectFound):
        flow.item(1, 0).rename("n1")
    assert flow.item(1, 0).name == "n0"


def test_rename_survives_commit(path):
    with lyrcorr.open(path, mode="w") as db:
        db.top.create_container("c").create_item("a").rename("b")
        db.commit()
    with lyrcorr.open(path) as db:
        assert paths(db.container("/c/").items) == ["/c/b"]
