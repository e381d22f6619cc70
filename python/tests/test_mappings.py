"""Implicit relationships: map, directions, creation of counterparts, name rewrites."""
import pytest

import lyrcorr
from conftest import paths


@pytest.fixture
def sides(mem):
    src = mem.top.create_container("src")
    dst = mem.top.create_container("dst")
    src.create_container("blk").create_item("a")
    dst.create_container("blk").create_item("a")
    return src, dst


def test_map_attributes(mem, sides):
    src, dst = sides
    m = mem.map(src, dst, create=True, direction="both", pattern="(.*)", replacement="\\1_x")
    assert (m.source, m.destination) == (src, dst)
    assert (m.direction, m.create, m.pattern, m.replacement) == ("both", True, "(.*)", "\\1_x")
    assert mem.mappings == [m] and src.outgoing_mappings == [m] and dst.incoming_mappings == [m]
    plain = mem.map(dst, src)
    assert (plain.direction, plain.create, plain.pattern, plain.replacement) == (
        "src_to_dst", False, None, None)


@pytest.mark.parametrize("direction,down,up", [
    ("src_to_dst", ["/dst/blk/a"], []),
    ("dst_to_src", [], ["/src/blk/a"]),
    ("both", ["/dst/blk/a"], ["/src/blk/a"]),
])
def test_queries_walk_mappings_in_their_direction(mem, sides, direction, down, up):
    src, dst = sides
    mem.map(src, dst, direction=direction)
    assert paths(mem.item("/src/blk/a").derived()) == down
    assert paths(mem.item("/dst/blk/a").sources()) == up


def test_create_makes_missing_counterparts(mem, sides):
    src, dst = sides
    src.container("blk").create_item("new")
    mem.map(src, dst, create=True)
    assert paths(mem.item("/src/blk/new").derived()) == ["/dst/blk/new"]
    assert mem.item("/dst/blk/new") is not None


def test_pattern_rewrites_names(mem, sides):
    src, dst = sides
    dst.container("blk").create_item("a_placed")
    mem.map(src, dst, pattern="^(.+)$", replacement="$1_placed")
    assert paths(mem.item("/src/blk/a").derived()) == ["/dst/blk/a_placed"]


def test_errors(mem, sides):
    src, dst = sides
    with pytest.raises(lyrcorr.SrcAndDstIdentical):
        mem.map(src, src)
    with pytest.raises(lyrcorr.BadExpression) as error:
        mem.map(src, dst, pattern="(unclosed")
    assert "(unclosed" in str(error.value)
    with pytest.raises(lyrcorr.BadExpression):
        mem.map(src, dst, replacement="x")
    with pytest.raises(ValueError):
        mem.map(src, dst, direction="sideways")
    with pytest.raises(TypeError):
        mem.map(src, None)
    other = lyrcorr.open(None, mode="w")
    with pytest.raises(ValueError):
        mem.map(src, other.top)
    other.close()
    assert mem.mappings == []


def test_mapping_delete(mem, sides):
    src, dst = sides
    m = mem.map(src, dst)
    m.delete()
    assert mem.mappings == [] and src.outgoing_mappings == []
    assert paths(mem.item("/src/blk/a").derived()) == []
    with pytest.raises(lyrcorr.StaleObjectError):
        m.direction


def test_mappings_survive_commit_and_reopen(path):
    with lyrcorr.open(path, mode="w") as db:
        src, dst = db.top.create_container("src"), db.top.create_container("dst")
        db.map(src, dst, direction="both", pattern="(.*)", replacement="\\1")
        db.commit()
    with lyrcorr.open(path) as db:
        (m,) = db.mappings
        assert (m.source.path, m.destination.path, m.direction) == ("/src/", "/dst/", "both")
