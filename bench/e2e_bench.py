#!/usr/bin/env python3
"""End-to-end benchmark of `#[ravelin]` through cargo and rustc.

Prints a Markdown table of:
- clean build: a one-function macro crate using `ravelin` and `ravelin2`,
  against the same crate using a proc-macro2 + quote attribute (the peer),
  each from an empty target directory, in alternating runs; with the
  parts of our critical path from `cargo build --timings`;
- expansion: rustc's `expand_crate` time (nightly `-Z time-passes`) for a
  crate of functions under `#[ravelin]`, against the same crate under an
  identity attribute, for several body sizes;
- the core alone: the Google Benchmark figures of bench/expand_bench.cpp.

    e2e_bench.py [--runs N] [--skip clean,expansion,core] [--write FILE]
"""

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WORKSPACE = os.path.join(HERE, "e2e")
BUILD = os.path.join(ROOT, "build", "bench-e2e")

# Expansion cases: (invocations, tokens per body). The first is the target
# case; the others show how the cost per invocation follows the body.
EXPANSION_MAIN = (300, 3000)
EXPANSION_GROWTH = ((300, 10), (300, 1000), (300, 3000), (30, 100000))


def run(command, cwd=ROOT, env=None, capture=True):
    result = subprocess.run(command, cwd=cwd, env=env, text=True,
                            stdout=subprocess.PIPE if capture else None,
                            stderr=subprocess.STDOUT if capture else None)
    if result.returncode != 0:
        sys.stderr.write("command failed: %s\n%s\n" % (" ".join(command), result.stdout or ""))
        sys.exit(1)
    return result.stdout or ""


def cargo_env(incremental=True):
    """The environment with nothing of the caller's that changes a build.
    The clean build keeps cargo's defaults; expansion runs turn incremental
    compilation off, so that no run reuses another's work."""
    env = dict(os.environ)
    for var in ("RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS", "RUSTC", "RUSTC_WRAPPER",
                "RUSTC_WORKSPACE_WRAPPER", "CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR",
                "RUSTUP_TOOLCHAIN", "CARGO_BUILD_JOBS"):
        env.pop(var, None)
    env["CARGO_TERM_COLOR"] = "never"
    env.pop("CARGO_INCREMENTAL", None)
    if not incremental:
        env["CARGO_INCREMENTAL"] = "0"
    return env


def median(values):
    return statistics.median(values)


# ---------------------------------------------------------------------------
# Clean build

CLEAN_VARIANTS = (("ours", "bench-user-ours"), ("peer", "bench-user-peer"))


def unit_data(target_dir):
    """The units of `cargo build --timings`, from the report's embedded data."""
    report = os.path.join(target_dir, "cargo-timings", "cargo-timing.html")
    with open(report, encoding="utf-8") as stream:
        html = stream.read()
    match = re.search(r"const UNIT_DATA = (\[.*?\n\]);", html, re.S)
    if not match:
        sys.exit("no unit data in %s" % report)
    return json.loads(match.group(1))


def critical_path(units):
    """Durations of our chain: build-script compile, its run, the host crate, the user crate."""
    parts = {}
    for unit in units:
        if unit["name"] == "ravelin":
            if unit["mode"] == "run-custom-build":
                parts["build script run"] = unit["duration"]
            elif "build-script" in unit["target"]:
                parts["build script compile"] = unit["duration"]
            else:
                parts["host crate"] = unit["duration"]
        elif unit["name"] == "bench-user-ours":
            parts["user crate"] = unit["duration"]
    return parts


