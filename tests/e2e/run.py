#!/usr/bin/env python3
"""End-to-end tests of `#[ravelin]` through real cargo and rustc.

Builds the fixture crates of this directory with each toolchain and checks
what rustc did with them: the tokens `#[ravelin]` produced, the
diagnostics of each compile-fail crate, the consumer's tests, the package
contents and the exported symbols. README.md describes the cases.

    run.py --toolchain stable|nightly|msrv|all [--case PATTERN]...

Exits 0 only when every selected case passes.
"""

import argparse
import difflib
import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

# ecosystem.py beside this file and the shared harness package in tools/,
# found from any working directory.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import ecosystem  # noqa: E402  packages, docs, editions, clippy, rust-analyzer
from harness import Failure  # noqa: E402
from harness import toolchains  # noqa: E402
from harness.cargo import json_messages  # noqa: E402
from harness.records import raw_lines, read_record, strip_attributes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD = os.path.join(ROOT, "build", "e2e")
PASS_DIR = os.path.join(HERE, "pass")
FAIL_DIR = os.path.join(HERE, "fail")
DIAGNOSTIC_CASES = os.path.join(HERE, "diagnostics", "cases")
EXPECTED_TOKENS = os.path.join(PASS_DIR, "macros", "expected")
LEXER_DIR = os.path.join(PASS_DIR, "lexer")
LEX_DUMP_BUILD = os.path.join(ROOT, "build", "lex_dump")
SYMBOL_CHECK = os.path.join(ROOT, "tests", "symbols", "check_exports.sh")
LOCKFILE = os.path.join(HERE, "Cargo.lock")
VENDORED_SOURCES = "/usr/share/cargo/registry"
TOOLCHAINS = ("stable", "nightly", "msrv")
CARGO_TIMEOUT = 1200
# The compiler features that ravelin2's `nightly` feature uses.
NIGHTLY_FEATURES = ("proc_macro_diagnostic", "proc_macro_span")
# The compiler features that the diagnostics fixtures use themselves.
FIXTURE_FEATURES = ("proc_macro_def_site",)
# The corpora of pass/lexer: file, `inspect_tokens!` name, and whether the
# file needs a compiler later than 1.63 (its `modern` feature).
LEXER_CORPORA = (("src/lib.rs", "common", False), ("src/crlf.rs", "crlf", False),
                 ("src/modern.rs", "modern", True))

# Crates that set off the faults of a `fault-injection` build (a workspace of
# their own), the help line rustc must show for each, and the strings that
# only such a build holds.
FAULT_DIR = os.path.join(HERE, "fault")
FAULT_CASES = (
    ("out-of-memory", r"message: ravelin: internal error: out of memory"),
    ("host-panic", r"message: ravelin: internal error: the host could not read the contents of "
                   r"group \d+: a panic injected into a host callback"),
)
FAULT_TRIGGERS = (b"ravelin_inject_out_of_memory", b"ravelin_inject_host_panic")
FAULT_TIMEOUT = 600

ALTERNATIVE_RE = re.compile(r"(\d+:\d+-\d+:\d+)((?:\|[\w-]+=\d+:\d+-\d+:\d+)+)")


class Skip(Exception):
    """A case cannot run on this toolchain; the message says why."""


# ---------------------------------------------------------------------------
# Toolchains


