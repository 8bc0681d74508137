"""The compile-fail cases: `#[ravelin]` misused, one item per case, in the
few crates of fail/, each case with the one error rustc must show for it
marked under the line it is about.

`#[ravelin]` returns a misused item intact and puts its one `compile_error!`
after it, so the cases of a crate leave each other alone: a crate is built
once, and each row must find its error, at its span, and its item returned
unchanged. README.md describes the cases.
"""

import dataclasses
import os
import re
from typing import Optional, Tuple

from common import (HERE, ROOT, SourceMap, belongs_to, diff, error_summary, format_location, is_error,
                    rendered_errors, string_value, without_top_level_invisible_groups)
from harness import Failure
from harness.cargo import json_messages
from harness.records import raw_lines, read_record, strip_attributes

FAIL_DIR = os.path.join(HERE, "fail")

# The crates of fail/. In `recorded`, `compile_error!` is e2e_inspect's,
# which records each invocation: there the message literal and its span are
# checked too. `proc-macro` is a procedural macro crate.
CRATES = ("plain", "recorded", "proc-macro")

# A case begins at its `#[inspect(received_NAME)]`, NAME its name with `_`
# for `-`; the mark that follows it, under the line it is about, is its
# error: `//~ ^^^ ERROR message`, the carets at the columns they cover, or
# `//~ ERROR message` for the whole line, less its indent. Each `//~|` line
# after a mark adds a line to its message.
RECEIVED_RE = re.compile(r"^ *#\[inspect\(received_(\w+)")
MARK_RE = re.compile(r"^( *)//~(.*)$")
CARETS_RE = re.compile(r"^( *)(\^+) ERROR (.*)$")


@dataclasses.dataclass
class Case:
    """One misuse: its crate, the message, and its span on one line of the
    crate's src/lib.rs, its columns from `column` up to `end_column`."""

    name: str
    crate: str
    message: str = ""
    line: int = 0
    column: int = 0
    end_column: int = 0

    @property
    def record(self):
        """The name the case's `#[inspect(received_NAME)]` records under."""
        return self.name.replace("-", "_")


def read_cases(crate):
    """The cases of one crate of fail/, from the marks in its src/lib.rs."""
    path = os.path.join(FAIL_DIR, crate, "src", "lib.rs")
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    cases, case, code, mark = [], None, None, None

    def bad(number, why):
        return SystemExit("{}:{}: {}".format(os.path.relpath(path, ROOT), number, why))

    for number, line in enumerate(lines, 1):
        found = MARK_RE.match(line)
        if not found:
            for received in RECEIVED_RE.finditer(line):
                case = Case(received.group(1).replace("_", "-"), crate)
                cases.append(case)
            code, mark = (number, line), None
            continue
        indent, rest = found.groups()
        if rest.startswith("|"):
            if mark is None:
                raise bad(number, "`//~|` continues no mark")
            mark.message += "\n" + rest[2:] if rest.startswith("| ") else "\n" + rest[1:]
            continue
        if case is None or case.line:
            raise bad(number, "a mark that is no case's: each case has one, after its "
                      "#[inspect(received_CASE)]")
        carets = CARETS_RE.match(rest)
        if carets:
            case.column = len(indent) + len("//~") + len(carets.group(1)) + 1
            case.end_column = case.column + len(carets.group(2))
            case.message = carets.group(3)
        elif rest.startswith(" ERROR "):
            case.column = len(code[1]) - len(code[1].lstrip()) + 1
            case.end_column = len(code[1].rstrip()) + 1
            case.message = rest[len(" ERROR "):]
        else:
            raise bad(number, "a mark is `//~ ^^^ ERROR message` or `//~ ERROR message`")
        case.line, mark = code[0], case
    for case in cases:
        if not case.line:
            raise bad(len(lines), "case {} has no mark".format(case.name))
    return cases


CASES = tuple(sorted((case for crate in CRATES for case in read_cases(crate)),
                     key=lambda case: case.name))


def case_names():
    return ["fail/" + case.name for case in CASES]


@dataclasses.dataclass
class Build:
    """A crate of fail/ as cargo built it: its errors, each as
    error_summary() gives it, and their rendered text; or why it is no
    fit to check."""

    errors: Tuple[dict, ...] = ()
    rendered: Tuple[str, ...] = ()
    problem: Optional[str] = None

    def rendered_of(self, errors):
        return "\n".join(text for error, text in zip(self.errors, self.rendered)
                         if error in errors).rstrip()


