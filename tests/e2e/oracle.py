"""The differential oracle of the diagnostics cases.

Each case's macro invocations also run outside the compiler, under
`ravelin2::test::expand` (the runner is the `oracle` test module of
diagnostics/macros), handed over as rustc hands them. What the runner
reports must be what rustc showed: level, message, helps and notes, the
primary place as rustc shows it on this toolchain, whether it shows at all,
and the order. A disagreement fails the case with a diff, unless it is
named in KNOWN below with the reason it is expected for now.
"""

import json
import os
import re

from common import HERE, diff, json_lines
from harness import Failure

MACROS_DIR = os.path.join(HERE, "diagnostics", "macros")
CASES_DIR = os.path.join(HERE, "diagnostics", "cases")

# Disagreements expected for now, each with its reason: (case, toolchains)
# -> reason; "*" is every toolchain. A case listed here still runs; it
# passes while the disagreement is the one listed and fails once the two
# agree, so that its entry goes.
KNOWN = {
}

# What rustc adds to a macro's warning on the stable family, which is not
# the macro's: the lint's prefix and the note on its level.
DEPRECATED_PREFIX = "use of deprecated macro `warning`: "
LINT_NOTE = re.compile(r"^`#\[(warn|deny|forbid|expect)\(deprecated\)\]` (on by default|"
                       r"implied by .*|on by default|)$")


class Oracle:
    """The runner's report of every diagnostics case, for one toolchain,
    made once."""

    def __init__(self, toolchain, build):
        self.toolchain = toolchain
        self.build = build
        self.report = None
        self.failure = None

    def case(self, name):
        if self.report is None and self.failure is None:
            try:
                self.report = self.run()
            except Failure as failure:
                self.failure = failure
        if self.failure is not None:
            raise Failure("the oracle did not run: {}".format(self.failure))
        return self.report["cases"].get(name)

    def inside_compiler_only(self):
        self.case("")
        return self.report["inside_compiler_only"]

    def run(self):
        target = os.path.join(self.build.get("target_dir", self.toolchain.target_dir), "oracle")
        out = os.path.join(target, "oracle.jsonl")
        os.makedirs(target, exist_ok=True)
        cases = sorted(os.path.join(CASES_DIR, name) for name in os.listdir(CASES_DIR)
                       if os.path.isfile(os.path.join(CASES_DIR, name, "src", "lib.rs")))
        env = dict(self.build.get("extra_env", {}))
        env.update({"E2E_ORACLE_CASES": "\n".join(cases), "E2E_ORACLE_OUT": out})
        features = ["--features", "nightly"] if self.toolchain.name == "nightly" else []
        result = self.toolchain.cargo_run(
            ["test", "--locked", "-p", "e2e-diagnostics-macros", "--lib"] + features
            + ["--", "--exact", "oracle::oracle"],
            target_dir=target, extra_env=env)
        if result.returncode != 0 or not os.path.exists(out):
            raise Failure("cargo test -p e2e-diagnostics-macros oracle::oracle failed (exit {}):"
                          "\n{}".format(result.returncode, (result.stdout + result.stderr)[-3000:]))
        with open(out, encoding="utf-8") as file:
            lines = [json.loads(line) for line in file if line.strip()]
        os.remove(out)
        return {"inside_compiler_only": dict(lines[0]["inside_compiler_only"]),
                "cases": {line["case"]: line for line in lines[1:]}}


# -- what each side shows -----------------------------------------------------


def stable_family(toolchain):
    """1.63 and stable show what the stable forms give; nightly runs with
    the `nightly` feature, the compiler's own diagnostics."""
    return toolchain.name != "nightly"


def unfold(message):
    """A stable error's message and the helps and notes that its text
    holds, `  = help: ..` lines after a blank line."""
    head, _, tail = message.partition("\n\n")
    children = []
    for line in tail.split("\n") if tail else []:
        found = re.match(r"^  = (help|note): (.*)$", line)
        if found:
            children.append({"level": found.group(1), "message": found.group(2), "at": None})
        elif children and line.startswith(" " * len("  = help: ")):
            children[-1]["message"] += "\n" + line[len("  = help: "):]
        else:
            return message, []
    return head, children


def span_of(diagnostic):
    primary = [span for span in diagnostic.get("spans", []) if span["is_primary"]]
    if not primary:
        return None
    span = primary[0]
    return [span["line_start"], span["column_start"], span["line_end"], span["column_end"]]


