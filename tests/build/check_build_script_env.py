#!/usr/bin/env python3
"""The build script run alone, with the environment cargo would give it and
stand-in tools, for what a build through cargo on this machine cannot show:
each form of the tool variables and which one wins, the properties of the
flags (position-independent code, the optimisation level, the user's flags
last, MSVC's runtime), how the sources are grouped into translation units,
the standard library per target, the version script for rustc before 1.65,
the jobserver's tokens, warnings and failures.

    check_build_script_env.py [BUILD_RS]

BUILD_RS is the script to check, the repository's build.rs by default.
Prints PASS or FAIL for each check; exits 0 only when all pass.
"""

import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
WORK = os.path.join(ROOT, "build", "build-script-env")
TOOLS = os.path.join(WORK, "tools")
OUT = os.path.join(WORK, "out dir")  # with a space, as paths may have
LOG = os.path.join(WORK, "tools.log")
SCRIPT = os.path.join(WORK, "build-script")
HOST = "x86_64-unknown-linux-gnu"
HOST_U = HOST.replace("-", "_")
CROSS = "aarch64-unknown-linux-gnu"
# The forms of a tool variable: VAR_<target>, VAR_<target_underscored>, HOST_VAR, VAR.
FORMS = ("target", "underscored", "host", "plain")

# One stand-in for every tool, named by the link it is run through: logs its
# arguments, makes the file it is asked for, and does what FAKE_* says.
TOOL = r'''#!%s
import json, os, sys, time
name, args = os.path.basename(sys.argv[0]), sys.argv[1:]
if name == "rustc":
    version = os.environ.get("FAKE_RUSTC", "rustc 1.95.0 (0000000 2026-01-01)")
    print(version)
    sys.exit(1 if os.environ.get("FAKE_RUSTC_FAILS") else 0)
def log(record):
    with open(os.environ["TOOLS_LOG"], "a") as f:
        f.write(json.dumps(record) + "\n")
compiled = next((a for a in args if a.endswith(".cpp")), "")
# The sources a compile reads: the file itself, or those that it includes.
with open(compiled or os.devnull) as f:
    included = [line.split('"')[1] for line in f if line.startswith("#include") and '.cpp"' in line]
sources = included or [compiled] if compiled else []
log({"tool": name, "args": args, "sources": sources, "start": time.time()})
status = 0
if compiled:
    time.sleep(float(os.environ.get("FAKE_SLEEP", "0")))
    if os.environ.get("FAKE_ECHO"):
        print(os.path.basename(compiled))
    for base in map(os.path.basename, sources):
        if os.environ.get("FAKE_WARN_ON", "-") in base:
            sys.stderr.write(os.environ.get("FAKE_WARN", "").replace("NAME", base))
        if os.environ.get("FAKE_FAIL", "-") in base:
            sys.stderr.write("error in %%s\n" %% base)
            status = 1
for i, a in enumerate(args):
    out = args[i + 1] if a in ("-o", "crs") else a[3:] if a.startswith("/Fo") else a[5:] if a.startswith("/OUT:") else None
    if out and status == 0:
        open(out, "w").close()
log({"tool": name, "end": time.time()})
sys.exit(status)
''' % sys.executable

failures = 0


def check(description, ok, detail=""):
    global failures
    print("%s %s" % ("PASS" if ok else "FAIL", description))
    if not ok:
        failures += 1
        if detail:
            print("    " + str(detail).replace("\n", "\n    "))


