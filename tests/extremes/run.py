#!/usr/bin/env python3
"""`#[ravelin]` on extreme inputs, through real rustc.

Each case generates a macro crate under build/extremes/ in four variants
and compiles each with rustc, measuring wall time, CPU time and peak memory:

    none      the item without any attribute
    identity  the item under #[identity] (tests/extremes/identity.rs), which
              returns it unchanged: the least any attribute costs, as rustc
              hands the item over and parses what comes back
    hand      the expansion of #[ravelin] written out by hand, no attribute
    ravelin   the item under #[ravelin]

What #[ravelin] itself costs is `ravelin - hand`; beyond the floor of any
attribute, `(ravelin - hand) - (identity - none)`. Each case runs at two
scales, the second ten times the first, and prints how that cost grows
against how much crosses into the C++ core (counted from the shape of the
input: the top-level trees of the item and the arguments, the first tree of
each attribute and of the body, and the output's nodes).

Each case is also checked: a consumer crate calls the macros and must print
what this script computes, and a fifth build puts #[inspect(received)]
before and #[inspect(returned)] after #[ravelin] (tests/e2e/support/inspect):
the returned item must be the received one, token for token and span for
span, with only its last tree replaced by the new body around it.

    run.py [--scale quick|full] [--toolchain stable|nightly|msrv] [--repeat N]
           [--case GLOB]... [--profile dev|release]

`quick` (the default) runs once at a hundredth of the sizes; `full` at the
sizes themselves and at a tenth, three builds each: a body of 1,000,000 tokens, one of
1,000,000 top-level trees, nesting 10,000 deep, 10,000 attributes, a `where`
clause of 10,000 bounds, 10,000 settings, 10,000 bad tokens in the
arguments, 3,000 invocations. Prints figures; never asserts a time. Exits 0
only when every check passes.

Then the runtime's cases of diagnostics.py, 100,000 errors and warnings
from one invocation (1,000 at the quick scale), on every toolchain unless
`--toolchain` names one.
"""

import argparse
import dataclasses
import fnmatch
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import threading
import time
from typing import List, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
# The shared harness package in tools/, found from any working directory.
sys.path.insert(0, os.path.join(ROOT, "tools"))
from harness import Failure  # noqa: E402
from harness.cargo import json_messages  # noqa: E402
from harness.files import write_if_changed  # noqa: E402
from harness.records import raw_lines, read_record, strip_attributes  # noqa: E402
from harness.toolchains import find_toolchain  # noqa: E402
import diagnostics  # noqa: E402  the runtime's cases
from dependencies import Dependencies  # noqa: E402

TIMEOUT = 1800
# For rustc, where it overflows its default stack on a case's crate even
# without any attribute.
LARGE_STACK = 256 * 1024 * 1024
VARIANTS = ("none", "identity", "hand", "ravelin")
MASK = (1 << 64) - 1


TREE_RE = re.compile(r"""'[A-Za-z_]\w*|[A-Za-z_]\w*|\d+(?:\.\d+)?|"[^"]*"|[()\[\]{}]|\S""")


def count_trees(text):
    """Token trees in `text`, a group counting one and its contents apart;
    a lifetime is two trees, `'` and the identifier."""
    count = 0
    for token in TREE_RE.findall(text):
        if token in ")]}":
            continue
        count += 2 if token.startswith("'") else 1
    return count


def top_level_trees(text):
    """The trees of `text` outside any group."""
    depth, count = 0, 0
    for token in TREE_RE.findall(text):
        if token in ")]}":
            depth -= 1
            continue
        if depth == 0:
            count += 2 if token.startswith("'") else 1
        if token in "([{":
            depth += 1
    return count


# ---------------------------------------------------------------------------
# Items and what #[ravelin] makes of them


