#!/usr/bin/env python3
"""The export table checks on small tables: twin signatures and fixed ordinals."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exports  # noqa: E402


def table(rows):
    return [exports.Entry(o, n, r, a, set(f.split(",")) if f else set()) for o, n, r, a, f in rows]


BASE = [
    (1, "KVR_DDIJ_CalcRoute", "int32_t", "double dFrom, double dTo, uint32_t unFlags", "bound"),
    (2, "KVR_TOLL_GetNextFare", "int32_t", "FareState *lpFare, FareRecord *lpRec", ""),
    (3, "KVR_ADMN_IsFareExist", "int32_t", "void", ""),
    (4, "KVR_ADMN_IsRoadNetworksExist", "int32_t", "const char *lpszWorkDir", ""),
    (5, "KVR_ADMN_GetLibVersion", "int32_t", "char *lpszVersion", "bound"),
    (6, "KVR50_DDIJ_CalcRoute", "int32_t", "LibObject *lpDs, double dFromCode, double dToCode, uint32_t unFlags", ""),
    (7, "KVR50_TOLL_GetNextFare", "int32_t", "LibObject *lpDs, FareRecord *lpFareRec", ""),
    (8, "KVR50_TOLL_IsFareExist", "int32_t", "LibObject *lpDs", ""),
    (9, "KVR50_ADMN_IsRoadNetworksExist", "int32_t", "const char *lpszWorkDir", ""),
]

# (what is changed, row index, column, new value, message expected or None)
SIGNATURE_CASES = [
    ("as built", None, None, None, None),
    ("an argument lost", 0, 3, "double dFrom, uint32_t unFlags", "KVR_DDIJ_CalcRoute"),
    ("another result", 0, 2, "uint32_t", "KVR_DDIJ_CalcRoute"),
    ("a pointer dropped", 1, 3, "FareState *lpFare, FareRecord lpRec", "KVR_TOLL_GetNextFare"),
    ("the object in place of the handle", 1, 3, "LibObject *lpDs, FareRecord *lpRec", "KVR_TOLL_GetNextFare"),
    ("a twin of another family", 2, 3, "int32_t n", "KVR_ADMN_IsFareExist"),
    ("a twin without an object", 3, 3, "void", "KVR_ADMN_IsRoadNetworksExist"),
    ("an own row is no twin", 4, 3, "void", None),
]


def changed(row, column, value):
    rows = [list(r) for r in BASE]
    if row is not None:
        rows[row][column] = value
    return table(rows)


class SignatureTest(unittest.TestCase):
    def test_cases(self):
        for name, row, column, value, message in SIGNATURE_CASES:
            with self.subTest(name):
                failures = exports.signature_failures(changed(row, column, value))
                if message is None:
                    self.assertEqual(failures, [])
                else:
                    self.assertEqual(len(failures), 1, failures)
                    self.assertTrue(failures[0].startswith(message), failures)


class FrozenTest(unittest.TestCase):
    def test_cases(self):
        frozen = "# frozen\n1\tKVR_DDIJ_CalcRoute\tbound\n2\tKVR_TOLL_GetNextFare\t\n3\tKVR_ADMN_IsFareExist\t\n" \
                 "4\tKVR_ADMN_IsRoadNetworksExist\t\n5\tKVR_ADMN_GetLibVersion\tbound\n"
        cases = [
            ("as frozen", None, None, None, 0),
            ("a fixed ordinal moved", 0, 0, 10, 3),  # not frozen, frozen one missing, and a gap
            ("bound taken away", 4, 4, "", 2),
            ("a fixed row renamed", 2, 1, "KVR_ADMN_IsFareThere", 2),
            ("an object row moved", 6, 0, 12, 1),  # only the gap
        ]
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, "frozen.tsv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(frozen)
            for name, row, column, value, count in cases:
                with self.subTest(name):
                    failures = exports.frozen_failures(changed(row, column, value), path)
                    self.assertEqual(len(failures), count, failures)


if __name__ == "__main__":
    unittest.main()
