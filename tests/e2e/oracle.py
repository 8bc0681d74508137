"""The differential oracle of the diagnostics cases.

Each case's macro invocations also run outside the compiler, under
`ravelin2::test::expand` (the runner, diagnostics/macros/src/runner.rs, in
the `oracle` test module of each macro crate of RUNNERS), handed over as
rustc hands them. What the runner
reports must be what rustc showed: level, message, helps and notes, the
primary place as rustc shows it on this toolchain, whether it shows at all,
and the order. A disagreement fails the case with a diff, unless it is
named in KNOWN below with the reason it is expected for now.
"""

import json
import os
import re

from common import HERE, diff
from harness import Failure

CASES_DIR = os.path.join(HERE, "diagnostics", "cases")
# The macro crates whose `oracle` test module runs their logic.
RUNNERS = ("e2e-diagnostics-macros", "e2e-interop-macros", "e2e-api-macros")
# Dependencies of a case that hold no macro of their own.
NOT_MACROS = ("core", "e2e-diagnostics-declare-hack")
# The macro crates without a runner, and why: a case that uses one is not
# compared.
NO_RUNNER = {
    "e2e-diagnostics-macros-2015": "a runner needs proc-macro2 as its dependency, which "
                                   "would change the suite's Cargo.lock",
    "e2e-own-syntax-macros": "it is on ravelin2's default features, without proc-macro2, "
                             "by design",
    "ravelin-demo-macros": "examples/demo-macros, outside the suite's fixtures",
    "ravelin": "the case is itself the macro crate, which rustc rejects",
}

# Disagreements expected for now, in one place. Each entry: the case, the
# toolchains ("stable,msrv", or "*" for all), the reason, and a pattern that
# every differing line of the diff (`-` rustc, `+` test::expand) that it
# accounts for matches. A case passes only when each of its differing lines
# is accounted for, and fails when an entry accounts for none, so that an
# entry goes once the two agree.
STABLE = "stable,msrv"
TOKEN_TEXT = ("a token stream's text: the compiler prints `(u8, u16)`, `point.x` and "
              "`Dropped;`, proc-macro2 outside it `(u8 , u16)`, `point . x` and `Dropped ;`",
              r"^[-+](error|warning|    help) .*`(\(u8 ?, u16\)|point ?\. ?x|struct Dropped ?;)`")
EAGER_OWN = ("an eager macro's own error at an argument that is not a literal, the errors' "
             "expression: rustc's, which test::expand cannot know",
             r'^-(error .* "(expected a literal|format argument must be a string literal|argument '
             r'must be a string literal|attribute value must be a literal|unexpected expression: '
             r'`\{\\n    extern crate core;)|    (note|help) .*(only literals|you might be '
             r'missing a string literal))')
KNOWN = [
    ("eager", "*") + EAGER_OWN,
    ("limit-eager-core", "*") + EAGER_OWN,
    ("limit-eager-core", "*", "a consumer's own `core` in an eager macro's argument takes the "
     "errors, a limit that no output can guard against",
     r'^([-]error .* "(cannot find `compile_error` in `core`|cannot find module or crate `core` '
     r'in this scope|failed to resolve: could not find `compile_error` in `core`|failed to '
     r'resolve: use of undeclared crate or module `core`)"|\+error .* "expression: unexpected '
     r'`[abd]`")'),
    ("limit-impl-header", STABLE, "a type's form in an impl header beside another impl: rustc "
     "adds a false E0119, a limit of the type form",
     r'^-error .* "conflicting implementations of trait `Tr` for type `S`"$'),
    ("interop-errors", "stable,nightly") + TOKEN_TEXT,
    ("interop-stops", "*", "the panic of an `Error` from no `compile_error!` names "
     "`from_compile_errors` inside the compiler, `from_compile_errors2` outside it",
     r'^[-+]    help - "message: ravelin2::Error::from_compile_errors2?: expected'),
    ("syn-interop", "*") + TOKEN_TEXT,
    ("warning-place", "nightly") + TOKEN_TEXT,
]
KNOWN += [
    ("limit-deprecated-attribute", STABLE, "the consumer's own `#[deprecated]` attribute makes "
     "the stable warning's form ambiguous (E0659), a limit that no output can guard against",
     r"^-(error 9:1-9:21 \"`deprecated` is ambiguous\"|    (note|help) )"),
    ("limit-own-core", "*", "a consumer's own `core` crate takes the errors' form, a limit that "
     "no output can guard against", r"^\+error "),
    ("limit-renamed-core", "*", "a consumer's `core` renamed takes the errors' form, a limit "
     "that no output can guard against", r"^\+error "),
    ("limit-lint-levels", "nightly", "rustc's own error for the consumer's `#[expect]`, which "
     "the macro's warning does not fulfil", r"^-(error 15:10-15:20 |    note )"),
    ("panic-abort", "*", "the case builds with `-C panic=abort` (its rustflags), which stops "
     "rustc at the abort; the oracle's runner unwinds", r"^\+(error |    note )"),
    ("undeclared", STABLE, "an undeclared expression that returns after errors: rustc also "
     "reports `macro expansion ignores ..`, as the docs say",
     r"^-(error 24:21-24:45 |    note - \"the usage of `undeclared_returns!`)"),
]