class Toolchain(toolchains.Toolchain):
    """A toolchain with its own target directory under build/e2e."""

    def __init__(self, name, cargo, rustc):
        super().__init__(name, cargo, rustc)
        self.target_dir = os.path.join(BUILD, name)

    def env(self, records=None, extra=None):
        env = super().env()
        if records is not None:
            env["RAVELIN_E2E_RECORDS"] = records
        env.update(extra or {})
        return env

    def cargo_run(self, args, cwd=HERE, records=None, target_dir=None, extra_env=None):
        command = [self.cargo] + args + ["--target-dir", target_dir or self.target_dir]
        try:
            return subprocess.run(command, cwd=cwd, env=self.env(records, extra_env),
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, universal_newlines=True,
                                  timeout=CARGO_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("timed out after {} s: {}".format(CARGO_TIMEOUT, " ".join(command)))


def find_toolchain(name):
    """The toolchain called `name`, or a Failure that says how to get it."""
    return toolchains.find_toolchain(name, Toolchain)


# ---------------------------------------------------------------------------
# Cargo's JSON messages


def belongs_to(message, crate_dir):
    """Whether a cargo message is about the package in `crate_dir`."""
    manifest = message.get("manifest_path")
    if manifest:
        return os.path.normpath(os.path.dirname(manifest)) == os.path.normpath(crate_dir)
    package_id = message.get("package_id", "")
    return crate_dir in package_id.replace("file://", "")


def is_error(diagnostic):
    """An error, leaving out rustc's closing count of errors."""
    if diagnostic.get("level") not in ("error", "error: internal compiler error"):
        return False
    return bool(diagnostic.get("spans")) or not diagnostic["message"].startswith("aborting due to")


def rendered_errors(messages, limit=20):
    shown = [m["message"].get("rendered") or m["message"]["message"]
             for m in messages
             if m.get("reason") == "compiler-message" and is_error(m["message"])]
    return "\n".join(shown[:limit])


def cargo_failure(result, messages, what):
    text = rendered_errors(messages) or result.stderr[-4000:]
    return Failure("{} failed (exit {}):\n{}".format(what, result.returncode, text))


# ---------------------------------------------------------------------------
# Records written by #[inspect]


def string_value(literal):
    """The value of a Rust string literal, or None if it is not one."""
    raw = re.match(r'^r(#*)"(.*)"\1$', literal, re.S)
    if raw:
        return raw.group(2)
    if len(literal) < 2 or literal[0] != '"' or literal[-1] != '"':
        return None
    body, value, index = literal[1:-1], [], 0
    simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", "0": "\0", "'": "'", '"': '"'}
    while index < len(body):
        ch = body[index]
        if ch != "\\":
            value.append(ch)
            index += 1
            continue
        code = body[index + 1]
        if code in simple:
            value.append(simple[code])
            index += 2
        elif code == "x":
            value.append(chr(int(body[index + 2:index + 4], 16)))
            index += 4
        elif code == "u":
            end = body.index("}", index)
            value.append(chr(int(body[index + 3:end], 16)))
            index = end + 1
        elif code == "\n":
            index += 2
            while index < len(body) and body[index] in " \t\n\r":
                index += 1
        else:
            return None
    return "".join(value)


class SourceMap:
    """Turns the compiler's byte positions into line:column of one file.

    rustc numbers bytes across all the files of a crate; the record's anchor,
    the span of `NAME` in `#[inspect(NAME)]` (or `inspect_tokens! { NAME`),
    says where this file begins. rustc counts them in the text with each
    CRLF turned to a line feed, and so does this. Columns count characters
    from 1, as rustc's diagnostics do.
    """

    def __init__(self, crate_dir, name, anchor, fn_like=False):
        quoted = re.escape(name.encode())
        if fn_like:
            pattern = re.compile(rb"\binspect_tokens!\s*\{\s*(" + quoted + rb")\b")
            written = "inspect_tokens! {{ {} ... }}".format(name)
        else:
            pattern = re.compile(rb"\binspect\(\s*(" + quoted + rb")\s*(?:,\s*no_probe\s*)?\)")
            written = "#[inspect({})]".format(name)
        found = []
        for directory, _, files in os.walk(os.path.join(crate_dir, "src")):
            for file_name in sorted(files):
                if file_name.endswith(".rs"):
                    path = os.path.join(directory, file_name)
                    with open(path, "rb") as file:
                        data = file.read().replace(b"\r\n", b"\n")
                    found += [(path, data, m.start(1)) for m in pattern.finditer(data)]
        if len(found) != 1:
            raise Failure("{} appears {} times in {}, not once".format(
                written, len(found), crate_dir))
        self.path, self.data, offset = found[0]
        if anchor["hi"] - anchor["lo"] != len(name.encode()):
            raise Failure("the anchor span {} does not cover `{}`".format(anchor["raw"], name))
        self.base = anchor["lo"] - offset

    def position(self, byte):
        offset = byte - self.base
        if not 0 <= offset <= len(self.data):
            return None
        line_start = self.data.rfind(b"\n", 0, offset) + 1
        line = self.data.count(b"\n", 0, offset) + 1
        column = len(self.data[line_start:offset].decode("utf-8", "replace")) + 1
        return line, column

    def location(self, span):
        """`(line, column, end_line, end_column)`, or None outside the file."""
        start, end = self.position(span["lo"]), self.position(span["hi"])
        if start is None or end is None:
            return None
        return start + end


def format_location(location):
    return "{}:{}-{}:{}".format(*location) if location else "outside-the-file"


def normalize(tokens, source):
    """One line per token, as the expected files have them.

    Syntax contexts become `src` for #0, the context of code written in the
    file, and m1, m2, ... for others in order of appearance.
    """
    contexts = {0: "src"}

    def context(span):
        if span["ctx"] not in contexts:
            contexts[span["ctx"]] = "m{}".format(len(contexts))
        return contexts[span["ctx"]]

    lines = []
    for token in tokens:
        spans = token["spans"]
        where = format_location(source.location(spans[0]))
        text = token["text"].replace("\n", "<LF>").replace("\r", "<CR>").replace("\t", "<TAB>")
        if token["kind"] == "group":
            fields = ["group", text, where, "open", format_location(source.location(spans[1])),
                      "close", format_location(source.location(spans[2]))]
            names = [context(span) for span in spans]
            fields.append(names[0] if len(set(names)) == 1 else "/".join(names))
        elif token["kind"] == "punct":
            fields = ["punct", text, token["spacing"], where, context(spans[0])]
        else:
            fields = [token["kind"], text, where, context(spans[0])]
        lines.append("  " * token["depth"] + " ".join(fields))
    return lines


def read_expected(path, toolchain):
    """The expected lines for `toolchain`: comments and blank lines dropped,
    `SPAN|NAME=SPAN` alternatives resolved."""

    def choose(match):
        chosen = match.group(1)
        for alternative in match.group(2).split("|")[1:]:
            name, span = alternative.split("=")
            if name == toolchain:
                chosen = span
        return chosen

    lines = []
    with open(path, encoding="utf-8") as file:
        for line in file.read().split("\n"):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            lines.append(ALTERNATIVE_RE.sub(choose, line.rstrip()))
    return lines


def diff(expected, actual, expected_name, actual_name):
    return "\n".join(difflib.unified_diff(expected, actual, expected_name, actual_name,
                                          lineterm="", n=2))


def without_top_level_invisible_groups(tokens):
    """`tokens` with each invisible group at depth 0 replaced by its contents."""
    kept, inside = [], False
    for token in tokens:
        if token["depth"] == 0:
            inside = token["kind"] == "group" and token["text"] == "none"
            if inside:
                continue
        kept.append(dict(token, depth=token["depth"] - 1) if inside else token)
    return kept


# ---------------------------------------------------------------------------
# Faults at the boundary


class FaultCases:
    """The fault/* cases, mixed into Run."""

    def run_fault_cases(self):
        for name, _ in FAULT_CASES:
            self.case("fault/" + name, self.check_fault, name)
        self.case("fault/absent-from-normal-build", self.check_faults_absent)

    def check_fault(self, name):
        """A fault injected into the core or the host gives one rustc error at
        `#[ravelin]` that names ravelin: no abort, no hang, no panic text."""
        help_pattern = dict(FAULT_CASES)[name]
        crate_dir = os.path.join(FAULT_DIR, name)
        with open(os.path.join(FAULT_DIR, "Cargo.lock"), "rb") as file:
            lock_before = file.read()
        started = time.time()
        result, messages = self.build_fault(name)
        seconds = time.time() - started
        for sign in ("signal:", "SIGABRT", "SIGSEGV", "internal compiler error", "panicked at",
                     "core dumped"):
            if sign in result.stderr:
                raise Failure("rustc did not fail cleanly ({!r}):\n{}".format(
                    sign, result.stderr[-3000:]))
        if result.returncode == 0:
            raise Failure("the crate built, but the fault must stop it")
        errors = [m["message"] for m in messages if m.get("reason") == "compiler-message"
                  and belongs_to(m, crate_dir) and is_error(m["message"])]
        if len(errors) != 1:
            raise Failure("{} errors, not one:\n{}".format(
                len(errors), "\n".join(e.get("rendered") or e["message"] for e in errors)
                or result.stderr[-3000:]))
        error = errors[0]
        # File names are relative to this workspace, not to tests/e2e.
        where = [(os.path.relpath(os.path.join(FAULT_DIR, span["file_name"]), crate_dir),
                  span["line_start"], span["column_start"], span["line_end"], span["column_end"])
                 for span in error["spans"] if span["is_primary"]]
        with open(os.path.join(crate_dir, "src", "lib.rs"), encoding="utf-8") as file:
            line = file.read().split("\n").index("#[ravelin]") + 1
        problems = []
        if error["message"] != "custom attribute panicked":
            problems.append("message {!r}, not 'custom attribute panicked'".format(
                error["message"]))
        if where != [(os.path.join("src", "lib.rs"), line, 1, line, 11)]:
            problems.append("the error is at {}, not at #[ravelin] on line {}".format(where, line))
        helps = [child["message"] for child in error.get("children", [])]
        if len(helps) != 1 or not re.fullmatch(help_pattern, helps[0]):
            problems.append("help {!r} does not match {!r}".format(helps, help_pattern))
        with open(os.path.join(FAULT_DIR, "Cargo.lock"), "rb") as file:
            if file.read() != lock_before:
                problems.append("cargo rewrote tests/e2e/fault/Cargo.lock")
        if problems:
            raise Failure("\n".join(problems) + "\nrendered:\n" + (error.get("rendered") or ""))
        return "{} ({:.0f} s)".format(helps[0], seconds)

    def build_fault(self, name):
        """Builds fault/NAME, noting the fault-injection build of ravelin."""
        command = [self.toolchain.cargo, "build", "--locked", "-p", "e2e-fault-" + name,
                   "--message-format=json", "--target-dir", self.toolchain.target_dir]
        try:
            result = subprocess.run(command, cwd=FAULT_DIR, env=self.toolchain.env(),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    universal_newlines=True, timeout=FAULT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("no result after {} s: rustc hangs".format(FAULT_TIMEOUT))
        messages = json_messages(result.stdout)
        for message in messages:
            if (message.get("reason") == "compiler-artifact"
                    and message.get("target", {}).get("name") == "ravelin"):
                self.fault_artifact = [f for f in message["filenames"]
                                       if f.endswith((".so", ".dylib", ".dll"))][0]
        return result, messages

    def check_faults_absent(self):
        """The faults exist only in a `fault-injection` build: the proc-macro
        library of a normal build holds none of their triggers, a fault build's
        holds all of them."""
        self.needs_pass_build()
        if not self.artifact:
            raise Failure("cargo reported no proc-macro library for ravelin")
        if not self.fault_artifact:
            self.build_fault(FAULT_CASES[0][0])
        if not self.fault_artifact:
            raise Failure("cargo reported no fault-injection build of ravelin")
        with open(self.artifact, "rb") as file:
            normal = file.read()
        with open(self.fault_artifact, "rb") as file:
            faulty = file.read()
        present = [t.decode() for t in FAULT_TRIGGERS if t in normal]
        missing = [t.decode() for t in FAULT_TRIGGERS if t not in faulty]
        if present:
            raise Failure("{} holds {}".format(os.path.relpath(self.artifact, ROOT),
                                               ", ".join(present)))
        if missing:
            raise Failure("the fault build {} lacks {}".format(
                os.path.relpath(self.fault_artifact, ROOT), ", ".join(missing)))
        return "{} triggers in {}, none in {}".format(
            len(FAULT_TRIGGERS), os.path.basename(self.fault_artifact),
            os.path.basename(self.artifact))


# ---------------------------------------------------------------------------
# Cases


class Run(FaultCases):
    """Every case of one toolchain."""

    def __init__(self, toolchain, selected, report, show_actual):
        self.toolchain = toolchain
        self.selected = selected
        self.report = report
        self.show_actual = show_actual
        self.records = os.path.join(BUILD, toolchain.name, "records",
                                    "{}-{}".format(int(time.time() * 1000), os.getpid()))
        self.artifact = None
        self.out_dir = None
        self.pass_messages = None
        self.pass_build_error = None
        self.fault_artifact = None

    def wants(self, name):
        return self.selected(name)

    def case(self, name, function, *args):
        if not self.wants(name):
            return
        try:
            note = function(*args)
            self.report(self.toolchain.name, name, "PASS", note)
        except Skip as skip:
            self.report(self.toolchain.name, name, "SKIP", str(skip))
        except Failure as failure:
            self.report(self.toolchain.name, name, "FAIL", str(failure))
        except Exception as error:  # a fault of the harness is a failure too
            self.report(self.toolchain.name, name, "FAIL",
                        "harness error: {}: {}".format(type(error).__name__, error))

    def execute(self):
        try:
            self.execute_cases()
        except Exception as error:  # stop this toolchain, but say so
            self.report(self.toolchain.name, "harness", "FAIL",
                        "{}: {}".format(type(error).__name__, error))

    def execute_cases(self):
        shutil.rmtree(os.path.join(BUILD, self.toolchain.name, "records"), ignore_errors=True)
        os.makedirs(self.records)
        with open(LOCKFILE, "rb") as file:
            lock_before = file.read()

        fail_cases = sorted(name for name in os.listdir(FAIL_DIR)
                            if os.path.isfile(os.path.join(FAIL_DIR, name, "Cargo.toml")))
        expected_tokens = sorted(name[:-len(".tokens")] for name in os.listdir(EXPECTED_TOKENS)
                                 if name.endswith(".tokens"))
        runtime_names = self.consumer_test_names()

        pass_cases = (["build/pass", "span-api", "tokens/unexpected-records", "symbols",
                       "package/sources", "fragments/by-hand"]
                      + ["tokens/" + name for name in expected_tokens]
                      + ["runtime/" + name for name in runtime_names])
        if any(self.wants(name) for name in pass_cases):
            self.case("build/pass", self.check_pass_build)
            for name in expected_tokens:
                self.case("tokens/" + name, self.check_tokens, name)
            self.case("tokens/unexpected-records", self.check_no_unexpected_records,
                      expected_tokens)
            self.case("span-api", self.check_span_api)
            self.case("fragments/by-hand", self.check_fragments_by_hand)
            if any(self.wants("runtime/" + name) for name in runtime_names):
                self.run_consumer_tests(runtime_names)
            self.case("symbols", self.check_symbols)
            self.case("package/sources", self.check_package_sources)

        self.case("lexer/agrees-with-rustc", self.check_lexer)

        ecosystem.execute(self, sys.modules[__name__])

        for name in fail_cases:
            self.case("fail/" + name, self.check_fail, name)

        self.execute_diagnostics_cases()
        self.run_fault_cases()

        self.case("lockfile", self.check_lockfile, lock_before)

    # -- compile-pass fixtures ------------------------------------------------

    def build_pass(self):
        """Builds the compile-pass fixtures once; the records appear meanwhile."""
        if self.pass_messages is not None:
            return
        result = self.toolchain.cargo_run(
            ["test", "--locked", "-p", "e2e-consumer", "--no-run", "--message-format=json"],
            records=self.records)
        self.pass_messages = json_messages(result.stdout)
        self.find_ravelin_artifact(self.pass_messages)
        if result.returncode != 0:
            self.pass_build_error = str(cargo_failure(
                result, self.pass_messages, "cargo test --no-run -p e2e-consumer"))

    def check_pass_build(self):
        self.build_pass()
        if self.pass_build_error:
            raise Failure(self.pass_build_error)
        return "built e2e-macros and e2e-consumer"

    def find_ravelin_artifact(self, messages):
        for message in messages:
            package_id = message.get("package_id", "")
            manifest = message.get("manifest_path", "")
            ours = (os.path.normpath(os.path.dirname(manifest)) == ROOT if manifest
                    else re.search(r"(^ravelin |#ravelin@)", package_id))
            if not ours:
                continue
            if message.get("reason") == "compiler-artifact" and "proc-macro" in message[
                    "target"]["kind"]:
                self.artifact = [f for f in message["filenames"] if f.endswith(".so")
                                 or f.endswith(".dylib") or f.endswith(".dll")][0]
            if message.get("reason") == "build-script-executed":
                self.out_dir = message["out_dir"]

    def needs_pass_build(self):
        self.build_pass()
        if self.pass_build_error:
            raise Failure("the compile-pass fixtures did not build; see build/pass")

    def record_path(self, package, name):
        return os.path.join(self.records, package, name + ".rec")

    def check_tokens(self, name):
        self.build_pass()
        path = self.record_path("e2e-macros", name)
        if not os.path.exists(path):
            raise Failure("#[inspect({})] wrote no record{}".format(
                name, "; the fixtures did not build, see build/pass" if self.pass_build_error
                else ""))
        anchor, tokens = read_record(path)
        source = SourceMap(os.path.join(PASS_DIR, "macros"), name, anchor)
        actual = normalize(tokens, source)
        if self.show_actual:
            print("---- actual {} ({})".format(name, self.toolchain.name))
            print("\n".join(actual))
        expected_path = os.path.join(EXPECTED_TOKENS, name + ".tokens")
        expected = read_expected(expected_path, self.toolchain.name)
        if actual != expected:
            raise Failure("tokens differ from {}:\n{}".format(
                os.path.relpath(expected_path, ROOT),
                diff(expected, actual, "expected", "actual")))
        return "{} tokens".format(len(tokens))

    def check_no_unexpected_records(self, expected_tokens):
        self.needs_pass_build()
        directory = os.path.join(self.records, "e2e-macros")
        written = sorted(name[:-4] for name in os.listdir(directory) if name.endswith(".rec"))
        extra = sorted(set(written) - set(expected_tokens))
        if extra:
            raise Failure("records without an expected file in {}: {}".format(
                os.path.relpath(EXPECTED_TOKENS, ROOT), ", ".join(extra)))
        return "{} records, each with an expected file".format(len(written))

    def check_span_api(self):
        """The line and column API agrees with the byte positions converted here."""
        if self.toolchain.version < (1, 88):
            raise Skip("Span::start/end/line/column are stable from Rust 1.88; rustc {}.{} "
                       "is checked through byte positions only".format(*self.toolchain.version))
        self.needs_pass_build()
        checked, problems = 0, []
        directory = os.path.join(self.records, "e2e-macros")
        for file_name in sorted(os.listdir(directory)):
            name = file_name[:-4]
            anchor, tokens = read_record(os.path.join(directory, file_name))
            source = SourceMap(os.path.join(PASS_DIR, "macros"), name, anchor)
            checked += sum(len(token["spans"]) for token in tokens)
            problems += span_api_problems(name, tokens, source)
        if problems:
            raise Failure("\n".join(problems[:30]))
        return "{} spans agree".format(checked)

    def check_fragments_by_hand(self):
        """Each item of pass/fragments that a macro made comes back from
        `#[ravelin]` as the same item written out by hand does: the same
        trees, invisible groups aside, the function's name aside."""
        self.needs_pass_build()
        directory = os.path.join(self.records, "e2e-fragments")
        names = sorted(name[len("returned_"):-len(".rec")] for name in os.listdir(directory)
                       if name.startswith("returned_") and name.endswith(".rec"))
        by_hand = [name for name in names if name.endswith("_by_hand")]
        made = [name for name in names if not name.endswith("_by_hand")]
        problems, used = [], set()
        for name in made:
            twin = by_hand_twin(name, by_hand)
            if twin is None:
                problems.append("returned_{} has no record NAME_by_hand to compare with".format(
                    name))
                continue
            used.add(twin)
            trees = [fragment_lines(read_record(os.path.join(
                directory, "returned_{}.rec".format(which)))[1]) for which in (name, twin)]
            if trees[0] != trees[1]:
                problems.append("{} and {} differ:\n{}".format(name, twin, diff(
                    trees[1], trees[0], twin, name)))
        problems += ["returned_{} is compared with nothing".format(name)
                     for name in by_hand if name not in used]
        if not made:
            problems.append("no record in {}".format(directory))
        if problems:
            raise Failure("\n".join(problems))
        return "{} items made by macros, each as written by hand".format(len(made))

    def consumer_test_names(self):
        path = os.path.join(PASS_DIR, "consumer", "src", "lib.rs")
        with open(path, encoding="utf-8") as file:
            return re.findall(r"#\[test\]\s*fn\s+(\w+)", file.read())

    def run_consumer_tests(self, names):
        try:
            self.needs_pass_build()
            result = self.toolchain.cargo_run(["test", "--locked", "-p", "e2e-consumer"],
                                              records=self.records)
        except Failure as failure:
            for name in names:
                self.case("runtime/" + name, raise_failure, failure)
            return
        # Test names are unique across the consumer's modules.
        outcomes = dict(re.findall(r"^test (?:\w+::)*?(\w+) \.\.\. (\w+)$", result.stdout,
                                   re.M))
        for name in names:
            self.case("runtime/" + name, check_test_outcome, name, outcomes, result)

    def check_symbols(self):
        if not os.path.exists(SYMBOL_CHECK):
            raise Skip("{} does not exist".format(os.path.relpath(SYMBOL_CHECK, ROOT)))
        self.needs_pass_build()
        if not self.artifact:
            raise Failure("cargo reported no proc-macro library for ravelin")
        result = subprocess.run(["bash", SYMBOL_CHECK, self.artifact], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, universal_newlines=True)
        if result.returncode != 0:
            raise Failure("check_exports.sh exit {}:\n{}".format(result.returncode,
                                                                  result.stdout.strip()))
        return os.path.relpath(self.artifact, ROOT)

    def check_package_sources(self):
        """`cargo package --list` holds what building the crate reads: the
        build script, the Rust sources rustc compiled, each C++ source the
        build script compiled and each header those include."""
        self.needs_pass_build()
        if not self.out_dir or not self.artifact:
            raise Failure("cargo reported no build script run or no library for ravelin")
        with open(os.path.join(os.path.dirname(self.out_dir), "output"), encoding="utf-8") as f:
            output = f.read()
        sources = sorted(set(
            os.path.normpath(path) for path in
            re.findall(r"^cargo:rerun-if-changed=(.+\.(?:cpp|cc|cxx))$", output, re.M)))
        if not sources:
            raise Failure("the build script named no C++ source")
        # Each object is one source, or a group of them that a generated
        # unit `#include`s.
        objects_dir = os.path.join(self.out_dir, "ravelin-objects")
        compiled = 0
        for name in os.listdir(objects_dir):
            if not name.endswith(".o"):
                continue
            unit = os.path.join(objects_dir, name[:-2] + ".cpp")
            if not os.path.exists(unit):
                compiled += 1
                continue
            with open(unit, encoding="utf-8") as f:
                included = re.findall(r'^#include "(.+)"$', f.read(), re.M)
            strays = [path for path in included if os.path.normpath(path) not in sources]
            if strays:
                raise Failure("{} includes what the build script does not name: {}".format(
                    name[:-2] + ".cpp", ", ".join(strays)))
            compiled += len(included)
        if compiled != len(sources):
            raise Failure("the build script names {} sources but compiled {}".format(
                len(sources), compiled))
        compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
        if not compiler:
            raise Failure("no C++ compiler to list the headers with")
        needed = {"Cargo.toml", "build.rs"}
        for source in sources:
            deps = subprocess.run([compiler, "-std=c++17", "-MM", "-MT", "x", source], cwd=ROOT,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  universal_newlines=True)
            if deps.returncode != 0:
                raise Failure("{} -MM {} failed:\n{}".format(compiler, source, deps.stderr))
            for path in deps.stdout.replace("\\\n", " ").split(":", 1)[1].split():
                needed.add(os.path.relpath(os.path.normpath(os.path.join(ROOT, path)), ROOT))
        rust = rust_sources(self.artifact)
        needed.update(rust)
        result = self.toolchain.cargo_run(
            ["package", "--list", "--offline", "--allow-dirty", "--locked", "-p", "ravelin"],
            cwd=ROOT,
            target_dir=os.path.join(self.toolchain.target_dir, "package"))
        if result.returncode != 0:
            raise Failure("cargo package --list failed:\n{}".format(result.stderr[-3000:]))
        listed = set(line.strip() for line in result.stdout.splitlines() if line.strip())
        missing = sorted(path for path in needed if path not in listed)
        if missing:
            raise Failure("cargo package --list lacks: {}".format(", ".join(missing)))
        headers = [path for path in needed if path.endswith((".h", ".hpp", ".hh"))]
        return "{} C++ sources, {} headers, {} Rust sources packaged".format(
            len(sources), len(headers), len(rust))

    # -- the standalone lexer against rustc --------------------------------------

    def check_lexer(self):
        """lex_dump gives, for each corpus in pass/lexer, exactly the trees
        rustc hands `inspect_tokens!`: kinds, text, spacing, delimiters, spans."""
        lex_dump = build_lex_dump()
        modern = self.toolchain.name != "msrv"
        args = ["build", "--locked", "-p", "e2e-lexer", "--message-format=json"]
        if modern:
            args += ["--features", "modern"]
        result = self.toolchain.cargo_run(args, records=self.records)
        if result.returncode != 0:
            raise cargo_failure(result, json_messages(result.stdout), "cargo build -p e2e-lexer")
        problems, agreed, skipped = [], [], []
        for file_name, name, needs_modern in LEXER_CORPORA:
            if needs_modern and not modern:
                skipped.append("{} skipped: rustc 1.63 lexes neither C strings nor raw "
                               "lifetimes, and spans an operator whole for each of its "
                               "characters".format(name))
                continue
            path = self.record_path("e2e-lexer", name)
            if not os.path.exists(path):
                raise Failure("inspect_tokens! {{ {} ... }} wrote no record".format(name))
            anchor, tokens = read_record(path)
            source = SourceMap(LEXER_DIR, name, anchor, fn_like=True)
            if self.toolchain.version >= (1, 88):
                # The conversion here is what the comparison rests on.
                problems += span_api_problems(name, tokens, source)[:30]
            rustc = normalize(tokens, source)
            ours = lex_dump_invocation(lex_dump, os.path.join(LEXER_DIR, file_name), name)
            if self.show_actual:
                print("---- actual {} ({})".format(name, self.toolchain.name))
                print("\n".join(rustc))
            if ours != rustc:
                problems.append("{}: lex_dump and rustc differ:\n{}".format(
                    file_name, diff(rustc, ours, "rustc", "lex_dump")))
            else:
                agreed.append("{}: {} tokens agree".format(name, len(tokens)))
        if problems:
            raise Failure("\n".join(problems))
        return "; ".join(agreed + skipped)

    # -- compile-fail fixtures -------------------------------------------------

    def check_fail(self, name):
        crate_dir = os.path.join(FAIL_DIR, name)
        with open(os.path.join(crate_dir, "expected.json"), encoding="utf-8") as file:
            expected = json.load(file)
        result = self.toolchain.cargo_run(
            ["build", "--locked", "-p", "e2e-fail-" + name, "--message-format=json"],
            records=self.records)
        messages = json_messages(result.stdout)
        ours = [m["message"] for m in messages
                if m.get("reason") == "compiler-message" and belongs_to(m, crate_dir)]
        others = [m for m in messages if m.get("reason") == "compiler-message"
                  and not belongs_to(m, crate_dir) and is_error(m["message"])]
        if others:
            raise Failure("a dependency failed to build:\n" + rendered_errors(others))
        if result.returncode == 0:
            raise Failure("the crate built, but it must not")
        errors = [error_summary(d, crate_dir) for d in ours if is_error(d)]
        if not errors:
            raise Failure("cargo failed with no error from the crate:\n" + result.stderr[-3000:])
        if errors != expected:
            raise Failure("errors differ from fail/{}/expected.json:\n{}\nrendered:\n{}".format(
                name, diff(json_lines(expected), json_lines(errors), "expected", "actual"),
                "\n".join(d.get("rendered") or "" for d in ours if is_error(d)).rstrip()))
        self.check_returned_item(name)
        note = "{} error(s) as expected; item returned unchanged".format(len(errors))
        if self.uses_recording_compile_error(crate_dir):
            self.check_error_tokens(name, crate_dir, expected)
            note += "; message literal checked"
        return note

    @staticmethod
    def uses_recording_compile_error(crate_dir):
        with open(os.path.join(crate_dir, "src", "lib.rs"), encoding="utf-8") as file:
            return re.search(r"^use e2e_inspect::compile_error;", file.read(), re.M) is not None

    def check_error_tokens(self, name, crate_dir, expected):
        """The `compile_error!` invocation and its message literal are at the
        error's span, and the literal's value is the message."""
        package = "e2e-fail-" + name
        path = self.record_path(package, "compile_error")
        if not os.path.exists(path):
            raise Failure("the crate imports e2e_inspect::compile_error, but no "
                          "compile_error!{...} invocation reached it")
        call, tokens = read_record(path)
        anchor = read_record(self.record_path(package, "received"))[0]
        source = SourceMap(crate_dir, "received", anchor)
        error = expected[0]
        where = (error["line_start"], error["column_start"], error["line_end"],
                 error["column_end"])
        problems = []
        if source.location(call) != where:
            problems.append("compile_error!{...} spans {}, not {}".format(
                format_location(source.location(call)), format_location(where)))
        if len(tokens) != 1 or tokens[0]["kind"] != "literal":
            problems.append("compile_error!{...} holds {}, not one literal".format(
                " ".join(raw_lines(tokens)) or "nothing"))
        else:
            literal = tokens[0]
            if string_value(literal["text"]) != error["message"]:
                problems.append("the literal {} does not spell the message".format(
                    literal["text"]))
            if source.location(literal["spans"][0]) != where:
                problems.append("the literal spans {}, not {}".format(
                    format_location(source.location(literal["spans"][0])),
                    format_location(where)))
        if problems:
            raise Failure("\n".join(problems))

    def check_returned_item(self, name):
        """The item after `#[ravelin]` is the one it received, token for token."""
        package = "e2e-fail-" + name
        paths = [self.record_path(package, which) for which in ("received", "returned")]
        for path in paths:
            if not os.path.exists(path):
                raise Failure("no record {}: the crate needs #[inspect(received)] before and "
                              "#[inspect(returned)] after #[ravelin]".format(
                                  os.path.relpath(path, self.records)))
        received = strip_attributes(read_record(paths[0])[1], ("ravelin", "inspect"))
        returned = read_record(paths[1])[1]
        if raw_lines(received) != raw_lines(returned):
            # rustc drops the top-level invisible groups of an item that an
            # attribute returned tree by tree when it parses it again.
            received = without_top_level_invisible_groups(received)
        if raw_lines(received) != raw_lines(returned):
            raise Failure("the item came back changed:\n" + diff(
                raw_lines(received), raw_lines(returned), "received", "returned"))

    # -- the runtime's diagnostics ----------------------------------------------

    def execute_diagnostics_cases(self):
        self.case("diagnostics/doctests", self.check_runtime_doctests)
        self.case("diagnostics/outside-compiler", self.check_runtime_outside_compiler)
        for name in diagnostics_case_names():
            self.case("diagnostics/" + name, self.check_diagnostics, name)

    def runtime_features(self):
        """The `nightly` feature goes with the nightly toolchain: ravelin2's
        own, or that of a case crate, which turns on ravelin2's."""
        return ["--features", "nightly"] if self.toolchain.name == "nightly" else []

    def diagnostics_build(self):
        """Where and how the diagnostics cases build. On nightly, Debian's
        proc-macro2 1.0.47 asks for a compiler feature that nightly no
        longer has, unless `-Zallow-features` leaves it out; those flags get
        a target directory of their own, so that the other cases keep theirs."""
        if self.toolchain.name != "nightly":
            return {}
        return {"target_dir": os.path.join(self.toolchain.target_dir, "diagnostics"),
                "extra_env": {"RUSTFLAGS": "-Zallow-features=" + ",".join(
                    NIGHTLY_FEATURES + FIXTURE_FEATURES)}}

    def check_runtime_doctests(self):
        """ravelin2's unit tests pass and its documentation examples compile
        (rustdoc cannot run them: the compiler's `proc_macro` works only
        inside a macro)."""
        rustdoc = os.path.join(os.path.dirname(self.toolchain.rustc), "rustdoc")
        # ravelin2 is a workspace of its own (the root one leaves it out, for
        # its optional dependencies), locked by runtime/Cargo.lock.
        result = self.toolchain.cargo_run(
            ["test", "--locked", "--offline", "--manifest-path",
             os.path.join(ROOT, "runtime", "Cargo.toml")] + self.runtime_features(),
            cwd=HERE, target_dir=os.path.join(self.toolchain.target_dir, "runtime"),
            extra_env={"RUSTDOC": rustdoc})
        summary = re.findall(r"^test result: (\w+)\. (\d+) passed; (\d+) failed.*$",
                             result.stdout, re.M)
        if result.returncode != 0 or not summary:
            raise Failure("cargo test -p ravelin2 failed (exit {}):\n{}".format(
                result.returncode, (result.stdout + result.stderr)[-4000:]))
        passed = sum(int(count) for _, count, _ in summary)
        if passed == 0:
            raise Failure("cargo test -p ravelin2 ran no test")
        return "{} unit tests pass and examples compile".format(passed)

    def check_runtime_outside_compiler(self):
        """ravelin2's tests outside the compiler (`runtime/tests/`), with
        `proc-macro2` alone, where every place is unknown, and with
        `darling-0_14` and `span-locations`, where places are lines and
        columns and syn's and darling's errors convert: every test passes,
        and some ran in each build."""
        rustdoc = os.path.join(os.path.dirname(self.toolchain.rustc), "rustdoc")
        build = self.diagnostics_build()
        nightly = ["nightly"] if self.toolchain.name == "nightly" else []
        counts = []
        for features in (["proc-macro2"], ["darling-0_14", "span-locations"]):
            features = ",".join(features + nightly)
            result = self.toolchain.cargo_run(
                ["test", "--locked", "--offline", "--manifest-path",
                 os.path.join(ROOT, "runtime", "Cargo.toml"), "--features", features,
                 "--test", "outside_compiler"],
                cwd=HERE, target_dir=os.path.join(build.get("target_dir", self.toolchain.target_dir),
                                                  "runtime-outside"),
                extra_env=dict(build.get("extra_env", {}), RUSTDOC=rustdoc))
            summary = re.findall(r"^test result: (\w+)\. (\d+) passed; (\d+) failed", result.stdout,
                                 re.M)
            if result.returncode != 0 or not summary or int(summary[0][1]) == 0:
                raise Failure("cargo test --features {} --test outside_compiler failed (exit {}):"
                              "\n{}".format(features, result.returncode,
                                            (result.stdout + result.stderr)[-4000:]))
            counts.append("{} with {}".format(summary[0][1], features))
        return "tests pass: " + "; ".join(counts)

    def check_diagnostics(self, name):
        """The crate's diagnostics, errors and warnings with their children,
        are exactly those expected; the build fails exactly when one is an
        error, or when stderr must show lines of its own; nothing prints a
        panic."""
        crate_dir = os.path.join(DIAGNOSTIC_CASES, name)
        toolchains = case_toolchains(crate_dir)
        if toolchains is not None and self.toolchain.name not in toolchains:
            raise Skip("only on {}".format(", ".join(toolchains)))
        expected_path = expected_diagnostics_path(crate_dir, self.toolchain.name)
        with open(expected_path, encoding="utf-8") as file:
            expected = json.load(file)
        stderr_lines = expected_stderr_lines(crate_dir)
        build = self.diagnostics_build()
        rustflags = case_rustflags(crate_dir)
        if rustflags:
            # A target directory of its own: other flags rebuild everything.
            env = dict(build.get("extra_env", {}))
            env["RUSTFLAGS"] = " ".join(filter(None, [env.get("RUSTFLAGS"), rustflags]))
            build = {"target_dir": os.path.join(self.toolchain.target_dir, "rustflags-" + name),
                     "extra_env": env}
        case_env = case_environment(crate_dir)
        if case_env:
            # A target directory of its own: cargo does not rebuild a crate
            # when a variable that its macros read changes.
            env = dict(build.get("extra_env", {}))
            env.update(case_env)
            build = {"target_dir": os.path.join(self.toolchain.target_dir, "env-" + name),
                     "extra_env": env}
        result = self.toolchain.cargo_run(
            ["build", "--locked", "-p", "e2e-diagnostics-" + name, "--message-format=json"]
            + self.runtime_features(), **build)
        messages = json_messages(result.stdout)
        others = [m for m in messages if m.get("reason") == "compiler-message"
                  and not belongs_to(m, crate_dir) and is_error(m["message"])]
        if others:
            raise Failure("a dependency failed to build:\n" + rendered_errors(others))
        ours = [m["message"] for m in messages if m.get("reason") == "compiler-message"
                and belongs_to(m, crate_dir) and not is_closing_count(m["message"])]
        actual = [diagnostic_summary(d, crate_dir) for d in ours]
        if self.show_actual:
            print("---- actual diagnostics/{} ({})".format(name, self.toolchain.name))
            print(json.dumps(actual, indent=2, ensure_ascii=False))
        rendered = "".join(d.get("rendered") or "" for d in ours)
        if self.show_actual:
            print("---- rendered diagnostics/{} ({})".format(name, self.toolchain.name))
            print(rendered)
        problems = []
        rendered_path = expected_rendered_path(crate_dir, self.toolchain.name)
        if rendered_path is not None:
            with open(rendered_path, encoding="utf-8") as file:
                wanted = file.read()
            if rendered != wanted:
                problems.append("rustc's text differs from {}:\n{}".format(
                    os.path.relpath(rendered_path, HERE),
                    diff(wanted.split("\n"), rendered.split("\n"), "expected", "actual")))
        if actual != expected:
            problems.append("diagnostics differ from {}:\n{}\nrendered:\n{}".format(
                os.path.relpath(expected_path, HERE),
                diff(json_lines(expected), json_lines(actual), "expected", "actual"),
                "\n".join(d.get("rendered") or "" for d in ours).rstrip()))
        should_fail = any(d["level"] == "error" for d in expected) or bool(stderr_lines)
        missing = lines_missing_in_order(stderr_lines, result.stderr.split("\n"))
        if missing is not None:
            problems.append("stderr lacks, in order from {!r}, the lines of expected-stderr.txt:"
                            "\n{}".format(missing, result.stderr[-3000:]))
        if (result.returncode != 0) != should_fail:
            problems.append("the build {}, but it must {}".format(
                "failed" if result.returncode else "succeeded",
                "fail" if should_fail else "succeed"))
        if "panicked at" in result.stderr:
            problems.append("stderr shows a panic:\n" + result.stderr[-3000:])
        if problems:
            raise Failure("\n".join(problems))
        counts = {}
        for diagnostic in actual:
            counts[diagnostic["level"]] = counts.get(diagnostic["level"], 0) + 1
        shown = ["{} {}".format(count, level) for level, count in sorted(counts.items())]
        summary = "{} as in {}".format(", ".join(shown) or "no diagnostic",
                                       os.path.basename(expected_path))
        if stderr_lines:
            summary += ", {} lines as in expected-stderr.txt".format(len(stderr_lines))
        return summary

    def check_lockfile(self, before):
        with open(LOCKFILE, "rb") as file:
            after = file.read()
        if after != before:
            raise Failure("cargo rewrote tests/e2e/Cargo.lock")
        if not re.search(rb"^version = 3$", after, re.M):
            raise Failure("tests/e2e/Cargo.lock is not at version = 3, which cargo 1.65 needs")
        return "unchanged, version = 3"


def raise_failure(failure):
    raise failure


def span_api_problems(name, tokens, source):
    """Where the line and column API disagrees with `source`'s conversion of
    the byte positions, for each span of `tokens`."""
    problems = []
    for token in tokens:
        for span in token["spans"]:
            if span["api"] is None:
                problems.append("{}: no line/column for {}".format(name, span["raw"]))
            elif source.location(span) != span["api"]:
                problems.append("{}: {} {!r} at {} is {} by the API".format(
                    name, token["kind"], token["text"], format_location(
                        source.location(span)), format_location(span["api"])))
    return problems


LEX_DUMP = {"lock": threading.Lock(), "path": None, "error": None}


def build_lex_dump():
    """Builds tools/lex_dump.cpp once for all toolchains, into build/lex_dump."""
    with LEX_DUMP["lock"]:
        if LEX_DUMP["path"] is None and LEX_DUMP["error"] is None:
            if shutil.which("cmake") is None:
                LEX_DUMP["error"] = "cmake is not installed (apt-get install cmake)"
            commands = [["cmake", "-S", ROOT, "-B", LEX_DUMP_BUILD, "-DBUILD_TESTING=OFF"],
                        ["cmake", "--build", LEX_DUMP_BUILD, "--target", "lex_dump", "-j",
                         str(os.cpu_count() or 4)]]
            for command in commands if LEX_DUMP["error"] is None else []:
                result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        universal_newlines=True)
                if result.returncode != 0:
                    LEX_DUMP["error"] = "{} failed:\n{}".format(" ".join(command),
                                                               result.stdout[-3000:])
                    break
            else:
                LEX_DUMP["path"] = os.path.join(LEX_DUMP_BUILD, "lex_dump")
        if LEX_DUMP["error"] is not None:
            raise Failure(LEX_DUMP["error"])
        return LEX_DUMP["path"]


def lex_dump_invocation(lex_dump, path, name):
    """What lex_dump makes of the contents of `inspect_tokens! { NAME ... }` in
    `path`, one group level up, as normalize() writes rustc's record."""
    result = subprocess.run([lex_dump, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            encoding="utf-8")
    if result.returncode != 0:
        raise Failure("lex_dump {} failed (exit {}): {}".format(
            os.path.relpath(path, ROOT), result.returncode, result.stderr.strip()))
    lines = result.stdout.split("\n")
    for index in range(len(lines) - 3):
        indent = lines[index][:len(lines[index]) - len(lines[index].lstrip(" "))]
        inner = indent + "  "
        if (lines[index].startswith(indent + "ident inspect_tokens ")
                and lines[index + 1].startswith(indent + "punct ! ")
                and lines[index + 2].startswith(indent + "group {} ")
                and lines[index + 3].startswith(inner + "ident " + name + " ")):
            contents = []
            for line in lines[index + 3:]:
                if not line.startswith(inner):
                    break
                contents.append(line[len(inner):])
            return contents
    raise Failure("lex_dump {} gives no inspect_tokens! {{ {} ... }}".format(
        os.path.relpath(path, ROOT), name))


def by_hand_twin(name, by_hand):
    """`NAME_by_hand`, or that of the longest `_`-separated prefix of NAME."""
    parts = name.split("_")
    while parts:
        twin = "_".join(parts) + "_by_hand"
        if twin in by_hand:
            return twin
        parts.pop()
    return None


def fragment_lines(tokens):
    """`depth kind text spacing` per token, invisible groups replaced by their
    contents, the identifier after a top-level `fn` written `NAME`, and a
    string literal written as its value: rustc hands a doc comment over as
    `#[doc = r"..."]` from a `$item` fragment but as `#[doc = "..."]` from
    source."""
    lines, invisible = [], []
    for index, token in enumerate(tokens):
        while invisible and token["depth"] <= invisible[-1]:
            invisible.pop()
        if token["kind"] == "group" and token["text"] == "none":
            invisible.append(token["depth"])
            continue
        depth = token["depth"] - len(invisible)
        text = token["text"]
        previous = tokens[index - 1] if index > 0 else None
        if (previous is not None and depth == 0 and token["kind"] == "ident"
                and previous["kind"] == "ident" and previous["text"] == "fn"):
            text = "NAME"
        if token["kind"] == "literal" and string_value(text) is not None:
            text = json.dumps(string_value(text))
        lines.append(" ".join([str(depth), token["kind"], text, token["spacing"]]))
    return lines


def check_test_outcome(name, outcomes, result):
    outcome = outcomes.get(name)
    if outcome == "ok":
        return None
    if outcome is None:
        raise Failure("the test did not run (cargo test exit {}):\n{}".format(
            result.returncode, (result.stdout + result.stderr)[-3000:]))
    failures = re.split(r"---- (?:\w+::)*{} stdout ----".format(name), result.stdout, 1)
    detail = failures[1].split("\n\n", 1)[0] if len(failures) > 1 else result.stdout[-2000:]
    raise Failure("test {}: {}".format(outcome, detail.strip()))


def rust_sources(library):
    """The Rust files rustc read for `library`, from the dep-info beside it."""
    directory, name = os.path.split(library)
    dep_info = os.path.join(directory, re.sub(r"^lib|\.(so|dylib|dll)$", "", name) + ".d")
    if not os.path.exists(dep_info):
        raise Failure("no dep-info {}".format(dep_info))
    with open(dep_info, encoding="utf-8") as file:
        first = file.read().split("\n", 1)[0]
    paths = first.split(": ", 1)[1].split()
    return sorted(os.path.relpath(path, ROOT) for path in paths if path.endswith(".rs"))


def error_summary(diagnostic, crate_dir):
    primary = [span for span in diagnostic["spans"] if span["is_primary"]]
    summary = {"message": diagnostic["message"]}
    if len(primary) != 1:
        summary["primary_spans"] = len(primary)
    for span in primary[:1]:
        path = os.path.normpath(os.path.join(HERE, span["file_name"]))
        summary["file"] = os.path.relpath(path, crate_dir)
        for key in ("line_start", "column_start", "line_end", "column_end"):
            summary[key] = span[key]
    return summary


def missing_vendored_sources():
    """Why the registry packages of Cargo.lock cannot come from Debian's
    crate sources, which .cargo/config.toml puts in their place; or None."""
    with open(LOCKFILE, encoding="utf-8") as file:
        packages = re.findall(r'^name = "([^"]+)"\nversion = "([^"]+)"\nsource = "registry\+',
                              file.read(), re.M)
    missing = ["{}-{}".format(name, version) for name, version in packages
               if not os.path.isdir(os.path.join(VENDORED_SOURCES,
                                                 "{}-{}".format(name, version)))]
    if not missing:
        return None
    return ("{} lacks {}: apt-get install librust-proc-macro-hack-dev librust-proc-macro2-dev "
            "librust-quote-dev librust-syn-dev (.ci/run does)".format(
                VENDORED_SOURCES, ", ".join(missing)))


def diagnostics_case_names():
    return sorted(name for name in os.listdir(DIAGNOSTIC_CASES)
                  if os.path.isfile(os.path.join(DIAGNOSTIC_CASES, name, "Cargo.toml")))


def expected_diagnostics_path(crate_dir, toolchain):
    """`expected.TOOLCHAIN.json` where the toolchain differs, else
    `expected.json`."""
    own = os.path.join(crate_dir, "expected.{}.json".format(toolchain))
    return own if os.path.exists(own) else os.path.join(crate_dir, "expected.json")


def expected_rendered_path(crate_dir, toolchain):
    """`expected-rendered.TOOLCHAIN.txt` or `expected-rendered.txt`: the
    text rustc prints for the case's diagnostics, whole; None where the case
    has neither."""
    for name in ("expected-rendered.{}.txt".format(toolchain), "expected-rendered.txt"):
        path = os.path.join(crate_dir, name)
        if os.path.exists(path):
            return path
    return None


def case_environment(crate_dir):
    """The variables a case builds with, from the `NAME=VALUE` lines of its
    `env` file."""
    path = os.path.join(crate_dir, "env")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as file:
        return dict(line.split("=", 1) for line in file.read().split("\n") if line)


def case_toolchains(crate_dir):
    """The toolchains a case runs on, from `[package.metadata.e2e]
    toolchains = [...]` in its manifest; None for all."""
    with open(os.path.join(crate_dir, "Cargo.toml"), encoding="utf-8") as file:
        found = re.search(r"^toolchains = \[([^\]]*)\]", file.read(), re.M)
    return re.findall(r'"([^"]+)"', found.group(1)) if found else None


def case_rustflags(crate_dir):
    """The `RUSTFLAGS` a case builds with, from its `rustflags` file."""
    path = os.path.join(crate_dir, "rustflags")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as file:
        return file.read().strip()


def expected_stderr_lines(crate_dir):
    """The lines that cargo's stderr must show, in order, from the case's
    `expected-stderr.txt`: what rustc prints outside its JSON diagnostics."""
    path = os.path.join(crate_dir, "expected-stderr.txt")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as file:
        return [line for line in file.read().split("\n") if line]


def lines_missing_in_order(wanted, lines):
    """The first of `wanted` that `lines` lacks after the ones before it;
    None when all are there in order."""
    position = 0
    for line in wanted:
        while position < len(lines) and lines[position] != line:
            position += 1
        if position == len(lines):
            return line
        position += 1
    return None


def is_closing_count(diagnostic):
    """rustc's closing lines: "aborting due to ...", "N warnings emitted"."""
    return not diagnostic.get("spans") and re.match(
        r"^(aborting due to|\d+ warnings? emitted)", diagnostic["message"]) is not None


def diagnostic_summary(diagnostic, crate_dir):
    """Level, message and primary span of a diagnostic, and the same of each
    child (a help or note) that has one."""
    summary = {"level": diagnostic["level"]}
    summary.update(error_summary(diagnostic, crate_dir))
    children = []
    for child in diagnostic.get("children", []):
        entry = {"level": child["level"]}
        entry.update(error_summary(child, crate_dir))
        if not child.get("spans"):
            entry.pop("primary_spans", None)
        children.append(entry)
    if children:
        summary["children"] = children
    return summary


def json_lines(value):
    return json.dumps(value, indent=2, sort_keys=True).split("\n")


# ---------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--toolchain", choices=TOOLCHAINS + ("all",), default="all")
    parser.add_argument("--case", action="append", default=[], metavar="PATTERN",
                        help="run only cases whose name matches (exactly or as a glob); "
                             "repeatable")
    parser.add_argument("--list", action="store_true", help="list the case names and stop")
    parser.add_argument("--show-actual", action="store_true",
                        help="print the tokens each tokens/ case saw, and the diagnostics "
                             "of each diagnostics/ case")
    args = parser.parse_args()
    names = TOOLCHAINS if args.toolchain == "all" else (args.toolchain,)

    def selected(name):
        return not args.case or any(name == p or fnmatch.fnmatchcase(name, p) for p in args.case)

    lock = threading.Lock()
    counts = {"PASS": 0, "FAIL": 0, "SKIP": 0}

    def report(toolchain, name, outcome, note):
        with lock:
            counts[outcome] += 1
            line = "{:4} {:7} {}".format(outcome, toolchain, name)
            if outcome == "FAIL":
                print(line)
                print("\n".join("     | " + text for text in (note or "").split("\n")))
            else:
                print(line + ("  ({})".format(note) if note else ""))
            sys.stdout.flush()

    listing = case_names(Run(Toolchain("-", "", ""), selected, None, False))
    if args.list:
        print("\n".join(listing))
        return 0
    if not listing:
        print("no case matches {}; see --list".format(" ".join(args.case)))
        return 1

    missing = missing_vendored_sources()
    if missing:
        report("-", "vendored-sources", "FAIL", missing)
        print("e2e: 0 passed, 1 failed, 0 skipped")
        return 1

    started = time.time()
    runs = []
    for name in names:
        try:
            toolchain = find_toolchain(name)
        except Failure as failure:
            report(name, "toolchain", "FAIL", str(failure))
            continue
        print("     {:7} {} ({}, {})".format(name, toolchain.version_text, toolchain.cargo,
                                             os.path.relpath(toolchain.target_dir, ROOT)))
        runs.append(Run(toolchain, selected, report, args.show_actual))
    threads = [threading.Thread(target=run.execute) for run in runs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    print("{:.0f} s".format(time.time() - started))
    print("e2e: {} passed, {} failed, {} skipped".format(counts["PASS"], counts["FAIL"],
                                                         counts["SKIP"]))
    return 0 if counts["FAIL"] == 0 and counts["PASS"] > 0 else 1


def case_names(run):
    names = ["build/pass", "span-api", "tokens/unexpected-records", "symbols", "package/sources",
             "lexer/agrees-with-rustc", "lockfile", "fragments/by-hand"]
    names += ["tokens/" + n[:-len(".tokens")] for n in sorted(os.listdir(EXPECTED_TOKENS))
              if n.endswith(".tokens")]
    names += ["runtime/" + n for n in run.consumer_test_names()]
    names += ["diagnostics/doctests", "diagnostics/outside-compiler"]
    names += ["diagnostics/" + n for n in diagnostics_case_names()]
    names += ecosystem.case_names()
    names += ["fail/" + n for n in sorted(os.listdir(FAIL_DIR))
              if os.path.isfile(os.path.join(FAIL_DIR, n, "Cargo.toml"))]
    names += ["fault/" + n for n, _ in FAULT_CASES] + ["fault/absent-from-normal-build"]
    return sorted(n for n in names if run.selected(n))


if __name__ == "__main__":
    sys.exit(main())
