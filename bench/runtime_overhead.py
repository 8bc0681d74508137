#!/usr/bin/env python3
"""What `ravelin2` costs the users of a macro, per call, as they build it.

Two measurements, each from rustc's own per-call events: nightly
`-Z self-profile` with `-Z self-profile-events=default,args` records one
`expand_proc_macro` interval for every macro call, named by the macro's
path, from the start of the call in rustc to its output handed back. The
macros compared are called in turn in ONE consumer crate, so that both see
the same compilation, caches and load; bench/runtime/self_profile.py reads
the profile.

- Successful calls: bench/runtime/crates/empty-macros has an empty derive
  and an empty function-like macro, each with `#[ravelin]`, without, and
  inside a bare `catch_unwind` for scale. A generated consumer calls each
  `--calls` times, interleaved (which of three comes first turns from call
  to call and from run to run). Per run: the median call of each macro, and
  for each kind what `#[ravelin]` adds and the ratio; then the median over
  runs and their range.
- Failing calls: bench/runtime/crates/failing-macros emits N errors at one
  literal, through `ravelin2` (`error!(..).emit()`, N times) and through
  `syn::Error::new`, `combine` and `to_compile_error`. A consumer for each N
  calls both in turn, fewer times as N grows; each run checks that rustc
  reported exactly N errors for every call of both.

Everything is built as a macro's users build it: `cargo build` with the
default dev profile. Cargo compiles a proc-macro crate and its dependencies
(`ravelin2`, and syn for the baseline) with `[profile.dev.build-override]`,
which defaults to opt-level 0; the script prints the flags cargo passed for
`ravelin2`. The first call of each macro in a compilation is a warm-up and
is not counted.

    bench/runtime_overhead.py [--runs N] [--calls N] [--errors N,N,...]
                              [--skip successful,failing] [--jobs N]
                              [--runtime-opt-level LEVEL]

One run takes about 35 s on 15 cores after the first build (most of it
rustc reporting the errors), so the default 7 take four to five minutes;
`--runs 1 --calls 2000 --errors 1,10,1000` is a quick look.
bench/runtime/README.md says what the figures include. Needs rustup's nightly toolchain,
a C++ compiler (for `ravelin`), and Debian's packaged syn and proc-macro2 in
/usr/share/cargo/registry. Prints figures; asserts nothing about them.
"""