def setup():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(TOOLS)
    tool = os.path.join(TOOLS, "tool.py")
    with open(tool, "w") as f:
        f.write(TOOL)
    os.chmod(tool, 0o755)
    # A directory of tools for each compiler search.
    for directory, names in {
        "all": ("c++", "g++", "clang++", "ar", "rustc"),
        "gpp": ("g++", "clang++", "ar", "rustc"),
        "clang": ("clang++", "ar", "rustc"),
        "none": ("ar", "rustc"),
        "msvc": ("cl.exe", "lib.exe", "rustc"),
        "named": ["cxx-" + form for form in FORMS] + ["ar-" + form for form in FORMS] + ["wrapper"],
    }.items():
        os.makedirs(os.path.join(TOOLS, directory))
        for name in names:
            os.symlink(tool, os.path.join(TOOLS, directory, name))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build.rs")
    result = subprocess.run(["rustc", "--edition=2021", "-o", SCRIPT, source],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit("cannot compile build.rs:\n" + result.stdout)


def named(tool):
    return os.path.join(TOOLS, "named", tool)


class Run:
    """The build script run once: its status, output and the tools' calls."""

    def __init__(self, env=None, jobserver=None, prepare=None):
        shutil.rmtree(OUT, ignore_errors=True)
        os.makedirs(OUT)
        if prepare:
            prepare()
        if os.path.exists(LOG):
            os.remove(LOG)
        full = {
            "CARGO_MANIFEST_DIR": ROOT, "OUT_DIR": OUT, "TARGET": HOST, "HOST": HOST,
            "CARGO_CFG_TARGET_OS": "linux", "CARGO_CFG_TARGET_ENV": "gnu",
            "CARGO_CFG_TARGET_FAMILY": "unix", "CARGO_CFG_TARGET_FEATURE": "fxsr,sse,sse2",
            "OPT_LEVEL": "0", "DEBUG": "false", "NUM_JOBS": "2",
            "PATH": os.path.join(TOOLS, "all"), "RUSTC": os.path.join(TOOLS, "all", "rustc"),
            "TOOLS_LOG": LOG,
        }
        for key, value in (env or {}).items():
            if value is None:
                full.pop(key, None)
            else:
                full[key] = value
        fds = ()
        if jobserver:
            full["CARGO_MAKEFLAGS"], fds = jobserver.makeflags()
        result = subprocess.run([SCRIPT], env=full, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                pass_fds=fds)
        self.status = result.returncode
        self.stdout = result.stdout.decode("utf-8", "replace")
        self.stderr = result.stderr.decode("utf-8", "replace")
        self.lines = self.stdout.splitlines()
        self.calls = []
        self.most_at_once = 0
        events = []
        if os.path.exists(LOG):
            with open(LOG) as f:
                for line in f:
                    record = json.loads(line)
                    if "args" in record:
                        self.calls.append(record)
                        events.append((record["start"], 1))
                    else:
                        events.append((record["end"], -1))
        running = 0
        for _, step in sorted(events):
            running += step
            self.most_at_once = max(self.most_at_once, running)

    def compiles(self):
        return [c for c in self.calls if "-c" in c["args"] or "/c" in c["args"]]

    def all_flags(self):
        """Each compile's arguments before `-c`/`/c`."""
        return [c["args"][:c["args"].index("/c" if "/c" in c["args"] else "-c")] for c in self.compiles()]

    def flags(self):
        """The first compile's arguments before `-c`/`/c`."""
        return self.all_flags()[0]

    def archive_call(self):
        return [c for c in self.calls if c["tool"].startswith(("ar", "lib.exe"))]

    def directives(self, key):
        return [line[len(key) + 1:] for line in self.lines if line.startswith(key + "=")]


class Jobserver:
    """A pipe or a named pipe holding `tokens` tokens, as cargo hands one over."""

    def __init__(self, tokens, fifo=False):
        self.tokens = tokens
        self.fifo = fifo
        if fifo:
            path = os.path.join(WORK, "fifo")
            if os.path.exists(path):
                os.remove(path)
            os.mkfifo(path)
            self.path = path
            self.read = os.open(path, os.O_RDWR | os.O_NONBLOCK)
            self.write = self.read
        else:
            self.read, self.write = os.pipe()
        os.write(self.write, b"|" * tokens)

    def makeflags(self):
        if self.fifo:
            return "-j --jobserver-auth=fifo:" + self.path, ()
        return "-j --jobserver-fds=%d,%d --jobserver-auth=%d,%d" % (
            self.read, self.write, self.read, self.write), (self.read, self.write)

    def left(self):
        os.set_blocking(self.read, False)
        try:
            return len(os.read(self.read, 1024))
        except BlockingIOError:
            return 0


with open(os.path.join(ROOT, "core-sources.txt"), encoding="utf-8") as listed:
    SOURCE_DIRS = [line.strip() for line in listed if line.strip() and not line.startswith("#")]
SOURCES = sorted(os.path.join(ROOT, d, n) for d in SOURCE_DIRS
                 for n in os.listdir(os.path.join(ROOT, d)) if n.endswith(".cpp"))
HEADERS = sorted(os.path.join(ROOT, d, n) for d in SOURCE_DIRS
                 for n in os.listdir(os.path.join(ROOT, d)) if n.endswith(".h"))
MSVC = {"CARGO_CFG_TARGET_ENV": "msvc", "CARGO_CFG_TARGET_FAMILY": "windows", "CARGO_CFG_TARGET_OS": "windows",
        "TARGET": "x86_64-pc-windows-msvc", "HOST": "x86_64-pc-windows-msvc", "PATH": os.path.join(TOOLS, "msvc")}


def tool_lookup():
    def names(var, target):
        return {"target": var + "_" + target, "underscored": var + "_" + target.replace("-", "_"),
                "host": "HOST_" + var, "plain": var}

    # What each form of each variable is set to: a tool, a flag or a library named after the form.
    values = {
        "CXX": lambda form: named("cxx-" + form),
        "AR": lambda form: named("ar-" + form),
        "CXXFLAGS": lambda form: "-DFROM_" + form.upper(),
        "CXXSTDLIB": lambda form: "lib" + form,
    }
    # The forms set, and the one that wins.
    cases = [
        ("every form set", FORMS, "target"),
        ("the underscored target before HOST_ and the plain one", ("underscored", "host", "plain"), "underscored"),
        ("HOST_ before the plain one", ("host", "plain"), "host"),
        ("the plain name alone", ("plain",), "plain"),
    ]
    for var, value in values.items():
        for description, set_forms, winner in cases:
            run = Run({names(var, HOST)[form]: value(form) for form in set_forms})
            if var == "CXX":
                got = sorted(set(os.path.basename(c["tool"]) for c in run.compiles()))
                ok = run.status == 0 and got == [os.path.basename(value(winner))]
            elif var == "AR":
                got = [c["tool"] for c in run.archive_call()]
                ok = run.status == 0 and got == [os.path.basename(value(winner))]
            elif var == "CXXFLAGS":
                got = run.flags()[-1:] if run.status == 0 else run.stderr
                ok = got == [value(winner)]
            else:
                got = run.directives("cargo:rustc-link-lib")
                ok = got == ["static=ravelin_core", value(winner)]
            check("%s: %s" % (var, description), ok, got)
    # TARGET_VAR is for a cross target, and a procedural macro's build script never has one.
    run = Run({"TARGET_CXX": named("cxx-target"), "TARGET_CXXFLAGS": "-DFROM_TARGET"})
    got = sorted(set(c["tool"] for c in run.compiles())), run.flags()[-1:] if run.status == 0 else run.stderr
    check("TARGET_CXX and TARGET_CXXFLAGS are not read", got == (["c++"], ["-fPIC"]), got)
    # Every name read is watched, whatever the target's name.
    run = Run({"TARGET": CROSS})
    watched = sorted(run.directives("cargo:rerun-if-env-changed"))
    expected = sorted(name for var in values for name in names(var, CROSS).values())
    check("rerun-if-env-changed for each form of each variable", watched == expected, watched)


def words():
    # A variable's value split into words at any Unicode whitespace.
    run = Run({"CXX": "  %s  cxx-plain\t-DX \u3000" % named("wrapper"),
               "CXXFLAGS": "-DA\u00a0-DB\u3000-DC\u2029-DD\x85-DE \u200b-DF\u180e-DG \u2060 "})
    compiles = run.compiles()
    check("CXX as a command line: its program, then its words before ours",
          run.status == 0 and compiles[0]["tool"] == "wrapper" and compiles[0]["args"][:3] == ["cxx-plain", "-DX", "-std=c++17"],
          compiles[:1] or run.stderr)
    check("CXXFLAGS split at Unicode whitespace, not at zero-width characters",
          run.status == 0 and run.flags()[-7:] == ["-DA", "-DB", "-DC", "-DD", "-DE", "\u200b-DF\u180e-DG", "\u2060"],
          run.flags()[-7:] if run.status == 0 else run.stderr)
    run = Run({"CXXSTDLIB": "\u3000\u205f c++abi\u00a0\n"})
    check("CXXSTDLIB trimmed of Unicode whitespace", run.directives("cargo:rustc-link-lib")[-1:] == ["c++abi"],
          run.lines[-3:])
    for var, value in (("CXX", " \t"), ("CXX", "\u3000\u00a0"), ("AR", "")):
        run = Run({var: value})
        check("%s=%r fails: set but empty" % (var, value),
              run.status == 1 and run.stderr == "error: ravelin: %s is set but empty\n" % var, run.stderr)


def flags():
    """What the flags must do, not their exact list: the same for every
    compile, C++17, position-independent where the target needs it, the
    optimisation level of the profile, no debug info, the user's flags last."""
    def optimisation(flags):
        return [f for f in flags if f.startswith(("-O", "/O"))]

    levels = [("0", "-Og", "/O1"), ("1", "-O1", "/O2"), ("2", "-O2", "/O2"), ("3", "-O3", "/O2"),
              ("s", "-Os", "/O1"), ("z", "-Os", "/O1"), (None, "-Og", "/O1")]
    for level, gnu, msvc in levels:
        for description, env, expected in (("", {}, gnu), ("MSVC, ", MSVC, msvc)):
            run = Run(dict(env, OPT_LEVEL=level, NUM_JOBS="3"))
            got = [optimisation(args) for args in run.all_flags()] if run.status == 0 else run.stderr
            check("%sOPT_LEVEL %s: %s in every compile" % (description, level, expected), got == [[expected]] * 3,
                  got)
    unix = {"CARGO_CFG_TARGET_OS": "linux", "CARGO_CFG_TARGET_FAMILY": "unix"}
    pic = [
        ("linux", unix, True), ("macos", {"CARGO_CFG_TARGET_OS": "macos"}, True),
        ("windows-gnu", {"CARGO_CFG_TARGET_FAMILY": "windows", "CARGO_CFG_TARGET_OS": "windows"}, False),
        ("a family list naming windows", {"CARGO_CFG_TARGET_FAMILY": "unix,windows"}, False),
        ("a family merely starting with windows", {"CARGO_CFG_TARGET_FAMILY": "windowsx"}, True),
    ]
    for description, env, wanted in pic:
        run = Run(dict(env, NUM_JOBS="3"))
        got = [("-fPIC" in args) for args in run.all_flags()] if run.status == 0 else run.stderr
        check("position-independent code for %s: %s" % (description, "yes" if wanted else "no"),
              got == [wanted] * 3, got)
    for description, env, standard in (("", {}, "-std=c++17"), ("MSVC, ", MSVC, "/std:c++17")):
        for debug in ("true", "2", "line-tables-only", "false"):
            run = Run(dict(env, DEBUG=debug, NUM_JOBS="3"))
            got = run.all_flags() if run.status == 0 else run.stderr
            ok = run.status == 0 and all(standard in args and not any(
                f.startswith(("-g", "/Z")) for f in args) for args in got)
            check("%sDEBUG %s: C++17 and no debug info in every compile" % (description, debug), ok, got)
    # The user's flags come last, after everything of ours they could override.
    for description, env in (("", {}), ("MSVC, ", MSVC)):
        user = ["-O0", "-std=c++20", "-fno-PIC", "-DUSER"]
        run = Run(dict(env, CXXFLAGS=" ".join(user), CARGO_FEATURE_FAULT_INJECTION="1", OPT_LEVEL="3",
                       NUM_JOBS="3"))
        got = run.all_flags() if run.status == 0 else run.stderr
        check("%sCXXFLAGS after our flags, the fault-injection define included, in every compile" % description,
              run.status == 0 and all(args[-len(user):] == user and any(
                  f.endswith("DRAVELIN_FAULT_INJECTION") for f in args[:-len(user)]) for args in got), got)
    run = Run()
    check("no fault injection unless the feature is on",
          not any("FAULT" in f for args in run.all_flags() for f in args), run.all_flags())
    # MSVC: C++ exceptions on, and the C runtime that the Rust target links.
    for feature, crt in (("crt-static", "/MT"), ("fxsr,crt-static", "/MT"), ("crt-staticx", "/MD"), ("", "/MD")):
        run = Run(dict(MSVC, CARGO_CFG_TARGET_FEATURE=feature))
        got = run.all_flags()
        ok = run.status == 0 and all("/EHsc" in args and [f for f in args if f in ("/MT", "/MD")] == [crt]
                                     for args in got)
        check("MSVC, target features %r: /EHsc and %s" % (feature, crt), ok, got or run.stderr)


def units():
    """The sources grouped into translation units: each source in exactly one,
    as many units as NUM_JOBS (or sources), the same grouping however many
    jobserver tokens are free."""
    for jobs in ("1", "2", "3", "4", str(len(SOURCES)), "15"):
        run = Run({"NUM_JOBS": jobs})
        read = sorted(source for c in run.compiles() for source in c["sources"])
        units = len(run.compiles())
        check("NUM_JOBS %s: %d unit(s), every source compiled once" % (jobs, min(int(jobs), len(SOURCES))),
              run.status == 0 and read == SOURCES and units == min(int(jobs), len(SOURCES)), (units, read))
    # Each unit about its share of the sources' bytes, so that none holds up the others.
    total = sum(map(os.path.getsize, SOURCES))
    largest = max(map(os.path.getsize, SOURCES))
    for jobs in (2, 3, 4):
        run = Run({"NUM_JOBS": str(jobs)})
        sizes = [sum(map(os.path.getsize, c["sources"])) for c in run.compiles()]
        check("NUM_JOBS %d: no unit more than a source larger than its share (%s)" % (jobs, sizes),
              run.status == 0 and sizes and max(sizes) <= total / jobs + largest / 2, sizes)
    run = Run({"NUM_JOBS": "3"})
    got = sorted(c["sources"] for c in run.compiles())
    check("units hold neighbours: the sources in path order, cut into runs", sum(got, []) == SOURCES, got)

    def grouping(run):
        return sorted(sorted(c["sources"]) for c in run.compiles())

    alone = grouping(Run({"NUM_JOBS": "4"}))
    for tokens in (0, 1, 3, 8):
        got = grouping(Run({"NUM_JOBS": "4"}, Jobserver(tokens)))
        check("NUM_JOBS 4 with %d free token(s): the same units as without a jobserver" % tokens, got == alone,
              got)
    run = Run({"NUM_JOBS": str(len(SOURCES))})
    got = sorted((c["args"][c["args"].index("-c") + 1], c["args"][-2:]) for c in run.compiles())
    objects = sorted(c["args"][-1] for c in run.compiles())
    check("a unit of one source compiles that source itself, into an object of its own in OUT_DIR",
          [source for source, _ in got] == SOURCES and all(o[0] == "-o" for _, o in got)
          and len(set(objects)) == len(SOURCES)
          and all(os.path.dirname(o) == os.path.join(OUT, "ravelin-objects") for o in objects), got)
    run = Run(dict(MSVC, NUM_JOBS="2"))
    got = [c["args"][c["args"].index("/c") + 1:] for c in run.compiles()]
    check("MSVC: `/c UNIT /FoOBJECT.obj`",
          run.status == 0 and all(len(a) == 2 and a[1] == "/Fo" + a[0][:-4] + ".obj" for a in got), got)
    objects = os.path.join(OUT, "ravelin-objects")

    def stale():
        os.makedirs(objects)
        open(os.path.join(objects, "stale.o"), "w").close()

    run = Run({"NUM_JOBS": "2"}, prepare=stale)
    check("objects of an earlier build are removed",
          run.status == 0 and not os.path.exists(os.path.join(objects, "stale.o")), os.listdir(objects))


def watching():
    """What cargo is told to watch: every file the C++ build reads, and no
    directory that holds anything else, such as the Rust host's sources."""
    run = Run()
    watched = run.directives("cargo:rerun-if-changed")
    files = [w for w in watched if os.path.isfile(w)]
    dirs = [w for w in watched if os.path.isdir(w)]
    check("every source and header of the core is watched",
          set(SOURCES + HEADERS) <= set(files) and "build.rs" in watched, sorted(set(SOURCES + HEADERS) - set(files)))
    foreign = [os.path.join(d, name) for d in dirs for d, _, names in [next(os.walk(d))] for name in names
               if not name.endswith((".cpp", ".h"))]
    nested = [d for d in dirs if next(os.walk(d))[1]]
    check("no watched directory holds other files or directories (%s)" % ", ".join(map(os.path.basename, dirs)),
          dirs and not foreign and not nested, foreign + nested)
    check("nothing outside the core is watched",
          all(w == "build.rs" or os.path.relpath(w, ROOT).split(os.sep)[0] in ("host", "src") and "standalone" not in w
              for w in watched), watched)


def compiler_search():
    cases = [
        ("c++ first", {}, "c++"),
        ("g++ without c++", {"PATH": os.path.join(TOOLS, "gpp")}, "g++"),
        ("clang++ alone", {"PATH": os.path.join(TOOLS, "clang")}, "clang++"),
        ("clang++, not g++, on macOS", {"PATH": os.path.join(TOOLS, "gpp"), "CARGO_CFG_TARGET_OS": "macos"},
         "clang++"),
        ("cl.exe for MSVC", MSVC, "cl.exe"),
    ]
    for description, env, expected in cases:
        run = Run(env)
        got = sorted(set(c["tool"] for c in run.compiles()))
        check("compiler search: %s" % description, run.status == 0 and got == [expected], got or run.stderr)
    for description, env, tried in (
            ("none on Linux", {"PATH": os.path.join(TOOLS, "none")}, "c++, g++, clang++"),
            ("none on macOS", {"PATH": os.path.join(TOOLS, "none"), "CARGO_CFG_TARGET_OS": "macos"}, "c++, clang++"),
            ("none for MSVC", dict(MSVC, PATH=os.path.join(TOOLS, "none")), "cl.exe")):
        run = Run(env)
        message = ("error: ravelin: no C++ compiler found: tried %s. Install a C++17 compiler or name one in CXX\n"
                   % tried)
        check("compiler search: %s fails, naming what it tried" % description,
              run.status == 1 and run.stderr == message and run.stdout == "", run.stderr)


def archive_and_link():
    cases = [
        ("linux", {}, "stdc++"), ("macos", {"CARGO_CFG_TARGET_OS": "macos"}, "c++"),
        ("ios", {"CARGO_CFG_TARGET_OS": "ios"}, "c++"), ("freebsd", {"CARGO_CFG_TARGET_OS": "freebsd"}, "c++"),
        ("openbsd", {"CARGO_CFG_TARGET_OS": "openbsd"}, "c++"),
        ("android", {"CARGO_CFG_TARGET_OS": "android"}, "c++_shared"),
        ("netbsd", {"CARGO_CFG_TARGET_OS": "netbsd"}, "stdc++"), ("msvc", MSVC, None),
        ("an empty CXXSTDLIB", {"CXXSTDLIB": " "}, None),
    ]
    for description, env, stdlib in cases:
        run = Run(env)
        expected = ["static=ravelin_core"] + ([stdlib] if stdlib else [])
        got = run.directives("cargo:rustc-link-lib")
        check("C++ standard library linked for %s: %s" % (description, stdlib), got == expected, got)
    run = Run()
    objects = sorted(c["args"][-1] for c in run.compiles())
    archive = run.archive_call()
    check("ar crs OUT_DIR/libravelin_core.a with every object",
          [(c["tool"], c["args"][:2], sorted(c["args"][2:])) for c in archive]
          == [("ar", ["crs", os.path.join(OUT, "libravelin_core.a")], objects)], archive)
    check("the archive's directory is the link search path",
          run.directives("cargo:rustc-link-search") == ["native=" + OUT], run.lines[-4:])
    run = Run(MSVC)
    objects = sorted(c["args"][-1][3:] for c in run.compiles())
    archive = run.archive_call()
    check("MSVC: lib.exe /nologo /OUT:OUT_DIR/ravelin_core.lib with every object",
          [(c["tool"], c["args"][:2], sorted(c["args"][2:])) for c in archive]
          == [("lib.exe", ["/nologo", "/OUT:" + os.path.join(OUT, "ravelin_core.lib")], objects)], archive)
    run = Run({"AR": "/nonexistent/ar"})
    check("an archiver that is not there fails, naming where it came from", run.status == 1 and run.stderr.startswith(
        "error: ravelin: cannot run the archiver `/nonexistent/ar` (from AR): "), run.stderr)


def version_script():
    script = os.path.join(OUT, "exports.map")
    cases = [
        ("rustc 1.63.0 (4b91a6ea7 2022-08-08)", {}, True), ("rustc 1.64.1", {}, True),
        ("rustc 1.65.0", {}, False), ("rustc 1.100.0", {}, False), ("rustc 1.6.0", {}, True),
        ("rustc 2.0.0", {}, False), ("rustc 1.64", {}, False), ("something else", {}, False),
        ("rustc 1.63.0", {"FAKE_RUSTC_FAILS": "1"}, False),
        ("rustc 1.63.0", {"RUSTC": "/nonexistent/rustc"}, False),
        ("rustc 1.63.0", {"CARGO_CFG_TARGET_OS": "android"}, True),
        ("rustc 1.63.0", {"CARGO_CFG_TARGET_OS": "freebsd"}, True),
        ("rustc 1.63.0", {"CARGO_CFG_TARGET_OS": "macos"}, False),
        ("rustc 1.63.0", MSVC, False),
    ]
    for version, env, wanted in cases:
        run = Run(dict(env, FAKE_RUSTC=version))
        got = run.directives("cargo:rustc-link-arg")
        expected = ["-Wl,--version-script=" + script] if wanted else []
        written = os.path.exists(script)
        check("version script %s for `%s`%s" % ("given" if wanted else "not given", version,
                                                 "".join(", %s=%s" % kv for kv in sorted(env.items()) if kv[0] != "PATH")),
              run.status == 0 and got == expected and written == wanted, (got, written, run.stderr))
    Run({"FAKE_RUSTC": "rustc 1.63.0"})
    with open(script) as f:
        exported = f.read()
    check("the version script exports only the macro table and the metadata",
          exported == "{\n  global:\n    __rustc_proc_macro_decls_*;\n    rust_metadata_*;\n  local:\n    *;\n};\n",
          exported)


def output():
    run = Run({"FAKE_WARN": "first NAME\n\n   \nNAME\nsecond\r\n\u3000\nlast", "FAKE_WARN_ON": "driver"})
    warnings = run.directives("cargo:warning")
    check("a compiler's output forwarded as warnings, line by line, blank lines dropped, "
          "a line of the source's name kept (only cl.exe echoes it)",
          run.status == 0 and warnings == ["first driver.cpp", "driver.cpp", "second", "last"], warnings)
    check("the directives come after the warnings",
          run.lines.index("cargo:warning=last") < run.lines.index("cargo:rerun-if-changed=build.rs"), run.lines)
    run = Run(dict(MSVC, FAKE_ECHO="1", FAKE_WARN="NAME: warning C4100\n", FAKE_WARN_ON="driver"))
    warnings = run.directives("cargo:warning")
    check("cl.exe's echo of each source's name is not a warning",
          run.status == 0 and warnings == ["driver.cpp: warning C4100"], warnings)
    run = Run({"FAKE_FAIL": "driver", "FAKE_WARN": "noted\n", "FAKE_WARN_ON": "driver"})
    unit = [c["args"][c["args"].index("-c") + 1] for c in run.compiles() if c["sources"][-1].endswith("/driver.cpp")
            or any(s.endswith("/driver.cpp") for s in c["sources"])]
    message = run.stderr
    check("a failing compile fails the build with its command and output, and only its own",
          run.status == 1 and message.startswith("error: ravelin: compiling the C++ core failed:\n\n\"c++\" ")
          and len(unit) == 1 and ('"-c" "%s"' % unit[0]) in message
          and message.endswith("noted\nerror in driver.cpp\n") and message.count('"-c"') == 1 and run.stdout == "",
          message)
    # Every source with an r, each alone: driver, error, parse/*, compiler/*, ...
    run = Run({"FAKE_FAIL": "r", "NUM_JOBS": str(len(SOURCES))})
    failed = [s for s in SOURCES if "r" in os.path.basename(s)]
    check("each failing compile shown (%d)" % len(failed),
          run.status == 1 and run.stderr.count('"-c"') == len(failed), run.stderr)
    run = Run({"CXX": "/nonexistent/c++"})
    check("a compiler that is not there: one line, saying where it came from",
          run.status == 1 and run.stdout == ""
          and run.stderr == "error: ravelin: the C++ compiler `/nonexistent/c++` (from CXX) was not found\n",
          run.stderr)
    run = Run({"CARGO_MANIFEST_DIR": None})
    check("a variable cargo always sets, missing", run.status == 1
          and run.stderr == "error: ravelin: cargo did not set CARGO_MANIFEST_DIR\n", run.stderr)


def real_compiler():
    """A small tree of sources built with the machine's own compiler: a
    source grouped with others still names its own file and line in errors
    and warnings."""
    fixture = os.path.join(WORK, "fixture")
    sources = {
        "src/lib/first.cpp": "int first() { return 1; }\n",
        "src/lib/second.cpp": "int second() {\n  int unused = 2;\n  return 2;\n}\n",
        "src/parse/third.cpp": "int third() {\n  return 3;\n  return undeclared;\n}\n",
    }
    for directory in ("host", "host/compiler", "src/settings"):
        os.makedirs(os.path.join(fixture, directory), exist_ok=True)
    for name, text in sources.items():
        os.makedirs(os.path.dirname(os.path.join(fixture, name)), exist_ok=True)
        with open(os.path.join(fixture, name), "w") as f:
            f.write(text)
    real = {"CARGO_MANIFEST_DIR": fixture, "PATH": os.environ["PATH"], "NUM_JOBS": "1"}
    run = Run(real)
    third = os.path.join(fixture, "src/parse/third.cpp")
    check("an error in a grouped source names that source's file and line",
          run.status == 1 and "%s:3:" % third in run.stderr, run.stderr)
    os.remove(third)
    run = Run(real)
    second = os.path.join(fixture, "src/lib/second.cpp")
    warnings = run.directives("cargo:warning")
    check("a warning in a grouped source names that source's file and line",
          run.status == 0 and any("%s:2:" % second in w for w in warnings), warnings or run.stderr)


def jobs():
    sleep = {"FAKE_SLEEP": "0.3"}
    cases = [
        ("NUM_JOBS 1", dict(sleep, NUM_JOBS="1"), None, 1),
        ("NUM_JOBS 3", dict(sleep, NUM_JOBS="3"), None, 3),
        ("NUM_JOBS 0, as 1", dict(sleep, NUM_JOBS="0"), None, 1),
        ("NUM_JOBS unreadable, as 1", dict(sleep, NUM_JOBS="many"), None, 1),
        ("a jobserver of 2 tokens under NUM_JOBS 8", dict(sleep, NUM_JOBS="8"), (2, False), 3),
        ("a jobserver of no tokens", dict(sleep, NUM_JOBS="8"), (0, False), 1),
        ("a jobserver of 8 tokens under NUM_JOBS 2", dict(sleep, NUM_JOBS="2"), (8, False), 2),
        ("a named-pipe jobserver of 1 token", dict(sleep, NUM_JOBS="8"), (1, True), 2),
    ]
    for description, env, tokens, most in cases:
        jobserver = Jobserver(*tokens) if tokens else None
        run = Run(env, jobserver)
        left = jobserver.left() if jobserver else None
        check("%s: %d compile(s) at once%s" % (description, most, ", every token back" if jobserver else ""),
              run.status == 0 and run.most_at_once == most and (left is None or left == jobserver.tokens),
              (run.most_at_once, left, run.stderr))
    jobserver = Jobserver(3)
    run = Run(dict(NUM_JOBS="8", FAKE_FAIL="r"), jobserver)
    check("failing compiles give their tokens back", run.status == 1 and jobserver.left() == 3, jobserver.left())


def main():
    setup()
    start = time.time()
    for group in (tool_lookup, words, flags, units, watching, compiler_search, archive_and_link, version_script, output, real_compiler, jobs):
        group()
    print("%d check(s) failed" % failures if failures else "all passed (%.0f s)" % (time.time() - start))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
