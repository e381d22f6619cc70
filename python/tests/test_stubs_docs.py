"""The type stubs name exactly what the module has, and help() shows every operation."""
import ast
import os
import pathlib

import lyrcorr

STUBS = pathlib.Path(os.environ.get("LYR_CORR_SOURCE_DIR",
                                    pathlib.Path(__file__).resolve().parents[2])) / "python" / "lyrcorr.pyi"
CLASSES = ["Database", "Container", "Item", "Relationship", "Mapping", "Lineage", "Properties"]


def stub_tree():
    return ast.parse(STUBS.read_text())


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_module_level_names_match():
    tree = stub_tree()
    stubbed = {node.name for node in tree.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    actual = public(dir(lyrcorr))
    assert stubbed == actual


def test_class_members_match():
    classes = {node.name: node for node in stub_tree().body if isinstance(node, ast.ClassDef)}
    for name in CLASSES:
        stubbed = public(n.name for n in classes[name].body if isinstance(n, ast.FunctionDef))
        assert stubbed == public(dir(getattr(lyrcorr, name))), name


def test_every_operation_has_a_docstring():
    assert lyrcorr.__doc__ and lyrcorr.open.__doc__
    for name in CLASSES:
        cls = getattr(lyrcorr, name)
        assert cls.__doc__, name
        for member in public(dir(cls)):
            if name == "Properties":
                continue  # dict-like protocol: documented once on the class
            assert getattr(cls, member).__doc__, "%s.%s" % (name, member)
