#!/usr/bin/env python3
"""What a test of a macro's errors costs: the builder example's unit tests
(`ravelin2::test`, outside the compiler) against its trybuild UI tests, each
checking the same six failure fixtures against the same `.stderr` files
(examples/builder/macros/tests/ui).

Both test binaries are built once, then run as `cargo test` runs them (in
the package's directory, with its environment): the unit tests' binary with
`FIXTURES_TEST --exact`, the one test whose table holds the six fixtures;
trybuild's `ui` binary, which checks each fixture with rustc again on every
run. They alternate, after a warm-up run of each, and each figure is the
median of `--runs` runs of wall time. Two more rows give the start-up that
both include: the unit tests' binary selecting no test, and `cargo test`
selecting none (what cargo adds when an author types it). Per case is a
run's time over the six fixtures, less the binary's start-up.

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
FIXTURES_TEST = "tests::each_failure_fixture_prints_its_stderr"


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


def timed(command, env, cwd=BUILDER):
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
    target = os.path.join(ROOT, "build", "bench", "error-tests", toolchain.name + suffix)
    env = environment(toolchain, target)
    features = ["--features", "nightly"] if args.nightly_feature else []
    cargo = [toolchain.cargo, "test", "--offline", "--locked", "-p", "builder-macros"] + features
    fixtures = sorted(name for name in os.listdir(FIXTURES) if name.endswith(".rs"))
    _, build = timed(cargo + ["--no-run", "--message-format=json"], env)
    if build.returncode != 0:
        sys.exit("cargo test --no-run failed:\n" + build.stderr[-4000:])
    unit, ui = test_binaries(build.stdout)
    # What `cargo test` gives a test binary: a procedural macro crate's
    # links the standard library dynamically, from the toolchain.
    package = os.path.join(BUILDER, "macros")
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
    kinds = [
        ("unit tests (`ravelin2::test`)", [unit, FIXTURES_TEST, "--exact"], binary_env, package),
        ("UI tests (trybuild)", [ui], binary_env, package),
        ("the unit tests' binary, no test selected", [unit, "no test has this name"],
         binary_env, package),
        ("`cargo test`, no test selected", cargo + ["--lib", "--", "no test has this name"],
         env, BUILDER),
    ]
    times = {name: [] for name, _, _, _ in kinds}
    failed = {}
    for run in range(args.runs + 1):
        # Which kind goes first turns from run to run; run 0 is a warm-up.
        order = kinds[run % 2:] + kinds[:run % 2]
        for name, command, command_env, cwd in order:
            seconds, result = timed(command, command_env, cwd)
            if result.returncode != 0:
                failed[name] = (result.stdout + result.stderr)[-3000:]
            if run > 0:
                times[name].append(seconds)

    print("## Testing a macro's errors: unit tests against UI tests\n")
    print("{} ({}), {} CPUs, {}; {}{}; the builder example's {} failure fixtures; "
          "the median of {} runs of each after a warm-up, wall time, with everything "
          "built.\n".format(
              cpu_model(), platform.machine(), os.cpu_count(), platform.system(),
              toolchain.version_text, ", `nightly` feature" if args.nightly_feature else "",
              len(fixtures), args.runs))
    unit_run, ui_run, start_up = (median(times[kind[0]]) for kind in kinds[:3])
    per_case = {kinds[0][0]: (unit_run - start_up) / len(fixtures),
                kinds[1][0]: (ui_run - start_up) / len(fixtures)}
    print("| test | a run | range | per case |")
    print("|---|---:|---:|---:|")
    for name, _, _, _ in kinds:
        runs = times[name]
        case = "{:.3f} ms".format(per_case[name] * 1000) if name in per_case else ""
        print("| {} | {:.1f} ms | {:.1f}–{:.1f} ms | {} |".format(
            name, median(runs) * 1000, min(runs) * 1000, max(runs) * 1000, case))
    print("\nPer case, a UI test takes {:.0f} times as long as a unit test.".format(
        per_case[kinds[1][0]] / per_case[kinds[0][0]]))
    for name, output in failed.items():
        print("\n{} FAILED in a run (figures above include those runs):\n{}".format(name, output))


if __name__ == "__main__":
    main()
