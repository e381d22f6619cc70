"""The database behind the tests of `lyrcorr serve` and of the lineage browser's page.

About 300 items in four stages of a design flow (rtl -> synth -> place -> route, then timing
reports), linked by explicit relationships and by implicit ones, with properties on items,
containers and relationships, and a few items whose names and property values are hostile:
markup that would run a script if it were ever put into a page as HTML, quotes, a "/" inside
a name, bytes that are not UTF-8.

Build it from Python:

    import web_fixture
    web_fixture.build("build/bin/lyrcorr", "/tmp/web.lcdb")

or from a shell (any language):

    python3 tests/tools/web_fixture.py build/bin/lyrcorr /tmp/web.lcdb

`python3 tests/tools/web_fixture.py --lines` prints the import file instead. The names below
are spelt as the JSON answers carry them (absolute names, unescaped; a byte that is not UTF-8
is the character U+00XX).
"""

import os
import subprocess
import sys
import tempfile

STAGES = ("rtl", "synth", "place", "route")
BLOCKS = 3
ITEMS_PER_BLOCK = 25

# A timing report derived from two routed nets.
REPORT = "/reports/timing/path_1"
# A chain rtl -> synth -> place -> route -> report through one ordinary net, one edge per hop:
# the lineage of its synth item grows with the depth (1 hop: 3 items, 2 hops: 4, 3 hops: 5).
CHAIN = ("/rtl/top/blk0/n01", "/synth/top/blk0/n01", "/place/top/blk0/n01",
         "/route/top/blk0/n01_r", REPORT)

IMG = "<img src=x onerror=alert(1)>"
SCRIPT = "</script><script>alert(2)</script>"
QUOTES = "say \"hi\" it's"
SLASHED = "a/b"               # one name holding a slash: /rtl/top/hostile/a\/b on the command line
NOT_UTF8 = "bad\xff\xfename"  # the bytes 0xFF 0xFE, as the JSON answers spell them
UNICODE = "n\u00e9t_\u00fc"   # valid UTF-8, kept as it is

# The item names of /rtl/top/hostile/, mirrored into /synth/top/hostile/ by links and into
# /place/top/hostile/ by the implicit relationship of synth and place.
HOSTILE_NAMES = (IMG, SCRIPT, QUOTES, SLASHED, NOT_UTF8, UNICODE)
# A container with markup in its name, holding one item.
HOSTILE_CONTAINER = "/rtl/<b>bold</b>/"
HOSTILE_CONTAINER_ITEM = HOSTILE_CONTAINER + "x"
# The item carrying hostile property names and values.
HOSTILE_PROPERTY_ITEM = "/rtl/top/hostile/" + IMG
HOSTILE_PROPERTIES = {
    "note": "<script>alert(3)</script>",
    "<i>key</i>": "\"quoted\" & 'single'",
}


def name_bytes(name):
    """The bytes of a name spelt as the JSON answers spell it (see NOT_UTF8)."""
    return name.encode("latin-1") if name == NOT_UTF8 else name.encode("utf-8")


def escaped(name):
    """One name as the import format writes it inside a quoted token."""
    out = ""
    for c in name:
        if c in "\\\"/":
            out += "\\" + c
        elif ord(c) < 0x20 or ord(c) == 0x7F or (name == NOT_UTF8 and ord(c) >= 0x80):
            out += "\\x%02x" % ord(c)
        else:
            out += c
    return out


def path_token(container, name):
    """The quoted token of item `name` in `container` (an absolute name without escapes)."""
    return '"%s%s"' % (container, escaped(name))


def hostile_item(stage, name):
    """The absolute name of hostile item `name` in `stage` (rtl, synth or place)."""
    return "/%s/top/hostile/%s" % (stage, name)


def item(stage, block, index):
    suffix = "_r" if stage == "route" else ""
    return "/%s/top/blk%d/n%02d%s" % (stage, block, index, suffix)