def rustc_side(diagnostics, toolchain):
    """rustc's diagnostics of the case as the oracle's records."""
    shown = []
    for diagnostic in diagnostics:
        message, children = diagnostic["message"], []
        if stable_family(toolchain):
            message, children = unfold(message)
            if diagnostic["level"] == "warning" and message.startswith(DEPRECATED_PREFIX):
                message = message[len(DEPRECATED_PREFIX):]
        for child in diagnostic.get("children", []):
            if (diagnostic["level"] == "warning" and child["level"] == "note"
                    and LINT_NOTE.match(child["message"])):
                continue
            children.append({"level": child["level"], "message": child["message"],
                             "at": span_of(child)})
        shown.append({"level": diagnostic["level"], "message": message,
                      "at": span_of(diagnostic), "children": children})
    return shown


def oracle_side(case, toolchain):
    """What the runner says rustc shows, in rustc's order: invocations in
    the order of the text; on the stable family, the deprecation warnings
    after every error, and only those shown there."""
    shown = []
    for invocation in case["invocations"]:
        if "panicked" in invocation:
            shown.append({"level": "panic", "message": invocation["panicked"],
                          "at": invocation["call_site"], "children": []})
            continue
        for reported in invocation["diagnostics"]:
            if stable_family(toolchain) and not reported["shown_on_stable"]:
                continue
            at = reported["at"]
            if at == "call site":
                at = invocation["call_site"]
            elif at == "unknown":
                at = None
            children = [{"level": child["level"], "message": child["message"],
                         "at": invocation["call_site"] if child["at"] == "call site"
                         else child["at"]} for child in reported["children"]]
            shown.append({"level": reported["level"], "message": reported["message"],
                          "at": at, "children": children})
    if stable_family(toolchain):
        shown.sort(key=lambda record: record["level"] == "warning")
    return shown


def compare(oracle, name, diagnostics):
    """Problems of the case `name` between rustc's `diagnostics` (its
    JSON diagnostics of the case's crate, closing counts left out) and
    the oracle; a note for the case's summary."""
    case = oracle.case(name)
    toolchain = oracle.toolchain
    known = known_reason(name, toolchain.name)
    if case is None:
        return [], "no oracle: the case has no src/lib.rs"
    if case.get("other_macros"):
        return [], "no oracle: the case's macros are another crate's"
    if "process_stopped" in case:
        actual = [{"level": "process stopped", "message": case["process_stopped"]}]
    else:
        actual = oracle_side(case, toolchain)
    skipped = case.get("inside_compiler_only", [])
    # rustc's diagnostics of the invocations that run inside the compiler
    # only are left out: those within one's extent.
    diagnostics = [d for d in diagnostics
                   if not any(within(span_of(d), other["extent"]) for other in skipped)]
    expected = rustc_side(diagnostics, toolchain)
    agree = actual == expected
    note = "oracle agrees on {} diagnostics".format(len(expected))
    if skipped:
        note += ", inside the compiler only: {}".format(
            ", ".join(sorted(set(other["macro"] for other in skipped))))
    if agree and known is None:
        return [], note
    if agree:
        return ["the oracle now agrees, but KNOWN in oracle.py still lists {} on {}: remove it"
                .format(name, toolchain.name)], note
    text = "test::expand and rustc disagree:\n{}".format(
        diff(json_lines(expected), json_lines(actual), "rustc", "test::expand"))
    if known is not None:
        return [], "known disagreement of the oracle ({}); {}".format(known, first_line(text))
    return [text], note


def first_line(text):
    lines = [line for line in text.split("\n")[3:] if line.startswith(("-", "+"))]
    return lines[0] if lines else ""


def known_reason(name, toolchain):
    for (case, toolchains), reason in KNOWN.items():
        if case == name and (toolchains == "*" or toolchain in toolchains.split(",")):
            return reason
    return None


def within(span, extent):
    """Whether `span` (None for none) lies in `extent`, both
    [line, column, line, column]."""
    return span is not None and (extent[0], extent[1]) <= (span[0], span[1]) and (
        span[2], span[3]) <= (extent[2], extent[3])


def list_inside_compiler_only(oracle):
    """The macros the oracle cannot run, with why, for the suite to print."""
    return "; ".join("{}: {}".format(name, why)
                     for name, why in sorted(oracle.inside_compiler_only().items()))


def check_coverage(oracle):
    """The runner runs, and says which macros it cannot run and why; the
    known disagreements are printed with their reasons."""
    only = oracle.inside_compiler_only()
    if not only:
        raise Failure("the runner names no macro as inside the compiler only; is its list read?")
    lines = ["inside the compiler only: " + list_inside_compiler_only(oracle)]
    lines += ["known disagreement: {} on {}: {}".format(case, toolchains, reason)
              for (case, toolchains), reason in sorted(KNOWN.items())]
    return "\n       ".join(lines)
