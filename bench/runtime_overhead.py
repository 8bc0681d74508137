#!/usr/bin/env python3
"""What `#[ravelin]` and its runtime cost a macro that emits nothing.

Generates, under build/bench/runtime_overhead/, a procedural macro crate with
two macros of the same body, one under `#[ravelin]` (so it runs inside
`ravelin2::entry_point`) and one without, and two crates that call one of
them 300 times each. Then compiles the two crates in turn, alternating, with
nightly rustc's `-Z time-passes`, and prints the median `expand_crate` time
of each and their ratio.

    bench/runtime_overhead.py [--runs N] [--invocations N] [--toolchain NAME]

Needs rustup's nightly toolchain (`-Z` flags) and a C++ compiler for the
attribute. Prints figures; asserts nothing about them.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
WORK = os.path.join(ROOT, "build", "bench", "runtime_overhead")
# `-Z time-passes-format=json` gives nanoseconds where the text form has
# milliseconds.
TIME_RE = re.compile(r'^time: \{"pass":"expand_crate","time":([0-9.eE+-]+)', re.M)

MACROS = '''\
extern crate proc_macro;

use proc_macro::{Literal, TokenStream, TokenTree};
use ravelin::ravelin;

fn body(input: TokenStream) -> TokenStream {
    let count = input.into_iter().count();
    let mut output: TokenStream = "const _: usize =".parse().unwrap();
    output.extend(Some(TokenTree::Literal(Literal::usize_suffixed(count))));
    output.extend("; ".parse::<TokenStream>().unwrap());
    output
}

#[ravelin]
#[proc_macro]
pub fn wrapped(input: TokenStream) -> TokenStream {
    body(input)
}

#[proc_macro]
pub fn unwrapped(input: TokenStream) -> TokenStream {
    body(input)
}
'''


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as file:
            if file.read() == text:
                return
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def generate(invocations):
    root_path = ROOT.replace("\\", "/")
    write(os.path.join(WORK, "Cargo.toml"),
          '[workspace]\nmembers = ["macros", "wrapped", "unwrapped"]\nresolver = "2"\n\n'
          '[profile.release.build-override]\nopt-level = 3\n')
    write(os.path.join(WORK, "macros", "Cargo.toml"),
          '[package]\nname = "overhead-macros"\nversion = "0.0.0"\nedition = "2021"\n\n'
          '[lib]\nproc-macro = true\n\n[dependencies]\n'
          'ravelin = {{ path = "{0}" }}\nravelin2 = {{ path = "{0}/runtime" }}\n'.format(root_path))
    write(os.path.join(WORK, "macros", "src", "lib.rs"), MACROS)
    for name in ("wrapped", "unwrapped"):
        write(os.path.join(WORK, name, "Cargo.toml"),
              '[package]\nname = "overhead-{0}"\nversion = "0.0.0"\nedition = "2021"\n\n'
              '[dependencies]\noverhead-macros = {{ path = "../macros" }}\n'.format(name))
        calls = "".join("overhead_macros::{}!(a{} + b * (c - d));\n".format(name, index)
                        for index in range(invocations))
        write(os.path.join(WORK, name, "src", "lib.rs"), calls)


def cargo(toolchain, args, capture=True):
    command = ["cargo", "+" + toolchain] + args
    env = dict(os.environ)
    for var in ("RUSTC", "RUSTFLAGS", "CARGO_TARGET_DIR", "RUSTUP_TOOLCHAIN"):
        env.pop(var, None)
    result = subprocess.run(command, cwd=WORK, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, universal_newlines=True)
    if result.returncode != 0:
        sys.exit("{} failed:\n{}".format(" ".join(command), result.stderr[-4000:]))
    return result


def expand_time(toolchain, name):
    """`expand_crate` seconds of one fresh compilation of crate `name`."""
    os.utime(os.path.join(WORK, name, "src", "lib.rs"))
    result = cargo(toolchain, ["rustc", "--release", "-q", "-p", "overhead-" + name, "--",
                               "-Z", "time-passes", "-Z", "time-passes-format=json"])
    found = TIME_RE.findall(result.stderr + result.stdout)
    if len(found) != 1:
        sys.exit("no single expand_crate line in rustc's -Z time-passes output:\n"
                 + result.stderr[-3000:])
    return float(found[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=15, help="compilations of each crate")
    parser.add_argument("--invocations", type=int, default=300,
                        help="macro calls in each crate")
    parser.add_argument("--toolchain", default="nightly")
    args = parser.parse_args()

    generate(args.invocations)
    cargo(args.toolchain, ["build", "--release", "-q", "-p", "overhead-macros"])
    # One compilation of each first, to warm the caches.
    for name in ("wrapped", "unwrapped"):
        expand_time(args.toolchain, name)
    times = {"wrapped": [], "unwrapped": []}
    for run in range(args.runs):
        order = ("wrapped", "unwrapped") if run % 2 == 0 else ("unwrapped", "wrapped")
        for name in order:
            times[name].append(expand_time(args.toolchain, name))

    medians = {name: statistics.median(values) for name, values in times.items()}
    print("expand_crate, {} invocations, median of {} alternating runs (rustc +{}):".format(
        args.invocations, args.runs, args.toolchain))
    for name in ("unwrapped", "wrapped"):
        print("  {:9}  {:.6f} s  (min {:.6f}, max {:.6f})".format(
            name, medians[name], min(times[name]), max(times[name])))
    print("  ratio wrapped / unwrapped: {:.3f}".format(medians["wrapped"] / medians["unwrapped"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