def clean_build(runs, cargo):
    env = cargo_env()
    # Lock and fetch once, so that no run pays for resolution.
    run([cargo, "metadata", "--format-version", "1", "--quiet"], cwd=WORKSPACE, env=env)
    walls = {name: [] for name, _ in CLEAN_VARIANTS}
    parts = {}
    for index in range(runs):
        order = CLEAN_VARIANTS if index % 2 == 0 else CLEAN_VARIANTS[::-1]
        for name, package in order:
            target = os.path.join(BUILD, "clean", name)
            shutil.rmtree(target, ignore_errors=True)
            start = time.perf_counter()
            run([cargo, "build", "--quiet", "-p", package, "--timings", "--target-dir", target],
                cwd=WORKSPACE, env=env)
            walls[name].append(time.perf_counter() - start)
            if name == "ours":
                for part, duration in critical_path(unit_data(target)).items():
                    parts.setdefault(part, []).append(duration)
        sys.stderr.write("clean build run %d/%d: ours %.2f s, peer %.2f s\n"
                         % (index + 1, runs, walls["ours"][-1], walls["peer"][-1]))
    ours, peer = median(walls["ours"]), median(walls["peer"])
    lines = [
        "## Clean build (`%s build`, dev profile, empty target directory, median of %d alternating runs)" % (
            os.path.basename(cargo), runs),
        "",
        "| build | wall time | ratio to peer |",
        "|---|---:|---:|",
        "| ours: `ravelin` + `ravelin2` + one-function macro crate | %.2f s | %.2f |" % (ours, ours / peer),
        "| peer: proc-macro2 + quote + version_check attribute + `ravelin2` + the same crate | %.2f s | 1.00 |" % peer,
        "",
        "Our critical path (`cargo build --timings`, medians):",
        "",
        "| part | time |",
        "|---|---:|",
    ]
    for part in ("build script compile", "build script run", "host crate", "user crate"):
        lines.append("| %s | %.2f s |" % (part, median(parts.get(part, [0.0]))))
    return lines


# ---------------------------------------------------------------------------
# Expansion


def body(tokens):
    """A function body of exactly `tokens` tokens (a delimiter counts once
    for each side) that returns `input`."""
    statement = "let x{0}: u32 = ({0} + 1) * [1, 2][0];"  # 20 tokens
    count = (tokens - 1) // 20
    lines = [statement.format(k) for k in range(count)]
    # Empty statements make up the rest; `input` is the last token.
    lines.append(";" * (tokens - 1 - 20 * count))
    lines.append("input")
    return "\n    ".join(line for line in lines if line)


def expansion_crate(attribute, invocations, tokens):
    name = "expand-%s-%dx%d" % (attribute, invocations, tokens)
    crate = os.path.join(BUILD, "expand", name)
    os.makedirs(os.path.join(crate, "src"), exist_ok=True)
    dependency = {
        "ravelin": 'ravelin = { path = "%s" }' % ROOT,
        "identity": 'bench-identity = { path = "%s" }' % os.path.join(WORKSPACE, "crates", "identity"),
    }[attribute]
    manifest = """[package]
name = "%s"
version = "0.0.0"
edition = "2021"
publish = false

[lib]
proc-macro = true

[dependencies]
%s
ravelin2 = { path = "%s" }

[workspace]
""" % (name, dependency, os.path.join(ROOT, "runtime"))
    use = {"ravelin": "use ravelin::ravelin;", "identity": "use bench_identity::identity;"}[attribute]
    text = ["#![allow(unused, redundant_semicolons)]",
            "use proc_macro::TokenStream;", use, ""]
    function_body = body(tokens)
    for index in range(invocations):
        text += ["#[%s]" % attribute, "#[proc_macro]",
                 "pub fn m%d(input: TokenStream) -> TokenStream {" % index,
                 "    " + function_body, "}", ""]
    write_if_changed(os.path.join(crate, "Cargo.toml"), manifest)
    write_if_changed(os.path.join(crate, "src", "lib.rs"), "\n".join(text))
    return crate


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as stream:
            if stream.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(text)


EXPAND_RE = re.compile(r"^time:\s+([0-9.]+);.*\sexpand_crate$", re.M)


def expand_time(crate, cargo, env):
    """Seconds rustc spends in `expand_crate` for the crate, rebuilt afresh."""
    os.utime(os.path.join(crate, "src", "lib.rs"))
    output = run([cargo, "+nightly", "rustc", "--quiet", "--profile", "check", "--lib",
                  "--target-dir", os.path.join(BUILD, "expand-target"), "--", "-Z", "time-passes"],
                 cwd=crate, env=env)
    match = EXPAND_RE.search(output)
    if not match:
        sys.exit("no expand_crate time in the output of %s:\n%s" % (crate, output))
    return float(match.group(1))