def ordinary_items():
    return [item(stage, block, index) for stage in STAGES for block in range(BLOCKS)
            for index in range(ITEMS_PER_BLOCK)]


def all_items():
    names = ordinary_items() + [REPORT, HOSTILE_CONTAINER_ITEM]
    for stage in ("rtl", "synth", "place"):
        names += [hostile_item(stage, name) for name in HOSTILE_NAMES]
    return names


def lines():
    """The import file, as bytes."""
    out = ["# The test flow: rtl -> synth -> place -> route -> reports"]
    out.append("container /rtl/top/ /synth/top/ /place/top/ /route/top/ /reports/timing/")
    for stage in STAGES:
        out.append("prop /%s/ tool string %s" % (stage, stage + "_tool"))
        for block in range(BLOCKS):
            names = [item(stage, block, index) for index in range(ITEMS_PER_BLOCK)]
            out.append("item " + " ".join(names))
            for index, name in enumerate(names):
                out.append("prop %s index int %d" % (name, index))
                if index % 4 == 0:
                    out.append("prop %s cell string CELL_%s_%d" % (name, stage.upper(), index))
    for block in range(BLOCKS):
        for index in range(ITEMS_PER_BLOCK):
            sources = [item("rtl", block, index)]
            if index % 5 == 0 and index + 1 < ITEMS_PER_BLOCK:
                sources.append(item("rtl", block, index + 1))   # a merge of two nets
            out.append("link %s -> %s" % (" ".join(sources), item("synth", block, index)))
            if index % 10 == 0:
                out.append("relprop step string synthesis")
            # synth -> place: no explicit links; the implicit relationship below maps by name.
            out.append("link %s -> %s" % (item("place", block, index),
                                         item("route", block, index)))
    out.append("implicit /synth/ /place/ both no-create")
    out.append("prop /place/ note string \"placed by name\"")
    out.append("link %s %s -> %s" % (item("route", 0, 1), item("route", 1, 2), REPORT))
    out.append("relprop kind string timing")
    out.append("prop %s slack_ps int -12" % REPORT)
    # The hostile corner.
    for name in HOSTILE_NAMES:
        rtl = path_token("/rtl/top/hostile/", name)
        synth = path_token("/synth/top/hostile/", name)
        place = path_token("/place/top/hostile/", name)
        out.append("item %s %s %s" % (rtl, synth, place))
        out.append("link %s -> %s" % (rtl, synth))
        out.append("prop %s index int %d" % (rtl, len(name)))
    img_rtl = path_token("/rtl/top/hostile/", IMG)
    img_synth = path_token("/synth/top/hostile/", IMG)
    out.append("link %s -> %s" % (item("rtl", 0, 3), img_synth))
    out.append("relprop \"<u>rel</u>\" string \"</script>\"")
    bold = '"/rtl/%s/x"' % escaped("<b>bold</b>")
    out.append("item %s" % bold)
    out.append("prop \"/rtl/%s/\" owner string \"<svg onload=alert(4)>\"" % escaped("<b>bold</b>"))
    out.append("link %s -> %s" % (bold, img_synth))
    for key, value in HOSTILE_PROPERTIES.items():
        out.append('prop %s "%s" string "%s"' % (img_rtl, key.replace('"', '\\"'),
                                                 value.replace('"', '\\"')))
    return ("\n".join(out) + "\n").encode("utf-8")


def build(lyrcorr, path):
    """Writes the database at `path` (which must not exist) with the tool `lyrcorr`."""
    with tempfile.NamedTemporaryFile("wb", suffix=".txt", delete=False) as text:
        text.write(lines())
    try:
        subprocess.run([lyrcorr, "import", path, text.name], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    finally:
        os.unlink(text.name)
    return path


if __name__ == "__main__":
    if sys.argv[1:] == ["--lines"]:
        sys.stdout.buffer.write(lines())
    elif len(sys.argv) == 3:
        build(sys.argv[1], sys.argv[2])
    else:
        sys.exit("usage: web_fixture.py LYRCORR DB | --lines")
