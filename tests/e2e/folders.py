#!/usr/bin/env python3
"""The end-to-end cases that find the repository's own package among cargo's
messages, run from clones of this working tree in a folder named `ravelin`
(what `git clone .../ravelin` makes) and in one named otherwise.

cargo writes a package's id in another form when the folder's name is the
package's name, so a harness that only ever ran in one kind of folder would
miss a fault in the other.

    folders.py [--toolchain NAME] [--case PATTERN]...

Each clone is under build/folders/, refreshed on every run from this
repository's HEAD and the working tree's changes (committed or not), and
kept, with its build outputs, for the next run.
Exits 0 only when run.py passes in every clone.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FOLDERS = os.path.join(ROOT, "build", "folders")
# The folder names: the package's own, and another.
NAMES = ("ravelin", "elsewhere")
# The cases that need ravelin's build script run and its library.
CASES = ("package/sources", "symbols")


def git(args, cwd):
    return subprocess.run(["git"] + args, cwd=cwd, check=True, stdout=subprocess.PIPE,
                          universal_newlines=True).stdout


def working_files(root):
    """The files of the working tree that git tracks or would track."""
    listed = git(["ls-files", "-z", "--cached", "--others", "--exclude-standard"], root)
    return sorted({path for path in listed.split("\0")
                   if path and os.path.lexists(os.path.join(root, path))})


def same_file(source, target):
    if os.path.islink(source) or os.path.islink(target):
        return (os.path.islink(source) and os.path.islink(target)
                and os.readlink(source) == os.readlink(target))
    if not os.path.isfile(target):
        return False
    with open(source, "rb") as first, open(target, "rb") as second:
        return first.read() == second.read()


def refresh(clone):
    """Makes `clone` a clone of this repository at its HEAD, then puts the
    working tree's changes in: what `./run-tests` here would test. Unchanged
    files keep their mtime, so cargo rebuilds only what changed."""
    if not os.path.isdir(os.path.join(clone, ".git")):
        shutil.rmtree(clone, ignore_errors=True)
        os.makedirs(os.path.dirname(clone), exist_ok=True)
        subprocess.run(["git", "clone", "--quiet", ROOT, clone], check=True)
    git(["fetch", "--quiet", ROOT, "HEAD"], clone)
    git(["reset", "--quiet", "--hard", "FETCH_HEAD"], clone)
    # Untracked files and folders go, ignored ones (build outputs) stay.
    git(["clean", "--quiet", "-d", "--force"], clone)
    wanted = working_files(ROOT)
    for path in set(working_files(clone)) - set(wanted):
        os.remove(os.path.join(clone, path))
        folder = os.path.dirname(os.path.join(clone, path))
        while folder != clone and not os.listdir(folder):
            os.rmdir(folder)
            folder = os.path.dirname(folder)
    for path in wanted:
        source, target = os.path.join(ROOT, path), os.path.join(clone, path)
        if same_file(source, target):
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.lexists(target):
            os.remove(target)
        if os.path.islink(source):
            os.symlink(os.readlink(source), target)
        else:
            shutil.copy2(source, target)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--toolchain", default="all")
    parser.add_argument("--case", action="append", metavar="PATTERN")
    args = parser.parse_args()
    cases = args.case or list(CASES)
    failed = []
    for name in NAMES:
        clone = os.path.join(FOLDERS, name)
        refresh(clone)
        print("---- {} ({})".format(name, os.path.relpath(clone, ROOT)))
        sys.stdout.flush()
        command = [sys.executable, os.path.join(clone, "tests", "e2e", "run.py"),
                   "--toolchain", args.toolchain]
        for case in cases:
            command += ["--case", case]
        if subprocess.run(command, cwd=clone).returncode != 0:
            failed.append(name)
    if failed:
        print("folders: run.py failed in {}".format(", ".join(failed)))
        return 1
    print("folders: run.py passed in {}".format(", ".join(NAMES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
