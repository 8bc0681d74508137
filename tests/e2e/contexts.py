"""The consumer contexts, as one table crossed with every output form and
macro kind.

A row is a context: an edition, crate attributes, items before the cells,
and the places where it can hold a macro's output (slots). A cell is a
macro kind and output form in one slot of one row, one line of a generated
crate; the macros are the `cell_*` ones of diagnostics/macros (cells.rs):
each errs at its first two tokens and warns at the first. Rows that share
an edition, crate attributes and items share a crate, whose cells rustc
reports one by one. Every cell runs through rustc and through the oracle
(oracle.py), and the two must agree on that cell's line.

Which cells exist is a rule, not a list: a function-like macro of a form
goes in the slot of that form (`undeclared` in every slot the row has); a
derive or an attribute, of form `items` or `undeclared`, goes where its
item does (the `derive` and `attribute` slots), the only place rustc runs
one.
"""

import fnmatch
import os
import re
import shutil

import oracle
from common import BUILD, HERE, belongs_to, is_closing_count
from harness import Failure
from harness.cargo import json_messages
from harness.files import write_if_changed

KINDS = ("function-like", "derive", "attribute")
FORMS = ("items", "expression", "type", "pattern", "undeclared")

# Where each form of a function-like macro stands.
FORM_SLOT = {"items": "item", "expression": "expr", "type": "type", "pattern": "pattern"}
MACRO = {("function-like", "items"): "cell_items", ("function-like", "expression"):
         "cell_expression", ("function-like", "type"): "cell_type",
         ("function-like", "pattern"): "cell_pattern",
         ("function-like", "undeclared"): "cell_undeclared",
         ("derive", "items"): "CellItems", ("derive", "undeclared"): "CellUndeclared",
         ("attribute", "items"): "cell_items_attribute",
         ("attribute", "undeclared"): "cell_undeclared_attribute"}

# The module level: every slot. `{call}` is the invocation (a derive's
# name, an attribute's contents); `{n}` the cell's number.
TOP = {
    "item": ["{call};", "pub fn st_{n}() {{ {call}; }}"],
    "expr": ["pub fn f_{n}() -> u8 {{ {call} }}"],
    "type": ["pub type T_{n} = {call};"],
    "pattern": ["pub fn p_{n}(v: u8) -> u8 {{ match v {{ {call} => 1 }} }}"],
    "derive": ["#[derive({call})] pub struct S_{n}(u8);"],
    "attribute": ["#[{call}] pub fn a_{n}() {{}}"],
}
# What the macros give back, by slot: the items, or the fallback.
VALUES = {"item": "const C_{n}: u8 = 1;", "expr": "0", "type": "u8", "pattern": "_"}

ONLY_SYNTAX = ("#![allow(dead_code, unused_macros, unused_imports, non_camel_case_types, "
               "unused_variables, unreachable_patterns, unused_braces)]")
OWN_COMPILE_ERROR = ("macro_rules! compile_error { ($($tokens:tt)*) => {} }\n"
                     "macro_rules! warning { ($($tokens:tt)*) => {} }")
REEMIT = "macro_rules! reemit { ($($tokens:tt)*) => { $($tokens)* } }"


def row(name, slots=None, edition="2021", header="", preamble="", values=None):
    return {"name": name, "slots": TOP if slots is None else slots, "edition": edition,
            "header": header, "preamble": preamble, "values": dict(VALUES, **(values or {}))}