class CompileFail:
    """The compile-fail cases of one toolchain: each crate built once, each
    case checked against its row."""

    def __init__(self, toolchain, records):
        self.toolchain = toolchain
        self.records = records
        self.builds = {}

    def package(self, crate):
        return "e2e-fail-" + crate

    def record_path(self, crate, name):
        return os.path.join(self.records, self.package(crate), name + ".rec")

    def build(self, crate):
        if crate in self.builds:
            return self.builds[crate]
        crate_dir = os.path.join(FAIL_DIR, crate)
        result = self.toolchain.cargo_run(
            ["build", "--locked", "-p", self.package(crate), "--message-format=json"],
            records=self.records)
        messages = json_messages(result.stdout)
        ours = [m["message"] for m in messages
                if m.get("reason") == "compiler-message" and belongs_to(m, crate_dir)
                and is_error(m["message"])]
        others = [m for m in messages if m.get("reason") == "compiler-message"
                  and not belongs_to(m, crate_dir) and is_error(m["message"])]
        build = Build(tuple(error_summary(d, crate_dir) for d in ours),
                      tuple(d.get("rendered") or "" for d in ours))
        if others:
            build.problem = "a dependency failed to build:\n" + rendered_errors(others)
        elif result.returncode == 0:
            build.problem = "fail/{} built, but it must not".format(crate)
        elif not ours:
            build.problem = "cargo failed with no error from fail/{}:\n{}".format(
                crate, result.stderr[-3000:])
        self.builds[crate] = build
        return build

    def expected(self, case):
        return {"message": case.message, "file": "src/lib.rs", "line_start": case.line,
                "column_start": case.column, "line_end": case.line,
                "column_end": case.end_column}

    def check(self, name):
        """The case's error, exactly once, at its span; every error of its
        crate is some case's; its item came back unchanged; in `recorded`,
        the `compile_error!` behind the error spells the message at its span."""
        case = next(case for case in CASES if case.name == name)
        build = self.build(case.crate)
        if build.problem:
            raise Failure(build.problem)
        expected = self.expected(case)
        crate_expected = [self.expected(other) for other in CASES if other.crate == case.crate]
        problems = []
        found = [error for error in build.errors if error == expected]
        at = [error for error in build.errors
              if error.get("line_start") == expected["line_start"]]
        if len(found) != 1:
            problems.append("{} such errors, not one: {}\nerrors on line {}:\n{}".format(
                len(found), format_error(expected), expected["line_start"],
                "\n".join(format_error(error) for error in at) or "none"))
        strays = [error for error in build.errors if error not in crate_expected]
        if strays:
            problems.append("fail/{} has errors that are no case's:\n{}".format(
                case.crate, "\n".join(format_error(error) for error in strays)))
        if problems:
            raise Failure("\n".join(problems) + "\nrendered:\n" + build.rendered_of(at + strays))
        self.check_returned_item(case)
        note = "error as expected; item returned unchanged"
        if case.crate == "recorded":
            self.check_error_tokens(case, expected)
            note += "; message literal checked"
        return note

    def check_returned_item(self, case):
        """The item after `#[ravelin]` is the one it received, token for token."""
        paths = [self.record_path(case.crate, "{}_{}".format(which, case.record))
                 for which in ("received", "returned")]
        for path in paths:
            if not os.path.exists(path):
                raise Failure("no record {}: the case needs #[inspect(received_{})] before "
                              "and #[inspect(returned_{})] after #[ravelin]".format(
                                  os.path.relpath(path, self.records), case.record,
                                  case.record))
        received = strip_attributes(read_record(paths[0])[1], ("ravelin", "inspect"))
        returned = read_record(paths[1])[1]
        if raw_lines(received) != raw_lines(returned):
            # rustc drops the top-level invisible groups of an item that an
            # attribute returned tree by tree when it parses it again.
            received = without_top_level_invisible_groups(received)
        if raw_lines(received) != raw_lines(returned):
            raise Failure("the item came back changed:\n" + diff(
                raw_lines(received), raw_lines(returned), "received", "returned"))

    def check_error_tokens(self, case, expected):
        """The `compile_error!` invocation at the error's span holds one
        literal, at that span too, whose value is the message."""
        crate_dir = os.path.join(FAIL_DIR, case.crate)
        received = "received_" + case.record
        anchor = read_record(self.record_path(case.crate, received))[0]
        source = SourceMap(crate_dir, received, anchor)
        where = (expected["line_start"], expected["column_start"], expected["line_end"],
                 expected["column_end"])
        directory = os.path.dirname(self.record_path(case.crate, received))
        calls = []
        for file_name in sorted(os.listdir(directory)):
            if file_name.startswith("compile_error-") and file_name.endswith(".rec"):
                call, tokens = read_record(os.path.join(directory, file_name))
                if source.location(call) == where:
                    calls.append(tokens)
        if len(calls) != 1:
            raise Failure("{} compile_error!{{...}} invocations at {}, not one".format(
                len(calls), format_location(where)))
        tokens = calls[0]
        problems = []
        if len(tokens) != 1 or tokens[0]["kind"] != "literal":
            problems.append("compile_error!{{...}} holds {}, not one literal".format(
                " ".join(raw_lines(tokens)) or "nothing"))
        else:
            literal = tokens[0]
            if string_value(literal["text"]) != expected["message"]:
                problems.append("the literal {} does not spell the message".format(
                    literal["text"]))
            if source.location(literal["spans"][0]) != where:
                problems.append("the literal spans {}, not {}".format(
                    format_location(source.location(literal["spans"][0])),
                    format_location(where)))
        if problems:
            raise Failure("\n".join(problems))


def format_error(error):
    return "{}:{}:{}-{}:{}: {!r}".format(
        error.get("file"), error.get("line_start"), error.get("column_start"),
        error.get("line_end"), error.get("column_end"), error["message"])
