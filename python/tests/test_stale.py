"""Objects outliving what they stand for: deleted, flushed, closed. Nothing may crash; every
use of a dead object raises StaleObjectError, and flushed objects are found again."""
import gc

import pytest

import lyrcorr
from conftest import Flow, paths


def uses(obj):
    """Every operation of an object, each as a callable."""
    if isinstance(obj, lyrcorr.Item):
        return [lambda: obj.name, lambda: obj.path, lambda: obj.parent, lambda: obj.properties,
                lambda: obj.sources(), lambda: obj.derived(), lambda: obj.immediate_sources(),
                lambda: obj.immediate_derived(),
                lambda: obj.incoming, lambda: obj.outgoing, lambda: obj.rename("zz"),
                lambda: obj.delete()]
    if isinstance(obj, lyrcorr.Container):
        return [lambda: obj.name, lambda: obj.path, lambda: obj.parent, lambda: obj.properties,
                lambda: obj.items, lambda: obj.containers, lambda: obj.item("a"),
                lambda: obj.container("a"), lambda: obj.create_item("new"),
                lambda: obj.create_container("new"), lambda: obj.outgoing_mappings,
                lambda: obj.incoming_mappings, lambda: obj.delete()]
    if isinstance(obj, lyrcorr.Relationship):
        return [lambda: obj.sources, lambda: obj.derived, lambda: obj.properties,
                lambda: obj.delete()]
    if isinstance(obj, lyrcorr.Mapping):
        return [lambda: obj.source, lambda: obj.destination, lambda: obj.direction,
                lambda: obj.create, lambda: obj.pattern, lambda: obj.replacement,
                lambda: obj.properties, lambda: obj.delete()]
    if isinstance(obj, lyrcorr.Properties):
        return [lambda: obj["a"], lambda: obj.get("a"), lambda: obj.__setitem__("a", 1),
                lambda: obj.__delitem__("a"), lambda: "a" in obj, lambda: len(obj),
                lambda: obj.items(), lambda: obj.keys(), lambda: obj.values(), lambda: list(obj)]
    raise AssertionError(obj)


def assert_stale(obj, state):
    for use in uses(obj):
        with pytest.raises(lyrcorr.StaleObjectError):
            use()
    assert "(%s)" % state in repr(obj)


def all_kinds(db):
    """One object of each kind, with a properties view of each."""
    flow = Flow(db)
    m = db.map(flow.stages[0], flow.stages[1])
    objs = [flow.item(1, 0), flow.stages[1], flow.rels[0], m]
    return objs + [o.properties for o in objs]


def test_everything_after_close(mem):
    objs = all_kinds(mem)
    mem.close()
    for obj in objs:
        assert_stale(obj, "closed")


def test_objects_keep_a_dropped_database_alive_until_they_go(path):
    db = lyrcorr.open(path, mode="w")
    item = db.top.create_container("c").create_item("a")
    del db
    gc.collect()
    assert item.path == "/c/a"          # the database stays open while an object needs it
    item.properties["x"] = 1
    del item
    gc.collect()                         # the last reference closes it, without committing
    with lyrcorr.open(path) as again:
        assert again.top.containers == []


def test_item_after_delete(mem):
    flow = Flow(mem)
    item = flow.item(1, 0)
    twin = mem.item("/syn/n0")
    props = item.properties
    item.delete()
    assert_stale(item, "deleted")
    assert_stale(twin, "deleted")
    assert_stale(props, "deleted")


def test_a_new_item_in_the_freed_slot_is_not_the_old_one(mem):
    c = mem.top.create_container("c")
    old = c.create_item("a")
    old.delete()
    new = c.create_item("a")               # takes the freed pool slot
    assert new != old
    with pytest.raises(lyrcorr.StaleObjectError):
        old.path
    assert new.path == "/c/a"


