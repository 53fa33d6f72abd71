#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that every figure the documents state is the one its source
gives, or writes the sources' figures into the documents (--update).

    check_figures.py --build BUILD [--top DIR] [--table FILE] [--update]

The table (figures.tsv beside this script) has one line a figure: the
document, a marker and the sources, separated by tabs.  The marker is the
document's own text around the figure, with {} (or {:FORMAT}, Python's
format mini-language) where each figure stands; a run of white space in it
matches any run in the document, so a line may wrap anywhere.  A source is
build:NAME (build_figures.py: what the build made) or FILE:KEY.KEY... (a
committed result file, JSON, under the top of the sources); a key with *
in it is the sum of the counts whose keys match it, and /N after the key
divides the figure by N (bytes in MiB: /1048576).  Every place
the marker matches must show the source's figure as the format writes it.

A stale figure is a failure that names the document, the figure it shows,
the one its source gives, and how to make the source anew and write it
into the document.  A marker that matches nowhere is a failure too (the
document was reworded: mend the marker).  A build figure of a program not
built here (no DOS or Windows build) is left out, and said so.
"""

import argparse
import fnmatch
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_figures  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
NUMBER = r"[-+]?[0-9](?:[0-9,.]*[0-9])?"
PLACEHOLDER = re.compile(r"\{(:[^{}]*)?\}")
# How each kind of source is made anew.
BUILD_REMAKE = "cmake --build BUILD"


class Row:
    def __init__(self, line_number, document, marker, sources):
        self.line_number = line_number
        self.document = document
        self.marker = marker
        self.sources = sources
        self.formats = [(m.group(1) or ":")[1:] for m in PLACEHOLDER.finditer(marker)]

    def where(self):
        return "figures.tsv line %d" % self.line_number


def read_table(path):
    """The rows of the table; a malformed line is an error naming it."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3:
                raise ValueError("%s line %d: wants DOCUMENT, MARKER and SOURCES, "
                                 "separated by tabs" % (path, number))
            row = Row(number, fields[0], fields[1], fields[2].split())
            if len(row.formats) != len(row.sources) or not row.sources:
                raise ValueError("%s line %d: %d places for %d sources" % (
                    path, number, len(row.formats), len(row.sources)))
            rows.append(row)
    return rows


def marker_pattern(marker):
    """The marker as a pattern: each placeholder a number in a group, each
    run of white space any run."""
    pattern = ""
    last = 0
    for m in PLACEHOLDER.finditer(marker):
        pattern += literal(marker[last:m.start()]) + "(" + NUMBER + ")"
        last = m.end()
    return re.compile(pattern + literal(marker[last:]))


def literal(text):
    return r"\s+".join(re.escape(word) for word in re.split(r"\s+", text)) if text.strip() \
        else (r"\s+" if text else "")


class Sources:
    """Each source's figure, and how it is made anew."""

    def __init__(self, top, build):
        self.top = top
        self.build = build_figures.BuildFigures(build)
        self.files = {}

    def figure(self, source):
        """(value or None when not built here, how to make it anew); raises
        LookupError naming what is missing."""
        kind, _, key = source.partition(":")
        if kind == "build":
            try:
                return self.build.value(key), BUILD_REMAKE
            except KeyError:
                raise LookupError("build_figures.py knows no figure %r" % key)
        results = self.results(kind)
        key, _, divisor = key.partition("/")
        value = sum_of_keys(results, key) if "*" in key else key_value(results, key, kind)
        if divisor:
            value /= float(divisor)
        return value, results.get("made_by", "the command that wrote %s" % kind)

    def results(self, path):
        if path not in self.files:
            full = os.path.join(self.top, path)
            if not os.path.exists(full):
                raise LookupError("no result file %s" % path)
            with open(full, encoding="utf-8") as f:
                self.files[path] = json.load(f)
        return self.files[path]


def key_value(results, key, path):
    """The value at KEY: a key of the file's top as it stands (a flat file's
    keys hold dots), else the path of keys through nested objects."""
    if key in results:
        return results[key]
    value = results
    for part in key.split("."):
        if not isinstance(value, dict) or part not in value:
            raise LookupError("%s holds no %s" % (path, key))
        value = value[part]
    return value


def sum_of_keys(results, pattern):
    """The sum of the counts whose keys at the file's top match PATTERN (* any
    run of characters); none matching is an error."""
    matched = [v for k, v in results.items() if fnmatch.fnmatchcase(k, pattern)]
    if not matched:
        raise LookupError("no key matches %s" % pattern)
    return sum(matched)


def check_document(text, rows, sources):
    """(stale figures, broken rows, notes, the text with the sources' figures
    written in)."""
    stale, broken, notes = [], [], []
    for row in rows:
        try:
            figures = [sources.figure(source) for source in row.sources]
        except LookupError as e:
            broken.append("%s: %s (%s)" % (row.document, e, row.where()))
            continue
        if any(value is None for value, _ in figures):
            notes.append("%s: %r left out: not built here (%s)" % (
                row.document, row.marker, ", ".join(row.sources)))
            continue
        wanted = [format(value, form) for (value, _), form in zip(figures, row.formats)]
        matches = list(marker_pattern(row.marker).finditer(text))
        if not matches:
            broken.append("%s: nothing matches the marker %r (%s): the document was "
                          "reworded, so mend the marker or the text" % (
                              row.document, row.marker, row.where()))
            continue
        for m in reversed(matches):
            for group in range(len(wanted), 0, -1):
                shown, want = m.group(group), wanted[group - 1]
                if shown == want:
                    continue
                stale.append(
                    "%s: %r shows %s where %s gives %s (%s); make it anew with `%s`, then "
                    "`tests/figures/check_figures.py --build BUILD --update` writes it in" % (
                        row.document, squeeze(m.group(0)), shown, row.sources[group - 1], want,
                        row.where(), figures[group - 1][1]))
                text = text[:m.start(group)] + want + text[m.end(group):]
    return stale, broken, notes, text


def squeeze(text):
    return re.sub(r"\s+", " ", text)


def run(top, build, table, update):
    rows = read_table(table)
    sources = Sources(top, build)
    faults, notes = [], []
    by_document = {}
    for row in rows:
        by_document.setdefault(row.document, []).append(row)
    for document, document_rows in sorted(by_document.items()):
        path = os.path.join(top, document)
        if not os.path.exists(path):
            faults.append("%s: no such document (%s)" % (document, document_rows[0].where()))
            continue
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        stale, broken, said, updated = check_document(text, document_rows, sources)
        notes.extend(said)
        faults.extend(broken)
        if not update:
            faults.extend(stale)
        elif updated != text:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(updated)
            notes.append("%s: %d figures written" % (document, len(stale)))
    return faults, notes, len(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--top", default=TOP)
    parser.add_argument("--table", default=os.path.join(HERE, "figures.tsv"))
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    faults, notes, count = run(args.top, args.build, args.table, args.update)
    for note in notes:
        print("note:", note)
    for fault in faults:
        print("FAIL", fault)
    print("%d figures in the table, %d stale or unmatched" % (count, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
