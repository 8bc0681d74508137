#!/usr/bin/env python3
"""`#[ravelin]` under rustc's parallel front end.

Builds a macro crate of 2,000 procedural macros under `#[ravelin]` (the
`invocations` case of run.py) with nightly's `-Z threads=8`, five times,
each time from an empty output directory: the library, its
`-Zunpretty=expanded` form, and a consumer that calls every macro and must
print what run.py computes; the expanded source must hold one
`::ravelin2::entry_point` call per macro. Each build must succeed within the time limit,
and the library, the expanded source and the consumer must be the same,
byte for byte, every time, and the same as from a build on one thread
(`-Z threads=1`) first. Prints each build's time and peak memory and the
digests.

    parallel.py [--builds N] [--invocations N] [--threads N] [--timeout S]
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
# run.py beside this file and the shared harness package in tools/, found
# from any working directory.
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import run as extremes  # noqa: E402  the invocations case, its build and measuring
from harness import Failure  # noqa: E402
from harness.files import file_digest, write_if_changed  # noqa: E402
from harness.toolchains import find_toolchain  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--builds", type=int, default=5)
    parser.add_argument("--invocations", type=int, default=2000)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--timeout", type=int, default=600,
                        help="seconds each rustc may take before it counts as hung")
    args = parser.parse_args()
    extremes.TIMEOUT = args.timeout
    extremes.LAUNCHER = extremes.Launcher()

    started = time.time()
    toolchain = find_toolchain("nightly")
    deps = extremes.Dependencies(toolchain, os.path.join(ROOT, "build", "extremes",
                                                 "nightly", "dev"), "dev")
    case = extremes.invocations_case(args.invocations)
    work = os.path.join(ROOT, "build", "parallel")
    source = os.path.join(work, "src", "lib.rs")
    consumer_source = os.path.join(work, "src", "consumer.rs")
    os.makedirs(os.path.dirname(source), exist_ok=True)
    write_if_changed(source, case.source("ravelin"))
    write_if_changed(consumer_source, case.consumer)
    out = os.path.join(work, "out")
    library = os.path.join(out, "lib{}.so".format(case.crate_name()))
    def steps(threads):
        crate = [toolchain.rustc, "--edition", "2021", "--crate-type", "proc-macro",
                 "--crate-name", case.crate_name(), source, threads] + deps.rustc_args()
        expanded = os.path.join(out, "expanded.rs")
        consumer = os.path.join(out, "consumer")
        return (
            ("library", crate + ["-o", library], library),
            ("expanded", crate + ["-Zunpretty=expanded", "-o", expanded], expanded),
            ("consumer", [toolchain.rustc, "--edition", "2021", "--crate-name", "consumer",
                          consumer_source, threads, "-o", consumer, "--extern",
                          "{}={}".format(case.crate_name(), library)], consumer),
        )

    threads = "-Zthreads={}".format(args.threads)
    # A build on one thread first, for reference.
    builds = [("serial", "-Zthreads=1")] + [("build {}".format(n), threads)
                                            for n in range(1, args.builds + 1)]
    print("parallel front end: {}, {} invocations, {}, {} builds from clean, {} s limit per "
          "rustc".format(toolchain.version_text, args.invocations, threads, args.builds, args.timeout))
    sys.stdout.flush()
    digests, failures = [], []
    for build, flag in builds:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        figures, these = [], {}
        try:
            for name, command, product in steps(flag):
                measured = extremes.measure(command, toolchain.env(), work,
                                            os.path.join(out, name))
                if measured.status != 0:
                    raise Failure("{} exited {}:\n{}".format(
                        name, measured.status, measured.stderr[-3000:]))
                figures.append("{} {:.1f} s wall {:.1f} s cpu {:.0f} MB".format(
                    name, measured.wall, measured.cpu, measured.peak_kb / 1024.0))
                these[name] = file_digest(product)
            with open(os.path.join(out, "expanded.rs"), encoding="utf-8") as file:
                calls = file.read().count("::ravelin2::entry_point(")
            if calls != args.invocations:
                raise Failure("the expanded source holds {} entry_point calls, not "
                                       "{}".format(calls, args.invocations))
            run = subprocess.run([os.path.join(out, "consumer")], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, universal_newlines=True,
                                 timeout=args.timeout)
            if run.returncode != 0 or run.stdout.split() != case.expected_output:
                raise Failure("the consumer printed {}".format(
                    extremes.shorten(run.stdout)))
        except (Failure, subprocess.TimeoutExpired) as failure:
            failures.append("{}: {}".format(build, failure))
            print("FAIL {}: {}".format(build, failure))
            sys.stdout.flush()
            continue
        digests.append(these)
        print("  {} ({}): {}; {} entry_point calls expanded, consumer output as "
              "computed".format(build, flag, "; ".join(figures), calls))
        sys.stdout.flush()
    for name, _, _ in steps(threads):
        seen = sorted(set(d[name] for d in digests))
        if len(seen) > 1:
            failures.append("{} differs between builds: {}".format(name, ", ".join(
                s[:16] for s in seen)))
        elif seen:
            print("  {} identical in all {} builds, the serial one included: sha256 {}".format(
                name, len(digests), seen[0][:16]))
    print("{:.0f} s".format(time.time() - started))
    for failure in failures:
        print("FAIL " + failure)
    print("parallel: {}".format("PASS" if not failures else "{} failure(s)".format(
        len(failures))))
    return 0 if not failures and len(digests) == len(builds) else 1


if __name__ == "__main__":
    sys.exit(main())
