#!/usr/bin/env python3
"""What a test of a macro's errors costs, fixture by fixture: the builder
example's unit tests (`ravelin2::test`'s `check_*` calls, outside the
compiler) against its trybuild UI test, each checking the same six failure
fixtures against the same `.stderr` files (examples/builder/macros/tests/ui).

The benchmark works on a copy of the example in build/bench/error-tests/,
so that each fixture can be checked alone: the copy's unit tests gain a test
per fixture, made from the calls of `FIXTURES_TEST` in
examples/builder/macros/src/tests.rs (the same function, name and fixture),
and its UI test checks the fixtures that `BENCH_FIXTURES` names (a glob, as
the example's own `ui.rs` passes trybuild). Both test binaries are built
once, then run as `cargo test` runs them (in the package's directory, with
its environment). For each fixture alone, and for all six in one run as the
example's own tests do, the kinds alternate after a warm-up run of each;
each figure is the median of `--runs` runs of wall time. Two more rows give
the start-up that both include: the unit tests' binary selecting no test,
and `cargo test` selecting none (what cargo adds when an author types it).
"check" is a run less the unit tests' binary's start-up.

    bench/error_tests.py [--runs N] [--toolchain stable|nightly|msrv] [--nightly-feature]

Needs the toolchain, a C++ compiler (for `ravelin`) and Debian's packaged
crates in /usr/share/cargo/registry (the example's .cargo/config.toml).
The UI tests check `tests/ui-nightly/` with `--nightly-feature`, and
`tests/ui/` otherwise; a run that fails is printed after the figures.
Prints figures; asserts nothing about them.
"""

import argparse
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import time
from statistics import median

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))

from harness import Failure  # noqa: E402
from harness.machine import cpu_model  # noqa: E402
from harness.toolchains import (RUNTIME_NIGHTLY_FEATURES, allow_features_for_host,  # noqa: E402
                                find_toolchain)

BUILDER = os.path.join(ROOT, "examples", "builder")
FIXTURES = os.path.join(BUILDER, "macros", "tests", "ui")
FIXTURES_TEST = "each_failure_fixture_prints_its_stderr"
ONE_FIXTURE_TEST = "bench_one_"

# The copy's UI test: the example's, over the fixtures the run names.
UI_TEST = """#[test]
fn errors() {
    let fixtures = std::env::var("BENCH_FIXTURES").expect("BENCH_FIXTURES");
    trybuild::TestCases::new().compile_fail(fixtures);
}
"""


def fixture_calls(tests_rs):
    """Each fixture's call in `FIXTURES_TEST`, as `{fixture: (function, macro,
    logic)}`: `test::check_derive(&ui(fixture), "Builder", super::builder)`
    in a loop over names, or with the name written in place."""
    body = re.search(r"fn {}\(\) \{{(.*?)\n\}}".format(FIXTURES_TEST), tests_rs, re.S).group(1)
    call = r'test::(\w+)\(\s*&ui\({}\),\s*("[^"]+"),\s*([\w:]+),?\s*\);'
    calls = {}
    for names, function, macro, logic in re.findall(
            r"for fixture in \[([^\]]*)\] \{\s*" + call.format("fixture") + r"\s*\}", body):
        for name in re.findall(r'"([^"]+)"', names):
            calls[name] = (function, macro, logic)
    for function, name, macro, logic in re.findall(call.format(r'("[^"]+")'), body):
        calls[name.strip('"')] = (function, macro, logic)
    return calls


def test_name(fixture):
    return ONE_FIXTURE_TEST + re.sub(r"\W", "_", fixture)


