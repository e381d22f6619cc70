"""Equality, hashing and repr of the proxies."""
import lyrcorr
from conftest import Flow


def test_two_proxies_of_one_object_are_equal_and_hash_equal(mem):
    flow = Flow(mem)
    m = mem.map(flow.stages[0], flow.stages[1])
    pairs = [
        (flow.item(1, 0), mem.item("/syn/n0")),
        (flow.item(1, 0), flow.item(2, 0).immediate_sources()[0]),
        (flow.stages[1], mem.container("/syn/")),
        (flow.stages[1], flow.item(1, 0).parent),
        (mem.top, mem.top),
        (flow.rels[0], flow.item(1, 0).incoming[0]),
        (m, mem.mappings[0]),
    ]
    for a, b in pairs:
        assert a is not b
        assert a == b and not (a != b) and hash(a) == hash(b)
    assert len({flow.item(1, 0), mem.item("/syn/n0"), mem.item("/syn/n1")}) == 2


def test_different_objects_are_different(mem):
    flow = Flow(mem)
    other = lyrcorr.open(None, mode="w")
    twin = Flow(other)
    assert flow.item(0, 0) != flow.item(0, 1)
    assert flow.item(0, 0) != twin.item(0, 0)            # same path, other database
    assert flow.stages[0] != twin.stages[0]
    assert flow.rels[0] != flow.rels[1]
    assert flow.item(0, 0) != flow.stages[0] and flow.item(0, 0) != "/rtl/n0"
    other.close()


def test_equality_holds_after_delete_and_close(mem):
    a = mem.top.create_item("a")
    b = mem.item("/a")
    a.delete()
    assert a == b and hash(a) == hash(b)
    c = mem.top.create_container("c")
    d = mem.container("/c/")
    mem.close()
    assert c == d and hash(c) == hash(d)


def test_repr_shows_kind_and_path(mem):
    flow = Flow(mem)
    m = mem.map(flow.stages[0], flow.stages[1])
    assert repr(flow.item(1, 0)) == "<lyrcorr.Item '/syn/n0'>"
    assert repr(flow.stages[1]) == "<lyrcorr.Container '/syn/'>"
    assert repr(mem.top) == "<lyrcorr.Container '/'>"
    assert repr(flow.rels[0]) == "<lyrcorr.Relationship ['/rtl/n0', '/rtl/n1'] -> ['/syn/n0']>"
    assert repr(m) == "<lyrcorr.Mapping '/rtl/' -> '/syn/'>"
    flow.item(0, 0).properties["w"] = 3
    assert repr(flow.item(0, 0).properties) == "<lyrcorr.Properties {'w': 3}>"