import argparse
import functools
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# self_profile.py in runtime/ and the shared harness package in tools/, found
# from any working directory.
sys.path.insert(0, os.path.join(HERE, "runtime"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import self_profile  # noqa: E402
from harness.files import write_if_changed  # noqa: E402
from harness.machine import cpu_model  # noqa: E402
from harness import Failure  # noqa: E402
from harness.toolchains import allow_features, find_toolchain  # noqa: E402

CRATES = os.path.join(HERE, "runtime", "crates")
WORK = os.path.join(ROOT, "build", "bench", "runtime")

SUCCESSFUL = "successful"
# The macros of a successful call, by kind: under `#[ravelin]`, plain, and
# in a bare `catch_unwind`; each named in the profile as the consumer wrote it.
KINDS = (
    ("derive", "#[derive(bench_empty_macros::EmptyWrapped)]", "#[derive(bench_empty_macros::EmptyPlain)]",
     "#[derive(bench_empty_macros::EmptyCaught)]"),
    ("function-like", "bench_empty_macros::empty_wrapped!", "bench_empty_macros::empty_plain!",
     "bench_empty_macros::empty_caught!"),
)
RAVELIN_ERRORS = "bench_failing_macros::errors_ravelin!"
SYN_ERRORS = "bench_failing_macros::errors_syn!"
DEFAULT_ERRORS = (1, 10, 1000, 10000, 100000)
# Errors each failing macro emits in one run of a consumer, over its calls:
# enough calls for a median where calls are short, one where a call is long.
ERRORS_PER_RUN = 50000
MAX_FAILING_CALLS = 200

# Where rustc puts a call's errors with `--message-format short`:
# `consumer/src/lib.rs:LINE:COLUMN: error: error I of N`.
SHORT_ERROR_RE = re.compile(r"^[^:\n]*lib\.rs:(\d+):\d+: error: error (\d+) of (\d+)$", re.M)


@functools.lru_cache(maxsize=None)
def nightly():
    """rustup's nightly toolchain, the one with `-Z self-profile`."""
    try:
        return find_toolchain("nightly")
    except Failure as failure:
        sys.exit(str(failure))


def cargo_env():
    """The caller's environment without what changes a build (profile
    settings too), on nightly with Debian's proc-macro2, so no unstable
    feature allowed (see allow_features)."""
    return allow_features(nightly().env(drop=("CARGO_BUILD_JOBS",), drop_prefixes=("CARGO_PROFILE_",)))


def consumer_manifest(name, macros):
    dependencies = "".join('%s = { path = "%s" }\n' % (crate, os.path.join(CRATES, directory))
                           for crate, directory in macros)
    return ('[package]\nname = "%s"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            '[dependencies]\n%s' % (name, dependencies))


def failing_name(errors):
    return "failing-%d" % errors


def failing_calls(errors):
    return max(1, min(MAX_FAILING_CALLS, ERRORS_PER_RUN // errors))


def generate_workspace(error_counts, runtime_opt_level):
    """The consumers' workspace under build/, with Debian's crate sources;
    with `ravelin2` at `runtime_opt_level` if it is not None."""
    members = [SUCCESSFUL] + [failing_name(errors) for errors in error_counts]
    manifest = ("# Generated by bench/runtime_overhead.py.\n[workspace]\nmembers = [%s]\nresolver = \"2\"\n"
                % ", ".join('"%s"' % member for member in members))
    if runtime_opt_level is not None:
        manifest += "\n[profile.dev.package.ravelin2]\nopt-level = %s\n" % runtime_opt_level
    write_if_changed(os.path.join(WORK, "Cargo.toml"), manifest)
    config = os.path.join(WORK, ".cargo", "config.toml")
    os.makedirs(os.path.dirname(config), exist_ok=True)
    shutil.copyfile(os.path.join(HERE, "runtime", ".cargo", "config.toml"), config)
    write_if_changed(os.path.join(WORK, SUCCESSFUL, "Cargo.toml"),
                     consumer_manifest(SUCCESSFUL, [("bench-empty-macros", "empty-macros")]))
    write_successful_source(0, 1)
    for errors in error_counts:
        name = failing_name(errors)
        write_if_changed(os.path.join(WORK, name, "Cargo.toml"),
                         consumer_manifest(name, [("bench-failing-macros", "failing-macros")]))
        write_failing_source(errors, 0)


def write_successful_source(run, calls):
    """`calls` calls of each empty macro; which of each three comes first
    turns from call to call and from run to run. The first call of each is
    the warm-up."""
    lines = ["// Generated by bench/runtime_overhead.py.", "#![allow(dead_code)]"]
    for index in range(calls + 1):
        derives = ["#[derive(bench_empty_macros::Empty%s)] struct %s%d;" % (name, name, index)
                   for name in ("Wrapped", "Plain", "Caught")]
        functions = ["bench_empty_macros::empty_%s!(a + b);" % name for name in ("wrapped", "plain", "caught")]
        turn = (index + run) % 3
        lines += derives[turn:] + derives[:turn] + functions[turn:] + functions[:turn]
    write_source(SUCCESSFUL, "\n".join(lines) + "\n")


def write_failing_source(errors, run):
    """A warm-up call of each failing macro, then calls of both in turn,
    each emitting `errors` errors. Returns the line of each counted call."""
    lines = ["// Generated by bench/runtime_overhead.py.",
             "bench_failing_macros::errors_ravelin!(0);", "bench_failing_macros::errors_syn!(0);"]
    calls = {RAVELIN_ERRORS: [], SYN_ERRORS: []}
    for index in range(failing_calls(errors)):
        pair = [RAVELIN_ERRORS, SYN_ERRORS]
        if (index + run) % 2:
            pair.reverse()
        for macro in pair:
            lines.append("%s(%d);" % (macro, errors))
            calls[macro].append(len(lines))
    write_source(failing_name(errors), "\n".join(lines) + "\n")
    return calls


def write_source(crate, text):
    path = os.path.join(WORK, crate, "src", "lib.rs")
    write_if_changed(path, text)
    # A new modification time makes cargo compile the crate again even when
    # the text is the same.
    os.utime(path)


def cargo(args, env, check=True):
    command = [nightly().cargo] + args
    result = subprocess.run(command, cwd=WORK, env=env, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and result.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(command), result.stderr[-4000:]))
    return result


def build(members, jobs, env):
    """Builds the consumers' dependencies afresh and returns the `-C` flags
    that cargo passed to rustc for `ravelin2`."""
    cargo(["clean", "-q", "-p", "ravelin2", "-p", "bench-empty-macros", "-p", "bench-failing-macros"],
          env)
    # The failing consumers fail by design: each run checks their errors.
    result = cargo(["build", "-v", "--keep-going", "-j", str(jobs)]
                   + [arg for member in members for arg in ("-p", member)], env, check=False)
    match = re.search(r"Running `[^`]*--crate-name ravelin2 ([^`]*)`", result.stderr)
    if not match:
        sys.exit("cargo did not show how it compiled ravelin2:\n" + result.stderr[-4000:])
    flags = re.findall(r"-C (\S+)", match.group(1))
    # Names that change with every build, not what it builds.
    return [re.sub(r"^incremental=.*", "incremental=DIR", flag) for flag in flags
            if not flag.startswith(("metadata=", "extra-filename="))]


def profile_calls(crate, env, expect_success):
    """Compiles `crate` once under the self-profiler and returns its
    `expand_proc_macro` durations in ns, in call order, by macro; and what
    cargo printed."""
    directory = os.path.join(WORK, "profile", crate)
    shutil.rmtree(directory, ignore_errors=True)
    result = cargo(["rustc", "-q", "-p", crate, "--lib", "--message-format", "short", "--",
                    "-Z", "self-profile=" + directory, "-Z", "self-profile-events=default,args"],
                   env, check=expect_success)
    profiles = [name for name in os.listdir(directory) if name.endswith(".mm_profdata")] \
        if os.path.isdir(directory) else []
    if len(profiles) != 1:
        sys.exit("no single profile from compiling %s:\n%s" % (crate, result.stderr[-4000:]))
    durations = {}
    for event in self_profile.intervals(os.path.join(directory, profiles[0]), {"GenericActivity"}):
        if event.label == "expand_proc_macro" and event.arguments:
            durations.setdefault(event.arguments[0], []).append(event.duration)
    # Up to 100 MB a profile, read once.
    shutil.rmtree(directory)
    drop_replays()
    return durations, result.stderr


def drop_replays():
    """Cargo keeps what rustc printed for each consumer, to show it again
    when it finds the crate fresh: for a failing one, up to 100,000 errors,
    hundreds of MB. No run needs them: each compiles its consumers anew."""
    fingerprints = os.path.join(WORK, "target", "debug", ".fingerprint")
    for name in os.listdir(fingerprints) if os.path.isdir(fingerprints) else ():
        if name.startswith((SUCCESSFUL + "-", "failing-")):
            for file_name in os.listdir(os.path.join(fingerprints, name)):
                if file_name.startswith("output-"):
                    os.remove(os.path.join(fingerprints, name, file_name))


def counted(durations, macro, calls, crate):
    """The calls of `macro` after its warm-up; exactly `calls` of them."""
    found = durations.get(macro, [])
    if len(found) != calls + 1:
        sys.exit("%s: expected %d calls of %s in the profile, found %d"
                 % (crate, calls + 1, macro, len(found)))
    return found[1:]


def spread(values, digits, unit=""):
    """`median (min to max)` of per-run figures."""
    text = "%.*f%s" % (digits, statistics.median(values), unit)
    if len(values) > 1:
        text += " (%.*f to %.*f)" % (digits, min(values), digits, max(values))
    return text


# ---------------------------------------------------------------------------
# Successful calls


def successful(runs, calls, env):
    names = ("wrapped", "plain", "caught", "added", "ratio", "caught added")
    per_run = {kind[0]: {name: [] for name in names} for kind in KINDS}
    for run in range(runs):
        write_successful_source(run, calls)
        durations, _ = profile_calls(SUCCESSFUL, env, expect_success=True)
        for kind, *macros in KINDS:
            wrapped, plain, caught = (statistics.median(counted(durations, macro, calls, SUCCESSFUL))
                                      for macro in macros)
            figures = per_run[kind]
            figures["wrapped"].append(wrapped)
            figures["plain"].append(plain)
            figures["caught"].append(caught)
            figures["added"].append(wrapped - plain)
            figures["ratio"].append(wrapped / plain)
            figures["caught added"].append(caught - plain)
        sys.stderr.write("successful calls, run %d/%d: %s\n" % (run + 1, runs, ", ".join(
            "%s +%.0f ns" % (kind[0], per_run[kind[0]]["added"][-1]) for kind in KINDS)))
    lines = [
        "| macro | without `#[ravelin]` | with `#[ravelin]` | added by `#[ravelin]` | ratio "
        "| added by a bare `catch_unwind` |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for kind in KINDS:
        figures = per_run[kind[0]]
        lines.append("| empty %s | %s | %s | %s | %s | %s |" % (
            kind[0], spread(figures["plain"], 0, " ns"), spread(figures["wrapped"], 0, " ns"),
            spread(figures["added"], 0, " ns"), spread(figures["ratio"], 3),
            spread(figures["caught added"], 0, " ns")))
    return lines


# ---------------------------------------------------------------------------
# Failing calls


def check_errors(output, lines, errors, crate):
    """Every counted call must have made rustc report `errors` errors."""
    reported = {}
    for line, index, total in SHORT_ERROR_RE.findall(output):
        if int(total) == errors:
            reported[int(line)] = reported.get(int(line), 0) + 1
    for macro, macro_lines in lines.items():
        for line in macro_lines:
            if reported.get(line, 0) != errors:
                sys.exit("%s: the call of %s on line %d made rustc report %d errors, not %d"
                         % (crate, macro, line, reported.get(line, 0), errors))


def failing(runs, error_counts, env):
    rows = []
    for errors in error_counts:
        crate = failing_name(errors)
        calls = failing_calls(errors)
        per_run = {"ravelin": [], "syn": [], "ratio": []}
        for run in range(runs):
            lines = write_failing_source(errors, run)
            durations, output = profile_calls(crate, env, expect_success=False)
            check_errors(output, lines, errors, crate)
            ours = statistics.median(counted(durations, RAVELIN_ERRORS, calls, crate))
            baseline = statistics.median(counted(durations, SYN_ERRORS, calls, crate))
            per_run["ravelin"].append(ours)
            per_run["syn"].append(baseline)
            per_run["ratio"].append(ours / baseline)
        sys.stderr.write("failing calls, %d errors: ratio %.3f\n" % (errors, statistics.median(per_run["ratio"])))
        rows.append((errors, calls, per_run))
    lines = [
        "| errors per call | calls per run | `syn::Error` | per error | `ravelin2` | per error | ratio |",
        "|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for errors, calls, per_run in rows:
        lines.append("| %s | %d | %s | %s | %s | %s | %s |" % (
            format(errors, ","), calls,
            spread([value / 1e3 for value in per_run["syn"]], 1, " µs"),
            "%.0f ns" % (statistics.median(per_run["syn"]) / errors),
            spread([value / 1e3 for value in per_run["ravelin"]], 1, " µs"),
            "%.0f ns" % (statistics.median(per_run["ravelin"]) / errors),
            spread(per_run["ratio"], 3)))
    return lines


# ---------------------------------------------------------------------------


def machine():
    cpu = cpu_model()
    return "%s, %d cores, %s %s; %s" % (cpu, os.cpu_count() or 0, platform.system(), platform.release(),
                                        nightly().version_text)


def load():
    try:
        return "%.1f" % os.getloadavg()[0]
    except OSError:
        return "unknown"


def sections(runs, calls=10000, error_counts=DEFAULT_ERRORS, skip=(), jobs=6, runtime_opt_level=None):
    """The Markdown sections, as lines: for bench/e2e_bench.py and main."""
    env = cargo_env()
    generate_workspace(error_counts, runtime_opt_level)
    members = ([SUCCESSFUL] if "successful" not in skip else []) + \
        ([failing_name(errors) for errors in error_counts] if "failing" not in skip else [])
    flags = build(members, jobs, env)
    load_before = load()
    tables = []
    if "successful" not in skip:
        tables += ["### A call that emits nothing (%s calls of each macro per run)" % format(calls, ","), "",
                   "The last column is the same empty macro inside `catch_unwind` and nothing else, built",
                   "like the rest: what stopping a macro by unwinding costs at the least.", ""]
        tables += successful(runs, calls, env) + [""]
    if "failing" not in skip:
        tables += ["### A call that emits N errors, against `syn::Error::combine` + `to_compile_error`", "",
                   "Every error is at the call's literal with a message of its own. Each run checks that",
                   "rustc reported N errors for every call of both.", ""]
        tables += failing(runs, error_counts, env) + [""]
    return [
        "## What `ravelin2` adds to each call of a user's macro (nightly `-Z self-profile`, "
        "`expand_proc_macro` per call, median of %d runs)" % runs,
        "",
        "Machine: %s. Load average (1 min) %s at the start of the runs, %s at the end." % (
            machine(), load_before, load()),
        "",
        ("Built as users build it: `cargo build`, dev profile, nothing overridden." if runtime_opt_level is None
         else "NOT as users build it: `cargo build`, dev profile, with `[profile.dev.package.ravelin2] "
              "opt-level = %s`." % runtime_opt_level) + " Cargo compiles a",
        "proc-macro crate and its dependencies with `[profile.dev.build-override]`, whose opt-level is 0",
        "by default. The `-C` flags it passed for `ravelin2` were %s; rustc's defaults hold" % (
            ", ".join("`-C %s`" % flag for flag in flags) or "none"),
        "for what they leave out (opt-level 0, no debug info, and at opt-level 0 debug assertions and",
        "overflow checks on). The macros compared are called in turn in one crate, the first call of",
        "each not counted. Each figure is the median call of a run; the table shows the median over",
        "runs, with their range in brackets.",
        "",
    ] + tables


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=7, help="compilations of each consumer (default 7)")
    parser.add_argument("--calls", type=int, default=10000,
                        help="calls of each empty macro in a run (default 10000)")
    parser.add_argument("--errors", default=",".join(str(errors) for errors in DEFAULT_ERRORS),
                        help="errors per failing call, comma-separated (default %(default)s)")
    parser.add_argument("--skip", default="", help="comma-separated parts to skip: successful, failing")
    parser.add_argument("--jobs", type=int, default=6, help="cargo -j for building the macros (default 6)")
    parser.add_argument("--runtime-opt-level", metavar="LEVEL",
                        help="build ravelin2 at this opt-level instead of the users' default, to see what "
                             "of its cost is unoptimised code (the figures then say so)")
    args = parser.parse_args()
    error_counts = tuple(int(errors) for errors in args.errors.split(",") if errors)
    if args.runs < 1 or args.calls < 1 or any(errors < 1 for errors in error_counts):
        parser.error("--runs, --calls and every --errors count must be at least 1")
    skip = set(filter(None, args.skip.split(",")))
    print("\n".join(sections(args.runs, args.calls, error_counts, skip, args.jobs, args.runtime_opt_level)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
