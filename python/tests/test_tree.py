"""Containers and items: creation, lookup by name and by absolute path, lists, names."""
import pytest

import lyrcorr
from conftest import paths


def test_top_container(mem):
    top = mem.top
    assert top.name == "/" and top.path == "/" and top.parent is None


def test_names_paths_and_parents(mem):
    rtl = mem.top.create_container("rtl")
    sub = rtl.create_container("sub")
    a = sub.create_item("a")
    assert (rtl.name, rtl.path) == ("rtl", "/rtl/")
    assert (sub.name, sub.path) == ("sub", "/rtl/sub/")
    assert (a.name, a.path) == ("a", "/rtl/sub/a")
    assert a.parent == sub and sub.parent == rtl and rtl.parent == mem.top


def test_lookup_by_name(mem):
    rtl = mem.top.create_container("rtl")
    a = rtl.create_item("a")
    assert rtl.item("a") == a and rtl.item("b") is None
    assert mem.top.container("rtl") == rtl and mem.top.container("syn") is None
    assert rtl.container("a") is None  # an item is no container


@pytest.mark.parametrize("path,expected", [
    ("/rtl/sub/a", "/rtl/sub/a"),
    ("/rtl/x/y", "/rtl/x/y"),      # an item name holding "/"
    ("/rtl/sub/b", None),
    ("/rtl/sub/", None),          # a container path names no item
    ("/nope/a", None),
    ("/", None),
])
def test_item_by_path(mem, path, expected):
    rtl = mem.top.create_container("rtl")
    rtl.create_container("sub").create_item("a")
    rtl.create_item("x/y")
    found = mem.item(path)
    assert (found.path if found else None) == expected


@pytest.mark.parametrize("path,expected", [
    ("/", "/"), ("/rtl/", "/rtl/"), ("/rtl", "/rtl/"), ("/rtl/sub/", "/rtl/sub/"),
    ("/rtl/nope/", None), ("/nope", None),
])
def test_container_by_path(mem, path, expected):
    mem.top.create_container("rtl").create_container("sub")
    found = mem.container(path)
    assert (found.path if found else None) == expected


@pytest.mark.parametrize("path", ["rtl/a", "", "a"])
def test_relative_paths_are_refused(mem, path):
    with pytest.raises(ValueError):
        mem.item(path)
    with pytest.raises(ValueError):
        mem.container(path)


def test_lists_in_library_order(mem):
    c = mem.top.create_container("c")
    for name in ["b", "a", "c", "B"]:
        c.create_item(name)
    for name in ["z", "x", "y"]:
        c.create_container(name)
    assert [i.name for i in c.items] == ["B", "a", "b", "c"]      # sorted byte-wise
    assert [k.name for k in c.containers] == ["z", "x", "y"]       # order of creation


def test_duplicate_names_raise(mem):
    c = mem.top.create_container("c")
    c.create_item("a")
    c.create_container("k")
    with pytest.raises(lyrcorr.DuplicateObjectFound):
        c.create_item("a")
    with pytest.raises(lyrcorr.DuplicateObjectFound):
        mem.top.create_container("c")
    assert paths(c.items) == ["/c/a"]


def test_names_are_unicode(mem):
    c = mem.top.create_container("stufe_ä")
    i = c.create_item("netz_ø")
    assert i.path == "/stufe_ä/netz_ø"
    assert mem.item("/stufe_ä/netz_ø") == i