# A new context is one row.
ROWS = [
    row("edition-2015", edition="2015"),
    row("edition-2018", edition="2018"),
    row("edition-2021"),
    row("no-std", header="#![no_std]"),
    row("no-implicit-prelude", header="#![no_implicit_prelude]"),
    row("local-mod-core", preamble="mod core {}"),
    row("own-compile-error", preamble=OWN_COMPILE_ERROR),
    row("eager-concat", {"expr": ['pub const S_{n}: &str = concat!({call}, "y");']},
        values={"expr": '"x"'}),
    row("eager-format", {"expr": ["pub fn s_{n}() -> String {{ format!({call}) }}"]},
        values={"expr": '"x"'}),
    row("eager-include-str", {"expr": ["pub const I_{n}: &str = include_str!({call});"]},
        values={"expr": '"lib.rs"'}),
    row("eager-doc", {"expr": ["#[doc = {call}] pub struct D_{n};"]}, values={"expr": '"x"'}),
    row("impl-block", {"item": ["pub struct I_{n}; impl I_{n} {{ {call}; }}"],
                       "attribute": ["pub struct J_{n}; "
                                     "impl J_{n} {{ #[{call}] pub fn m() {{}} }}"],
                       "type": ["pub struct H_{n}; pub trait Tr_{n} {{}} "
                                "impl Tr_{n} for {call} {{}} impl Tr_{n} for H_{n} {{}}"]}),
    row("trait-block", {"item": ["pub trait Tr_{n} {{ {call}; }}"],
                        "attribute": ["pub trait Ta_{n} {{ #[{call}] fn m() {{}} }}"]}),
    row("extern-block", {"item": ['extern "C" {{ {call}; }}'],
                         "attribute": ['extern "C" {{ #[{call}] fn ea_{n}(); }}']},
        values={"item": "fn e_{n}();"}),
    row("macro-rules-reemit", {
        "item": ["reemit! {{ {call}; }}"],
        "expr": ["pub fn f_{n}() -> u8 {{ reemit!({call}) }}"],
        "type": ["pub type T_{n} = reemit!({call});"],
        "pattern": ["pub fn p_{n}(v: u8) -> u8 {{ match v {{ reemit!({call}) => 1 }} }}"],
        "derive": ["reemit! {{ #[derive({call})] pub struct S_{n}(u8); }}"],
        "attribute": ["reemit! {{ #[{call}] pub fn a_{n}() {{}} }}"]}),
    row("cfg-attr", {"derive": ["#[cfg_attr(all(), derive({call}))] pub struct S_{n}(u8);"],
                     "attribute": ["#[cfg_attr(all(), {call})] pub fn a_{n}() {{}}"]}),
    row("const-fn", {"expr": ["pub const fn f_{n}() -> u8 {{ {call} }}"]}),
    row("array-length", {"expr": ["pub const A_{n}: [u8; {call}] = [];"],
                         "type": ["pub const B_{n}: [{call}; 0] = [];"]}),
    row("match-arm", {"expr": ["pub fn m_{n}(v: u8) -> u8 {{ match v {{ 0 => {call}, _ => 1 }} }}"],
                      "pattern": ["pub fn q_{n}(v: u8) -> u8 "
                                  "{{ match v {{ 0 => 0, {call} => 1 }} }}"]}),
    row("closure", {"expr": ["pub fn c_{n}() -> u8 {{ (|| {call})() }}"],
                    "pattern": ["pub fn d_{n}() -> u8 {{ (|{call}: u8| 1)(0) }}"]}),
    row("generics", {"type": ["pub struct G_{n}<T = {call}>(pub T);",
                              "pub fn g_{n}<T: From<{call}>>() {{}}"],
                     "expr": ["pub struct N_{n}<const L: usize>; "
                              "pub type U_{n} = N_{n}<{{ {call} }}>;"]}),
]

