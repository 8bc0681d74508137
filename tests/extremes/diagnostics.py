#!/usr/bin/env python3
"""The runtime `ravelin2` at extreme counts of diagnostics, through real rustc.

One macro crate under `#[ravelin]` whose macros take a count N and, in one
invocation:

    errors           emit N errors
    warnings         emit N warnings, the output declared as items
    checked          emit N warnings, each followed by `abort_if_errors()`

A consumer crate calls one of them; rustc must report exactly N errors or
N warnings, numbered 0 to N - 1 in order, and nothing else (a crate of
warnings builds). Each case runs at two counts, the second ten times the
first, and prints the consumer's compile time at each and how it grew: x10
is linear. Prints figures; never asserts a time.

    diagnostics.py [--scale quick|full] [--toolchain stable|nightly|msrv|all]
                   [--case GLOB]...

`quick` (the default) counts 100 and 1,000; `full` 10,000 and 100,000.
Exits 0 only when every check passes.
"""

import argparse
import fnmatch
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
# The shared harness package in tools/, found from any working directory.
sys.path.insert(0, os.path.join(ROOT, "tools"))
from harness import Failure  # noqa: E402
from harness.cargo import json_messages  # noqa: E402
from harness.files import write_if_changed  # noqa: E402
from harness.toolchains import find_toolchain  # noqa: E402
from dependencies import Dependencies  # noqa: E402

TIMEOUT = 1800

MACROS = """extern crate proc_macro;

use proc_macro::{Span, TokenStream};
use ravelin::ravelin;

fn count(input: TokenStream) -> usize {
    input.to_string().parse().expect("a count")
}

#[ravelin]
#[proc_macro]
pub fn errors(input: TokenStream) -> TokenStream {
    for index in 0..count(input) {
        ravelin2::error!(Span::call_site(), "error {}", index).emit();
    }
    TokenStream::new()
}

#[ravelin]
#[proc_macro]
pub fn warnings(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    for index in 0..count(input) {
        ravelin2::warning!(Span::call_site(), "warning {}", index).emit();
    }
    TokenStream::new()
}

#[ravelin]
#[proc_macro]
pub fn checked(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    for index in 0..count(input) {
        ravelin2::warning!(Span::call_site(), "warning {}", index).emit();
        ravelin2::abort_if_errors();
    }
    TokenStream::new()
}
"""

# name, macro, the level rustc must report N of, the full count
CASES = (
    ("runtime-errors", "errors", "error", 100000),
    ("runtime-warnings", "warnings", "warning", 100000),
    ("runtime-abort-if-errors", "checked", "warning", 100000),
)
# The toolchains, and nightly again with ravelin2's `nightly` feature, which
# reports through the compiler's diagnostic API.
TOOLCHAINS = ("stable", "nightly", "nightly-feature", "msrv")


