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
import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

# The modules beside this file and the shared harness package in tools/,
# found from any working directory.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402  what the cases share
import compile_fail  # noqa: E402  the compile-fail table
import contexts  # noqa: E402  the consumer contexts, crossed with forms and kinds
import ecosystem  # noqa: E402  packages, docs, editions, clippy, rust-analyzer
import faults  # noqa: E402  the fault-injection build
import oracle  # noqa: E402  the diagnostics cases under test::expand
from common import (BUILD, EXPECTED_TOKENS, HERE, PASS_DIR, ROOT, Skip,  # noqa: E402
                    SourceMap, Toolchain, belongs_to, build_lex_dump, cargo_failure,
                    diagnostic_summary, diff, find_toolchain, is_closing_count, is_error,
                    json_lines, normalize, raise_failure, read_expected, rendered_errors,
                    span_api_problems, string_value)
from harness import Failure  # noqa: E402
from harness.cargo import json_messages  # noqa: E402
from harness.records import read_record  # noqa: E402

DIAGNOSTIC_CASES = os.path.join(HERE, "diagnostics", "cases")
LEXER_DIR = os.path.join(PASS_DIR, "lexer")
SYMBOL_CHECK = os.path.join(ROOT, "tests", "symbols", "check_exports.sh")
LOCKFILE = os.path.join(HERE, "Cargo.lock")
VENDORED_SOURCES = "/usr/share/cargo/registry"
TOOLCHAINS = ("stable", "nightly", "msrv")
# The corpora of pass/lexer: file, `inspect_tokens!` name, and whether the
# file needs a compiler later than 1.63 (its `modern` feature).
LEXER_CORPORA = (("src/lib.rs", "common", False), ("src/modern.rs", "modern", True))

# ---------------------------------------------------------------------------
# Cases


class Run:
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

        ecosystem.execute(self)

        compile_fails = compile_fail.CompileFail(self.toolchain, self.records)
        for case in compile_fail.CASES:
            self.case("fail/" + case.name, compile_fails.check, case.name)

        self.execute_diagnostics_cases()
        fault_cases = faults.Faults(self.toolchain)
        for name in faults.FAULT_NAMES:
            self.case("fault/" + name, fault_cases.check_fault, name)
        self.case("fault/absent-from-normal-build", self.check_faults_absent, fault_cases)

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
        """The proc-macro library and the build script's OUT_DIR of the
        repository's own package. Its id is read from the artifacts cargo
        reports for the root manifest and compared whole: its format changes
        between cargo releases, and with the name of the clone's folder."""
        manifest = os.path.join(ROOT, "Cargo.toml")
        ids = {message["package_id"] for message in messages
               if message.get("reason") == "compiler-artifact"
               and os.path.normpath(message.get("manifest_path", "")) == manifest}
        for message in messages:
            if message.get("package_id") not in ids:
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

    def check_faults_absent(self, fault_cases):
        self.needs_pass_build()
        if not self.artifact:
            raise Failure("cargo reported no proc-macro library for ravelin")
        return fault_cases.check_absent(self.artifact)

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
                skipped.append("{} skipped: rustc 1.63 spans an operator whole for each "
                               "of its characters".format(name))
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

    # -- the runtime's diagnostics ----------------------------------------------

    def execute_diagnostics_cases(self):
        self.oracle = oracle.Oracle(self.toolchain, common.diagnostics_build(self.toolchain))
        self.case("diagnostics/oracle", oracle.check_coverage, self.oracle,
                  contexts.known_lines())
        self.case("diagnostics/doctests", self.check_runtime_doctests)
        self.case("diagnostics/outside-compiler", self.check_runtime_outside_compiler)
        for name in diagnostics_case_names():
            self.case("diagnostics/" + name, self.check_diagnostics, name)
        table = contexts.Contexts(self.toolchain, common.diagnostics_build(self.toolchain))
        for name in contexts.case_names():
            self.case(name, table.check, name[len("contexts/"):])

    def check_runtime_doctests(self):
        """ravelin2's unit tests pass and its documentation examples compile
        (rustdoc cannot run them: the compiler's `proc_macro` works only
        inside a macro)."""
        # ravelin2 is a workspace of its own (the root one leaves it out, for
        # its optional dependencies), locked by runtime/Cargo.lock.
        result = self.toolchain.cargo_run(
            ["test", "--locked", "--offline", "--manifest-path",
             os.path.join(ROOT, "runtime", "Cargo.toml")] + common.runtime_features(self.toolchain),
            cwd=HERE, target_dir=os.path.join(self.toolchain.target_dir, "runtime"))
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
        `test` alone, where every place is unknown, and with
        `darling-0_14` and `span-locations`, where places are lines and
        columns and syn's and darling's errors convert: every test passes,
        and some ran in each build."""
        rustdoc = os.path.join(os.path.dirname(self.toolchain.rustc), "rustdoc")
        build = common.diagnostics_build(self.toolchain)
        nightly = ["nightly"] if self.toolchain.name == "nightly" else []
        # Beside ravelin2's other builds; on nightly, whose flags differ,
        # beside the diagnostics cases.
        target = (os.path.join(build["target_dir"], "runtime-outside") if build
                  else os.path.join(self.toolchain.target_dir, "runtime"))
        counts = []
        for features in (["test"], ["darling-0_14", "span-locations"]):
            features = ",".join(features + nightly)
            result = self.toolchain.cargo_run(
                ["test", "--locked", "--offline", "--manifest-path",
                 os.path.join(ROOT, "runtime", "Cargo.toml"), "--features", features,
                 "--test", "outside_compiler"],
                cwd=HERE, target_dir=target,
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
        build = common.diagnostics_build(self.toolchain)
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
            + common.runtime_features(self.toolchain), **build)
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
        oracle_problems, oracle_note = oracle.compare(self.oracle, name, ours, result.stderr,
                                                     self.show_actual)
        problems += oracle_problems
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
        return summary + "; " + oracle_note

    def check_lockfile(self, before):
        with open(LOCKFILE, "rb") as file:
            after = file.read()
        if after != before:
            raise Failure("cargo rewrote tests/e2e/Cargo.lock")
        if not re.search(rb"^version = 3$", after, re.M):
            raise Failure("tests/e2e/Cargo.lock is not at version = 3, which cargo 1.65 needs")
        return "unchanged, version = 3"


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
    names += ["diagnostics/doctests", "diagnostics/outside-compiler", "diagnostics/oracle"]
    names += ["diagnostics/" + n for n in diagnostics_case_names()]
    names += contexts.case_names()
    names += ecosystem.case_names()
    names += compile_fail.case_names()
    names += ["fault/" + n for n in faults.FAULT_NAMES] + ["fault/absent-from-normal-build"]
    return sorted(n for n in names if run.selected(n))


if __name__ == "__main__":
    sys.exit(main())