def make_copy(copy):
    """The example in `copy`, its path dependencies made absolute, with a
    unit test per fixture and the UI test above. Returns the fixtures."""
    if os.path.exists(copy):
        shutil.rmtree(copy)
    shutil.copytree(BUILDER, copy, symlinks=True, ignore=shutil.ignore_patterns("target"))
    for package in ("macros", "macros-plain"):
        manifest = os.path.join(copy, package, "Cargo.toml")
        with open(manifest) as file:
            text = file.read()
        text = re.sub(r'path = "((?:\.\./)+[^"]*)"', lambda m: 'path = "{}"'.format(
            os.path.normpath(os.path.join(BUILDER, package, m.group(1)))), text)
        with open(manifest, "w") as file:
            file.write(text)
    tests_rs = os.path.join(copy, "macros", "src", "tests.rs")
    with open(tests_rs) as file:
        text = file.read()
    calls = fixture_calls(text)
    fixtures = sorted(name[:-3] for name in os.listdir(FIXTURES) if name.endswith(".rs"))
    if sorted(calls) != fixtures:
        sys.exit("{} in src/tests.rs checks {}, but tests/ui holds {}".format(
            FIXTURES_TEST, sorted(calls), fixtures))
    for fixture in fixtures:
        function, macro, logic = calls[fixture]
        text += "\n#[test]\nfn {}() {{\n    test::{}(&ui({!r}), {}, {});\n}}\n".format(
            test_name(fixture), function, fixture, macro, logic).replace("'", '"')
    with open(tests_rs, "w") as file:
        file.write(text)
    with open(os.path.join(copy, "macros", "tests", "ui.rs"), "w") as file:
        file.write(UI_TEST)
    return fixtures


def environment(toolchain, target):
    """The build's environment: trybuild takes its target directory from
    CARGO_TARGET_DIR and builds its fixtures below it, where the example's
    source replacement must be too. On nightly, the host's builds allow
    only ravelin2's features (see allow_features_for_host)."""
    os.makedirs(os.path.join(target, ".cargo"), exist_ok=True)
    shutil.copyfile(os.path.join(BUILDER, ".cargo", "config.toml"),
                    os.path.join(target, ".cargo", "config.toml"))
    env = toolchain.env({"CARGO_TARGET_DIR": target})
    if toolchain.name == "nightly":
        allow_features_for_host(env, RUNTIME_NIGHTLY_FEATURES)
    return env


def timed(command, env, cwd):
    """The wall time of `command` in seconds, and its result."""
    started = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, universal_newlines=True)
    return time.perf_counter() - started, result


def test_binaries(stdout):
    """The unit tests' and the `ui` test's executables, from cargo's JSON."""
    found = {}
    for line in stdout.splitlines():
        if not line.startswith("{"):
            continue
        message = json.loads(line)
        if message.get("reason") != "compiler-artifact" or not message.get("executable"):
            continue
        target = message["target"]
        if target["name"] == "ui":
            found["ui"] = message["executable"]
        elif "proc-macro" in target["kind"] and message["profile"]["test"]:
            found["unit"] = message["executable"]
    return found["unit"], found["ui"]


