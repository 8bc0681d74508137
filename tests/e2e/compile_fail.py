"""The compile-fail cases: `#[ravelin]` misused, one item per case, in the
few crates of fail/, each case a row of CASES with the one error rustc must
show for it.

`#[ravelin]` returns a misused item intact and puts its one `compile_error!`
after it, so the cases of a crate leave each other alone: a crate is built
once, and each row must find its error, at its span, and its item returned
unchanged. README.md describes the cases.
"""

import dataclasses
import os
import re
from typing import Dict, Optional, Tuple

from common import (HERE, SourceMap, belongs_to, diff, error_summary, format_location, is_error,
                    rendered_errors, string_value, without_top_level_invisible_groups)
from harness import Failure
from harness.cargo import json_messages
from harness.records import raw_lines, read_record, strip_attributes

FAIL_DIR = os.path.join(HERE, "fail")

EXPECTED_COMMA = "expected `,`"
EXPECTED_IDENTIFIER = "expected identifier"
ONLY_FUNCTIONS = "`#[ravelin]` can be applied only to functions"
ONLY_MACROS = ("#[ravelin] attribute can be used only with procedural macros\n\n"
               "  = hint: if you are really sure that #[ravelin] should be applied to this exact "
               "function, use #[ravelin(allow_not_macro)]\n")


def unknown(setting):
    return ("unknown setting `{}`, expected one of `assert_unwind_safe`, `allow_not_macro`, "
            "`proc_macro_hack`".format(setting))


# The crates of fail/. In `recorded`, `compile_error!` is e2e_inspect's,
# which records each invocation: there the message literal and its span are
# checked too. `proc-macro` is a procedural macro crate.
CRATES = ("plain", "recorded", "proc-macro")


@dataclasses.dataclass(frozen=True)
class Case:
    """One misuse: the crate and the module (the case's name with `_` for
    `-`) holding it, the message, and its span as
    `LINE:COLUMN-LINE:COLUMN` in the crate's src/lib.rs; `spans` gives
    another span on a toolchain that shows it elsewhere."""

    name: str
    crate: str
    message: str
    span: str
    spans: Dict[str, str] = dataclasses.field(default_factory=dict)

    def location(self, toolchain):
        text = self.spans.get(toolchain, self.span)
        return tuple(int(number) for number in re.split(r"[:-]", text))

    @property
    def record(self):
        """The name the case's `#[inspect(received_NAME)]` records under."""
        return self.name.replace("-", "_")


CASES = tuple(Case(*fields) for fields in (
    ("comma-call", "plain", EXPECTED_COMMA, "14:26-14:29"),
    ("comma-eq", "recorded", EXPECTED_COMMA, "16:27-16:28"),
    ("comma-two-idents", "plain", EXPECTED_COMMA, "31:27-31:42"),
    ("fragment-item-const", "recorded", ONLY_FUNCTIONS, "40:5-40:32"),
    ("fragment-item-not-a-macro", "plain", ONLY_MACROS, "275:9-275:19"),
    ("fragment-setting-lifetime", "recorded", EXPECTED_IDENTIFIER, "68:15-68:31"),
    ("fragment-setting-meta", "recorded", unknown("foo"), "93:15-93:18"),
    ("fragment-signature", "recorded", unknown("bar"), "119:57-119:60"),
    ("fragment-token-trees", "recorded", EXPECTED_COMMA, "139:31-139:32"),
    ("ident-double-comma", "plain", EXPECTED_IDENTIFIER, "48:27-48:28"),
    ("ident-group", "recorded", EXPECTED_IDENTIFIER, "158:11-158:28"),
    ("ident-lifetime", "recorded", EXPECTED_IDENTIFIER, "177:11-177:27"),
    ("ident-lone-comma", "plain", EXPECTED_IDENTIFIER, "65:11-65:12"),
    ("ident-string", "recorded", EXPECTED_IDENTIFIER, "195:11-195:28"),
    ("item-before-args", "plain", ONLY_FUNCTIONS, "82:1-82:16"),
    ("item-const", "plain", ONLY_FUNCTIONS, "115:1-115:28"),
    ("item-const-brace-type", "plain", ONLY_FUNCTIONS, "99:1-99:28"),
    ("item-foreign-fn", "plain", ONLY_FUNCTIONS, "131:5-131:32"),
    ("item-trait-fn", "plain", ONLY_FUNCTIONS, "148:5-148:52"),
    ("item-tuple-struct", "plain", ONLY_FUNCTIONS, "170:1-170:28"),
    ("item-unit-struct", "recorded", ONLY_FUNCTIONS, "213:1-213:11"),
    ("not-a-macro", "recorded", ONLY_MACROS, "230:1-230:11"),
    ("not-a-macro-brace-item", "plain", ONLY_MACROS, "186:1-186:11"),
    ("not-a-macro-first-ident", "proc-macro", ONLY_MACROS, "32:1-32:32"),
    ("not-a-macro-unwind-safe", "plain", ONLY_MACROS, "203:1-203:31"),
    ("relayed-invisible", "recorded", ONLY_MACROS, "251:1-251:11"),
    ("relayed-rebuilt", "recorded", unknown("foo"), "271:31-271:34"),
    ("unknown-before-double-comma", "plain", unknown("a"), "221:11-221:12"),
    ("unknown-case", "plain", unknown("Allow_Not_Macro"), "238:11-238:26"),
    ("unknown-foo", "plain", unknown("foo"), "255:11-255:14"),
    ("unknown-on-proc-macro", "proc-macro", unknown("foo"), "16:28-16:31"),
    ("unknown-raw", "recorded", unknown("r#allow_not_macro"), "289:11-289:28"),
))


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
        line_start, column_start, line_end, column_end = case.location(self.toolchain.name)
        return {"message": case.message, "file": "src/lib.rs", "line_start": line_start,
                "column_start": column_start, "line_end": line_end, "column_end": column_end}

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
            problems.append("compile_error!{...} holds {}, not one literal".format(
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