def test_a_new_relationship_in_the_freed_slot_is_not_the_old_one(mem):
    a, b = mem.top.create_item("a"), mem.top.create_item("b")
    old = mem.relate([a], [b])
    old.delete()
    new = mem.relate([b], [a])
    assert new != old
    with pytest.raises(lyrcorr.StaleObjectError):
        old.sources


def test_relationships_that_die_with_an_item(mem):
    flow = Flow(mem)
    flow.item(1, 0).delete(mode="orphaned")
    assert_stale(flow.rels[0], "deleted")
    assert_stale(flow.rels[2], "deleted")
    assert paths(flow.rels[1].sources) == ["/rtl/n1"]


def test_container_delete_kills_the_subtree(mem):
    flow = Flow(mem)
    syn = flow.stages[1]
    sub = syn.create_container("sub")
    deep = sub.create_item("deep")
    m_out = mem.map(syn, flow.stages[2])
    m_in = mem.map(flow.stages[0], sub)
    keep = mem.map(flow.stages[0], flow.stages[2])
    syn.delete(mode="orphaned")
    for obj in [syn, sub, deep, flow.item(1, 0), flow.item(1, 1), m_out, m_in,
                flow.rels[0], flow.rels[3]]:
        assert_stale(obj, "deleted")
    assert mem.mappings == [keep] and keep.source == flow.stages[0]
    assert flow.item(2, 0).path == "/lay/n0"


def test_mapping_dies_with_either_container(mem):
    a, b = mem.top.create_container("a"), mem.top.create_container("b")
    m = mem.map(a, b)
    b.delete()
    assert_stale(m, "deleted")
    assert a.outgoing_mappings == []


def test_flush_all_finds_objects_again(path):
    db = lyrcorr.open(path, mode="w")
    flow = Flow(db)
    for k in range(300):                # more than one pool of items and relationships
        flow.stages[0].create_item("x%03d" % k)
    db.commit()
    item, rel, stage, props = flow.item(2, 0), flow.rels[2], flow.stages[1], flow.item(1, 0).properties
    props["slack"] = 5
    db.flush_all()
    assert item.path == "/lay/n0"
    assert paths(item.sources()) == ["/syn/n0", "/rtl/n0", "/rtl/n1"]
    assert paths(rel.sources) == ["/syn/n0"] and paths(rel.derived) == ["/lay/n0"]
    assert paths(stage.items) == ["/syn/n0", "/syn/n1"]
    assert props["slack"] == 5
    assert db.item("/rtl/x299") is not None
    db.flush_all()
    item.delete()
    db.flush_all()
    assert_stale(item, "deleted")
    db.close()


def test_flush_all_then_delete_then_reuse(path):
    db = lyrcorr.open(path, mode="w")
    c = db.top.create_container("c")
    items = [c.create_item("i%03d" % k) for k in range(200)]
    db.commit()
    db.flush_all()
    items[5].delete()
    db.flush_all()
    fresh = c.create_item("i005")
    assert items[5] != fresh
    assert_stale(items[5], "deleted")
    assert [i.name for i in items[:5]] == ["i000", "i001", "i002", "i003", "i004"]
    db.close()


def test_stale_objects_are_refused_as_arguments(mem):
    flow = Flow(mem)
    dead = flow.item(0, 0)
    dead.delete()
    gone = flow.stages[2]
    gone.delete()
    with pytest.raises(lyrcorr.StaleObjectError):
        mem.relate([dead], [flow.item(1, 1)])
    with pytest.raises(lyrcorr.StaleObjectError):
        mem.map(flow.stages[0], gone)
    with pytest.raises(lyrcorr.StaleObjectError):
        flow.item(1, 0).sources(beneath=gone)
    with pytest.raises(lyrcorr.StaleObjectError):
        mem.lineage(dead)
    assert flow.item(1, 1).incoming == [flow.rels[1]]


def test_objects_of_a_closed_database_as_arguments(mem):
    other = lyrcorr.open(None, mode="w")
    stranger = other.top.create_item("s")
    other.close()
    with pytest.raises(ValueError):
        mem.relate([stranger], [mem.top.create_item("a")])