# Cells expected to disagree for now, in one place: (rows, cells,
# toolchains, reason, pattern). Rows and cells are globs, toolchains "*" or
# comma-separated; every differing line of a cell's diff (`-` rustc, `+`
# test::expand) must match the pattern of an entry that applies to it. An
# entry that applies to a row's cells but accounts for no line there fails
# the row, so that it goes once the two agree.
EVERY_ROW = "*"
STABLE = "stable,msrv"
KNOWN = [
    (EVERY_ROW, "function-like/undeclared/[etp]*", STABLE,
     "an undeclared run that stops with a fallback outside items: rustc also reports "
     "`macro expansion ignores ..` at the fallback, as the docs say",
     r'^-(error .* "macro expansion ignores |    note - "the usage of `cell_undeclared!` is '
     r'likely invalid in |    help .* "you might be missing a semicolon here")'),
    ("impl-block", "function-like/undeclared/type", "msrv",
     "1.63: an undeclared run's type that stopped, in an impl header, also gives `impl Trait "
     "for .. {}` is an obsolete syntax", r'^-(error .* "`impl Trait for \.\. \{\}` is an '
     r'obsolete syntax"|    help - "use `auto trait Trait \{\}` instead")'),
    ("eager-concat,eager-format,eager-include-str", "function-like/expression", STABLE,
     "an eager macro's own error at the errors' expression, which is not a literal: rustc's, "
     "which test::expand cannot know",
     r'^-(error .* "(expected a literal|format argument must be a string literal|argument must '
     r'be a string literal)"|    (note|help) .*(only literals|you might be missing a string '
     r'literal))'),
    ("eager-concat,eager-format,eager-include-str", "function-like/expression", STABLE,
     "a warning inside an eager macro's argument: rustc shows `cannot find macro `warning`` "
     "instead of it",
     r'^(-error .* "cannot find macro `warning` in this scope"|-    help - "have you added the '
     r'`#\[macro_use\]`|\+warning .* "cell: a warning at )'),
    ("eager-doc", "function-like/*", "stable",
     "`#[doc = ..]` of an expression that stopped: rustc also reports that the attribute's "
     "value must be a literal", r'^-error .* "attribute value must be a literal"$'),
    ("eager-doc", "function-like/*", "msrv",
     "1.63: `#[doc = ..]` of an expression that stopped: rustc also reports the error block "
     "as an unexpected expression, and shows no warning",
     r'^(-error .* "unexpected expression: `\{|\+warning .* "cell: a warning at )'),
    ("impl-block,trait-block", "*/items", STABLE,
     "the items form in an impl or trait block, which take no `const _` (the docs say so)",
     r'^-error .* "(`const` items in this context need a name|duplicate definitions with '
     r'name `_`:?)"$'),
    ("extern-block", "*/items", STABLE,
     "the items form in an extern block, which takes no `const` (the docs say so)",
     r'^-(error .* "(extern items cannot be `const`|incorrect `static` inside `extern` block)"'
     r'|    note - "for more information, visit |    help .* "try using a static value")'),
]


def cells(row_):
    """The cells of a row, by the rule in the module's docs: (name, kind,
    form, slot, template)."""
    found = []
    for kind in KINDS:
        for form in FORMS:
            if (kind, form) not in MACRO:
                continue  # a derive or attribute stands only where items do
            if kind == "function-like":
                slots = [FORM_SLOT[form]] if form != "undeclared" else [
                    slot for slot in ("item", "expr", "type", "pattern")]
            else:
                slots = [kind]
            for slot in slots:
                for index, template in enumerate(row_["slots"].get(slot, [])):
                    name = "{}/{}".format(kind, form)
                    if form == "undeclared" and kind == "function-like":
                        name += "/" + slot
                    if len(row_["slots"][slot]) > 1:
                        name += "/{}".format(index + 1)
                    found.append((name, kind, form, slot, template))
    return found


def invocation(kind, form, slot, n, values):
    macro = MACRO[(kind, form)]
    if kind == "derive":
        return macro
    if kind == "attribute":
        return "{}(a_{n} b_{n})".format(macro, n=n)
    value = values[slot].format(n=n)
    return "{}!(a_{n} b_{n} => {value})".format(macro, n=n, value=value)


def crate_key(row_):
    return (row_["edition"], row_["header"], row_["preamble"])


