"""The four tracing queries on the three-stage flow of conftest."""
import pytest

import lyrcorr
from conftest import paths


def test_sources_beneath_top_by_default(flow):
    assert paths(flow.item(2, 0).sources()) == ["/syn/n0", "/rtl/n0", "/rtl/n1"]
    assert paths(flow.item(2, 1).sources()) == ["/syn/n1", "/rtl/n1"]


def test_sources_in_and_beneath(flow):
    lay0 = flow.item(2, 0)
    rtl = flow.stages[0]
    assert paths(lay0.sources(in_=rtl)) == ["/rtl/n0", "/rtl/n1"]
    assert paths(lay0.sources(beneath=rtl)) == ["/rtl/n0", "/rtl/n1"]
    assert paths(lay0.sources(in_=flow.db.top)) == []      # no item directly in "/"
    with pytest.raises(ValueError):
        lay0.sources(in_=rtl, beneath=rtl)


def test_derived(flow):
    assert paths(flow.item(0, 1).derived()) == ["/syn/n0", "/lay/n0", "/syn/n1", "/lay/n1"]
    assert paths(flow.item(0, 1).derived(beneath=flow.stages[2])) == ["/lay/n0", "/lay/n1"]
    assert flow.item(2, 0).derived() == []


def test_immediate_sources(flow):
    assert paths(flow.item(1, 0).immediate_sources()) == ["/rtl/n0", "/rtl/n1"]
    assert flow.item(0, 0).immediate_sources() == []


def test_scopes_of_another_database_are_refused(flow):
    other = lyrcorr.open(None, mode="w")
    with pytest.raises(ValueError):
        flow.item(2, 0).sources(beneath=other.top)
    with pytest.raises(ValueError):
        flow.item(2, 0).sources(in_=other.top)
    with pytest.raises(ValueError):
        flow.item(0, 0).derived(beneath=other.top)
    other.close()


def test_results_are_items_of_the_database(flow):
    (syn0,) = flow.item(2, 0).immediate_sources()
    assert syn0 == flow.item(1, 0)
    syn0.properties["seen"] = 1
    assert flow.item(1, 0).properties["seen"] == 1