# Differences of test::render from rustc's text expected for now, as KNOWN:
# (case, toolchains, reason, pattern of the diff lines it accounts for).
RENDER_KNOWN = [
    ("api-forms", STABLE, "`sum_in_expression!` places its errors in an expression's form by "
     "hand, which the oracle runs as a stop: the note that it originates in the macro is "
     "test::render's only", r"^\+(   \|$|   = note: this error originates in the macro "
     r"`sum_in_expression`)"),
]

# What rustc adds to a macro's warning on the stable family, which is not
# the macro's: the lint's prefix and the note on its level.
DEPRECATED_PREFIX = "use of deprecated macro `warning`: "
LINT_NOTE = re.compile(r"^`#\[(warn|deny|forbid|expect)\(deprecated\)\]` (on by default|"
                       r"implied by .*|on by default|)$")


class Oracle:
    """The runner's report of every diagnostics case, for one toolchain,
    made once."""

    def __init__(self, toolchain, build, cases=None):
        self.toolchain = toolchain
        self.build = build
        self.cases = cases
        self.test_failures = []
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
        """Each runner over the cases; a case's report merges those of the
        runners of every macro crate it depends on."""
        cases = self.cases or sorted(
            os.path.join(CASES_DIR, name) for name in os.listdir(CASES_DIR)
            if os.path.isfile(os.path.join(CASES_DIR, name, "src", "lib.rs")))
        reports, only = {}, {}
        needed = [package for package in RUNNERS
                  if any(package in dependencies(directory) for directory in cases)]
        for package in needed:
            for line in self.run_one(package, cases):
                if "inside_compiler_only" in line and "case" not in line:
                    only.update(dict(line["inside_compiler_only"]))
                else:
                    reports.setdefault(line["case"], {})[package] = line
        merged = {}
        for directory in cases:
            name = os.path.basename(directory)
            merged[name] = merge(name, dependencies(directory), reports.get(name, {}))
        return {"inside_compiler_only": only, "cases": merged}

    def run_one(self, package, cases):
        target = os.path.join(self.build.get("target_dir", self.toolchain.target_dir), "oracle")
        out = os.path.join(target, "oracle-{}-{}.jsonl".format(
            package, "contexts" if self.cases else "cases"))
        os.makedirs(target, exist_ok=True)
        env = dict(self.build.get("extra_env", {}))
        env.update({"E2E_ORACLE_CASES": "\n".join(cases), "E2E_ORACLE_OUT": out,
                    "E2E_ORACLE_TOOLCHAIN": self.toolchain.name})
        features = ["--features", "nightly"] if self.toolchain.name == "nightly" else []
        result = self.toolchain.cargo_run(
            ["test", "--locked", "-p", package, "--lib"] + features,
            target_dir=target, extra_env=env)
        failed = "cargo test -p {} --lib failed (exit {}):\n{}\n{}".format(
            package, result.returncode, result.stdout[-3000:], result.stderr[-1000:])
        if not os.path.exists(out):
            raise Failure(failed)
        if result.returncode != 0:
            # The runner's own tests failed, not the run: the report stands,
            # and diagnostics/oracle fails with them.
            self.test_failures.append(failed)
        with open(out, encoding="utf-8") as file:
            lines = [json.loads(line) for line in file if line.strip()]
        os.remove(out)
        return lines