def build_macros(toolchain, deps, directory):
    source = os.path.join(directory, "macros.rs")
    write_if_changed(source, MACROS)
    library = os.path.join(directory, "libextremes_diagnostics.so")
    command = [toolchain.rustc, "--edition", "2021", "--crate-type", "proc-macro",
               "--crate-name", "extremes_diagnostics", source, "-o", library]
    command += deps.rustc_args()
    result = subprocess.run(command, env=toolchain.env(), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, universal_newlines=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise Failure("the macro crate did not build:\n" + result.stdout[-3000:])
    return library


def compile_consumer(toolchain, library, directory, name, macro, count):
    """rustc on a crate that calls `macro!(count)`: seconds, exit code and
    the JSON diagnostics."""
    source = os.path.join(directory, "{}-{}.rs".format(name, count))
    with open(source, "w", encoding="utf-8") as file:
        file.write("extremes_diagnostics::{}!({});\n".format(macro, count))
    command = [toolchain.rustc, "--edition", "2021", "--crate-type", "lib",
               "--crate-name", "consumer", source, "--emit", "metadata",
               "--error-format=json", "--out-dir", directory,
               "--extern", "extremes_diagnostics={}".format(library)]
    started = time.monotonic()
    result = subprocess.run(command, env=toolchain.env(), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, universal_newlines=True, timeout=TIMEOUT)
    seconds = time.monotonic() - started
    diagnostics = json_messages(result.stderr)
    return seconds, result.returncode, diagnostics


def check(diagnostics, status, level, count):
    """Exactly `count` diagnostics of `level`, numbered in order, and no
    other diagnostic with a span."""
    word = "error" if level == "error" else "warning"
    messages = [d["message"] for d in diagnostics if d.get("spans")]
    if level == "warning":
        # On stable Rust a warning is a deprecation warning.
        prefix = "use of deprecated macro `warning`: "
        messages = [m[len(prefix):] if m.startswith(prefix) else m for m in messages]
    expected = ["{} {}".format(word, index) for index in range(count)]
    if messages != expected:
        wrong = next((i for i, (a, b) in enumerate(zip(messages, expected)) if a != b),
                     min(len(messages), len(expected)))
        raise Failure("{} diagnostics with a span, not the {} expected; the first difference "
                      "at {}: {!r}".format(len(messages), count, wrong,
                                           messages[wrong] if wrong < len(messages) else None))
    if (status != 0) != (level == "error"):
        raise Failure("rustc exited {}".format(status))


def main(argv=None):
    passed, failed = run_cases(argv)
    print("extremes (runtime): {} passed, {} failed".format(passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


def run_cases(argv=None):
    """Runs the cases that `argv` selects: passed and failed counts."""
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scale", choices=("quick", "full"), default="quick")
    parser.add_argument("--toolchain", choices=TOOLCHAINS + ("all",), default="all")
    parser.add_argument("--case", action="append", default=[], metavar="GLOB")
    args = parser.parse_args(argv)
    divisors = (10, 1) if args.scale == "full" else (1000, 100)
    names = TOOLCHAINS if args.toolchain == "all" else (args.toolchain,)
    selected = [case for case in CASES
                if not args.case or any(fnmatch.fnmatchcase(case[0], p) for p in args.case)]
    passed, failed = 0, 0
    for toolchain_name in names if selected else ():
        with_feature = toolchain_name == "nightly-feature"
        toolchain = find_toolchain("nightly" if with_feature else toolchain_name)
        build_dir = os.path.join(ROOT, "build", "extremes", toolchain_name, "diagnostics")
        os.makedirs(build_dir, exist_ok=True)
        try:
            deps = Dependencies(toolchain, os.path.join(build_dir, "deps-build"), "dev",
                                    runtime_features=("nightly",) if with_feature else ())
            library = build_macros(toolchain, deps, build_dir)
        except Failure as failure:
            print("FAIL {} runtime macros: {}".format(toolchain_name, failure))
            failed += 1
            continue
        for name, macro, level, full in selected:
            figures = []
            for divisor in divisors:
                count = full // divisor
                seconds, status, diagnostics = compile_consumer(
                    toolchain, library, build_dir, name, macro, count)
                try:
                    check(diagnostics, status, level, count)
                except Failure as failure:
                    failed += 1
                    print("FAIL {} {} at {:,}: {}".format(toolchain_name, name, count, failure))
                    break
                passed += 1
                figures.append((count, seconds))
                print("PASS {} {} ({:,} {}s in one invocation, each reported in order): "
                      "{:.2f} s".format(toolchain_name, name, count, level, seconds))
                sys.stdout.flush()
            if len(figures) == 2:
                (small, small_seconds), (large, large_seconds) = figures
                print("  growth {:,} -> {:,}: x{:.0f} the {}s, x{:.1f} the time".format(
                    small, large, large / small, level, large_seconds / max(small_seconds, 1e-9)))
    return passed, failed


if __name__ == "__main__":
    sys.exit(main())