@dataclasses.dataclass
class Item:
    """One function: its attributes (each a string `#[...]`), signature and
    body as source text, the settings written in `#[ravelin(...)]`, and what
    the rewritten body must hold: `AssertUnwindSafe` or not, the flag."""

    name: str
    attrs: List[str]
    signature: str
    body: str
    settings: Optional[str] = None
    wrap: bool = True
    flag: str = "false"

    def arguments(self):
        return "" if self.settings is None else "({})".format(self.settings)

    def source(self, variant):
        attrs = "".join(attr + "\n" for attr in self.attrs)
        head = {
            "none": "",
            "hand": "",
            "identity": "#[identity{}]\n".format(self.arguments()),
            "ravelin": "#[ravelin{}]\n".format(self.arguments()),
            "check": "#[inspect(received_{0})]\n#[ravelin{1}]\n#[inspect(returned_{0})]\n".format(
                self.name, self.arguments()),
        }[variant]
        body = self.body
        if variant == "hand":
            closure = "|| " + self.body
            if self.wrap:
                closure = "::std::panic::AssertUnwindSafe({})".format(closure)
            body = "{{ ::ravelin2::entry_point({}, {}) }}".format(closure, self.flag)
        return "{}{}{}\n{}\n".format(head, attrs, self.signature, body)

    def crossing(self, fails=False):
        """Trees handed to the core, and nodes it hands back: the item and
        the new body, or, when it `fails`, the item and `compile_error!`."""
        item_trees = 2 * len(self.attrs) + top_level_trees(self.signature) + 1
        arg_trees = top_level_trees(self.settings or "")
        trees_in = item_trees + arg_trees + len(self.attrs) + 1
        if fails:
            return trees_in, item_trees + 4
        created = 23 if self.wrap else 13
        return trees_in, item_trees - 1 + created


HEADER = {
    "none": "",
    "hand": "",
    "identity": "use extremes_identity::identity;\n",
    "ravelin": "use ravelin::ravelin;\n",
    "check": "use e2e_inspect::inspect;\nuse ravelin::ravelin;\n",
}


@dataclasses.dataclass
class Case:
    """A macro crate of `items` with shared `helpers`, the consumer code
    that calls it and what the consumer must print."""

    name: str
    size: int
    unit: str
    items: List[Item]
    helpers: str
    consumer: str
    expected_output: str
    crate_attrs: str = ""
    expected_error: Optional[str] = None

    def crate_name(self):
        return "extremes_" + self.name.replace("-", "_")

    def source(self, variant):
        parts = [self.crate_attrs, "extern crate proc_macro;\n",
                 "use proc_macro::{Literal, TokenStream, TokenTree};\n", HEADER[variant],
                 self.helpers]
        parts += [item.source(variant) for item in self.items]
        return "".join(parts)

    def crossing(self):
        trees, nodes = 0, 0
        for item in self.items:
            item_trees, item_nodes = item.crossing(fails=self.expected_error is not None)
            trees += item_trees
            nodes += item_nodes
        return trees, nodes


LITERAL_HELPER = """
fn literal(value: u64) -> TokenStream {
    TokenTree::Literal(Literal::u64_unsuffixed(value)).into()
}
"""


def call_helper(name):
    """A procedural macro that calls the helper `name`."""
    return ("#[proc_macro]\npub fn call_{0}(input: TokenStream) -> TokenStream {{\n"
            "    {0}::<u8>(input)\n}}\n".format(name))


def consumer_main(calls):
    return "fn main() {{\n    let values: &[u64] = &[{}];\n    for value in values {{\n" \
           "        println!(\"{{}}\", value);\n    }}\n}}\n".format(", ".join(calls))


def body_case(size):
    """A body of `size` tokens: statements each hashing an array of digits."""
    per = 246  # `t = mix(t, &[...]);` is 2 * per + 8 trees
    statements = []
    expected = 3  # the consumer passes three trees
    body_trees = count_trees("{ let mut t: u64 = input.into_iter().count() as u64; "
                             "literal(t) }")
    index = 0
    while body_trees < size:
        digits = [(index * 7 + j * 3) % 10 for j in range(per)]
        statement = "    t = mix(t, &[{}]);\n".format(",".join(map(str, digits)))
        statements.append(statement)
        body_trees += count_trees(statement)
        for digit in digits:
            expected = (expected * 31 + digit) & MASK
        index += 1
    body = ("{{\n    let mut t: u64 = input.into_iter().count() as u64;\n{}    literal(t)\n}}"
            .format("".join(statements)))
    helpers = LITERAL_HELPER + """
fn mix(t: u64, digits: &[u8]) -> u64 {
    digits.iter().fold(t, |t, &d| t.wrapping_mul(31).wrapping_add(d as u64))
}
"""
    item = Item("body", ["#[proc_macro]"], "pub fn body(input: TokenStream) -> TokenStream", body)
    return Case("body", body_trees, "tokens in the body", [item], helpers,
                consumer_main(["extremes_body::body!(a b c)"]), [str(expected)])


