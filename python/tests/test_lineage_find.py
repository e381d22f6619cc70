"""Lineage subgraphs, search by pattern and property, immediate derived items."""
import pytest

import lyrcorr
from conftest import paths


def nodes(lineage):
    return [(item.path, hops, way) for item, hops, way in lineage.nodes]


def edges(lineage):
    return [(a.path, b.path, kind) for a, b, kind in lineage.edges]


def test_lineage_both_ways(flow):
    lin = flow.db.lineage(flow.item(1, 0))
    assert nodes(lin) == [("/syn/n0", 0, "start"), ("/rtl/n0", 1, "up"), ("/rtl/n1", 1, "up"),
                          ("/lay/n0", 1, "down")]
    assert edges(lin) == [("/rtl/n0", "/syn/n0", "explicit"), ("/rtl/n1", "/syn/n0", "explicit"),
                          ("/syn/n0", "/lay/n0", "explicit")]
    assert not lin.truncated


@pytest.mark.parametrize("direction,depth,expected,truncated", [
    ("up", 1, ["/lay/n0", "/syn/n0"], True),
    ("up", 2, ["/lay/n0", "/syn/n0", "/rtl/n0", "/rtl/n1"], False),
    ("up", None, ["/lay/n0", "/syn/n0", "/rtl/n0", "/rtl/n1"], False),
    ("down", 3, ["/lay/n0"], False),
    ("up", 0, ["/lay/n0"], True),
])
def test_lineage_direction_and_depth(flow, direction, depth, expected, truncated):
    lin = flow.db.lineage(flow.item(2, 0), direction=direction, depth=depth)
    assert [n[0] for n in nodes(lin)] == expected
    assert lin.truncated == truncated


def test_lineage_node_budget(flow):
    lin = flow.db.lineage(flow.item(1, 0), max_nodes=2)
    assert [n[0] for n in nodes(lin)] == ["/syn/n0", "/rtl/n0"] and lin.truncated
    assert edges(lin) == [("/rtl/n0", "/syn/n0", "explicit")]


def test_lineage_across_a_mapping_creates_nothing(mem):
    src, dst = mem.top.create_container("src"), mem.top.create_container("dst")
    a = src.create_item("a")
    dst.create_item("b")
    mem.map(src, dst, create=True)
    lin = mem.lineage(a)
    assert nodes(lin) == [("/src/a", 0, "start")]
    assert mem.item("/dst/a") is None
    dst.create_item("a")
    assert edges(mem.lineage(a)) == [("/src/a", "/dst/a", "implicit")]


def test_lineage_arguments(flow):
    with pytest.raises(ValueError):
        flow.db.lineage(flow.item(0, 0), direction="sideways")
    with pytest.raises(ValueError):
        flow.db.lineage(flow.item(0, 0), depth=-1)
    with pytest.raises(TypeError):
        flow.db.lineage(flow.stages[0])
    other = lyrcorr.open(None, mode="w")
    with pytest.raises(ValueError):
        other.lineage(flow.item(0, 0))
    other.close()


def test_immediate_derived(flow):
    assert paths(flow.item(0, 1).immediate_derived()) == ["/syn/n0", "/syn/n1"]
    assert paths(flow.item(1, 0).immediate_derived()) == ["/lay/n0"]
    assert flow.item(2, 0).immediate_derived() == []


@pytest.mark.parametrize("pattern,containers,expected", [
    ("**", False, ["/lay/n0", "/lay/n1", "/rtl/n0", "/rtl/n1", "/syn/n0", "/syn/n1"]),
    ("rtl/*", False, ["/rtl/n0", "/rtl/n1"]),
    ("/*/n1", False, ["/lay/n1", "/rtl/n1", "/syn/n1"]),
    ("/s*/", True, ["/syn/"]),
    ("**", True, ["/lay/", "/rtl/", "/syn/"]),
    ("/nothing/*", False, []),
])
def test_find_by_pattern(flow, pattern, containers, expected):
    assert paths(flow.db.find(pattern, containers=containers)) == expected


def test_find_by_property_and_limit(flow):
    flow.item(0, 0).properties["w"] = 3
    flow.item(1, 1).properties["w"] = 4
    flow.item(2, 1).properties["w"] = "three"
    flow.stages[1].properties["stage"] = 1
    assert paths(flow.db.find("**", prop="w")) == ["/lay/n1", "/rtl/n0", "/syn/n1"]
    assert paths(flow.db.find("**", prop="w", value=3)) == ["/rtl/n0"]
    assert paths(flow.db.find("**", prop="w", value="three")) == ["/lay/n1"]
    assert paths(flow.db.find("**", containers=True, prop="stage", value=1)) == ["/syn/"]
    assert paths(flow.db.find("**", limit=2)) == ["/lay/n0", "/lay/n1"]
    assert flow.db.find("**", limit=0) == []
    with pytest.raises(ValueError):
        flow.db.find("**", value=3)
    with pytest.raises(ValueError):
        flow.db.find("**", prop="w", value=2**40)
    with pytest.raises(TypeError):
        flow.db.find("**", prop="w", value=1.5)


def test_find_results_are_live_proxies(flow):
    (found,) = flow.db.find("/syn/n0")
    assert found == flow.item(1, 0)
    found.delete()
    with pytest.raises(lyrcorr.StaleObjectError):
        flow.item(1, 0).path
