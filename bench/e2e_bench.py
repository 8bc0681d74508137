#!/usr/bin/env python3
"""End-to-end benchmark of `#[ravelin]` through cargo and rustc.

Prints a Markdown table of:
- clean build: a one-function macro crate using `ravelin` and `ravelin2`,
  against the same crate using a proc-macro2 + quote attribute (the peer),
  each from an empty target directory, in alternating runs, for `cargo build`
  and `cargo check`, on 2, 4 and all CPUs, with stable and the MSRV; with
  the parts of each critical path from `cargo build --timings`, and each
  C++ source's compile time with the flags that build.rs passes;
- expansion: rustc's `expand_crate` time (nightly `-Z time-passes`) for a
  crate of functions under `#[ravelin]`, against the same crate under an
  identity attribute, one that only looks at the body's first tree, the
  bare rewrite, the peer and a plain-Rust attribute that does the same sound
  rewrite, for several body sizes, with `#[ravelin]`'s ratio to the last
  (with --instructions, also in instructions counted by callgrind);
- the core alone: the Google Benchmark figures of bench/expand_bench.cpp,
  which drives the C entry that the Rust host calls.
- the author's stack: the builder example's derive on `ravelin2` (feature
  `darling-0_14`) against its syn-only twin, both on syn 1 and darling,
  from empty target directories in alternating runs, for `cargo build` and
  `cargo build --tests`, with the critical path of each from cargo's
  timings (`--skip author` leaves it out);
- the runtime: what `ravelin2` adds to each call of a user's macro, when
  it emits nothing and when it emits N errors (bench/runtime_overhead.py;
  `--skip runtime` leaves it out).

With `--baseline DIR`, a checkout of the project at another commit, the
clean build and the author's stack also build that tree's crates, in the
same alternation: before and after in one run.

    e2e_bench.py [--runs N] [--skip clean,author,expansion,core,runtime] [--toolchain LIST]
                 [--cores LIST] [--cpus LIST] [--instructions] [--incremental-deps]
                 [--baseline DIR] [--write FILE]

--write keeps a `## Notes` section that FILE already has.
"""

import argparse
import concurrent.futures
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import time
from statistics import median

import runtime_overhead

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The shared harness package in tools/, found from any working directory.
sys.path.insert(0, os.path.join(ROOT, "tools"))
from harness.files import write_if_changed  # noqa: E402
from harness.machine import cpu_model  # noqa: E402
from harness import Failure  # noqa: E402
from harness.toolchains import allow_features, clean_env, find_toolchain  # noqa: E402

WORKSPACE = os.path.join(HERE, "e2e")
BUILDER = os.path.join(ROOT, "examples", "builder")
BUILD = os.path.join(ROOT, "build", "bench-e2e")

# Expansion cases: (invocations, tokens per body). The first is the target
# case; the others show how the cost per invocation follows the body.
EXPANSION_MAIN = (300, 3000)
EXPANSION_GROWTH = ((300, 10), (300, 1000), (300, 3000), (30, 100000))
# The sizes at which `#[ravelin]` is held to the plain attribute, and the
# ratio it should stay within.
PLAIN_SIZES = (10, 1000, 3000)
PLAIN_TARGET = 1.05


# `taskset -c CPUS` before every command, with --cpus.
PINNED = []


def run(command, cwd=ROOT, env=None, capture=True):
    result = subprocess.run(PINNED + command, cwd=cwd, env=env, text=True,
                            stdout=subprocess.PIPE if capture else None,
                            stderr=subprocess.STDOUT if capture else None)
    if result.returncode != 0:
        sys.stderr.write("command failed: %s\n%s\n" % (" ".join(command), result.stdout or ""))
        sys.exit(1)
    return result.stdout or ""


def cargo_env(incremental=True, toolchain=None):
    """The environment with nothing of the caller's that changes a build,
    with `toolchain`'s rustc when given. The clean build keeps cargo's
    defaults; expansion runs turn incremental compilation off, so that no
    run reuses another's work."""
    drop = ("CARGO_BUILD_JOBS",)
    env = toolchain.env(drop=drop) if toolchain else clean_env(drop=drop)
    if not incremental:
        env["CARGO_INCREMENTAL"] = "0"
    return env


def paired(values, floors, combine):
    """The median over rounds of `combine(value, floor)`, each value with the
    floor of its own round: slow changes in the machine's load cancel."""
    return median([combine(value, floor) for value, floor in zip(values, floors)])


def paired_spread(values, floors):
    """Each round's ratio, as `median (min to max)`."""
    ratios = [value / floor for value, floor in zip(values, floors)]
    return "%.2f (%.2f to %.2f)" % (median(ratios), min(ratios), max(ratios))


def ratio(value, floor):
    return value / floor


# ---------------------------------------------------------------------------
# Clean build

# Each build: its name and the user crate built. The floor has our crates'
# shape and none of their work: an empty build script and an attribute that
# returns its item. With a baseline, `before` is ours from that tree.
CLEAN_VARIANTS = (
    ("ours", "bench-user-ours"),
    ("peer", "bench-user-peer"),
    ("floor", "bench-user-floor"),
)