def expansion(runs, cargo):
    env = cargo_env(incremental=False)
    cases = []
    for invocations, tokens in EXPANSION_GROWTH:
        crates = {attribute: expansion_crate(attribute, invocations, tokens)
                  for attribute in ("ravelin", "identity")}
        times = {attribute: [] for attribute in crates}
        for attribute, crate in crates.items():  # builds the dependencies; not counted
            expand_time(crate, cargo, env)
        for index in range(runs):
            order = ("ravelin", "identity") if index % 2 == 0 else ("identity", "ravelin")
            for attribute in order:
                times[attribute].append(expand_time(crates[attribute], cargo, env))
        ours, floor = median(times["ravelin"]), median(times["identity"])
        sys.stderr.write("expansion %dx%d: ravelin %.3f s, identity %.3f s\n"
                         % (invocations, tokens, ours, floor))
        cases.append((invocations, tokens, ours, floor))

    lines = [
        "## Expansion (nightly `-Z time-passes`, `expand_crate`, median of %d alternating runs)" % runs,
        "",
        "| invocations x body tokens | `#[ravelin]` | identity floor | ratio | above the floor, per invocation |",
        "|---|---:|---:|---:|---:|",
    ]
    for invocations, tokens, ours, floor in cases:
        marker = " (target case)" if (invocations, tokens) == EXPANSION_MAIN else ""
        lines.append("| %d x %s%s | %.3f s | %.3f s | %.3f | %.1f µs |" % (
            invocations, format(tokens, ","), marker, ours, floor, ours / floor,
            (ours - floor) / invocations * 1e6))
    return lines


# ---------------------------------------------------------------------------
# The core alone


def core(runs):
    build = os.path.join(BUILD, "cmake")
    run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
         "-DRAVELIN_BENCH=ON"])
    run(["cmake", "--build", build, "--target", "expand_bench", "-j", "2"])
    output = run([os.path.join(build, "expand_bench"), "--benchmark_format=json",
                  "--benchmark_repetitions=%d" % runs, "--benchmark_report_aggregates_only=true"])
    report = json.loads(output[output.index("{"):])
    lines = [
        "## The core alone (bench/expand_bench.cpp, g++ -O3, standalone backing, median of %d repetitions)" % runs,
        "",
        "| benchmark | time |",
        "|---|---:|",
    ]
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            lines.append("| %s | %.2f %s |" % (entry["run_name"], entry["real_time"], entry["time_unit"]))
    return lines


# ---------------------------------------------------------------------------


def versions(cargo):
    def first_line(command):
        try:
            return subprocess.run(command, text=True, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout.splitlines()[0]
        except (OSError, IndexError):
            return "(not found)"
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as stream:
            cpu = re.search(r"^model name\s*:\s*(.*)$", stream.read(), re.M).group(1)
    except (OSError, AttributeError):
        pass
    return [
        "Machine: %s, %d cores, %s %s." % (cpu, os.cpu_count() or 0, platform.system(), platform.release()),
        "",
        "- %s" % first_line([cargo, "--version"]),
        "- %s" % first_line(["rustc", "--version"]),
        "- %s" % first_line(["rustc", "+nightly", "--version"]),
        "- %s" % first_line(["c++", "--version"]),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="alternating runs per figure (default 5)")
    parser.add_argument("--skip", default="", help="comma-separated parts to skip: clean, expansion, core")
    parser.add_argument("--cargo", default="cargo", help="cargo for the clean build (default: cargo)")
    parser.add_argument("--write", metavar="FILE", help="also write the table to FILE")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    os.makedirs(BUILD, exist_ok=True)

    lines = ["# Benchmarks", "", "Printed by `python3 bench/e2e_bench.py`.", ""]
    lines += versions(args.cargo) + [""]
    if "clean" not in skip:
        lines += clean_build(args.runs, args.cargo) + [""]
    if "expansion" not in skip:
        lines += expansion(args.runs, "cargo") + [""]
    if "core" not in skip:
        lines += core(args.runs) + [""]
    text = "\n".join(lines)
    print(text)
    if args.write:
        with open(args.write, "w", encoding="utf-8") as stream:
            stream.write(text)


if __name__ == "__main__":
    main()
