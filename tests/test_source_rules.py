"""Rules of the module's own C and C++ sources that the compiler does not
check: who may touch reference counts by hand, and calls that must come in
pairs."""
import pathlib
import re

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"

# Reference counts are handled by Ref and Borrowed (py/ref.hpp). Besides
# them, only the method type's own slots (its fields, replaced by its
# attribute setters and freed in tp_clear and tp_dealloc) and the C readers
# of the interpreter's storage, which cannot use the C++ types, touch them by
# hand.
BY_HAND = {"py/ref.hpp", "py/function.cpp", "py/function_attributes.cpp", "host/instance_values.c", "host/slot_members.c"}
REFCOUNT = re.compile(r"\bPy_(X?INCREF|X?DECREF|CLEAR|SETREF|XSETREF)\s*\(")


def source_lines():
    for path in sorted(SRC.rglob("*")):
        if path.suffix in (".c", ".cpp", ".h", ".hpp"):
            relative = path.relative_to(SRC).as_posix()
            for number, line in enumerate(path.read_text().splitlines(), 1):
                code = line.split("//")[0]
                yield relative, number, code


def test_sources_are_found():
    assert {path for path, _, _ in source_lines()} >= {"sound_pool.cpp", "py/ref.hpp", "item/refresh.cpp"}


def test_reference_counts_are_touched_by_hand_only_where_ref_cannot_be_used():
    offenders = ["%s:%d: %s" % (path, number, code.strip()) for path, number, code in source_lines()
                 if path not in BY_HAND and REFCOUNT.search(code)]
    assert offenders == []


# Each call that opens something, with the one that must close it in the same
# file.
PAIRS = [
    ("Py_EnterRecursiveCall", "Py_LeaveRecursiveCall"),
    ("PyErr_GetHandledException", "PyErr_SetHandledException"),
    ("PyObject_GC_UnTrack", "tp_free"),
]


def test_paired_calls_close_what_they_open():
    texts = {}
    for path, _, code in source_lines():
        texts[path] = texts.get(path, "") + code + "\n"
    unpaired = ["%s: %s without %s" % (path, opening, closing)
                for path, text in texts.items() for opening, closing in PAIRS
                if opening in text and closing not in text]
    assert unpaired == []