def dependencies(directory):
    """The names of a case's `[dependencies]`."""
    with open(os.path.join(directory, "Cargo.toml"), encoding="utf-8") as file:
        text = file.read()
    section = re.search(r"^\[dependencies\]\n(.*?)(?=^\[|\Z)", text, re.M | re.S)
    return re.findall(r"^([\w-]+) = ", section.group(1), re.M) if section else []


def merge(name, depends_on, reports):
    """One report for the case from those of the runners it needs; one that
    says which macros have none."""
    others = [crate for crate in depends_on if crate not in RUNNERS + NOT_MACROS]
    if others:
        return {"case": name, "other_macros": others}
    used = [reports[crate] for crate in RUNNERS if crate in depends_on and crate in reports]
    stopped = [report for report in used if "process_stopped" in report]
    if stopped:
        return stopped[0]
    invocations = sorted((i for report in used for i in report["invocations"]),
                         key=lambda invocation: invocation["call_site"])
    return {"case": name, "invocations": invocations,
            "inside_compiler_only": [i for report in used
                                     for i in report["inside_compiler_only"]],
            # A rendering covers one runner's invocations.
            "rendered": used[0].get("rendered") if len(used) == 1 else None}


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
        if diagnostic["level"] == "failure-note":
            continue  # rustc's "For more information about this error"
        # Helps and notes in an error's text: the stable forms, which
        # nightly shows too where an output needs an error in its form.
        message, children = unfold(diagnostic["message"])
        if stable_family(toolchain):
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
            # rustc's report of a macro's panic, at the call site, with the
            # message when the payload is a string.
            payload = invocation["panicked"]
            shown.append({"level": "error", "message": "proc macro panicked",
                          "at": invocation["call_site"],
                          "children": [] if payload is None else [
                              {"level": "help", "at": None, "message": "message: " + payload}]})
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


def compare(oracle, name, diagnostics, stderr, show=False):
    """Problems of the case `name` between rustc's `diagnostics` (its
    JSON diagnostics of the case's crate, closing counts left out) and
    the oracle; a note for the case's summary. `stderr` is cargo's, where
    rustc prints what it says when a macro stops the compiler's process;
    `show` prints what test::expand reported, as the diff's lines."""
    case = oracle.case(name)
    toolchain = oracle.toolchain
    if case is None:
        return [], "no oracle: the case has no src/lib.rs"
    if case.get("other_macros"):
        named = [crate for crate in case["other_macros"] if crate in NO_RUNNER]
        return [], "no oracle: no runner for the macros of " + "; ".join(
            "{} ({})".format(crate, NO_RUNNER[crate]) if crate in NO_RUNNER else crate
            for crate in named or case["other_macros"])
    if "process_stopped" in case:
        # The process stops in both: what the runtime printed before it
        # stopped must be on rustc's stderr, in order, and nothing else
        # reported.
        printed = [line for line in case["process_stopped"].split("\n")
                   if line.startswith("error: ")]
        actual = [{"level": "process stopped", "message": line, "at": None, "children": []}
                  for line in printed]
        rest = stderr.split("\n")
        diagnostics = list(diagnostics)
        for line in printed:
            if line not in rest:
                break
            rest = rest[rest.index(line) + 1:]
            diagnostics.append({"level": "process stopped", "message": line, "spans": []})
    else:
        actual = oracle_side(case, toolchain)
    skipped = case.get("inside_compiler_only", [])
    # rustc's diagnostics of the invocations that run inside the compiler
    # only are left out: those within one's extent.
    diagnostics = [d for d in diagnostics
                   if not any(within(span_of(d), other["extent"]) for other in skipped)]
    expected = rustc_side(diagnostics, toolchain)
    if show:
        print("---- test::expand diagnostics/{} ({})".format(name, toolchain.name))
        print("\n".join(record_lines(actual)))
    note = "oracle agrees on {} diagnostics".format(len(expected))
    if skipped:
        note += ", inside the compiler only: {}".format(
            ", ".join(sorted(set(other["macro"] for other in skipped))))
    known = known_entries(name, toolchain.name)
    if actual == expected and not known:
        problems, rendering_note = compare_rendering(case, name, toolchain, diagnostics)
        return problems, note + "; " + rendering_note
    lines = diff(record_lines(expected), record_lines(actual), "rustc", "test::expand")
    differing = [line for line in lines.split("\n")[2:]
                 if line.startswith(("-", "+")) and not line.startswith(("---", "+++"))]
    used = set()
    unexplained = []
    for line in differing:
        reasons = [entry for entry in known if re.search(entry[3], line)]
        used.update(reasons)
        if not reasons:
            unexplained.append(line)
    problems = []
    if actual != expected and unexplained:
        problems.append("test::expand and rustc disagree{}:\n{}".format(
            " (lines that KNOWN in oracle.py does not account for: {})".format(
                len(unexplained)) if known else "", lines))
    problems += ["KNOWN in oracle.py lists a disagreement that no longer occurs, on {}: {} "
                 "({}): remove it".format(toolchain.name, name, entry[2])
                 for entry in known if entry not in used]
    if actual == expected:
        rendering_problems, rendering_note = compare_rendering(case, name, toolchain,
                                                               diagnostics)
    else:
        rendering_problems = []
        rendering_note = "rendering not compared while the data disagrees as KNOWN says"
    problems += rendering_problems
    if problems:
        return problems, note
    note = note if not known else "known disagreements of the oracle: " + "; ".join(
        entry[2] for entry in known)
    return [], note + "; " + rendering_note


