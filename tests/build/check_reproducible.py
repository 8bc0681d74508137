#!/usr/bin/env python3
"""Two clean builds of the packaged crates, unpacked in different places,
give the same C++ objects, the same archive of them, the same proc-macro
shared object and the same runtime library, byte for byte.

`cargo package` makes ravelin's and ravelin2's .crate files, as a user's
cargo downloads them; each is unpacked twice, at paths of different depth,
and built there in the dev profile (debug info on) with a target directory
of its own. Rust's debug info names its sources by absolute path: each
build passes `--remap-path-prefix=<unpacked crate>=<name-version>`, as a
user who wants reproducible builds does (cargo's `trim-paths` does the same
on nightly); the C++ side maps its own paths (build.rs). Incremental
compilation, on by default in dev builds, names each codegen unit's object
in an rlib after a random session, so the builds turn it off.

    check_reproducible.py [--toolchain stable|nightly|msrv]...

Prints what was compared; exits 0 only when everything is identical.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tarfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
# The shared harness package in tools/, found from any working directory.
sys.path.insert(0, os.path.join(ROOT, "tools"))
from harness import Failure  # noqa: E402
from harness.cargo import json_messages  # noqa: E402
from harness.files import file_digest  # noqa: E402
from harness.toolchains import find_toolchain  # noqa: E402

BUILD = os.path.join(ROOT, "build", "reproducible")
E2E = os.path.join(ROOT, "tests", "e2e")
CRATES = ("ravelin", "ravelin2")
# Two places for the same crates: different directories, different depths.
PLACES = ("one", os.path.join("elsewhere", "deeper", "two"))
TIMEOUT = 1200


FOUND = {}


def found(toolchain):
    """The toolchain called `toolchain`, looked up once."""
    if toolchain not in FOUND:
        FOUND[toolchain] = find_toolchain(toolchain)
    return FOUND[toolchain]


def tool(toolchain, name):
    """`cargo` or `rustc` of the toolchain."""
    return getattr(found(toolchain), name)


def clean_env(toolchain):
    # CXXFLAGS too: the build script passes them on to the C++ compiler.
    return found(toolchain).env(drop=("CXXFLAGS",))


def package():
    """The .crate files of both crates, packaged by the stable cargo."""
    target = os.path.join(BUILD, "package")
    command = [tool("stable", "cargo"), "package", "--no-verify", "--allow-dirty", "--offline",
               "--target-dir", target]
    # ravelin2 is no member of the root workspace (its optional dependencies
    # would need a registry there): it is packaged as a workspace of its own,
    # its dependencies from the e2e suite's Debian sources.
    for arguments, cwd in ((["-p", "ravelin"], ROOT),
                           (["--manifest-path", os.path.join(ROOT, "runtime", "Cargo.toml")],
                            E2E)):
        result = subprocess.run(command + arguments, cwd=cwd, env=clean_env("stable"),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                universal_newlines=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure("cargo package failed:\n" + result.stdout[-3000:])
    files = {}
    for crate in CRATES:
        matches = [name for name in os.listdir(os.path.join(target, "package"))
                   if name.startswith(crate + "-") and name.endswith(".crate")
                   and name[len(crate) + 1:len(crate) + 2].isdigit()]
        if len(matches) != 1:
            raise Failure("cargo package left {} for {}".format(matches, crate))
        files[crate] = os.path.join(target, "package", matches[0])
    return files


def build(toolchain, place, crate_file):
    """Unpacks `crate_file` under `place` and builds it there from clean;
    returns {name: path} of what to compare."""
    shutil.rmtree(place, ignore_errors=True)
    os.makedirs(place)
    with tarfile.open(crate_file) as archive:
        archive.extractall(place)
    name_version = os.path.basename(crate_file)[:-len(".crate")]
    source = os.path.join(place, name_version)
    # Unpacked inside this repository, the crate would otherwise take the
    # repository's workspace for its own, as no downloaded crate does.
    with open(os.path.join(source, "Cargo.toml"), "a", encoding="utf-8") as manifest:
        manifest.write("\n[workspace]\n")
    # A crate with optional dependencies resolves them all, as a user's cargo
    # does from the registry: here from Debian's sources.
    os.makedirs(os.path.join(place, ".cargo"))
    shutil.copyfile(os.path.join(E2E, ".cargo", "config.toml"),
                    os.path.join(place, ".cargo", "config.toml"))
    env = clean_env(toolchain)
    env["CARGO_INCREMENTAL"] = "0"
    env["RUSTFLAGS"] = "--remap-path-prefix={}={}".format(source, name_version)
    command = [tool(toolchain, "cargo"), "build", "--offline", "--message-format=json",
               "--target-dir", os.path.join(place, "target"), "--jobs", "2"]
    result = subprocess.run(command, cwd=source, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, universal_newlines=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise Failure("cargo build in {} failed:\n{}".format(source, result.stderr[-3000:]))
    products = {}
    for message in json_messages(result.stdout):
        if message.get("reason") == "compiler-artifact" and message["target"]["name"] in CRATES:
            for path in message["filenames"]:
                if not path.endswith(".rmeta"):
                    products[os.path.basename(path)] = path
        if message.get("reason") == "build-script-executed":
            out_dir = message["out_dir"]
            objects = os.path.join(out_dir, "ravelin-objects")
            # The objects only: the generated sources that group the core's
            # sources name them by path, as a compile command does.
            for object_name in sorted(os.listdir(objects)):
                if object_name.endswith((".o", ".obj")):
                    products["ravelin-objects/" + object_name] = os.path.join(objects, object_name)
            for archive_name in os.listdir(out_dir):
                if archive_name.endswith((".a", ".lib")):
                    products[archive_name] = os.path.join(out_dir, archive_name)
    if not products:
        raise Failure("cargo reported nothing built in {}".format(source))
    return products


def leaked_paths(path, places):
    """The build directories named inside the file at `path`."""
    with open(path, "rb") as file:
        data = file.read()
    return [place for place in places if place.encode() in data]


def check(toolchain, crate_files):
    places = [os.path.join(BUILD, toolchain, place) for place in PLACES]
    problems, compared = [], []
    for crate, crate_file in sorted(crate_files.items()):
        builds = [build(toolchain, os.path.join(place, crate), crate_file) for place in places]
        names = sorted(set(builds[0]) | set(builds[1]))
        for name in names:
            if name not in builds[0] or name not in builds[1]:
                problems.append("{}: only one build made {}".format(crate, name))
                continue
            first, second = builds[0][name], builds[1][name]
            if file_digest(first) != file_digest(second):
                leaks = leaked_paths(first, places) + leaked_paths(second, places)
                problems.append("{}: {} differs{}".format(crate, name, (
                    "; it names " + ", ".join(sorted(set(leaks)))) if leaks else ""))
            else:
                compared.append((crate, name, os.path.getsize(first)))
    objects = [c for c in compared if c[1].startswith("ravelin-objects/")]
    others = [c for c in compared if not c[1].startswith("ravelin-objects/")]
    print("  {}: {} C++ objects identical ({:,} bytes){}".format(
        toolchain, len(objects), sum(c[2] for c in objects),
        "".join("; {} identical ({:,} bytes)".format(c[1], c[2]) for c in others)))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--toolchain", action="append", choices=("stable", "nightly", "msrv"))
    args = parser.parse_args()
    toolchains = args.toolchain or ["stable"]
    problems = []
    try:
        crate_files = package()
        print("reproducible builds: {} unpacked under {} and {}".format(
            ", ".join(os.path.basename(f) for f in sorted(crate_files.values())),
            *[os.path.relpath(os.path.join(BUILD, "TOOLCHAIN", p), ROOT) for p in PLACES]))
        for toolchain in toolchains:
            problems += check(toolchain, crate_files)
    except Failure as failure:
        problems.append(str(failure))
    for problem in problems:
        print("FAIL " + problem)
    print("reproducible: {}".format("PASS" if not problems else "{} failure(s)".format(
        len(problems))))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