def clean_variants(baseline):
    """Each variant's name, workspace and user crate."""
    variants = [(variant, WORKSPACE, user) for variant, user in CLEAN_VARIANTS]
    if baseline:
        variants.append(("before", os.path.join(baseline, "bench", "e2e"), "bench-user-ours"))
    return variants
CLEAN_COMMANDS = ("build", "check")
# Each variant's chain of units from `cargo build --timings`: a label, the
# crate and what of it ran (its build script's compile, its run, or the crate).
CHAINS = {
    "ours": (("build script compile", "ravelin", "build-script"), ("build script run", "ravelin", "run"),
             ("ravelin", "ravelin", "lib"), ("user crate", "bench-user-ours", "lib")),
    "before": (("build script compile", "ravelin", "build-script"), ("build script run", "ravelin", "run"),
               ("ravelin", "ravelin", "lib"), ("user crate", "bench-user-ours", "lib")),
    "peer": (("proc-macro2 build script compile", "proc-macro2", "build-script"),
             ("proc-macro2 build script run", "proc-macro2", "run"), ("proc-macro2", "proc-macro2", "lib"),
             ("quote", "quote", "lib"), ("the attribute", "bench-peer", "lib"),
             ("user crate", "bench-user-peer", "lib")),
}
with open(os.path.join(ROOT, "core-sources.txt"), encoding="utf-8") as listed:
    CORE_SOURCE_DIRS = [line.strip() for line in listed if line.strip() and not line.startswith("#")]
# The crates that users get from a registry. Cargo builds a path dependency
# incrementally in the dev profile and a registry one not, which costs a clean
# build of these crates a third more; so they are built here as a user's
# cargo builds them. proc-macro2 and quote already come from a directory source.
REGISTRY_CRATES = ("ravelin", "ravelin2", "bench-peer", "bench-floor")


def as_from_registry(incremental_deps, crates=REGISTRY_CRATES):
    if incremental_deps:
        return []
    return [word for crate in crates
            for word in ("--config", "profile.dev.package.%s.incremental=false" % crate)]


def unit_data(target_dir):
    """The units of `cargo build --timings`, from the report's embedded data."""
    report = os.path.join(target_dir, "cargo-timings", "cargo-timing.html")
    with open(report, encoding="utf-8") as stream:
        html = stream.read()
    match = re.search(r"const UNIT_DATA = (\[.*?\n\]);", html, re.S)
    if not match:
        sys.exit("no unit data in %s" % report)
    return json.loads(match.group(1))


def chain_durations(units, chain):
    """The duration of each part of a chain, by its label."""
    durations = {}
    for unit in units:
        if unit["mode"] == "run-custom-build":
            kind = "run"
        elif "build-script" in unit["target"] or "build script" in unit["target"]:  # cargo < 1.70
            kind = "build-script"
        else:
            kind = "lib"
        for label, crate, wanted in chain:
            if unit["name"] == crate and kind == wanted:
                durations[label] = unit["duration"]
    return durations


def toolchain_name(toolchain):
    return " ".join(toolchain.version_text.split()[:2])


_nightly = []


def nightly():
    """rustup's nightly, for `-Z` flags; found once."""
    if not _nightly:
        try:
            _nightly.append(find_toolchain("nightly"))
        except Failure as failure:
            sys.exit(str(failure))
    return _nightly[0]


def cpu_set(cores):
    """The first `cores` CPUs that this process may run on."""
    allowed = sorted(os.sched_getaffinity(0))
    return ",".join(str(cpu) for cpu in allowed[:cores])


def timed_build(pin, cargo, arguments, workspace, target, env):
    """Seconds of one build from an empty target directory."""
    shutil.rmtree(target, ignore_errors=True)
    start = time.perf_counter()
    run(pin + [cargo] + arguments + ["--quiet", "--timings", "--target-dir", target], cwd=workspace, env=env)
    return time.perf_counter() - start


def lock(cargo, workspaces, env):
    """Resolves each workspace once, so that no run pays for resolution."""
    for workspace in workspaces:
        run([cargo, "metadata", "--format-version", "1", "--quiet"], cwd=workspace, env=env)


