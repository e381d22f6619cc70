"""Explicit relationships: relate, their two sides, one-sided ones, errors, all or nothing."""
import pytest

import lyrcorr
from conftest import paths


def test_relate_records_both_sides(mem):
    c = mem.top.create_container("c")
    a, b, d, e = (c.create_item(n) for n in "abde")
    r = mem.relate([a, b], [d, e])
    assert r.sources == [a, b] and r.derived == [d, e]
    assert a.outgoing == [r] and d.incoming == [r]
    assert a.incoming == [] and d.outgoing == []


def test_one_sided_relationships(mem):
    a = mem.top.create_item("a")
    only_src = mem.relate([a], [])
    only_dst = mem.relate([], [a])
    assert only_src.sources == [a] and only_src.derived == []
    assert only_dst.sources == [] and only_dst.derived == [a]


def test_duplicates_in_a_side_count_once(mem):
    a, d = mem.top.create_item("a"), mem.top.create_item("d")
    r = mem.relate([a, a], [d])
    assert r.sources == [a]


@pytest.mark.parametrize("sources,derived", [
    ([], []),          # nothing at all
    (["a"], ["a"]),    # the same item on both sides
    (["a", "b"], ["d", "b"]),  # found only while adding the rest
])
def test_refused_relationships_leave_nothing_behind(mem, sources, derived):
    items = {n: mem.top.create_item(n) for n in "abd"}
    with pytest.raises(lyrcorr.SrcAndDstIdentical):
        mem.relate([items[n] for n in sources], [items[n] for n in derived])
    for item in items.values():
        assert item.outgoing == [] and item.incoming == []


def test_items_of_another_database_are_refused(mem):
    other = lyrcorr.open(None, mode="w")
    a = mem.top.create_item("a")
    x = other.top.create_item("x")
    with pytest.raises(ValueError):
        mem.relate([a], [x])
    with pytest.raises(ValueError):
        mem.relate([x], [a])
    assert a.outgoing == [] and x.incoming == []
    other.close()


def test_only_items_are_accepted(mem):
    c = mem.top.create_container("c")
    a = c.create_item("a")
    with pytest.raises(TypeError):
        mem.relate([c], [a])


def test_relationship_delete(flow):
    r = flow.rels[0]
    r.delete()
    assert flow.item(1, 0).incoming == []
    assert flow.item(0, 0).outgoing == []
    assert paths(flow.item(1, 0).sources()) == []
    with pytest.raises(lyrcorr.StaleObjectError):
        r.sources