def milliseconds(seconds):
    return "{:.1f} ms".format(seconds * 1000) if seconds >= 0.01 else "{:.2f} ms".format(
        seconds * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--toolchain", default="stable", choices=("stable", "nightly", "msrv"))
    parser.add_argument("--nightly-feature", action="store_true",
                        help="build the example with its `nightly` feature (nightly only)")
    args = parser.parse_args()
    if args.nightly_feature and args.toolchain != "nightly":
        parser.error("--nightly-feature needs --toolchain nightly")
    try:
        toolchain = find_toolchain(args.toolchain)
    except Failure as failure:
        sys.exit(str(failure))
    suffix = "-nightly-feature" if args.nightly_feature else ""
    base = os.path.join(ROOT, "build", "bench", "error-tests", toolchain.name + suffix)
    copy = os.path.join(base, "builder")
    target = os.path.join(base, "target")
    fixtures = make_copy(copy)
    env = environment(toolchain, target)
    features = ["--features", "nightly"] if args.nightly_feature else []
    cargo = [toolchain.cargo, "test", "--offline", "--locked", "-p", "builder-macros"] + features
    _, build = timed(cargo + ["--no-run", "--message-format=json"], env, copy)
    if build.returncode != 0:
        sys.exit("cargo test --no-run failed:\n" + build.stderr[-4000:])
    unit, ui = test_binaries(build.stdout)
    # What `cargo test` gives a test binary: a procedural macro crate's
    # links the standard library dynamically, from the toolchain.
    package = os.path.join(copy, "macros")
    sysroot = subprocess.run([toolchain.rustc, "--print", "sysroot"], stdout=subprocess.PIPE,
                             universal_newlines=True, check=True).stdout.strip()
    host = re.search(r"^host: (\S+)$", subprocess.run(
        [toolchain.rustc, "-vV"], stdout=subprocess.PIPE, universal_newlines=True,
        check=True).stdout, re.M).group(1)
    library_path = [os.path.join(target, "debug", "deps"),
                    os.path.join(sysroot, "lib", "rustlib", host, "lib")]
    binary_env = dict(env, CARGO=toolchain.cargo, CARGO_MANIFEST_DIR=package,
                      LD_LIBRARY_PATH=os.pathsep.join(
                          library_path + [env.get("LD_LIBRARY_PATH", "")]).rstrip(os.pathsep))
    ui_directory = "tests/ui-nightly" if args.nightly_feature else "tests/ui"

    def ui_env(glob):
        return dict(binary_env, BENCH_FIXTURES="{}/{}".format(ui_directory, glob))

    # (row, unit tests' command, UI test's environment)
    rows = [(fixture, [unit, "tests::" + test_name(fixture), "--exact"],
             ui_env(fixture + ".rs")) for fixture in fixtures]
    rows.append(("all {} in one run".format(len(fixtures)),
                 [unit, "tests::" + FIXTURES_TEST, "--exact"], ui_env("*.rs")))
    kinds = []
    for row, unit_command, env_of_ui in rows:
        kinds.append(((row, "unit"), unit_command, binary_env, package))
        kinds.append(((row, "ui"), [ui], env_of_ui, package))
    start_ups = [
        ("the unit tests' binary, no test selected", [unit, "no test has this name"],
         binary_env, package),
        ("`cargo test`, no test selected", cargo + ["--lib", "--", "no test has this name"],
         env, copy),
    ]
    kinds += start_ups
    times = {name: [] for name, _, _, _ in kinds}
    failed = {}
    for run in range(args.runs + 1):
        # Which kind goes first turns from run to run; run 0 is a warm-up.
        order = kinds if run % 2 else list(reversed(kinds))
        for name, command, command_env, cwd in order:
            seconds, result = timed(command, command_env, cwd)
            if result.returncode != 0:
                failed[name] = (result.stdout + result.stderr)[-3000:]
            if run > 0:
                times[name].append(seconds)

    print("## Testing a macro's errors: `ravelin2::test` against trybuild, per fixture\n")
    print("{} ({}), {} CPUs, {}; {}{}; the builder example's {} failure fixtures; "
          "the median of {} runs of each after a warm-up, wall time, with everything "
          "built.\n".format(
              cpu_model(), platform.machine(), len(os.sched_getaffinity(0)), platform.system(),
              toolchain.version_text, ", `nightly` feature" if args.nightly_feature else "",
              len(fixtures), args.runs))
    start_up = median(times[start_ups[0][0]])
    print("| fixture | `ravelin2::test`: run | check | trybuild: run | check | trybuild / "
          "`ravelin2::test` |")
    print("|---|---:|---:|---:|---:|---:|")
    for row, _, _ in rows:
        unit_run, ui_run = median(times[(row, "unit")]), median(times[(row, "ui")])
        unit_check, ui_check = unit_run - start_up, ui_run - start_up
        print("| {} | {} | {} | {} | {} | {} |".format(
            row, milliseconds(unit_run), milliseconds(unit_check), milliseconds(ui_run),
            milliseconds(ui_check),
            "{:.0f}×".format(ui_check / unit_check) if unit_check > 0 else "—"))
    print("\n| start-up | a run | range |")
    print("|---|---:|---:|")
    for name, _, _, _ in start_ups:
        runs = times[name]
        print("| {} | {} | {}–{} |".format(name, milliseconds(median(runs)),
                                          milliseconds(min(runs)), milliseconds(max(runs))))
    for name, output in failed.items():
        label = name if isinstance(name, str) else "{} ({})".format(*name)
        print("\n{} FAILED in a run (figures above include those runs):\n{}".format(label,
                                                                                    output))


if __name__ == "__main__":
    main()