def body_top_level_case(size):
    """A body of `size` top-level trees, nearly all `;`."""
    # A hundred to a line: rustc finds a column by walking its line.
    lines = "".join("    {}\n".format(";" * min(100, size - start)) for start in range(0, size, 100))
    body = "{{\n    let t = input.into_iter().count() as u64;\n{}    literal(t + 1)\n}}".format(lines)
    item = Item("body", ["#[proc_macro]"], "pub fn body(input: TokenStream) -> TokenStream", body)
    return Case("body-top-level", top_level_trees(body[1:-1]), "top-level trees in the body",
                [item], LITERAL_HELPER,
                consumer_main(["extremes_body_top_level::body!(a b)"]), ["3"],
                crate_attrs="#![allow(redundant_semicolons)]\n")


def nesting_case(depth):
    """A body holding an expression inside `depth` parentheses."""
    opening = "".join("(" * min(100, depth - start) + "\n" for start in range(0, depth, 100))
    closing = "".join(")" * min(100, depth - start) + "\n" for start in range(0, depth, 100))
    body = ("{{\n    let t: u64 = {}input.into_iter().count() as u64 * 3 + 1{};\n    literal(t)\n}}"
            .format(opening, closing))
    item = Item("nest", ["#[proc_macro]"], "pub fn nest(input: TokenStream) -> TokenStream", body)
    return Case("nesting", depth, "groups deep", [item], LITERAL_HELPER,
                consumer_main(["extremes_nesting::nest!(a b)"]), ["7"],
                crate_attrs="#![allow(unused_parens)]\n")


def attributes_case(count):
    """`count` attributes before `#[proc_macro]`, which must still be found."""
    attrs = ['#[doc = "{}"]'.format(i) if i % 2 == 0 else "#[allow(unused)]"
             for i in range(count)] + ["#[proc_macro]"]
    item = Item("attrs", attrs, "pub fn attrs(input: TokenStream) -> TokenStream",
                "{\n    literal(input.into_iter().count() as u64 + 10)\n}")
    return Case("attributes", count, "attributes", [item], LITERAL_HELPER,
                consumer_main(["extremes_attributes::attrs!(x)"]), ["11"])


def where_case(count):
    """A helper with a `where` clause of `count` bounds."""
    bounds = ["T: Copy", "T: Clone", "T: Send", "T: Sync", "T: Sized", "T: 'static"]
    clause = "".join("    {},\n".format(bounds[i % len(bounds)]) for i in range(count))
    item = Item("bounded", [],
                "fn bounded<T: Copy>(input: TokenStream) -> TokenStream\nwhere\n" + clause,
                "{\n    literal(input.into_iter().count() as u64 + 20)\n}",
                settings="allow_not_macro", wrap=False)
    return Case("where", count, "bounds", [item], LITERAL_HELPER + call_helper("bounded"),
                consumer_main(["extremes_where::call_bounded!(x y)"]), ["22"])


def settings_case(count):
    """`count` settings, repeated; the last one, `proc_macro_hack`, sets the flag."""
    names = ["allow_not_macro", "assert_unwind_safe"]
    settings = [names[i % 2] for i in range(count - 1)] + ["proc_macro_hack"]
    item = Item("configured", [], "fn configured<T>(input: TokenStream) -> TokenStream",
                "{\n    literal(input.into_iter().count() as u64 + 30)\n}",
                settings=",\n    ".join(settings) + ",", wrap=True, flag="true")
    return Case("settings", count, "settings", [item], LITERAL_HELPER + call_helper("configured"),
                consumer_main(["extremes_settings::call_configured!()"]), ["30"])


def bad_arguments_case(count):
    """A setting followed by `count` trees that cannot follow it; one error,
    "expected `,`", at the first."""
    bad = ["1", "=", '"s"', "(x)", "-", "[y]", "2.5", "?", "{z}"]
    tokens = [bad[i % len(bad)] for i in range(count)]
    settings = "allow_not_macro\n    " + "\n    ".join(tokens)
    item = Item("rejected", [], "fn rejected(input: TokenStream) -> TokenStream",
                "{\n    input\n}", settings=settings, wrap=False)
    case = Case("bad-arguments", count, "bad tokens", [item], "", None, None)
    # The first bad token: in the item's source, on the line after `#[ravelin(allow_not_macro`.
    source = case.source("ravelin")
    lines = source.split("\n")
    line = next(i for i, text in enumerate(lines) if text.startswith("#[ravelin(")) + 2
    column = lines[line - 1].index("1") + 1
    case.expected_error = {"message": "expected `,`", "line_start": line,
                           "column_start": column, "line_end": line, "column_end": column + 1}
    return case