def clean_build(runs, toolchains, core_counts, incremental_deps, baseline):
    """Every variant from an empty target directory, for each toolchain, core
    count and command, the variants alternating; each round's ratios to the
    peer, and the critical path of `build`."""
    variants = clean_variants(baseline)
    rows = []
    paths = []
    for toolchain in toolchains:
        cargo, env, name = toolchain.cargo, cargo_env(toolchain=toolchain), toolchain_name(toolchain)
        lock(cargo, sorted({workspace for _, workspace, _ in variants}), env)
        for cores in core_counts:
            pin = ["taskset", "-c", cpu_set(cores)]
            for command in CLEAN_COMMANDS:
                walls = {variant: [] for variant, _, _ in variants}
                parts = {variant: {} for variant, _, _ in variants if variant in CHAINS}
                order = list(variants)
                for _ in range(runs):
                    for variant, workspace, user in order:
                        target = os.path.join(BUILD, "clean", variant)
                        walls[variant].append(timed_build(
                            pin, cargo, [command, "-p", user] + as_from_registry(incremental_deps),
                            workspace, target, env))
                        if variant in parts and command == "build":
                            for label, duration in chain_durations(unit_data(target), CHAINS[variant]).items():
                                parts[variant].setdefault(label, []).append(duration)
                    order = order[1:] + order[:1]
                figures = {variant: median(values) for variant, values in walls.items()}
                sys.stderr.write("clean %s, %s, %d cores: %s\n" % (command, name, cores, ", ".join(
                    "%s %.2f s" % item for item in figures.items())))
                row = "| %s | `cargo %s` | %d | %.2f s | %.2f s | %.2f s | %s | %.2f |" % (
                    name, command, cores, figures["ours"], figures["peer"], figures["floor"],
                    paired_spread(walls["ours"], walls["peer"]), paired(walls["floor"], walls["peer"], ratio))
                if baseline:
                    row += " %.2f s | %s |" % (figures["before"], paired_spread(walls["before"], walls["peer"]))
                rows.append(row)
                if command == "build":
                    paths.append((name, cores, parts))
    lines = [
        "## Clean build (dev profile, empty target directory, pinned to the first N CPUs with `taskset`, "
        "median of %d alternating runs)" % runs,
        "",
        "Ours: `ravelin` + `ravelin2` + a one-function macro crate. Peer: a proc-macro2 + quote + version_check",
        "attribute + `ravelin2` + the same crate. Floor: an attribute with an empty build script + `ravelin2` +",
        "the same crate. Ratios are to the peer, the median of each round's own (with their range).",
        "Every path dependency is built incrementally, as cargo builds path dependencies." if incremental_deps
        else "The attributes and `ravelin2` are built as users' cargo builds them from a registry (not incrementally).",
        "",
    ] + ([
        "Before: ours from the baseline tree (`--baseline`), in the same alternation.",
        "",
        "| toolchain | command | cores | ours | peer | floor | ours / peer | floor / peer | before | before / peer |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|",
    ] if baseline else [
        "| toolchain | command | cores | ours | peer | floor | ours / peer | floor / peer |",
        "|---|---|---:|---:|---:|---:|---:|---:|",
    ]) + rows + [
        "",
        "The critical path of `cargo build` (`--timings`, medians of each unit's duration):",
        "",
    ]
    for variant, chain in CHAINS.items():
        if not any(variant in parts for _, _, parts in paths):
            continue
        labels = [label for label, _, _ in chain]
        lines += ["| %s: toolchain, cores | %s |" % (variant, " | ".join(labels)),
                  "|---|" + "---:|" * len(labels)]
        for name, cores, parts in paths:
            lines.append("| %s, %d | %s |" % (name, cores, " | ".join(
                "%.2f s" % median(parts[variant][label]) if label in parts[variant] else "-"
                for label in labels)))
        lines.append("")
    return lines


# ---------------------------------------------------------------------------
# The author's stack

AUTHOR_COMMANDS = (("build",), ("build", "--tests"))


def author_variants(baseline):
    """Each variant's name, workspace and macro crate: the builder derive on
    `ravelin2`, its syn-only twin and, with a baseline, the former from that
    tree."""
    variants = [("ours", BUILDER, "builder-macros"),
                ("twin", twin_workspace(), "builder-macros-plain")]
    if baseline:
        variants.append(("before", os.path.join(baseline, "examples", "builder"), "builder-macros"))
    return variants


def twin_workspace():
    """A copy of the builder's workspace with the twin alone, given ours'
    dev-dependency on trybuild: with `--tests` both then build trybuild and
    its dependencies, and ours differs by `ravelin2` and its own tests. The
    lock file is the builder's, so that both build the same versions."""
    workspace = os.path.join(BUILD, "author-twin")
    crate = os.path.join(workspace, "macros-plain")
    os.makedirs(os.path.join(workspace, ".cargo"), exist_ok=True)
    shutil.copyfile(os.path.join(BUILDER, ".cargo", "config.toml"), os.path.join(workspace, ".cargo", "config.toml"))
    shutil.copyfile(os.path.join(BUILDER, "Cargo.lock"), os.path.join(workspace, "Cargo.lock"))
    write_if_changed(os.path.join(workspace, "Cargo.toml"),
                     '[workspace]\nmembers = ["macros-plain"]\nresolver = "2"\n')
    shutil.copytree(os.path.join(BUILDER, "macros-plain"), crate, dirs_exist_ok=True)
    with open(os.path.join(BUILDER, "macros", "Cargo.toml"), encoding="utf-8") as stream:
        trybuild = re.search(r"^trybuild = .*$", stream.read(), re.M).group(0)
    with open(os.path.join(crate, "Cargo.toml"), "a", encoding="utf-8") as stream:
        stream.write("\n[dev-dependencies]\n%s\n" % trybuild)
    return workspace


