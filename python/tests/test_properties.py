"""Properties: int and str values on every kind of object, the dict-like view, persistence."""
import pytest

import lyrcorr


@pytest.fixture
def objects(mem):
    c = mem.top.create_container("c")
    d = mem.top.create_container("d")
    a, b = c.create_item("a"), c.create_item("b")
    return {
        "container": c,
        "item": a,
        "relationship": mem.relate([a], [b]),
        "mapping": mem.map(c, d),
    }


@pytest.mark.parametrize("kind", ["container", "item", "relationship", "mapping"])
def test_dict_like_view(objects, kind):
    props = objects[kind].properties
    assert len(props) == 0 and "slack" not in props
    props["slack"] = -12
    props["kind"] = "net"
    props["zero"] = 0
    assert props["slack"] == -12 and props["kind"] == "net"
    assert props.get("slack") == -12 and props.get("none") is None and props.get("none", 7) == 7
    assert "kind" in props and 3 not in props
    assert len(props) == 3
    assert props.items() == [("kind", "net"), ("slack", -12), ("zero", 0)]
    assert props.keys() == ["kind", "slack", "zero"] and list(props) == props.keys()
    assert props.values() == ["net", -12, 0]
    del props["kind"]
    assert "kind" not in props and len(props) == 2
    props["slack"] = "now a string"
    assert props["slack"] == "now a string"


def test_missing_names(objects):
    props = objects["item"].properties
    with pytest.raises(KeyError):
        props["absent"]
    with pytest.raises(lyrcorr.PropertyDoesNotExist):
        props["absent"]
    with pytest.raises(KeyError):
        del props["absent"]


@pytest.mark.parametrize("value,error", [
    (2**31, ValueError), (-2**31 - 1, ValueError), (10**30, ValueError),
    (1.5, TypeError), (None, TypeError), (b"bytes", TypeError), ([1], TypeError),
])
def test_values_outside_the_two_types_are_refused(objects, value, error):
    props = objects["item"].properties
    with pytest.raises(error):
        props["p"] = value
    assert "p" not in props


def test_int32_limits_round_trip(objects):
    props = objects["item"].properties
    props["lo"], props["hi"] = -2**31, 2**31 - 1
    assert (props["lo"], props["hi"]) == (-2**31, 2**31 - 1)


def test_views_of_one_object_share_their_data(mem):
    a = mem.top.create_item("a")
    view = a.properties
    mem.item("/a").properties["x"] = 1
    assert view["x"] == 1


def test_properties_survive_commit_and_reopen(path):
    with lyrcorr.open(path, mode="w") as db:
        a = db.top.create_container("c").create_item("a")
        a.properties["slack"] = -12
        a.properties["kind"] = "net"
        db.top.container("c").properties["stage"] = 1
        db.commit()
    with lyrcorr.open(path) as db:
        assert db.item("/c/a").properties.items() == [("kind", "net"), ("slack", -12)]
        assert db.container("/c/").properties["stage"] == 1
