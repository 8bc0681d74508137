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
import hashlib
import importlib.util
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def load_extremes():
    location = importlib.util.spec_from_file_location("extremes_run", os.path.join(HERE, "run.py"))
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


EXTREMES = load_extremes()


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--builds", type=int, default=5)
    parser.add_argument("--invocations", type=int, default=2000)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--timeout", type=int, default=600,
                        help="seconds each rustc may take before it counts as hung")
    args = parser.parse_args()
    EXTREMES.TIMEOUT = args.timeout
    EXTREMES.LAUNCHER = EXTREMES.Launcher()

    started = time.time()
    toolchain = EXTREMES.Toolchain("nightly")
    deps = EXTREMES.Dependencies(toolchain, os.path.join(EXTREMES.ROOT, "build", "extremes",
                                                         "nightly", "dev"), "dev")
    case = EXTREMES.invocations_case(args.invocations)
    work = os.path.join(EXTREMES.ROOT, "build", "parallel")
    source = os.path.join(work, "src", "lib.rs")
    consumer_source = os.path.join(work, "src", "consumer.rs")
    os.makedirs(os.path.dirname(source), exist_ok=True)
    EXTREMES.write_if_changed(source, case.source("ravelin"))
    EXTREMES.write_if_changed(consumer_source, case.consumer)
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
          "rustc".format(toolchain.version, args.invocations, threads, args.builds, args.timeout))
    sys.stdout.flush()
    digests, failures = [], []
    for build, flag in builds:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        figures, these = [], {}
        try:
            for name, command, product in steps(flag):
                measured = EXTREMES.measure(command, toolchain.env(), work,
                                            os.path.join(out, name))
                if measured.status != 0:
                    raise EXTREMES.Failure("{} exited {}:\n{}".format(
                        name, measured.status, measured.stderr[-3000:]))
                figures.append("{} {:.1f} s wall {:.1f} s cpu {:.0f} MB".format(
                    name, measured.wall, measured.cpu, measured.peak_kb / 1024.0))
                these[name] = digest(product)
            with open(os.path.join(out, "expanded.rs"), encoding="utf-8") as file:
                calls = file.read().count("::ravelin2::entry_point(")
            if calls != args.invocations:
                raise EXTREMES.Failure("the expanded source holds {} entry_point calls, not "
                                       "{}".format(calls, args.invocations))
            run = subprocess.run([os.path.join(out, "consumer")], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, universal_newlines=True,
                                 timeout=args.timeout)
            if run.returncode != 0 or run.stdout.split() != case.expected_output:
                raise EXTREMES.Failure("the consumer printed {}".format(
                    EXTREMES.shorten(run.stdout)))
        except (EXTREMES.Failure, subprocess.TimeoutExpired) as failure:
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