def invocations_case(count):
    """`count` procedural macros under `#[ravelin]` in one crate."""
    items = [Item("m{}".format(i), ["#[proc_macro]"],
                  "pub fn m{}(input: TokenStream) -> TokenStream".format(i),
                  "{{\n    literal({} + input.into_iter().count() as u64)\n}}".format(i * 1000))
             for i in range(count)]
    calls = ["extremes_invocations::m{}!({})".format(i, " ".join("x" * (i % 3)))
             for i in range(count)]
    expected = [str(i * 1000 + i % 3) for i in range(count)]
    return Case("invocations", count, "invocations", items, LITERAL_HELPER,
                consumer_main(calls), expected)


# name, generator, size in the full run
CASES = (
    ("body", body_case, 1000000),
    ("body-top-level", body_top_level_case, 1000000),
    ("nesting", nesting_case, 10000),
    ("attributes", attributes_case, 10000),
    ("where", where_case, 10000),
    ("settings", settings_case, 10000),
    ("bad-arguments", bad_arguments_case, 10000),
    ("invocations", invocations_case, 3000),
)


# ---------------------------------------------------------------------------
# Building and measuring


@dataclasses.dataclass
class Measured:
    """What one command did: its exit status (negative for a signal), wall
    and CPU seconds, peak resident memory in KiB, and its output."""

    status: int
    wall: float
    cpu: float
    peak_kb: int
    stdout: str
    stderr: str

    def signal(self):
        return -self.status if self.status < 0 else None


def measure(command, env, cwd, log_prefix):
    """Runs `command` through the launcher: wall and CPU seconds, peak
    resident memory, and its output (in files, not pipes)."""
    out_path, err_path = log_prefix + ".stdout", log_prefix + ".stderr"
    status, wall, cpu, peak_kb = LAUNCHER.run(command, env, cwd, out_path, err_path)
    if status is None:
        raise Failure("timed out after {} s: {}".format(TIMEOUT, " ".join(command)))
    with open(out_path, encoding="utf-8", errors="replace") as file:
        stdout = file.read()
    with open(err_path, encoding="utf-8", errors="replace") as file:
        stderr = file.read()
    return Measured(status, wall, cpu, peak_kb, stdout, stderr)


class Launcher:
    """A small process, forked before this script grows, that starts each
    measured command as its own child and reads its rusage with wait4.

    Linux keeps a process's peak resident size across fork and exec, so a
    child of this script, once it has read large records, would report the
    script's peak instead of the compiler's. A child of the launcher starts
    from the launcher's few megabytes."""

    def __init__(self):
        context = multiprocessing.get_context("fork")
        self.connection, child = context.Pipe()
        self.process = context.Process(target=serve_launches, args=(child,), daemon=True)
        self.process.start()
        self.lock = threading.Lock()

    def run(self, command, env, cwd, out_path, err_path):
        with self.lock:
            self.connection.send((command, env, cwd, out_path, err_path))
            return self.connection.recv()


def serve_launches(connection):
    while True:
        try:
            command, env, cwd, out_path, err_path = connection.recv()
        except EOFError:
            return
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            started = time.monotonic()
            process = subprocess.Popen(command, env=env, cwd=cwd, stdout=out, stderr=err)
            timer = threading.Timer(TIMEOUT, process.kill)
            timer.start()
            _, status, usage = os.wait4(process.pid, 0)
            timer.cancel()
            wall = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        timed_out = wall >= TIMEOUT
        connection.send((None if timed_out else process.returncode, wall,
                         usage.ru_utime + usage.ru_stime, usage.ru_maxrss))


LAUNCHER = None