class Contexts:
    """The table's crates for one toolchain, written and built once."""

    def __init__(self, toolchain, build):
        self.toolchain = toolchain
        self.build = build
        self.directory = os.path.join(BUILD, toolchain.name, "contexts")
        self.results = None

    def layout(self):
        """{crate name: (key, [line, ...])} and {row: [(cell, crate, line)]}."""
        crates, where, n = {}, {}, 0
        keys = []
        for row_ in ROWS:
            if crate_key(row_) not in keys:
                keys.append(crate_key(row_))
        for index, key in enumerate(keys):
            edition, header, preamble = key
            lines = ["//! Generated by tests/e2e/contexts.py: the context table's cells."]
            lines += [line for line in (header, ONLY_SYNTAX) if line]
            names = ", ".join(sorted(set(MACRO.values())))
            if edition == "2015":
                lines.append("extern crate e2e_diagnostics_macros;")
                lines.append("use e2e_diagnostics_macros::{{{}}};".format(names))
            else:
                lines.append("use ::e2e_diagnostics_macros::{{{}}};".format(names))
            lines += [preamble, REEMIT]
            lines = [line for line in "\n".join(lines).split("\n") if line]
            crate = "contexts-{}".format(index + 1)
            for row_ in ROWS:
                if crate_key(row_) != key:
                    continue
                for name, kind, form, slot, template in cells(row_):
                    n += 1
                    call = invocation(kind, form, slot, n, row_["values"])
                    lines.append(template.format(call=call, n=n))
                    where.setdefault(row_["name"], []).append((name, crate, len(lines)))
            crates[crate] = (key, lines)
        return crates, where

    def write(self, crates):
        macros = os.path.join(HERE, "diagnostics", "macros")
        members = []
        for crate, ((edition, _, _), lines) in sorted(crates.items()):
            members.append(crate)
            manifest = "\n".join([
                "[package]", 'name = "{}"'.format(crate), 'version = "0.0.0"',
                'edition = "{}"'.format(edition), "publish = false", "",
                "[lib]", "doctest = false", "",
                "[dependencies]",
                'e2e-diagnostics-macros = {{ path = "{}" }}'.format(macros), ""])
            write_if_changed(os.path.join(self.directory, crate, "Cargo.toml"), manifest)
            write_if_changed(os.path.join(self.directory, crate, "src", "lib.rs"),
                             "\n".join(lines) + "\n")
        write_if_changed(os.path.join(self.directory, "Cargo.toml"), "[workspace]\nmembers = [{}]\n"
                         'resolver = "2"\n'.format(", ".join('"{}"'.format(m) for m in members)))
        with open(os.path.join(HERE, ".cargo", "config.toml"), encoding="utf-8") as file:
            write_if_changed(os.path.join(self.directory, ".cargo", "config.toml"), file.read())
        lock = os.path.join(self.directory, "Cargo.lock")
        if not os.path.exists(lock):
            # The suite's versions of every crate, which cargo trims.
            shutil.copy(os.path.join(HERE, "Cargo.lock"), lock)

    def run(self):
        if self.results is not None:
            return self.results
        crates, where = self.layout()
        self.write(crates)
        features = (["--features", "e2e-diagnostics-macros/nightly"]
                    if self.toolchain.name == "nightly" else [])
        by_crate = {}
        silent = []
        # One build a crate: every crate fails, and cargo starts no other
        # crate after the first failure (1.63's cargo has no --keep-going),
        # so with few jobs one build would leave most of them unbuilt.
        for crate in sorted(crates):
            result = self.toolchain.cargo_run(
                ["build", "-p", crate, "--message-format=json"] + features, cwd=self.directory,
                target_dir=self.build.get("target_dir", self.toolchain.target_dir),
                extra_env=self.build.get("extra_env"))
            crate_dir = os.path.join(self.directory, crate)
            by_crate[crate] = [m["message"] for m in json_messages(result.stdout)
                               if m.get("reason") == "compiler-message"
                               and belongs_to(m, crate_dir)
                               and not is_closing_count(m["message"])]
            if not by_crate[crate]:
                silent.append("{} (exit {}):\n{}".format(crate, result.returncode,
                                                         result.stderr[-3000:]))
        if silent:
            raise Failure("context crates that reported nothing: " + "\n".join(silent))
        runner = oracle.Oracle(self.toolchain, self.build,
                               [os.path.join(self.directory, crate) for crate in sorted(crates)])
        reports = {crate: runner.case(crate) for crate in crates}
        self.results = (where, by_crate, reports)
        return self.results

    def check(self, row_name):
        where, by_crate, reports = self.run()
        problems, agreed, known, reasons = [], 0, [], set()
        applied, used = set(), set()
        # A diagnostic on no cell's line is no cell's: it fails each row of
        # its crate.
        crates = set(crate for _, crate, _ in where[row_name])
        lines = set((crate, line) for cells_ in where.values() for _, crate, line in cells_)
        for crate in sorted(crates):
            strays = [d for d in by_crate[crate] if (crate, line_of(d)) not in lines
                      and d["level"] in ("error", "warning")]
            if strays:
                problems.append("{}: diagnostics on no cell's line:\n{}".format(
                    crate, "\n".join(oracle.record_lines(
                        oracle.rustc_side(strays, self.toolchain)))))
        for cell, crate, line in where[row_name]:
            rustc = [d for d in by_crate[crate] if line_of(d) == line]
            case = dict(reports[crate])
            case["invocations"] = [i for i in case.get("invocations", [])
                                   if i["call_site"][0] == line]
            if not case["invocations"]:
                problems.append("{}: the oracle found no invocation on line {}".format(cell, line))
                continue
            ours = oracle.oracle_side(case, self.toolchain)
            theirs = oracle.rustc_side(rustc, self.toolchain)
            entries = known_entries(row_name, cell, self.toolchain.name)
            applied.update(entries)
            if ours == theirs:
                agreed += 1
                continue
            text = oracle.diff(oracle.record_lines(theirs), oracle.record_lines(ours), "rustc",
                               "test::expand")
            differing = [line for line in text.split("\n")[2:]
                         if line.startswith(("-", "+")) and not line.startswith(("---", "+++"))]
            unexplained = []
            for line in differing:
                accounted = [entry for entry in entries if re.search(entry[4], line)]
                used.update(accounted)
                if not accounted:
                    unexplained.append(line)
            if not unexplained:
                known.append(cell)
                reasons.add(entries_reasons(entries, used))
                continue
            problems.append("{} (line {} of {}):\n{}".format(
                cell, line, os.path.join(os.path.relpath(self.directory, HERE), crate,
                                         "src/lib.rs"), text))
        problems += ["KNOWN in contexts.py lists a disagreement that no longer occurs in this "
                     "row on {}: {}: remove it or narrow its cells".format(
                         self.toolchain.name, entry[3]) for entry in applied - used]
        if problems:
            raise Failure("\n".join(problems))
        note = "{} cells agree".format(agreed)
        if known:
            note += "; {} known to disagree ({}): {}".format(
                len(known), ", ".join(known), "; ".join(sorted(reasons)))
        return note


def entries_reasons(entries, used):
    return "; ".join(entry[3] for entry in entries if entry in used)


def line_of(diagnostic):
    span = oracle.span_of(diagnostic)
    return span[0] if span else None


def known_entries(row_name, cell, toolchain):
    return [entry for entry in KNOWN
            if any(fnmatch.fnmatchcase(row_name, glob) for glob in entry[0].split(","))
            and fnmatch.fnmatchcase(cell, entry[1])
            and (entry[2] == "*" or toolchain in entry[2].split(","))]


def known_lines():
    """A line for each known disagreement, for the suite to print."""
    return ["known disagreement of the context table: rows {} cells {} on {}: {}".format(
        rows, cells, toolchains, reason) for rows, cells, toolchains, reason, _ in KNOWN]


def case_names():
    return ["contexts/" + row_["name"] for row_ in ROWS]
