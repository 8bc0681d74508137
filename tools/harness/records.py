"""The record files that #[inspect] (tests/e2e/support/inspect) writes: one
line per token with its spans."""

import re

from harness import Failure

SPAN_RE = re.compile(r"^#(\d+) bytes\((\d+)\.\.(\d+)\)(?:@(\d+):(\d+)-(\d+):(\d+))?$")


def read_record(path):
    """`(anchor, tokens)` from a record file; each token a dict."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    anchor, tokens = None, []
    for line in lines:
        if not line:
            continue
        fields = line.split("\t")
        if fields[0] in ("anchor", "call"):
            anchor = parse_span(fields[1])
        elif fields[0] == "token":
            tokens.append({
                "depth": int(fields[1]),
                "kind": fields[2],
                "text": unescape(fields[3]),
                "spacing": fields[4],
                "spans": [parse_span(field) for field in fields[5:]],
            })
        else:
            raise Failure("{}: unreadable line {!r}".format(path, line))
    if anchor is None:
        raise Failure("{}: no anchor or call line".format(path))
    return anchor, tokens


def parse_span(text):
    match = SPAN_RE.match(text)
    if not match:
        raise Failure("unreadable span {!r}".format(text))
    ctx, lo, hi = int(match.group(1)), int(match.group(2)), int(match.group(3))
    api = None
    if match.group(4):
        api = tuple(int(match.group(i)) for i in range(4, 8))
    return {"ctx": ctx, "lo": lo, "hi": hi, "api": api, "raw": text.split("@")[0]}


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)),
                  text)


def strip_attributes(tokens, names):
    """`tokens` without the top-level attributes whose path starts with one of
    `names`, each attribute being a `#` and the bracket group after it."""
    kept, index = [], 0
    while index < len(tokens):
        token = tokens[index]
        if (token["depth"] == 0 and token["kind"] == "punct" and token["text"] == "#"
                and index + 2 < len(tokens) and tokens[index + 1]["kind"] == "group"
                and tokens[index + 1]["text"] == "[]" and tokens[index + 2]["depth"] == 1
                and tokens[index + 2]["kind"] == "ident" and tokens[index + 2]["text"] in names):
            index += 2
            while index < len(tokens) and tokens[index]["depth"] > 0:
                index += 1
            continue
        kept.append(token)
        index += 1
    return kept


def raw_lines(tokens):
    """One line per token: its depth as indentation, kind, text, spacing and
    the spans as written."""
    return ["  " * t["depth"] + " ".join([t["kind"], repr(t["text"]), t["spacing"]]
                                         + [span["raw"] for span in t["spans"]])
            for t in tokens]
