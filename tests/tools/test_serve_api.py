"""`lyrcorr serve` and `lyrcorr export --format html`, driven as a client would.

The server runs as a child process on a free loopback port against the database of
web_fixture.py (about 300 items, some with hostile names); requests go through http.client,
which sends request targets exactly as written (no path normalisation).
LYRCORR names the executable (ctest sets it).
"""

import hashlib
import http.client
import json
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.parse

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_fixture  # noqa: E402

LYRCORR = os.environ.get("LYRCORR", "lyrcorr")
DATA_ELEMENT = re.compile(
    rb'<script id="lyr-data" type="application/json">(.*?)</script>', re.DOTALL)


class Server:
    """A running `lyrcorr serve`; stop() ends it with a signal and returns its exit status."""

    def __init__(self, db, *extra):
        # The log goes to a file: a pipe that nobody reads would fill up and stop the server.
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([LYRCORR, "serve", db, "--port", "0", *extra],
                                        stdout=subprocess.PIPE, stderr=self.log)
        line = self.process.stdout.readline().decode()
        match = re.fullmatch(r"lyrcorr serve: listening on http://127\.0\.0\.1:(\d+)/\n", line)
        if not match:
            self.process.kill()
            raise AssertionError("no listening line: %r %r" % (line, self.read_log()))
        self.port = int(match.group(1))
        self.stderr = b""

    def read_log(self):
        self.log.seek(0)
        return self.log.read()

    def request(self, target, method="GET", body=None):
        """(status, headers, body bytes) of one request with `target` sent as it is."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, target, body=body)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def get(self, path, **params):
        """(status, JSON document) of GET path?params, the parameters URL-encoded."""
        target = path + ("?" + urllib.parse.urlencode(params) if params else "")
        status, headers, body = self.request(target)
        assert headers["Content-Type"] == "application/json; charset=utf-8", target
        return status, json.loads(body)

    def ok(self, path, **params):
        status, document = self.get(path, **params)
        assert status == 200, (path, params, document)
        return document

    def stop(self, signum=signal.SIGTERM):
        self.process.send_signal(signum)
        self.process.communicate(timeout=30)
        self.stderr = self.read_log()
        self.log.close()
        return self.process.returncode


@pytest.fixture(scope="module")
def db(tmp_path_factory):
    return web_fixture.build(LYRCORR, str(tmp_path_factory.mktemp("serve") / "web.lcdb"))


@pytest.fixture(scope="module")
def server(db):
    running = Server(db)
    yield running
    assert running.stop() == 0, running.stderr


def run_tool(*args):
    return subprocess.run([LYRCORR, *args], capture_output=True, timeout=60)


def tool_json(*args):
    result = run_tool(*args)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


# --- the page -------------------------------------------------------------------------------

def test_page_is_served_with_an_empty_data_element(server):
    status, headers, body = server.request("/")
    assert status == 200
    assert headers["Content-Type"] == "text/html; charset=utf-8"
    assert DATA_ELEMENT.findall(body) == [b"null"]


# --- search -----------------------------------------------------------------------------------

def test_search_finds_names_by_pattern(server):
    found = server.ok("/api/search", q="/rtl/top/blk0/n0*")
    assert found == {"pattern": "/rtl/top/blk0/n0*", "truncated": False,
                     "items": ["/rtl/top/blk0/n%02d" % i for i in range(10)]}
    assert server.ok("/api/search", q="**/*img*")["items"] == sorted(
        web_fixture.hostile_item(stage, web_fixture.IMG) for stage in ("place", "rtl", "synth"))


def test_search_limit_and_truncation(server):
    assert len(server.ok("/api/search", q="**/n1*")["items"]) == 20   # the default limit
    cut = server.ok("/api/search", q="/route/**", limit="3")
    assert cut["items"] == ["/route/top/blk0/n00_r", "/route/top/blk0/n01_r",
                            "/route/top/blk0/n02_r"]
    assert cut["truncated"] is True
    exact = server.ok("/api/search", q="/route/top/blk0/n0[0-2]_r", limit="3")
    assert exact["truncated"] is False and len(exact["items"]) == 3


def test_search_for_containers(server):
    found = server.ok("/api/search", q="/*/top/", containers="1")
    assert found == {"pattern": "/*/top/", "truncated": False,
                     "containers": ["/place/top/", "/route/top/", "/rtl/top/", "/synth/top/"]}
    # The name "<b>bold</b>" holds a "/", which only ** matches.
    assert server.ok("/api/search", q="/rtl/<b>**", containers="1")["containers"] == [
        web_fixture.HOSTILE_CONTAINER]
    assert server.ok("/api/search", q="/rtl/*/", containers="1")["containers"] == ["/rtl/top/"]


# --- items ------------------------------------------------------------------------------------

def test_item_answer_is_show_json_plus_neighbours(server, db):
    for name in ("/synth/top/blk1/n05", web_fixture.HOSTILE_PROPERTY_ITEM, web_fixture.REPORT):
        answer = server.ok("/api/item", name=name)
        neighbours = {key: answer.pop(key)
                      for key in ("up", "down", "up_truncated", "down_truncated")}
        assert answer == tool_json("show", db, name, "--json")
        assert neighbours["up"] == [n["name"] for n in tool_json(
            "lineage", db, name, "--up", "--depth", "1", "--json")["nodes"][1:]]
        assert neighbours["down"] == [n["name"] for n in tool_json(
            "lineage", db, name, "--down", "--depth", "1", "--json")["nodes"][1:]]
        assert neighbours["up_truncated"] is False and neighbours["down_truncated"] is False


def test_item_neighbours_across_explicit_and_implicit_relationships(server):
    synth = server.ok("/api/item", name="/synth/top/blk0/n05")
    assert synth["up"] == ["/rtl/top/blk0/n05", "/rtl/top/blk0/n06"]   # a merge
    assert synth["down"] == ["/place/top/blk0/n05"]                   # by the implicit one
    assert synth["downstream_via"][0]["source"] == "/synth/"
    place = server.ok("/api/item", name="/place/top/blk0/n05")
    assert place["up"] == ["/synth/top/blk0/n05"]
    assert place["down"] == ["/route/top/blk0/n05_r"]


def test_hostile_names_and_values_come_back_as_the_same_text(server):
    answer = server.ok("/api/item", name=web_fixture.HOSTILE_PROPERTY_ITEM)
    assert answer["name"] == "/rtl/top/hostile/<img src=x onerror=alert(1)>"
    for key, value in web_fixture.HOSTILE_PROPERTIES.items():
        assert answer["properties"][key] == value
    for name in web_fixture.HOSTILE_NAMES:
        item = web_fixture.hostile_item("synth", name)
        answer = server.ok("/api/item", name=item)
        assert answer["name"] == item
        assert web_fixture.hostile_item("rtl", name) in answer["up"]
        assert answer["down"] == [web_fixture.hostile_item("place", name)]
    bold = server.ok("/api/item", name=web_fixture.HOSTILE_CONTAINER_ITEM)
    assert bold["container"] == web_fixture.HOSTILE_CONTAINER


def test_names_that_are_not_utf8_are_found_by_either_spelling(server):
    as_json = web_fixture.hostile_item("rtl", web_fixture.NOT_UTF8)   # U+00FF U+00FE
    assert server.ok("/api/item", name=as_json)["name"] == as_json
    # The raw bytes, percent-encoded.
    status, _, body = server.request("/api/item?name=/rtl/top/hostile/bad%FF%FEname")
    assert status == 200 and json.loads(body)["name"] == as_json
    # The command line's escaped spelling of a name holding "/".
    assert server.ok("/api/item", name="/rtl/top/hostile/a\\/b")["name"] == \
        "/rtl/top/hostile/a/b"


# --- lineage ----------------------------------------------------------------------------------

def test_lineage_depth_direction_and_budget(server):
    start = web_fixture.CHAIN[1]
    names = lambda doc: [node["name"] for node in doc["nodes"]]  # noqa: E731
    one = server.ok("/api/lineage", name=start)               # defaults: both, 1 hop
    assert names(one) == [start, web_fixture.CHAIN[0], web_fixture.CHAIN[2]]
    assert one["truncated"] is True
    assert [e["kind"] for e in one["edges"]] == ["explicit", "implicit"]
    assert len(server.ok("/api/lineage", name=start, depth="2")["nodes"]) == 4
    everything = server.ok("/api/lineage", name=start, depth="unlimited")
    assert names(everything) == [start, web_fixture.CHAIN[0], web_fixture.CHAIN[2],
                                 web_fixture.CHAIN[3], web_fixture.CHAIN[4]]
    assert everything["truncated"] is False
    up = server.ok("/api/lineage", name=start, direction="up", depth="5")
    assert [(n["hops"], n["direction"]) for n in up["nodes"]] == [(0, "start"), (1, "up")]
    cut = server.ok("/api/lineage", name=start, depth="3", max_nodes="2")
    assert len(cut["nodes"]) == 2 and cut["truncated"] is True


def test_lineage_answer_is_lineage_json(server, db):
    name = web_fixture.hostile_item("synth", web_fixture.IMG)
    answer = server.ok("/api/lineage", name=name, direction="both", depth="3", max_nodes="50")
    assert answer == tool_json("lineage", db, name, "--both", "--depth", "3",
                               "--max-nodes", "50", "--json")
    assert web_fixture.HOSTILE_CONTAINER_ITEM in [node["name"] for node in answer["nodes"]]


# --- tree -------------------------------------------------------------------------------------

def test_tree_one_level_at_a_time(server):
    top = server.ok("/api/tree")
    assert top == {"container": "/", "containers": ["/rtl/", "/synth/", "/place/", "/route/",
                                                    "/reports/"],
                   "items": [], "item_count": 0, "truncated": False}
    block = server.ok("/api/tree", container="/rtl/top/blk0/")
    assert block["item_count"] == 25 and len(block["items"]) == 25
    page = server.ok("/api/tree", container="/rtl/top/blk0", offset="20", limit="10")
    assert page["items"] == ["/rtl/top/blk0/n%02d" % i for i in range(20, 25)]
    assert page["truncated"] is False
    first = server.ok("/api/tree", container="/rtl/top/blk0/", limit="10")
    assert len(first["items"]) == 10 and first["truncated"] is True
    assert server.ok("/api/tree", container="/rtl/", offset="99")["containers"] == [
        "/rtl/top/", web_fixture.HOSTILE_CONTAINER]
    hostile = server.ok("/api/tree", container=web_fixture.HOSTILE_CONTAINER)
    assert hostile["items"] == [web_fixture.HOSTILE_CONTAINER_ITEM]


# --- errors -----------------------------------------------------------------------------------

BAD_PARAMETERS = [
    ("/api/search", {}),
    ("/api/search", {"q": ""}),
    ("/api/search", {"q": "**", "limit": "0"}),
    ("/api/search", {"q": "**", "limit": "1001"}),
    ("/api/search", {"q": "**", "limit": "ten"}),
    ("/api/search", {"q": "**", "limit": "-1"}),
    ("/api/search", {"q": "**", "containers": "yes"}),
    ("/api/item", {}),
    ("/api/item", {"name": "rtl/top/blk0/n00"}),
    ("/api/item", {"name": "/rtl/top/blk0/"}),
    ("/api/lineage", {"name": "/rtl/top/blk0/n00", "direction": "sideways"}),
    ("/api/lineage", {"name": "/rtl/top/blk0/n00", "depth": "-1"}),
    ("/api/lineage", {"name": "/rtl/top/blk0/n00", "depth": "2x"}),
    ("/api/lineage", {"name": "/rtl/top/blk0/n00", "max_nodes": "0"}),
    ("/api/lineage", {"name": "/rtl/top/blk0/n00", "max_nodes": "10001"}),
    ("/api/lineage", {"name": "/no/such", "depth": "many"}),   # parameters before lookups
    ("/api/tree", {"offset": "-5"}),
    ("/api/tree", {"limit": "0"}),
    ("/api/tree", {"container": "rtl/"}),
]


@pytest.mark.parametrize("path,params", BAD_PARAMETERS)
def test_bad_parameters_are_400_with_a_json_error(server, path, params):
    status, document = server.get(path, **params)
    assert status == 400
    assert list(document) == ["error"] and document["error"]


UNKNOWN = [
    ("/api/item", {"name": "/rtl/top/blk0/nope"}),
    ("/api/item", {"name": "/nope/x"}),
    ("/api/lineage", {"name": "/rtl/top/blk9/n00"}),
    ("/api/tree", {"container": "/nope/"}),
    ("/api/nothing", {}),
    ("/api/", {}),
    ("/index.html", {}),
    ("/favicon.ico", {}),
    ("/api/item/extra", {"name": "/rtl/top/blk0/n00"}),
]


@pytest.mark.parametrize("path,params", UNKNOWN)
def test_unknown_objects_and_paths_are_404_with_a_json_error(server, path, params):
    status, document = server.get(path, **params)
    assert status == 404
    assert list(document) == ["error"] and document["error"]


@pytest.mark.parametrize("target", [
    "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/%2e%2e/", "/api/../../etc/passwd",
    "/api/%2e%2e/%2e%2e/etc/passwd", "//etc/passwd", "/..%2f..%2fetc%2fpasswd",
    "/api/item/../../../etc/passwd?name=/rtl/top/blk0/n00",
])
def test_no_file_of_the_file_system_is_reachable(server, target):
    status, headers, body = server.request(target)
    assert status in (400, 404)
    assert headers["Content-Type"] == "application/json; charset=utf-8"
    assert "error" in json.loads(body)
    assert b"root:" not in body


@pytest.mark.parametrize("method", ["POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE"])
@pytest.mark.parametrize("target", ["/", "/api/item?name=/rtl/top/blk0/n00", "/nowhere"])
def test_other_methods_are_405(server, method, target):
    status, headers, body = server.request(target, method=method, body=b"x=1")
    assert status == 405
    assert headers["Content-Type"] == "application/json; charset=utf-8"
    assert "GET" in json.loads(body)["error"]


# --- concurrency ------------------------------------------------------------------------------

def concurrency_requests():
    targets = []
    for block in range(web_fixture.BLOCKS):
        for index in range(0, web_fixture.ITEMS_PER_BLOCK, 6):
            name = web_fixture.item("synth", block, index)
            targets.append("/api/item?" + urllib.parse.urlencode({"name": name}))
            targets.append("/api/lineage?" + urllib.parse.urlencode(
                {"name": name, "depth": "unlimited"}))
    for name in web_fixture.HOSTILE_NAMES:
        targets.append("/api/item?" + urllib.parse.urlencode(
            {"name": web_fixture.hostile_item("place", name)}))
    targets += ["/api/search?q=**&limit=1000", "/api/tree?container=/rtl/top/blk2/",
                "/api/search?q=/*/&containers=1", "/api/item?name=/no/such", "/api/tree?limit=0"]
    return targets


def test_concurrent_clients_get_the_sequential_answers(server):
    targets = concurrency_requests()
    expected = {target: server.request(target)[::2] for target in targets}
    failures = []

    def client(seed):
        order = targets * 3
        random.Random(seed).shuffle(order)
        for target in order:
            try:
                got = server.request(target)[::2]
            except OSError as error:   # a refused, reset or timed-out connection
                failures.append((target, repr(error)))
                continue
            if got != expected[target]:
                failures.append((target, got[0]))

    threads = [threading.Thread(target=client, args=(seed,)) for seed in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert {status for status, _ in expected.values()} == {200, 400, 404}


# --- the process ------------------------------------------------------------------------------

@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT])
def test_stops_on_signal_with_status_0_after_logging_each_request(db, signum):
    running = Server(db)
    targets = ["/", "/api/item?name=/rtl/top/blk0/n00", "/api/tree?limit=x", "/etc/passwd"]
    for target in targets:
        running.request(target)
    running.request("/api/item", method="DELETE")
    assert running.stop(signum) == 0
    lines = running.stderr.decode().splitlines()
    pattern = r"lyrcorr serve: (GET|DELETE) (\S+) (\d{3}) \d+\.\d ms"
    logged = [re.fullmatch(pattern, line).groups() for line in lines]
    # Each request's own thread logs it once answered, so the lines may come in any order.
    assert sorted(logged) == sorted([
        ("GET", "/", "200"), ("GET", targets[1], "200"), ("GET", targets[2], "400"),
        ("GET", "/etc/passwd", "404"), ("DELETE", "/api/item", "405")])


def test_log_lines_cannot_be_forged_by_a_request(db):
    running = Server(db)
    # A decoded line end stays encoded in the log; raw control bytes (which http.client
    # refuses to send) are written as \xNN.
    running.request("/api/item?name=/x%0Alyrcorr%20serve:%20GET%20/%20200")
    with socket.create_connection(("127.0.0.1", running.port), timeout=30) as raw:
        raw.sendall(b"GET /api/item?name=/\x1b[2J\x07 HTTP/1.1\r\nHost: x\r\n"
                    b"Connection: close\r\n\r\n")
        while raw.recv(65536):
            pass
    assert running.stop() == 0
    log = running.stderr.decode()
    assert len(log.splitlines()) == 2
    assert "\x1b" not in log and "\x07" not in log


def test_the_database_file_is_never_written(tmp_path):
    path = web_fixture.build(LYRCORR, str(tmp_path / "ro.lcdb"))
    before = hashlib.sha256(open(path, "rb").read()).hexdigest()
    os.chmod(path, 0o444)
    running = Server(path)
    for target in concurrency_requests():
        running.request(target)
    assert running.stop() == 0
    assert hashlib.sha256(open(path, "rb").read()).hexdigest() == before
    assert sorted(os.listdir(tmp_path)) == ["ro.lcdb"]


@pytest.fixture(scope="module")
def hub_db(tmp_path_factory):
    """An item with 501 derived items, an implicit relationship that may create items, two
    containers of the same unescaped name, and a tree 1,000 levels deep."""
    folder = tmp_path_factory.mktemp("hub")
    lines = ["link /h/hub -> " + " ".join("/h/d%03d" % i for i in range(501)),
             "item /a/x /b/y",
             "implicit /a/ /b/ src-to-dst create",
             # Two containers spelt /p/q/ when unescaped: q in p, and "p/q" in /.
             "item /p/q/x /p\\/q/y",
             "item " + "/deep" * 1000 + "/z"]
    (folder / "hub.txt").write_text("\n".join(lines) + "\n")
    path = str(folder / "hub.lcdb")
    assert run_tool("import", path, str(folder / "hub.txt")).returncode == 0
    return path


def test_neighbours_stop_at_500_and_say_so(hub_db):
    running = Server(hub_db)
    try:
        hub = running.ok("/api/item", name="/h/hub")
        assert hub["down"] == ["/h/d%03d" % i for i in range(500)]
        assert hub["down_truncated"] is True and hub["up_truncated"] is False
        derived = running.ok("/api/item", name="/h/d500")
        assert derived["up"] == ["/h/hub"] and derived["up_truncated"] is False
    finally:
        assert running.stop() == 0


def test_answers_create_nothing_even_in_memory(hub_db):
    running = Server(hub_db)
    try:
        # /a/x maps to /b/x, which does not exist: a query that creates counterparts would
        # make it, and every later answer would show it.
        assert running.ok("/api/item", name="/a/x")["down"] == []
        assert running.ok("/api/lineage", name="/a/x", depth="unlimited")["nodes"] == [
            {"name": "/a/x", "hops": 0, "direction": "start"}]
        assert running.ok("/api/tree", container="/b/")["items"] == ["/b/y"]
        assert running.get("/api/item", name="/b/x")[0] == 404
    finally:
        assert running.stop() == 0


def test_names_holding_slashes_and_deep_names_are_found(hub_db):
    running = Server(hub_db)
    try:
        # Tried as the segments say first, then as names holding "/".
        assert running.ok("/api/item", name="/p/q/x")["name"] == "/p/q/x"
        assert running.ok("/api/item", name="/p/q/y")["name"] == "/p/q/y"
        assert running.ok("/api/tree", container="/p/q/")["items"] == ["/p/q/x"]
        assert running.ok("/api/tree", container="/p\\/q/")["items"] == ["/p/q/y"]
        # Sent with plain slashes, which the URL limit of 8 KiB fits.
        deep = "/deep" * 1000
        status, _, body = running.request("/api/item?name=%s/z" % deep)
        assert status == 200 and json.loads(body)["container"] == deep + "/"
        assert running.request("/api/item?name=%s/nope" % deep)[0] == 404
        assert running.request("/api/tree?container=%s/nope/" % deep)[0] == 404
        assert running.request("/api/tree?container=%s/" % deep)[0] == 200
    finally:
        assert running.stop() == 0


@pytest.mark.parametrize("args,status,message", [
    (["--port", "http"], 2, "--port must be a number"),
    (["--port", "65536"], 2, "--port must be a number"),
    (["--bind", "192.0.2.1", "--port", "0"], 1, "cannot listen on 192.0.2.1 port 0"),   # not this machine's
])
def test_bad_command_lines(db, args, status, message):
    result = run_tool("serve", db, *args)
    assert result.returncode == status
    assert message in result.stderr.decode()


def test_missing_database_and_busy_port(db, tmp_path, server):
    missing = run_tool("serve", str(tmp_path / "none.lcdb"), "--port", "0")
    assert missing.returncode == 1 and b"none.lcdb" in missing.stderr
    busy = run_tool("serve", db, "--port", str(server.port))
    assert busy.returncode == 1
    assert ("cannot listen on 127.0.0.1 port %d" % server.port) in busy.stderr.decode()


# --- export --format html ---------------------------------------------------------------------

def exported(db, *args):
    result = run_tool("export", db, *args, "--format", "html")
    assert result.returncode == 0, result.stderr
    elements = DATA_ELEMENT.findall(result.stdout)
    assert len(elements) == 1
    return result.stdout, elements[0]


def test_export_html_holds_the_bounded_subgraph(db):
    name = web_fixture.hostile_item("synth", web_fixture.IMG)
    _, data = exported(db, name)
    document = json.loads(data)
    assert document["mode"] == "static" and document["start"] == name
    assert document["lineage"] == tool_json("lineage", db, name, "--depth", "3",
                                            "--max-nodes", "500", "--json")
    nodes = [node["name"] for node in document["lineage"]["nodes"]]
    assert sorted(document["items"]) == sorted(nodes)
    assert document["items"][web_fixture.HOSTILE_PROPERTY_ITEM]["properties"]["note"] == \
        "<script>alert(3)</script>"
    # No name or value can end the element or open another: no raw <, > or & at all.
    assert not re.search(rb"[<>&]", data)
    assert b"\\u003c/script\\u003e" in data


def test_export_html_depth_direction_and_budget(db):
    start = web_fixture.CHAIN[1]
    count = lambda *args: len(json.loads(exported(db, start, *args)[1])["items"])  # noqa: E731
    assert count("--depth", "1") == 3
    assert count("--depth", "2") == 4
    assert count() == 5
    assert count("--up") == 2
    assert count("--down", "--depth", "unlimited") == 4
    assert count("--max-nodes", "2") == 2


@pytest.mark.parametrize("args", [
    ["--format", "html", "--svg", "x.svg"],
    ["--format", "html", "--up", "--down"],
    ["--format", "html", "--depth", "deep"],
    ["--format", "html", "--max-nodes", "0"],
    ["--format", "dot", "--up", "--depth", "2"],
    ["--format", "json", "--both"],
])
def test_export_html_usage_errors(db, args):
    result = run_tool("export", db, web_fixture.CHAIN[1], *args)
    assert result.returncode == 2, result.stderr
    assert result.stdout == b""


def test_export_html_of_an_unknown_item_fails(db):
    result = run_tool("export", db, "/no/such", "--format", "html")
    assert result.returncode == 1 and result.stdout == b""
    assert b"no item /no/such" in result.stderr


def test_help_tells_of_serve_and_the_html_export():
    overview = run_tool("--help").stdout.decode()
    assert "\n  serve DB [--port N] [--bind ADDR]\n" in overview
    assert "--format html" in overview
    serve = run_tool("help", "serve").stdout.decode()
    assert serve.startswith("usage: lyrcorr serve DB [--port N] [--bind ADDR]\n")
    for text in ("--port N", "--bind ADDR", "127.0.0.1", "SIGTERM"):
        assert text in serve
    assert "--depth N" in run_tool("help", "export").stdout.decode()