def critical_path(units):
    """The chain of units that ends last, each with the unit whose end let it
    start (its metadata, for a pipelined start): `(label, start, end)`."""
    by_index = {unit["i"]: unit for unit in units}
    started_by = {}
    for unit in units:
        # `unlocked_...` before cargo 1.69.
        for key in ("unblocked_units", "unblocked_rmeta_units", "unlocked_units", "unlocked_rmeta_units"):
            for unblocked in unit.get(key, ()):
                started_by[unblocked] = unit["i"]
    unit = max(units, key=lambda unit: unit["start"] + unit["duration"])
    chain = []
    while True:
        kind = " (run)" if unit["mode"] == "run-custom-build" else (
            " (build script)" if "build-script" in unit["target"] or "build script" in unit["target"] else "")
        chain.append((unit["name"] + kind, unit["start"], unit["start"] + unit["duration"]))
        if unit["i"] not in started_by:
            break
        unit = by_index[started_by[unit["i"]]]
    return chain[::-1]


def author_stack(runs, toolchains, core_counts, baseline):
    """Each variant of the builder from an empty target directory, for each
    toolchain, core count and command, alternating; each round's ratio to the
    twin; the critical path and the sum of the units' times of the median
    `cargo build` run."""
    variants = author_variants(baseline)
    rows = []
    paths = []
    for toolchain in toolchains:
        cargo, env, name = toolchain.cargo, cargo_env(toolchain=toolchain), toolchain_name(toolchain)
        lock(cargo, sorted({workspace for _, workspace, _ in variants}), env)
        for cores in core_counts:
            pin = ["taskset", "-c", cpu_set(cores)]
            for command in AUTHOR_COMMANDS:
                walls = {variant: [] for variant, _, _ in variants}
                timings = {variant: [] for variant, _, _ in variants}
                order = list(variants)
                for _ in range(runs):
                    for variant, workspace, crate in order:
                        target = os.path.join(BUILD, "author", variant)
                        walls[variant].append(timed_build(
                            pin, cargo, list(command) + ["-p", crate] + as_from_registry(False, ("ravelin", "ravelin2")),
                            workspace, target, env))
                        timings[variant].append(unit_data(target))
                    order = order[1:] + order[:1]
                figures = {variant: median(values) for variant, values in walls.items()}
                text = "cargo " + " ".join(command)
                sys.stderr.write("author %s, %s, %d cores: %s\n" % (text, name, cores, ", ".join(
                    "%s %.2f s" % item for item in figures.items())))
                row = "| %s | `%s` | %d | %.2f s | %.2f s | %s |" % (
                    name, text, cores, figures["ours"], figures["twin"], paired_spread(walls["ours"], walls["twin"]))
                if baseline:
                    row += " %.2f s | %s |" % (figures["before"], paired_spread(walls["before"], walls["twin"]))
                rows.append(row)
                for variant, values in walls.items():
                    middle = sorted(range(runs), key=lambda index: values[index])[runs // 2]
                    units = timings[variant][middle]
                    paths.append((name, text, cores, variant, critical_path(units),
                                  sum(unit["duration"] for unit in units)))
    lines = [
        "## The author's stack (the builder example, dev profile, empty target directory, pinned to the first N "
        "CPUs with `taskset`, median of %d alternating runs)" % runs,
        "",
        "Ours: examples/builder/macros, its derive on syn 1 and darling 0.14, reporting through `ravelin2`",
        "(feature `darling-0_14`). Twin: examples/builder/macros-plain, the same derive with `syn::Error` and",
        "darling alone. `--tests` also builds each crate's tests and dev-dependencies: ours has trybuild and",
        "`ravelin2`'s `span-locations`, its unit tests and its UI tests; the twin has no tests of its own and is",
        "built in a copy of the workspace that gives it ours' dev-dependency on trybuild, so that both build",
        "trybuild and its dependencies. `ravelin` and `ravelin2` are built as from a registry",
        "(not incrementally). Ratios are to the twin, the median of each round's own (with their range).",
        "",
    ] + ([
        "Before: ours from the baseline tree (`--baseline`), in the same alternation.",
        "",
        "| toolchain | command | cores | ours | twin | ours / twin | before | before / twin |",
        "|---|---|---:|---:|---:|---:|---:|---:|",
    ] if baseline else [
        "| toolchain | command | cores | ours | twin | ours / twin |",
        "|---|---|---:|---:|---:|---:|",
    ]) + rows + [
        "",
        "The critical path of each median run (`--timings`): each unit with the seconds at which it started",
        "and ended, from the first unit to the last to end, each started by the end (or the metadata) of the",
        "one before; and the sum of every unit's time, the CPU that the build asks of the cores.",
        "",
        "| toolchain, command, cores | variant | critical path | sum of units |",
        "|---|---|---|---:|",
    ]
    for name, text, cores, variant, chain, total in paths:
        lines.append("| %s, `%s`, %d | %s | %s | %.2f s |" % (name, text, cores, variant, " → ".join(
            "%s %.2f–%.2f" % part for part in chain), total))
    return lines


def core_sources():
    sources = []
    for directory in CORE_SOURCE_DIRS:
        for name in sorted(os.listdir(os.path.join(ROOT, directory))):
            if name.endswith(".cpp"):
                sources.append(os.path.join(directory, name))
    return sources


# Runs the real compiler after recording its arguments.
RECORDING_CXX = """#!/bin/sh
echo "$*" >> "%s"
exec c++ "$@"
"""


def build_script_flags(toolchain):
    """The flags that build.rs passes to the compiler in a clean dev build of
    the bench's user crate, as recorded from that build's own compiles."""
    work = os.path.join(BUILD, "flags", toolchain.name.replace("/", "_"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    log = os.path.join(work, "cxx.log")
    wrapper = os.path.join(work, "cxx")
    with open(wrapper, "w", encoding="utf-8") as stream:
        stream.write(RECORDING_CXX % log)
    os.chmod(wrapper, 0o755)
    env = cargo_env(toolchain=toolchain)
    env["CXX"] = wrapper
    run([toolchain.cargo, "build", "--quiet", "-p", "bench-user-ours", "--target-dir",
         os.path.join(work, "target")], cwd=WORKSPACE, env=env)
    with open(log, encoding="utf-8") as stream:
        commands = [line.split() for line in stream if " -c " in line]
    flags = {tuple(words[:words.index("-c")]) for words in commands}
    if len(flags) != 1:
        sys.exit("the build script's compiles differ in their flags: %s" % flags)
    return list(flags.pop())


def compile_seconds(flags, source):
    start = time.perf_counter()
    run(["c++"] + flags + ["-I", ROOT, "-c", source, "-o", os.path.join(BUILD, "unit.o")])
    return time.perf_counter() - start


def translation_units(runs, toolchains):
    """Each source of the core compiled alone with the flags that the build
    script passes on each toolchain; all of them in one translation unit, as
    the build script compiles them under one job; and a source that includes
    only the token model's header, the part of every compile that no source
    can shed."""
    floor_source = os.path.join(BUILD, "token_model_only.cpp")
    with open(floor_source, "w", encoding="utf-8") as stream:
        stream.write('#include "host/token_stream.h"\n')
    together = os.path.join(BUILD, "all_sources.cpp")
    with open(together, "w", encoding="utf-8") as stream:
        stream.write("".join('#include "%s"\n' % os.path.join(ROOT, source) for source in core_sources()))
    units = [(source, source) for source in core_sources()]
    units.append(("every source, one after another", None))
    units.append(("every source in one translation unit", together))
    units.append(("only `#include \"host/token_stream.h\"`", floor_source))
    toolchains = [(toolchain_name(toolchain), build_script_flags(toolchain)) for toolchain in toolchains]
    times = {(label, name): [] for label, _ in units for name, _ in toolchains}
    for _ in range(runs):
        for name, flags in toolchains:
            for label, source in units:
                if source:
                    times[label, name].append(compile_seconds(flags, source))
            times["every source, one after another", name].append(
                sum(times[source, name][-1] for source in core_sources()))
    lines = ["The core's translation units, each compiled alone with the flags that build.rs passes in a dev",
             "build (recorded from a build of the bench's user crate; median of %d):" % runs, ""]
    lines += ["- %s: `c++ %s`" % (name, " ".join(flags)) for name, flags in toolchains]
    lines += ["", "| source | %s |" % " | ".join(name for name, _ in toolchains),
              "|---|" + "---:|" * len(toolchains)]
    for label, _ in units:
        lines.append("| %s | %s |" % (label, " | ".join(
            "%.2f s" % median(times[label, name]) for name, _ in toolchains)))
    return lines


# ---------------------------------------------------------------------------
# Expansion

# The attributes compared, each with the dependency and the `use` it needs.
ATTRIBUTES = {
    "ravelin": ('ravelin = { path = "%s" }' % ROOT, "use ravelin::ravelin;"),
    "identity": ('bench-identity = { path = "%s" }' % os.path.join(WORKSPACE, "crates", "identity"),
                 "use bench_identity::identity;"),
    "peer": ('bench-peer = { path = "%s" }' % os.path.join(WORKSPACE, "crates", "peer"),
             "use bench_peer::peer;"),
    "rewrite": ('bench-rewrite = { path = "%s" }' % os.path.join(WORKSPACE, "crates", "rewrite"),
                "use bench_rewrite::rewrite;"),
    "look": ('bench-look = { path = "%s" }' % os.path.join(WORKSPACE, "crates", "look"),
             "use bench_look::look;"),
    "plain": ('bench-plain = { path = "%s" }' % os.path.join(WORKSPACE, "crates", "plain"),
              "use bench_plain::plain;"),
}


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
    dependency, use = ATTRIBUTES[attribute]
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
    text = ["#![allow(unused, redundant_semicolons)]", "use proc_macro::TokenStream;", use, ""]
    function_body = body(tokens)
    for index in range(invocations):
        text += ["#[%s]" % attribute, "#[proc_macro]",
                 "pub fn m%d(input: TokenStream) -> TokenStream {" % index,
                 "    " + function_body, "}", ""]
    write_if_changed(os.path.join(crate, "Cargo.toml"), manifest)
    write_if_changed(os.path.join(crate, "src", "lib.rs"), "\n".join(text))
    return crate


EXPAND_RE = re.compile(r"^time:\s+([0-9.]+);.*\sexpand_crate$", re.M)


def expanded_text(crate, env):
    """The crate as rustc expands it, without the `use` of the attribute:
    what two attributes that do the same rewrite have in common."""
    os.utime(os.path.join(crate, "src", "lib.rs"))
    result = subprocess.run(
        PINNED + [nightly().cargo, "rustc", "--quiet", "--profile", "check", "--lib",
                  "--target-dir", os.path.join(BUILD, "expand-target"), "--", "-Z", "unpretty=expanded"],
        cwd=crate, env=env, text=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit("cannot expand %s:\n%s" % (crate, result.stderr[-3000:]))
    return "\n".join(line for line in result.stdout.splitlines() if not line.startswith("use "))


def check_same_rewrite(crates, env):
    """Stops unless `#[ravelin]` and the plain attribute expand the crate alike."""
    ours, plain = expanded_text(crates["ravelin"], env), expanded_text(crates["plain"], env)
    if ours != plain:
        sys.exit("the plain attribute's expansion differs from #[ravelin]'s in %s" % crates["plain"])


def expand_time(crate, env):
    """Seconds rustc spends in `expand_crate` for the crate, rebuilt afresh.
    rustc stops after expansion (`-Z unpretty=expanded`, its output thrown
    away): expansion is the same as in a build, and 30 million tokens are not
    type-checked for nothing."""
    os.utime(os.path.join(crate, "src", "lib.rs"))
    result = subprocess.run(
        PINNED + [nightly().cargo, "rustc", "--quiet", "--profile", "check", "--lib",
         "--target-dir", os.path.join(BUILD, "expand-target"),
         "--", "-Z", "time-passes", "-Z", "unpretty=expanded"],
        cwd=crate, env=env, text=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    match = EXPAND_RE.search(result.stderr)
    if result.returncode != 0 or not match:
        sys.exit("no expand_crate time from %s:\n%s" % (crate, result.stderr[-3000:]))
    return float(match.group(1))


def expansion(runs):
    # Nightly, with Debian's proc-macro2.
    env = allow_features(cargo_env(incremental=False, toolchain=nightly()))
    # The generated crates use the peer, whose dependencies come from
    # Debian's packaged sources like those of bench/e2e.
    config = os.path.join(BUILD, "expand", ".cargo", "config.toml")
    os.makedirs(os.path.dirname(config), exist_ok=True)
    shutil.copyfile(os.path.join(WORKSPACE, ".cargo", "config.toml"), config)
    cases = []
    for invocations, tokens in EXPANSION_GROWTH:
        crates = {attribute: expansion_crate(attribute, invocations, tokens) for attribute in ATTRIBUTES}
        times = {attribute: [] for attribute in crates}
        for crate in crates.values():  # builds the dependencies; not counted
            expand_time(crate, env)
        check_same_rewrite(crates, env)
        order = list(crates)
        for index in range(runs):
            for attribute in order:
                times[attribute].append(expand_time(crates[attribute], env))
            order = order[1:] + order[:1]
        figures = {attribute: median(values) for attribute, values in times.items()}
        sys.stderr.write("expansion %dx%d: %s\n" % (invocations, tokens, ", ".join(
            "%s %.3f s" % item for item in figures.items())))
        cases.append((invocations, tokens, figures, times))

    lines = [
        "## Expansion (nightly `-Z time-passes`, `expand_crate`, median of %d alternating runs)" % runs,
        "",
        "Each invocation is `#[attribute] #[proc_macro] pub fn mN(input: TokenStream) -> TokenStream { BODY }`.",
        "The floor is an attribute that returns its item. The look also returns its item, after the one",
        "look that finding inner attributes needs: the body's first tree. proc_macro reaches it only",
        "through `into_iter`, which converts the body's whole top level across rustc's bridge, so this",
        "is the least that looking at the body's first tree costs in rustc. The rewrite is `#[ravelin]`'s",
        "output and nothing else, straight on proc_macro: the least that emitting this output costs. The",
        "peer does `#[ravelin]`'s work through proc-macro2 and quote. The last column is what `#[ravelin]`",
        "costs per invocation beyond the look's and the rewrite's costs above the floor together. Times",
        "are medians; the ratio and the costs per invocation are the medians of each round's own (all",
        "attributes of a round run back to back).",
        "",
        "| invocations x body tokens | floor | `#[ravelin]` | ratio | per invocation "
        "| look | per invocation | rewrite | per invocation | peer | per invocation "
        "| beyond look + rewrite |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for invocations, tokens, figures, times in cases:
        rounds = [{attribute: values[index] for attribute, values in times.items()}
                  for index in range(runs)]

        def above(attribute):
            """The median over rounds of the attribute's cost per invocation above the floor, in µs."""
            return median([(round_[attribute] - round_["identity"]) / invocations * 1e6
                           for round_ in rounds])

        beyond = median([(round_["ravelin"] - round_["look"] - round_["rewrite"] + round_["identity"])
                         / invocations * 1e6 for round_ in rounds])
        marker = " (target case)" if (invocations, tokens) == EXPANSION_MAIN else ""
        row = "| %d x %s%s | %.3f s | %.3f s | %.3f | %.1f µs |" % (
            invocations, format(tokens, ","), marker, figures["identity"], figures["ravelin"],
            paired(times["ravelin"], times["identity"], ratio), above("ravelin"))
        for attribute in ("look", "rewrite", "peer"):
            row += " %.3f s | %.1f µs |" % (figures[attribute], above(attribute))
        row += " %.1f µs |" % beyond
        lines.append(row)
    return lines + [""] + plain_comparison(cases, runs)


def plain_comparison(cases, runs):
    """`#[ravelin]` against the plain attribute, which does the same rewrite
    in plain Rust: the ratio that the expansion target is about."""
    lines = [
        "`#[ravelin]` against a plain attribute of our own (bench/e2e/crates/plain), which does the same",
        "sound rewrite in plain Rust straight on proc_macro: the same checks, the body taken as the last",
        "tree and looked through invisible groups, inner attributes hoisted. Both expand each crate to the",
        "same text (checked before timing). The ratio is the median of each round's own; the target is",
        "%.2f or less." % PLAIN_TARGET,
        "",
        "| invocations x body tokens | plain | `#[ravelin]` | ratio | per invocation beyond plain | target |",
        "|---|---:|---:|---:|---:|---|",
    ]
    for invocations, tokens, figures, times in cases:
        if tokens not in PLAIN_SIZES:
            continue
        ratio_ = paired(times["ravelin"], times["plain"], ratio)
        beyond = median([(ours - plain) / invocations * 1e6
                         for ours, plain in zip(times["ravelin"], times["plain"])])
        lines.append("| %d x %s | %.3f s | %.3f s | %.3f | %.1f µs | %s |" % (
            invocations, format(tokens, ","), figures["plain"], figures["ravelin"], ratio_, beyond,
            "met" if ratio_ <= PLAIN_TARGET else "not met"))
    return lines


# Instructions instead of time: callgrind counts what rustc executes in
# `expand_crate`, the same on a busy machine as on an idle one.

# Stands in for rustc under cargo: records the command line of each
# expansion crate's rustc, then runs rustc as asked.
RECORDING_WRAPPER = """#!/usr/bin/env python3
import json, os, sys
args = sys.argv[1:]
if "--crate-name" in args and args[args.index("--crate-name") + 1].startswith("expand_"):
    with open(os.environ["BENCH_RUSTC_RECORD"], "w", encoding="utf-8") as stream:
        json.dump({"args": args, "cwd": os.getcwd()}, stream)
os.execvp(args[0], args)
"""
EXPAND_CRATE_IR_RE = re.compile(r"^\s*([0-9,]+) \([^)]*\)\s+\S*<rustc_expand::expand::MacroExpander>::expand_crate ",
                                re.M)


def rustc_command(crate, env):
    """The rustc command that cargo runs for the crate, with the crate's
    dependencies built."""
    wrapper = os.path.join(BUILD, "record-rustc.py")
    write_if_changed(wrapper, RECORDING_WRAPPER)
    os.chmod(wrapper, 0o755)
    record = os.path.join(BUILD, "callgrind", os.path.basename(crate) + ".json")
    os.makedirs(os.path.dirname(record), exist_ok=True)
    os.utime(os.path.join(crate, "src", "lib.rs"))
    run([nightly().cargo, "rustc", "--quiet", "--profile", "check", "--lib",
         "--target-dir", os.path.join(BUILD, "expand-target"), "--", "-Z", "unpretty=expanded"],
        cwd=crate, env=dict(env, RUSTC_WRAPPER=wrapper, BENCH_RUSTC_RECORD=record))
    with open(record, encoding="utf-8") as stream:
        return json.load(stream)


def expand_instructions(command, env, name):
    """Instructions of `expand_crate` in one run of `command` under callgrind."""
    out = os.path.join(BUILD, "callgrind", name + ".out")
    run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command["args"],
        cwd=command["cwd"], env=env)
    annotated = run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out])
    match = EXPAND_CRATE_IR_RE.search(annotated)
    if not match:
        sys.exit("no expand_crate in %s" % out)
    return int(match.group(1).replace(",", ""))


def expansion_instructions():
    """`#[ravelin]` against the plain attribute in instructions, one run each
    (callgrind counts the same every run), all under valgrind at once."""
    env = allow_features(cargo_env(incremental=False, toolchain=nightly()))
    invocations = 300
    jobs = []
    for tokens in PLAIN_SIZES:
        for attribute in ("plain", "ravelin"):
            crate = expansion_crate(attribute, invocations, tokens)
            jobs.append((tokens, attribute, rustc_command(crate, env)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(jobs)) as pool:
        counts = dict(zip(
            ((tokens, attribute) for tokens, attribute, _ in jobs),
            pool.map(lambda job: expand_instructions(job[2], env, "%s-%d" % (job[1], job[0])), jobs)))
    lines = [
        "The same comparison in instructions that rustc executes in `expand_crate`, counted by",
        "callgrind (one run each: the count does not move with the machine's load):",
        "",
        "| invocations x body tokens | plain | `#[ravelin]` | ratio | per invocation beyond plain | target |",
        "|---|---:|---:|---:|---:|---|",
    ]
    for tokens in PLAIN_SIZES:
        plain, ours = counts[(tokens, "plain")], counts[(tokens, "ravelin")]
        lines.append("| %d x %s | %.1f M | %.1f M | %.3f | %.1f k | %s |" % (
            invocations, format(tokens, ","), plain / 1e6, ours / 1e6, ours / plain,
            (ours - plain) / invocations / 1e3, "met" if ours / plain <= PLAIN_TARGET else "not met"))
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
        "## The core alone (bench/expand_bench.cpp, g++ -O3, through the C entry over standalone trees, "
        "median of %d repetitions)" % runs,
        "",
        "| benchmark | time |",
        "|---|---:|",
    ]
    # One repetition reports no aggregate; its single figure is the median.
    wanted = "median" if runs > 1 else None
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name") == wanted:
            lines.append("| %s | %.2f %s |" % (entry["run_name"], entry["real_time"], entry["time_unit"]))
    return lines


# ---------------------------------------------------------------------------
# The runtime, per call of a user's macro


def runtime_calls(runs):
    """bench/runtime_overhead.py's sections, at its default sizes."""
    return runtime_overhead.sections(runs)


# ---------------------------------------------------------------------------


def versions(toolchains):
    def first_line(command):
        try:
            return subprocess.run(command, text=True, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout.splitlines()[0]
        except (OSError, IndexError):
            return "(not found)"
    cpu = cpu_model()
    allowed = len(os.sched_getaffinity(0))
    lines = [
        "Machine: %s, %d cores%s, kernel %s %s; load average %s when the run started." % (
            cpu, os.cpu_count() or 0, " (run on %d of them)" % allowed if allowed != os.cpu_count() else "",
            platform.system(), platform.release(), " ".join("%.1f" % load for load in os.getloadavg())),
        "",
    ]
    for toolchain in toolchains:
        lines.append("- %s, %s" % (first_line([toolchain.cargo, "--version"]), toolchain.version_text))
    return lines + [
        "- %s" % nightly().version_text,
        "- %s" % first_line(["c++", "--version"]),
    ]


def core_counts(text):
    """`2,4,all` as numbers of CPUs, `all` being every CPU this process may use."""
    allowed = len(os.sched_getaffinity(0))
    counts = [allowed if word == "all" else min(int(word), allowed) for word in text.split(",") if word]
    return sorted(set(counts))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="alternating runs per figure (default 5)")
    parser.add_argument("--skip", default="",
                        help="comma-separated parts to skip: clean, author, expansion, core, runtime")
    parser.add_argument("--toolchain", default="stable,msrv",
                        help="comma-separated toolchains for the clean build and the author's stack: rustup's "
                             "names, msrv for Debian's Rust 1.63, or a cargo by path with the rustc beside it "
                             "(default: stable,msrv)")
    parser.add_argument("--cores", default="2,4,all",
                        help="comma-separated CPU counts for the clean build (default: 2,4,all)")
    parser.add_argument("--incremental-deps", action="store_true",
                        help="in the clean build, build the attributes and ravelin2 incrementally, as path "
                             "dependencies, not as users' registry dependencies")
    parser.add_argument("--baseline", metavar="DIR",
                        help="also build the crates of this checkout of the project (another commit) in the "
                             "clean build and the author's stack, alternating with ours")
    parser.add_argument("--instructions", action="store_true",
                        help="also count expansion instructions with valgrind (a few minutes)")
    parser.add_argument("--write", metavar="FILE", help="also write the table to FILE")
    parser.add_argument("--cpus", metavar="LIST",
                        help="run everything on these CPUs only (taskset -c LIST), e.g. 0,1")
    args = parser.parse_args()
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    skip = set(filter(None, args.skip.split(",")))
    os.makedirs(BUILD, exist_ok=True)
    if args.cpus:
        PINNED.extend(["taskset", "-c", args.cpus])
        # This process too, so that the clean build's core counts are taken from these CPUs.
        run(["taskset", "-p", "-c", args.cpus, str(os.getpid())])
    try:
        toolchains = [find_toolchain(name) for name in args.toolchain.split(",") if name]
    except Failure as failure:
        sys.exit(str(failure))

    lines = ["# Benchmarks", "", "Printed by `python3 bench/e2e_bench.py`.", ""]
    lines += versions(toolchains) + [""]
    if "clean" not in skip:
        lines += clean_build(args.runs, toolchains, core_counts(args.cores), args.incremental_deps,
                             args.baseline) + [""]
        lines += translation_units(args.runs, toolchains) + [""]
    if "author" not in skip:
        lines += author_stack(args.runs, toolchains, core_counts(args.cores), args.baseline) + [""]
    if "expansion" not in skip:
        lines += expansion(args.runs) + [""]
    if args.instructions:
        lines += expansion_instructions() + [""]
    if "core" not in skip:
        lines += core(args.runs) + [""]
    if "runtime" not in skip:
        lines += runtime_calls(args.runs) + [""]
    text = "\n".join(lines)
    print(text)
    if args.write:
        # A `## Notes` section already in the file is kept, after the table.
        notes = ""
        if os.path.exists(args.write):
            with open(args.write, encoding="utf-8") as stream:
                old = stream.read()
            if "\n## Notes\n" in old:
                notes = old[old.index("\n## Notes\n") + 1:]
        with open(args.write, "w", encoding="utf-8") as stream:
            stream.write(text + ("\n" + notes if notes else ""))


if __name__ == "__main__":
    main()
