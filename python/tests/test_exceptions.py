"""The exception classes: one per library class, under lyrcorr.Error, the library's text."""
import pytest

import lyrcorr

LIBRARY_CLASSES = [
    "DuplicateObjectFound", "SrcAndDstIdentical", "InvalidSrcItem", "InvalidDstItem",
    "IncorrectPropertyAccessor", "IncorrectPropertyType", "PropertyDoesNotExist",
    "CannotDeleteTopContainer", "CannotReadDatabase", "CannotWriteDatabase",
    "InvalidDatabaseFormat", "DatabaseIsReadonly", "InvalidDirection", "BadExpression",
    "InvalidRequest",
]


@pytest.mark.parametrize("name", LIBRARY_CLASSES + ["StaleObjectError"])
def test_every_class_is_an_error(name):
    cls = getattr(lyrcorr, name)
    assert issubclass(cls, lyrcorr.Error) and cls is not lyrcorr.Error
    assert cls.__module__ == "lyrcorr"


def test_error_is_an_exception():
    assert issubclass(lyrcorr.Error, Exception)
    assert issubclass(lyrcorr.PropertyDoesNotExist, KeyError)


def raise_duplicate(db):
    db.top.create_item("a")
    db.top.create_item("a")


def raise_identical(db):
    a = db.top.create_item("a")
    db.relate([a], [a])


def raise_top(db):
    db.top.delete()


def raise_readonly(db):
    db.commit()


def raise_expression(db):
    db.map(db.top.create_container("s"), db.top.create_container("d"), pattern="[")


def raise_missing_property(db):
    db.top.create_item("a").properties["nope"]


@pytest.mark.parametrize("action,cls,text", [
    (raise_duplicate, lyrcorr.DuplicateObjectFound,
     "Lyr_CorrException::DuplicateObjectFound. Container '/' already contains an item or "
     "container named 'a'."),
    (raise_identical, lyrcorr.SrcAndDstIdentical, "Lyr_CorrException::SrcAndDstIdentical"),
    (raise_top, lyrcorr.CannotDeleteTopContainer, "Lyr_CorrException::CannotDeleteTopContainer"),
    (raise_readonly, lyrcorr.DatabaseIsReadonly, "Lyr_CorrException::DatabaseIsReadonly"),
    (raise_expression, lyrcorr.BadExpression,
     "Lyr_CorrException::BadExpression.  '[' is not a valid regular expresssion."),
    (raise_missing_property, lyrcorr.PropertyDoesNotExist,
     "Lyr_CorrException::PropertyDoesNotExist"),
])
def test_library_failures_raise_their_class_with_the_library_text(mem, action, cls, text):
    with pytest.raises(cls) as error:
        action(mem)
    assert type(error.value) is cls
    assert str(error.value).startswith(text)
    assert not str(error.value).endswith("\n")


def test_a_damaged_file_raises_a_database_error(path):
    with lyrcorr.open(path, mode="w") as db:
        db.top.create_item("a")
        db.commit()
    data = bytearray(open(path, "rb").read())
    data[0:4] = b"XXXX"
    open(path, "wb").write(bytes(data))
    with pytest.raises((lyrcorr.InvalidDatabaseFormat, lyrcorr.CannotReadDatabase)):
        lyrcorr.open(path)
