"""A database written, committed and read back: tree, relationships, queries."""
import lyrcorr
from conftest import Flow, paths


def test_commit_and_reopen(path):
    with lyrcorr.open(path, mode="w") as db:
        Flow(db)
        db.commit()
    with lyrcorr.open(path) as db:
        assert paths(db.top.containers) == ["/rtl/", "/syn/", "/lay/"]
        lay0 = db.item("/lay/n0")
        assert paths(lay0.sources()) == ["/syn/n0", "/rtl/n0", "/rtl/n1"]
        assert paths(db.item("/rtl/n1").derived()) == ["/syn/n0", "/lay/n0", "/syn/n1", "/lay/n1"]
        (r,) = lay0.incoming
        assert paths(r.sources) == ["/syn/n0"]


def test_reopen_for_writing_and_commit_again(path):
    with lyrcorr.open(path, mode="w") as db:
        Flow(db)
        db.commit()
    with lyrcorr.open(path, mode="w") as db:
        db.item("/lay/n1").delete()
        new = db.container("/lay/").create_item("n2")
        db.relate([db.item("/syn/n1")], [new])
        db.commit()
    with lyrcorr.open(path) as db:
        assert paths(db.container("/lay/").items) == ["/lay/n0", "/lay/n2"]
        assert paths(db.item("/lay/n2").sources()) == ["/syn/n1", "/rtl/n1"]


def test_many_items_across_pools(path):
    with lyrcorr.open(path, mode="w") as db:
        a, b = db.top.create_container("a"), db.top.create_container("b")
        for k in range(1000):
            db.relate([a.create_item("i%04d" % k)], [b.create_item("i%04d" % k)])
        db.commit()
    with lyrcorr.open(path) as db:
        assert len(db.container("/b/").items) == 1000
        assert paths(db.item("/b/i0777").immediate_sources()) == ["/a/i0777"]