def compare_rendering(case, name, toolchain, diagnostics):
    """Problems between rustc's text of the case's diagnostics, in
    trybuild's form, and what test::render prints; a note."""
    rendered = case.get("rendered")
    if rendered is None:
        return [], "rendering not compared: not every invocation runs under the oracle"
    if "unrenderable" in rendered:
        return [], "rendering says it cannot: " + rendered["unrenderable"]
    text = "".join(d.get("rendered") or "" for d in diagnostics)
    lines = [line.rstrip() for line in text.split("\n")]
    wanted = "\n".join(lines).rstrip("\n")
    wanted = wanted + "\n" if wanted else ""
    if rendered["text"] == wanted:
        return [], "rendering agrees"
    entries = [entry for entry in RENDER_KNOWN if entry[0] == name
               and (entry[1] == "*" or toolchain.name in entry[1].split(","))]
    text = diff(wanted.split("\n"), rendered["text"].split("\n"), "rustc", "test::render")
    differing = [line for line in text.split("\n")[2:]
                 if line.startswith(("-", "+")) and not line.startswith(("---", "+++"))]
    unexplained = [line for line in differing
                   if not any(re.search(entry[3], line) for entry in entries)]
    if unexplained:
        return ["test::render and rustc's text differ:\n" + text], ""
    return [], "rendering: known differences: " + "; ".join(entry[2] for entry in entries)


def record_lines(records):
    """A line for each diagnostic and each of its children: level, place,
    message."""
    def line(record, indent):
        at = record.get("at")
        place = "{}:{}-{}:{}".format(*at) if at else "-"
        return "{}{} {} {}".format(indent, record["level"], place, json.dumps(record["message"]))
    lines = []
    for record in records:
        lines.append(line(record, ""))
        lines += [line(child, "    ") for child in record.get("children", [])]
    return lines


def known_entries(name, toolchain):
    return [entry for entry in KNOWN if entry[0] == name
            and (entry[1] == "*" or toolchain in entry[1].split(","))]


def within(span, extent):
    """Whether `span` (None for none) lies in `extent`, both
    [line, column, line, column]."""
    return span is not None and (extent[0], extent[1]) <= (span[0], span[1]) and (
        span[2], span[3]) <= (extent[2], extent[3])


def list_inside_compiler_only(oracle):
    """The macros the oracle cannot run, with why, for the suite to print."""
    return "; ".join("{}: {}".format(name, why)
                     for name, why in sorted(oracle.inside_compiler_only().items()))


def check_coverage(oracle, more_known=()):
    """The runner runs, and says which macros it cannot run and why; the
    known disagreements, these and `more_known`, are printed with their
    reasons."""
    only = oracle.inside_compiler_only()
    if oracle.test_failures:
        raise Failure("\n".join(oracle.test_failures))
    if not only:
        raise Failure("the runner names no macro as inside the compiler only; is its list read?")
    lines = ["inside the compiler only: " + list_inside_compiler_only(oracle)]
    lines += ["no runner: {}: {}".format(crate, why) for crate, why in sorted(NO_RUNNER.items())]
    lines += ["known disagreement: {} on {}: {}".format(case, toolchains, reason)
              for case, toolchains, reason, _ in KNOWN]
    lines += list(more_known)
    return "\n       ".join(lines)