class Runner:
    def __init__(self, toolchain, deps, build_dir, repeat):
        self.toolchain = toolchain
        self.deps = deps
        self.build_dir = build_dir
        self.repeat = repeat

    def compile_macro_crate(self, case, variant, directory, extra_env, error_format=False):
        source = os.path.join(directory, "{}.rs".format(variant))
        write_if_changed(source, case.source(variant))
        library = os.path.join(directory, "lib{}_{}.so".format(case.crate_name(), variant))
        command = [self.toolchain.rustc, "--edition", "2021", "--crate-type", "proc-macro",
                   "--crate-name", case.crate_name(), source, "-o", library]
        command += self.deps.rustc_args()
        if error_format:
            command.append("--error-format=json")
        env = self.toolchain.env(extra_env)
        # #[inspect] files its records under the package's name.
        env["CARGO_PKG_NAME"] = case.crate_name()
        return measure(command, env, directory, os.path.join(directory, variant)), library

    def run_case(self, case, report):
        directory = os.path.join(self.build_dir, "cases", "{}-{}".format(case.name, case.size))
        os.makedirs(directory, exist_ok=True)
        extra_env = {}
        notes = []
        # Without any attribute first: if rustc itself runs out of stack on
        # this crate, every variant gets a larger one.
        figures = {}
        first = self.compile_macro_crate(case, "none", directory, extra_env)[0]
        if first.signal() is not None or "has overflowed its stack" in first.stderr:
            extra_env["RUST_MIN_STACK"] = str(LARGE_STACK)
            notes.append("rustc overflows its stack on this crate without any attribute ({}); "
                         "RUST_MIN_STACK={} for every variant".format(
                             "signal {}".format(first.signal()) if first.signal()
                             else "exit {}".format(first.status), LARGE_STACK))
            first = None
        variants = [v for v in VARIANTS if not (case.expected_error and v == "hand")]
        for variant in variants:
            runs = [first] if variant == "none" and first is not None else []
            while len(runs) < self.repeat:
                measured, _ = self.compile_macro_crate(
                    case, variant, directory, extra_env,
                    error_format=bool(case.expected_error) and variant == "ravelin")
                runs.append(measured)
            for measured in runs:
                failed = measured.status != 0
                if failed != (bool(case.expected_error) and variant == "ravelin"):
                    raise Failure("rustc on the {} variant exited {}:\n{}".format(
                        variant, measured.status, measured.stderr[-3000:]))
            figures[variant] = runs
            report("  {:<9} {:8.2f} s wall {:8.2f} s cpu {:8.1f} MB peak".format(
                variant, min(m.wall for m in runs), min(m.cpu for m in runs),
                min(m.peak_kb for m in runs) / 1024.0))
        if case.expected_error:
            notes.append(self.check_error(case, figures["ravelin"][0]))
        else:
            notes.append(self.check_consumer(case, directory, extra_env))
        notes.append(self.check_inspected(case, directory, extra_env))
        # Every run compiles each variant afresh, so a passed case's outputs
        # serve no later run; a failed one's stay to be looked at.
        shutil.rmtree(directory)
        return figures, notes

    def check_consumer(self, case, directory, extra_env):
        library = os.path.join(directory, "lib{}_ravelin.so".format(case.crate_name()))
        source = os.path.join(directory, "consumer.rs")
        write_if_changed(source, case.consumer)
        program = os.path.join(directory, "consumer")
        result = subprocess.run(
            [self.toolchain.rustc, "--edition", "2021", "--crate-name", "consumer", source, "-o",
             program, "--extern", "{}={}".format(case.crate_name(), library)],
            env=self.toolchain.env(extra_env), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            universal_newlines=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure("the consumer did not build:\n" + result.stdout[-3000:])
        run = subprocess.run([program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True, timeout=TIMEOUT)
        printed = run.stdout.split()
        if run.returncode != 0 or printed != case.expected_output:
            raise Failure("the consumer printed {}, not {}".format(
                shorten(" ".join(printed)), shorten(" ".join(case.expected_output))))
        return "the consumer ran {} macro call(s), each giving the value computed here".format(
            len(printed))

    def check_error(self, case, measured):
        errors = []
        for diagnostic in json_messages(measured.stderr):
            if diagnostic.get("level") != "error":
                continue
            if not diagnostic.get("spans") and diagnostic["message"].startswith("aborting"):
                continue
            primary = [s for s in diagnostic["spans"] if s["is_primary"]]
            summary = {"message": diagnostic["message"]}
            for key in ("line_start", "column_start", "line_end", "column_end"):
                summary[key] = primary[0][key] if primary else None
            errors.append(summary)
        if errors != [case.expected_error]:
            raise Failure("errors {} instead of exactly {}".format(errors, case.expected_error))
        return "exactly one error, `{}` at {}:{}".format(
            case.expected_error["message"], case.expected_error["line_start"],
            case.expected_error["column_start"])

    def check_inspected(self, case, directory, extra_env):
        records = os.path.join(directory, "records")
        shutil.rmtree(records, ignore_errors=True)
        env = dict(extra_env, RAVELIN_E2E_RECORDS=records)
        measured, _ = self.compile_macro_crate(case, "check", directory, env,
                                               error_format=bool(case.expected_error))
        if (measured.status != 0) != bool(case.expected_error):
            raise Failure("rustc on the inspected variant exited {}:\n{}".format(
                measured.status, measured.stderr[-3000:]))
        checked = 0
        for item in case.items:
            paths = [os.path.join(records, case.crate_name(), "{}_{}.rec".format(which, item.name))
                     for which in ("received", "returned")]
            for path in paths:
                if not os.path.exists(path):
                    raise Failure("#[inspect] wrote no {}".format(path))
            received = strip_attributes(read_record(paths[0])[1],
                                                ("ravelin", "inspect"))
            returned = read_record(paths[1])[1]
            if case.expected_error:
                problem = compare(raw_lines(received), raw_lines(returned))
                what = "the item came back changed"
            else:
                problem = check_rewritten(received, returned, item.wrap, item.flag)
                what = "the rewritten item is wrong"
            if problem:
                raise Failure("{}: {}: {}".format(item.name, what, problem))
            checked += len(returned)
        return "{} item(s), {} returned trees checked against the received ones".format(
            len(case.items), checked)


def compare(expected, actual):
    """None if the lists of lines agree, else where they first differ."""
    for index, (left, right) in enumerate(zip(expected, actual)):
        if left != right:
            return "tree {}: expected {}, got {}".format(index, left, right)
    if len(expected) != len(actual):
        return "{} trees expected, {} returned".format(len(expected), len(actual))
    return None


def check_rewritten(received, returned, wrap, flag):
    """`returned` must be `received` with its last top-level tree, the body,
    inside `{ ::ravelin2::entry_point([AssertUnwindSafe](|| BODY), FLAG) }`:
    received trees with their own spans, created ones all at one span."""
    body = max(i for i, token in enumerate(received) if token["depth"] == 0)
    created = []

    def new(depth, kind, text, spacing="-"):
        created.append(len(expected))
        expected.append({"depth": depth, "kind": kind, "text": text, "spacing": spacing,
                         "spans": None})

    def path(depth, *names):
        for name in names:
            new(depth, "punct", ":", "joint")
            new(depth, "punct", ":", "alone")
            new(depth, "ident", name)

    expected = list(received[:body])
    new(0, "group", "{}")
    path(1, "ravelin2", "entry_point")
    new(1, "group", "()")
    closure_depth = 2
    if wrap:
        path(2, "std", "panic", "AssertUnwindSafe")
        new(2, "group", "()")
        closure_depth = 3
    new(closure_depth, "punct", "|", "joint")
    new(closure_depth, "punct", "|", "alone")
    for token in received[body:]:
        expected.append(dict(token, depth=token["depth"] + closure_depth))
    new(2, "punct", ",", "alone")
    new(2, "ident", flag)

    def line(token, spans=True):
        fields = [str(token["depth"]), token["kind"], token["text"], token["spacing"]]
        if spans:
            fields += [span["raw"] for span in token["spans"]]
        return " ".join(fields)

    problem = compare([line(t, t["spans"] is not None) for t in expected],
                      [line(t, expected[i]["spans"] is not None) if i < len(expected)
                       else line(t) for i, t in enumerate(returned)])
    if problem:
        return problem
    spans = set(span["raw"] for i in created for span in returned[i]["spans"])
    if len(spans) != 1:
        return "the created trees have {} different spans: {}".format(len(spans), sorted(spans))
    return None


def shorten(text, limit=200):
    return text if len(text) <= limit else text[:limit] + "..."


# ---------------------------------------------------------------------------


def main():
    global LAUNCHER
    LAUNCHER = Launcher()
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scale", choices=("quick", "full"), default="quick")
    parser.add_argument("--toolchain", choices=("stable", "nightly", "msrv"), default=None,
                        help="the toolchain (default: stable for the attribute's cases, "
                             "every toolchain for the runtime's)")
    parser.add_argument("--repeat", type=int, default=None,
                        help="builds per variant, the fastest counted (default 1 quick, 3 full)")
    parser.add_argument("--case", action="append", default=[], metavar="GLOB")
    parser.add_argument("--profile", choices=("dev", "release"), default="dev",
                        help="how #[ravelin] is built: dev, as cargo builds a procedural "
                             "macro by default (opt-level 0 in either profile), or release "
                             "with the build-override opt-level raised to 3")
    args = parser.parse_args()
    repeat = args.repeat or (3 if args.scale == "full" else 1)
    divisors = (10, 1) if args.scale == "full" else (100,)

    toolchain_name = args.toolchain or "stable"
    build_dir = os.path.join(ROOT, "build", "extremes", toolchain_name, args.profile)
    started = time.time()
    toolchain = find_toolchain(toolchain_name)
    deps = Dependencies(toolchain, build_dir, args.profile)
    print("extremes: {}, #[ravelin] built with the {} profile; {} scale, fastest of {} "
          "build(s) per variant".format(toolchain.version_text, args.profile, args.scale, repeat))
    sys.stdout.flush()
    runner = Runner(toolchain, deps, build_dir, repeat)
    passed, failed = 0, 0
    for name, generator, full_size in CASES:
        if args.case and not any(fnmatch.fnmatchcase(name, p) for p in args.case):
            continue
        costs = []
        case_started = time.time()
        for divisor in divisors:
            case = generator(full_size // divisor)
            trees, nodes = case.crossing()
            print("{} ({:,} {}; {:,} trees cross into the core, {:,} nodes back)".format(
                case.name, case.size, case.unit, trees, nodes))
            sys.stdout.flush()
            try:
                figures, notes = runner.run_case(case, lambda text: (print(text),
                                                                    sys.stdout.flush()))
            except Failure as failure:
                failed += 1
                print("FAIL {} at {:,}: {}".format(name, case.size, failure))
                sys.stdout.flush()
                continue
            passed += 1
            cost = print_costs(figures)
            costs.append((case.size, trees + nodes, cost))
            for note in notes:
                print("  PASS " + note)
            sys.stdout.flush()
        if len(costs) == 2:
            (small, small_cross, small_cost), (large, large_cross, large_cost) = costs
            print("  growth {:,} -> {:,}: the input x{:.0f}, what crosses x{:.1f}, "
                  "what #[ravelin] costs x{}".format(
                      small, large, large / small, large_cross / small_cross,
                      "{:.1f}".format(large_cost / small_cost) if small_cost > 0.005
                      else "? (under 5 ms at the smaller scale, within noise)"))
        print("  {:.0f} s for {}".format(time.time() - case_started, name))
    runtime_passed, runtime_failed = run_runtime_cases(args)
    passed += runtime_passed
    failed += runtime_failed
    print("{:.0f} s".format(time.time() - started))
    print("extremes: {} passed, {} failed".format(passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


def run_runtime_cases(args):
    """The runtime's cases (diagnostics.py), on every toolchain unless one
    is named: passed and failed counts."""
    selected = [name for name, _, _, _ in diagnostics.CASES
                if not args.case or any(fnmatch.fnmatchcase(name, p) for p in args.case)]
    if not selected:
        return 0, 0
    argv = ["--scale", args.scale, "--toolchain", args.toolchain or "all"]
    for name in selected:
        argv += ["--case", name]
    return diagnostics.run_cases(argv)


def print_costs(figures):
    """Prints what #[ravelin] adds and returns it in CPU seconds."""
    def best(variant, key):
        return min(getattr(m, key) for m in figures[variant])

    floor = best("identity", "cpu") - best("none", "cpu")
    floor_mb = (best("identity", "peak_kb") - best("none", "peak_kb")) / 1024.0
    base = "hand" if "hand" in figures else "none"
    cost = best("ravelin", "cpu") - best(base, "cpu")
    cost_mb = (best("ravelin", "peak_kb") - best(base, "peak_kb")) / 1024.0
    print("  ravelin - {}: {:+.3f} s cpu, {:+.1f} MB; identity - none (the floor): "
          "{:+.3f} s cpu, {:+.1f} MB; beyond the floor: {:+.3f} s, ravelin/{} cpu x{:.2f}".format(
              base, cost, cost_mb, floor, floor_mb, cost - floor, base,
              best("ravelin", "cpu") / max(best(base, "cpu"), 1e-9)))
    return cost


if __name__ == "__main__":
    sys.exit(main())
