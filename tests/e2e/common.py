"""What the cases of the end-to-end suite share: the layout of this
directory, the toolchains with their target directories, cargo's messages
and rustc's diagnostics, the records of #[inspect] as source locations, and
the expected files.

run.py, compile_fail.py and ecosystem.py import it; it imports none of them.
"""

import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import threading

# The shared harness package in tools/, found from any working directory.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from harness import Failure  # noqa: E402
from harness import toolchains  # noqa: E402
from harness.cargo import json_messages  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD = os.path.join(ROOT, "build", "e2e")
PASS_DIR = os.path.join(HERE, "pass")
EXPECTED_TOKENS = os.path.join(PASS_DIR, "macros", "expected")
LEX_DUMP_BUILD = os.path.join(ROOT, "build", "lex_dump")
CARGO_TIMEOUT = 1200
# The compiler features that the diagnostics fixtures use themselves.
FIXTURE_FEATURES = ("proc_macro_def_site",)


# ---------------------------------------------------------------------------
# Toolchains


class Toolchain(toolchains.Toolchain):
    """A toolchain with its own target directory under build/e2e."""

    # Neither debug info nor incremental caches: no case reads them, and
    # they were most of the suite's disk. Cargo strips the standard
    # library's debug info from a build without it only since 1.77, so
    # 1.63 is told to. What a case sets itself wins.
    LEAN_BUILDS = {"CARGO_PROFILE_DEV_DEBUG": "0", "CARGO_PROFILE_DEV_STRIP": "debuginfo",
                   "CARGO_INCREMENTAL": "0"}

    @property
    def target_dir(self):
        return os.path.join(BUILD, self.name)

    def env(self, extra=None, drop=(), drop_prefixes=()):
        return super().env(dict(self.LEAN_BUILDS, **(extra or {})), drop, drop_prefixes)

    def cargo_run(self, args, cwd=HERE, records=None, target_dir=None, extra_env=None,
                  what=None, timeout=CARGO_TIMEOUT):
        """Runs cargo with `args` (`--target-dir` put before any `--`, whose
        arguments go to the compiler), `records` as RAVELIN_E2E_RECORDS.
        Returns the result; raises a Failure when it fails and `what` names
        the step."""
        split = args.index("--") if "--" in args else len(args)
        command = [self.cargo] + args[:split] + [
            "--target-dir", target_dir or self.target_dir] + args[split:]
        env = self.env(extra_env)
        if records is not None:
            env["RAVELIN_E2E_RECORDS"] = records
        try:
            result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, universal_newlines=True,
                                    timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("timed out after {} s: {}".format(timeout, " ".join(command)))
        if what and result.returncode != 0:
            text = rendered_errors(json_messages(result.stdout)) or (
                result.stdout + result.stderr)[-4000:]
            raise Failure("{} failed (exit {}) in {}:\n{}".format(
                what, result.returncode, os.path.relpath(cwd, ROOT), text))
        return result


def find_toolchain(name):
    """The toolchain called `name`, or a Failure that says how to get it."""
    return toolchains.find_toolchain(name, Toolchain)


def runtime_features(toolchain):
    """The `nightly` feature goes with the nightly toolchain: ravelin2's
    own, or that of a case crate, which turns on ravelin2's."""
    return ["--features", "nightly"] if toolchain.name == "nightly" else []


def nightly_env(toolchain, features=toolchains.RUNTIME_NIGHTLY_FEATURES, env=None):
    """`env` (a new dict by default) with the nightly toolchain's
    `-Zallow-features` for Debian's proc-macro2; unchanged elsewhere."""
    env = {} if env is None else env
    if toolchain.name == "nightly":
        toolchains.allow_features(env, features)
    return env


def diagnostics_build(toolchain):
    """Where and how the diagnostics cases build: on nightly with the
    allowed features of nightly_env, in a target directory of their own, so
    that the other cases keep theirs."""
    if toolchain.name != "nightly":
        return {}
    return {"target_dir": os.path.join(toolchain.target_dir, "diagnostics"),
            "extra_env": nightly_env(toolchain, toolchains.RUNTIME_NIGHTLY_FEATURES
                                     + FIXTURE_FEATURES)}


ALTERNATIVE_RE = re.compile(r"(\d+:\d+-\d+:\d+)((?:\|[\w-]+=\d+:\d+-\d+:\d+)+)")


class Skip(Exception):
    """A case cannot run on this toolchain; the message says why."""


def belongs_to(message, crate_dir):
    """Whether a cargo message is about the package in `crate_dir`, by the
    manifest it names (every cargo since 1.65 does): the package id's form
    changes between cargo releases."""
    manifest = message.get("manifest_path")
    return bool(manifest) and os.path.normpath(os.path.dirname(manifest)) == os.path.normpath(
        crate_dir)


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
