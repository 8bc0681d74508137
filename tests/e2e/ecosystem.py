"""Cases of the end-to-end suite about publishing and the tools around rustc.

The packages as a registry would ship them; the documentation and its
examples; editions 2015 to 2024; clippy; rust-analyzer's proc-macro server.
run.py calls `execute(run)` for each toolchain, with `run` the toolchain's
Run: its `case` and `wants`, and the compile-pass build
(`needs_pass_build`, `artifact`) that some of these cases use.
README.md describes each case.
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import tarfile

import doc_blocks
from common import (BUILD, EXPECTED_TOKENS, Skip, belongs_to, build_lex_dump,
                    diagnostic_summary, diagnostics_build, diff, is_closing_count, json_lines,
                    nightly_env, raise_failure, read_expected,
                    find_toolchain, runtime_features, string_value)
from harness import Failure
from harness.cargo import json_messages
from harness.files import write_if_changed
from harness import toolchains
from doc_blocks import code_blocks, normalize_text, shows_spaces
from folders import refresh
from proc_macro_server import (SERVER_PROTOCOL, ProcMacroServer, find_ravelin_item,
                               read_lex_dump, strip_inspect, token_lines)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RUNTIME = os.path.join(ROOT, "runtime")
EDITIONS_DIR = os.path.join(HERE, "editions")
RUNTIME_README = os.path.join(RUNTIME, "README.md")
TESTING_SECTION = "Testing your macro's errors"
# The user's workspace of README.md's "Using it from your own workspace".
WORKSPACE = os.path.join(HERE, "workspace")
PASS_MACROS = os.path.join(HERE, "pass", "macros")
BUILDER = os.path.join(ROOT, "examples", "builder")
UI_KINDS = os.path.join(HERE, "ui-kinds")
BUILDER_VERSIONS = (("ravelin2", "builder-macros", "macros"),
                    ("plain", "builder-macros-plain", "macros-plain"))
EDITIONS = ("2015", "2018", "2021", "2024")
# The first Rust release of each edition that is newer than 1.63.
EDITION_SINCE = {"2024": (1, 85)}
TIMEOUT = 1200


RUST_ANALYZER_CASES = ("rust-analyzer/list-macros", "rust-analyzer/expansions",
                       "rust-analyzer/runtime-errors")


def case_names():
    names = ["docs/rustdoc", "docs/doctests", "docs/examples", "docs/testing-section",
             "package/tarballs", "package/workspace",
             "clippy/own-crates", "clippy/expansions", "rust-analyzer/list-macros",
             "rust-analyzer/expansions", "rust-analyzer/runtime-errors"]
    names += ["editions/" + edition for edition in EDITIONS]
    names += ["examples/builder-trybuild", "examples/builder-same-errors",
              "examples/builder-line-counts", "examples/builder-unit-tests",
              "examples/ui-kinds"]
    names += ["editions/runtime-" + edition for edition in EDITIONS]
    return names


def execute(run):
    cases = Cases(run)
    run.case("docs/rustdoc", cases.rustdoc)
    run.case("docs/doctests", cases.doctests)
    run.case("docs/examples", cases.doc_examples)
    run.case("docs/testing-section", cases.testing_section)
    run.case("package/tarballs", cases.package_tarballs)
    run.case("package/workspace", cases.workspace)
    for edition in EDITIONS:
        run.case("editions/" + edition, cases.edition, edition)
    run.case("examples/builder-trybuild", cases.builder_trybuild)
    run.case("examples/builder-same-errors", cases.builder_same_errors)
    run.case("examples/builder-line-counts", cases.builder_line_counts)
    run.case("examples/builder-unit-tests", cases.builder_unit_tests)
    run.case("examples/ui-kinds", cases.ui_kinds)
    for edition in EDITIONS:
        run.case("editions/runtime-" + edition, cases.runtime_edition, edition)
    run.case("clippy/own-crates", cases.clippy_own_crates)
    run.case("clippy/expansions", cases.clippy_expansions)
    if any(run.wants(name) for name in RUST_ANALYZER_CASES):
        cases.rust_analyzer()


class Cases:
    def __init__(self, run):
        self.run = run
        self.toolchain = run.toolchain
        self.work = os.path.join(BUILD, run.toolchain.name)

    # -- running cargo -----------------------------------------------------------

    def cargo(self, args, cwd, target_dir=None, env=None, what=None):
        """Runs cargo; returns the result, or raises a Failure when it fails and
        `what` names the step."""
        return self.toolchain.cargo_run(args, cwd=cwd, target_dir=target_dir, extra_env=env,
                                        what=what, timeout=TIMEOUT)

    def needs_version(self, version, what):
        if self.toolchain.version < version:
            raise Skip("{} needs Rust {}.{}; this is {}.{}".format(
                what, version[0], version[1], *self.toolchain.version))

    def stable_only(self, what):
        """Clippy's lints are pinned to the stable toolchain's."""
        if self.toolchain.name == "nightly":
            raise Skip("{} runs on stable only: nightly's lints change from day to "
                       "day".format(what))
        if self.toolchain.name != "stable":
            raise Skip("{} runs on stable only: Debian's Rust 1.63 comes without "
                       "it".format(what))

    # -- docs ----------------------------------------------------------------------

    def rustdoc(self):
        """Both crates document without a warning, every public item included."""
        # Both at once, as a user documents the two crates they depend on.
        result = self.cargo(["doc", "--no-deps", "--offline", "--locked", "-p", "ravelin",
                             "-p", "ravelin2"], ROOT,
                            target_dir=self.toolchain.target_dir,
                            env={"RUSTDOCFLAGS": "-D warnings -D missing_docs"},
                            what="cargo doc -p ravelin -p ravelin2 with RUSTDOCFLAGS='-D warnings "
                                 "-D missing_docs'")
        if "warning" in result.stderr:
            raise Failure("cargo doc warned:\n" + result.stderr[-3000:])
        for features in self.runtime_feature_sets():
            result = self.runtime_cargo(["doc", "--no-deps"] + features,
                                        env={"RUSTDOCFLAGS": "-D warnings -D missing_docs"},
                                        what="cargo doc -p ravelin2 {} with RUSTDOCFLAGS='-D "
                                             "warnings -D missing_docs'".format(" ".join(features)))
            if "warning" in result.stderr:
                raise Failure("cargo doc warned:\n" + result.stderr[-3000:])
        return "ravelin, and ravelin2 with each feature set, no warning"

    def runtime_feature_sets(self):
        """ravelin2's builds worth checking: no feature, `proc-macro2` alone,
        and everything (`darling` takes the others in but `span-locations`),
        with `nightly` on the nightly toolchain."""
        nightly = ["nightly"] if self.toolchain.name == "nightly" else []
        return [["--features", ",".join(features)] if features else []
                for features in (nightly, ["proc-macro2"] + nightly,
                                 ["darling-0_14", "span-locations"] + nightly)]

    def runtime_cargo(self, args, env=None, what=None):
        """Cargo on ravelin2 as a workspace of its own, its optional
        dependencies from Debian's packages (this directory's
        .cargo/config.toml) and locked by runtime/Cargo.lock. The root
        workspace leaves it out, so that it needs no registry."""
        split = args.index("--") if "--" in args else len(args)
        full_env = nightly_env(self.toolchain)
        full_env.update(env or {})
        return self.cargo(args[:split] + ["--offline", "--locked", "--manifest-path",
                                          os.path.join(RUNTIME, "Cargo.toml")] + args[split:],
                          HERE, target_dir=os.path.join(self.work, "runtime"), env=full_env,
                          what=what)

    def doctests(self):
        """The examples that rustdoc can compile compile, on this toolchain."""
        results = [self.cargo(["test", "--doc", "--offline", "--locked", "-p", "ravelin"], ROOT,
                              target_dir=self.toolchain.target_dir,
                              what="cargo test --doc")]
        for features in self.runtime_feature_sets():
            results.append(self.runtime_cargo(["test", "--doc"] + features,
                                              what="cargo test --doc -p ravelin2 " +
                                              " ".join(features)))
        stdout = "".join(result.stdout for result in results)
        passed = sum(int(n) for n in re.findall(r"^test result: ok\. (\d+) passed",
                                                stdout, re.M))
        ignored = sum(int(n) for n in re.findall(r"^test result: .* (\d+) ignored",
                                                 stdout, re.M))
        if passed == 0:
            raise Failure("no doctest ran:\n" + stdout[-2000:])
        return "{} passed, {} ignored (docs/examples checks those)".format(passed, ignored)

    def doc_examples(self):
        """Every example that rustdoc does not compile as it is, and every
        output of rustc that the docs show: each block is marked with the
        fixture it is or shows (doc_blocks.py); each fixture builds as a crate
        of its own, and where the docs show its output on this toolchain,
        rustc prints exactly that, whole. A fixture without a shown output
        must build without a warning."""
        fixtures, problems = doc_blocks.fixtures_and_problems(doc_blocks.documents())
        if problems:
            raise Failure("\n".join(problems))
        variants = [(self.toolchain.name, "docs-examples", [])]
        if self.toolchain.name == "nightly":
            variants.append(("nightly-feature", "docs-examples-nightly-feature", ["nightly"]))
        compared, built = 0, 0
        for shown_as, folder, features in variants:
            wanted = [fixture for fixture in fixtures if shown_as in fixture.outputs]
            wanted += [fixture for fixture in fixtures if any(
                user.uses == fixture.name and user.document == fixture.document
                for user in wanted)]
            directory = os.path.join(self.work, folder)
            shutil.rmtree(directory, ignore_errors=True)
            for fixture in fixtures:
                if shown_as == "nightly-feature" and fixture not in wanted:
                    continue
                problems += self.build_doc_fixture(fixture, directory, shown_as, features)
                built += 1
                compared += shown_as in fixture.outputs
        if problems:
            raise Failure("\n".join(problems))
        return "{} fixtures built, {} outputs as shown".format(built, compared)

    def build_doc_fixture(self, fixture, directory, shown_as, features):
        """Builds one fixture; what differs from the docs."""
        def crate_dir(name):
            return os.path.join(directory, re.sub(r"[/.]", "-", fixture.document), name)

        crate = crate_dir(fixture.name)
        if fixture.uses:
            dependencies = {fixture.uses: crate_dir(fixture.uses)}
        else:
            dependencies = {"ravelin": ROOT}
            if "without-runtime" not in fixture.block.flags:
                dependencies["ravelin2"] = {"path": RUNTIME, "features": features}
        write_crate(crate, fixture.name, "2021", dependencies, {"src/lib.rs": fixture.code},
                    proc_macro=not fixture.uses, workspace=True)
        result = self.cargo(["build", "--offline", "--message-format=json"], crate)
        messages = [m["message"] for m in json_messages(result.stdout)
                    if m.get("reason") == "compiler-message" and belongs_to(m, crate)]
        shown = rendered(messages)
        where = "{} ({} on {})".format(fixture.block.where, fixture.name, shown_as)
        block = fixture.outputs.get(shown_as)
        if block is None and not fixture.outputs:
            if result.returncode != 0 or shown:
                return ["{}: must build without a warning (exit {}):\n{}{}".format(
                    where, result.returncode, "\n\n".join(shown),
                    "" if shown else result.stderr[-2000:])]
            return []
        fails = fixture.fails(shown_as)
        if fails != (result.returncode != 0):
            return ["{}: {}, but the docs show {}:\n{}".format(
                where, "built" if result.returncode == 0 else "failed",
                "an error" if fails else "no error",
                "\n\n".join(shown) or result.stderr[-2000:])]
        if block is None:
            return []
        spaces = shows_spaces(block.code)
        expected = normalize_text(block.code, spaces)
        actual = normalize_text("\n\n".join(shown), spaces)
        if actual != expected:
            return ["{}: rustc prints otherwise than {} shows:\n{}".format(
                where, block.where, diff(expected.split("\n"), actual.split("\n"),
                                         "docs", "rustc"))]
        return []

    def testing_section(self):
        """The Rust blocks of runtime/README.md's "Testing your macro's
        errors" run as the doctests of a crate whose docs are that section,
        as a macro crate's tests build ravelin2 (`span-locations`, and
        `nightly` on nightly). Each must be a doctest that runs."""
        with open(RUNTIME_README, encoding="utf-8") as file:
            lines = file.read().split("\n")
        start = lines.index("## " + TESTING_SECTION)
        end = next((index for index in range(start + 1, len(lines))
                    if lines[index].startswith("## ")), len(lines))
        section = lines[start:end]
        blocks = [block for block in code_blocks(section, "runtime/README.md", start + 1)
                  if block.language == "rust"]
        if not blocks:
            raise Failure("runtime/README.md: no Rust example under ## " + TESTING_SECTION)
        flagged = [block.where for block in blocks if block.flags - {"rust"}]
        if flagged:
            raise Failure("examples that rustdoc would not run: " + ", ".join(flagged))
        # docs/examples takes this mark as the word that this case runs them.
        unmarked = [block.where for block in blocks
                    if block.mark != "doctest: docs/testing-section"]
        if unmarked:
            raise Failure("examples without <!-- doctest: docs/testing-section -->: "
                          + ", ".join(unmarked))
        crate = os.path.join(self.work, "testing-section")
        features = ["span-locations"] + (["nightly"] if self.toolchain.name == "nightly" else [])
        write_crate(crate, "testing-section", "2021",
                    {"proc-macro2": {"version": "1"}, "quote": {"version": "1"},
                     "ravelin2": {"path": RUNTIME, "features": features}},
                    {"src/lib.rs": "".join(("//! " + line).rstrip() + "\n" for line in section)},
                    workspace=True)
        write_if_changed(os.path.join(crate, ".cargo", "config.toml"),
                         open(os.path.join(HERE, ".cargo", "config.toml"),
                              encoding="utf-8").read())
        env = nightly_env(self.toolchain)
        result = self.cargo(["test", "--doc", "--offline"], crate,
                            target_dir=os.path.join(self.work, "runtime"), env=env,
                            what="cargo test --doc on the README's testing section")
        ran = re.findall(r"^test src/lib\.rs - \(line \d+\) \.\.\. ok$", result.stdout, re.M)
        if len(ran) != len(blocks):
            raise Failure("{} Rust examples, {} doctests passed:\n{}".format(
                len(blocks), len(ran), result.stdout[-3000:]))
        return "{} example(s) run as doctests".format(len(ran))

    def workspace(self):
        """A macro crate in a user's workspace that holds a clone of this
        repository, as README.md's "Using it from your own workspace" says:
        without its `exclude`, cargo finds two workspace roots; a lock file
        that 1.63's cargo made stays `version = 3` through this toolchain's
        build, which 1.63 can still read; one that a cargo of 1.83 or later
        makes is `version = 4`, which 1.63 refuses."""
        directory = os.path.join(self.work, "workspace")
        refresh(os.path.join(directory, "vendor", "ravelin"))
        for parent, _, files in os.walk(WORKSPACE):
            for name in files:
                path = os.path.join(parent, name)
                with open(path, encoding="utf-8") as file:
                    write_if_changed(os.path.join(directory, os.path.relpath(path, WORKSPACE)),
                                     file.read())
        manifest = os.path.join(directory, "Cargo.toml")
        with open(manifest, encoding="utf-8") as file:
            text = file.read()
        lock = os.path.join(directory, "Cargo.lock")
        msrv = find_toolchain("msrv")
        target = self.toolchain.target_dir

        def cargo_here(toolchain, args):
            # No target directory: neither use builds anything.
            return subprocess.run([toolchain.cargo] + args + ["--offline"], cwd=directory,
                                  env=toolchain.env(), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, universal_newlines=True)

        def generate_lockfile(toolchain):
            result = cargo_here(toolchain, ["generate-lockfile"])
            if result.returncode != 0:
                raise Failure("{}'s cargo generate-lockfile failed:\n{}".format(
                    toolchain.name, result.stderr[-2000:]))

        def lock_version():
            with open(lock, encoding="utf-8") as file:
                found = re.search(r"^version = (\d+)$", file.read(), re.M)
            return found and int(found.group(1))

        try:
            write_if_changed(manifest, text.replace('exclude = ["vendor/ravelin"]\n', ""))
            result = self.cargo(["build", "--offline", "-p", "my-macros"], directory,
                                target_dir=target)
        finally:
            write_if_changed(manifest, text)
        if result.returncode == 0 or "multiple workspace roots found" not in result.stderr:
            raise Failure("without the exclude, cargo did not find two workspace roots "
                          "(exit {}):\n{}".format(result.returncode, result.stderr[-2000:]))
        notes = ["two roots without the exclude"]
        if self.toolchain.version >= (1, 83):
            generate_lockfile(self.toolchain)
            if lock_version() != 4:
                raise Failure("{}'s cargo wrote a lock file of version {}, not 4".format(
                    self.toolchain.name, lock_version()))
            refused = cargo_here(msrv, ["metadata", "--format-version", "1"])
            if refused.returncode == 0 or "lock file version `4` was found" not in refused.stderr:
                raise Failure("1.63's cargo took a lock file of version 4 (exit {}):\n{}".format(
                    refused.returncode, refused.stderr[-2000:]))
            notes.append("its own lock file version 4, which 1.63 refuses")
        generate_lockfile(msrv)
        result = self.cargo(["run", "--offline", "--locked", "-q", "-p", "app"], directory,
                            target_dir=target, what="cargo run in the workspace")
        if result.stdout.strip() != "42":
            raise Failure("the workspace's answer!() gave {!r}, not 42".format(result.stdout))
        if lock_version() != 3:
            raise Failure("after the build, the lock file is of version {}, not 3".format(
                lock_version()))
        return "; ".join(notes + ["built and ran with 1.63's lock file, still version 3"])

    # -- packages --------------------------------------------------------------------

    def package_tarballs(self):
        """`cargo package` for both crates; the tarballs hold what they should;
        the README's quick start builds against them, as a registry user's
        crate would, and its macro runs."""
        directory = os.path.join(self.work, "package")
        shutil.rmtree(directory, ignore_errors=True)
        target = os.path.join(directory, "target")
        self.cargo(["package", "--no-verify", "--offline", "--allow-dirty", "--locked",
                    "-p", "ravelin"], ROOT, target_dir=target, what="cargo package -p ravelin")
        # ravelin2 is a workspace of its own, as in runtime_cargo.
        self.cargo(["package", "--no-verify", "--offline", "--allow-dirty", "--locked",
                    "--manifest-path", os.path.join(RUNTIME, "Cargo.toml")], HERE,
                   target_dir=target, what="cargo package -p ravelin2")
        vendor = os.path.join(directory, "vendor")
        tarballs = {}
        for package in ("ravelin", "ravelin2"):
            path = os.path.join(target, "package", "{}-{}.crate".format(package, VERSION))
            if not os.path.exists(path):
                raise Failure("cargo package left no {}".format(
                    os.path.relpath(path, ROOT)))
            tarballs[package] = read_tarball(path)
            self.check_tarball(package, tarballs[package])
            unpack(path, tarballs[package], vendor)

        user = os.path.join(directory, "user")
        toml, code = quick_start(tarballs["ravelin"]["files"][tarballs["ravelin"]["readme"]])
        write_if_changed(os.path.join(user, "quick-start", "Cargo.toml"),
                   '[package]\nname = "quick-start"\nversion = "0.0.0"\nedition = "2021"\n\n'
                   + toml)
        write_if_changed(os.path.join(user, "quick-start", "src", "lib.rs"), code)
        write_crate(os.path.join(user, "app"), "app", "2021", {"quick-start": "../quick-start"},
                    {"src/main.rs": 'fn main() {\n    let x: u32 = quick_start::answer!();\n'
                                    '    println!("{}", x);\n}\n'})
        write_if_changed(os.path.join(user, "Cargo.toml"),
                   '[workspace]\nmembers = ["quick-start", "app"]\nresolver = "2"\n')
        # The registry is the two unpacked tarballs.
        write_if_changed(os.path.join(user, ".cargo", "config.toml"),
                   '[source.crates-io]\nreplace-with = "unpacked"\n\n'
                   '[source.unpacked]\ndirectory = "{}"\n'.format(vendor))
        result = self.cargo(["run", "--offline", "-q", "-p", "app"], user,
                            target_dir=os.path.join(directory, "user-target"),
                            what="cargo run against the tarballs")
        if result.stdout.strip() != "42":
            raise Failure("the quick start's answer!() gave {!r}, not 42".format(
                result.stdout))
        return "; ".join("{} {} files".format(name, len(t["files"]))
                         for name, t in sorted(tarballs.items())) + \
            "; the quick start built against them and printed 42"

    def check_tarball(self, package, tarball):
        files, manifest = tarball["files"], tarball["manifest"]
        problems = []
        for name in ("LICENSE-MIT", "LICENSE-APACHE"):
            with open(os.path.join(ROOT, name), "rb") as file:
                if files.get(name) != file.read():
                    problems.append("{} is missing or differs from the repository's".format(name))
        for key, pattern in (("license", r'^license = "MIT OR Apache-2\.0"$'),
                             ("keywords", r'^keywords = \[\s*"'),
                             ("categories",
                              r'^categories = \["development-tools::procedural-macro-helpers"\]$'),
                             ("rust-version", r'^rust-version = "1\.63"$')):
            if not re.search(pattern, manifest, re.M):
                problems.append("Cargo.toml: no {} matching {}".format(key, pattern))
        # ravelin has no dependency; ravelin2 only optional ones, for its
        # features, which are off by default.
        dependencies = manifest_dependencies(manifest)
        if package == "ravelin2":
            dependencies = [dependency for dependency in dependencies
                            if not manifest_table_has(manifest, dependency, "optional = true")]
            if re.search(r"^default = \[\s*\S", manifest, re.M):
                problems.append("Cargo.toml turns on features by default")
        if dependencies:
            problems.append("Cargo.toml lists dependencies ({}): the published crates have "
                            "none{}".format(", ".join(dependencies),
                                            "" if package == "ravelin" else
                                            " that is not optional"))
        readme = tarball["readme"]
        if readme is None or readme not in files:
            problems.append("Cargo.toml names no readme in the package ({})".format(readme))
        else:
            problems += ["{}: {}".format(readme, problem)
                         for problem in readme_problems(files[readme].decode(), files)]
        strays = sorted(name for name in files if name.startswith(("tests/", "examples/",
                                                                      "bench/", "fuzz/"))
                        or name in ("README.md", "CONTRIBUTING.md") and package == "ravelin")
        if strays:
            problems.append("files that are no part of the crate: " + ", ".join(strays))
        if problems:
            raise Failure("{}-{}.crate:\n{}".format(package, VERSION, "\n".join(problems)))

    # -- editions --------------------------------------------------------------------

    def edition(self, edition):
        """A macro crate using #[ravelin] in every form, and a crate calling its
        macros, both in `edition`; 2015 with `extern crate`."""
        if edition in EDITION_SINCE:
            self.needs_version(EDITION_SINCE[edition], "edition " + edition)
        workspace = self.editions_workspace()
        result = self.cargo(["run", "--offline", "-q", "-p", "user-" + edition], workspace,
                            what="cargo run -p user-" + edition)
        if result.stdout.strip() != "every macro expanded as expected":
            raise Failure("user-{} printed {!r}".format(edition, result.stdout))
        return "built and ran"

    def editions_workspace(self):
        """Writes the editions workspace once per toolchain: members for the
        editions it knows."""
        directory = os.path.join(self.work, "editions")
        if getattr(self, "editions_written", False):
            return directory
        shutil.rmtree(directory, ignore_errors=True)
        with open(os.path.join(EDITIONS_DIR, "macros.rs"), encoding="utf-8") as file:
            macros = file.read()
        with open(os.path.join(EDITIONS_DIR, "user.rs"), encoding="utf-8") as file:
            user = file.read()
        members = []
        for edition in EDITIONS:
            if self.toolchain.version < EDITION_SINCE.get(edition, (0, 0)):
                continue
            macros_code, user_code = macros, user
            if edition == "2015":
                macros_code = after_inner_docs(macros, "extern crate proc_macro;\n"
                                                       "extern crate ravelin;\n")
                user_code = after_inner_docs(user, "extern crate macros;\n")
            write_crate(os.path.join(directory, "macros-" + edition), "macros-" + edition,
                        edition, {"ravelin": ROOT, "ravelin2": RUNTIME},
                        {"src/lib.rs": macros_code}, proc_macro=True)
            write_crate(os.path.join(directory, "user-" + edition), "user-" + edition, edition,
                        {"macros": ("macros-" + edition, "../macros-" + edition)},
                        {"src/main.rs": user_code})
            members += ["macros-" + edition, "user-" + edition]
        write_if_changed(os.path.join(directory, "Cargo.toml"), "[workspace]\nmembers = [{}]\n"
                   'resolver = "2"\n'.format(", ".join('"{}"'.format(m) for m in members)))
        self.editions_written = True
        return directory

    # -- the builder example ------------------------------------------------------

    def builder_env(self, name="builder", config=None):
        """The environment of a build of the builder example: on nightly,
        the allowed features for the host's builds too, as trybuild passes
        `--target`. trybuild takes its target directory from
        CARGO_TARGET_DIR, and builds its fixtures below it, where the
        example's source replacement must be too."""
        target = os.path.join(self.work, name)
        os.makedirs(target, exist_ok=True)
        shutil.copyfile(config or os.path.join(BUILDER, ".cargo", "config.toml"),
                        os.path.join(target, "config.toml"))
        os.makedirs(os.path.join(target, ".cargo"), exist_ok=True)
        shutil.move(os.path.join(target, "config.toml"),
                    os.path.join(target, ".cargo", "config.toml"))
        env = {"CARGO_TARGET_DIR": target}
        if self.toolchain.name == "nightly":
            toolchains.allow_features_for_host(env, toolchains.RUNTIME_NIGHTLY_FEATURES)
        return env

    def builder_trybuild(self):
        """The example's own tests: its expansions, and its trybuild UI tests
        against their `.stderr` files (with the `nightly` feature on nightly,
        against those of `tests/ui-nightly/`). Twice, and the `.stderr` files
        and their directories stay as they were."""
        features = ["--features", "nightly"] if self.toolchain.name == "nightly" else []
        ui = "ui-nightly" if features else "ui"
        ui_dir = os.path.join(BUILDER, "macros", "tests")
        before = directory_digest(ui_dir)
        counts = []
        for _ in range(2):
            result = self.cargo(["test", "--offline", "--locked", "-p", "builder-macros"]
                                + features, BUILDER, target_dir=os.path.join(self.work, "builder"),
                                env=self.builder_env(), what="cargo test -p builder-macros")
            plain = re.sub(r"\x1b\[[0-9;]*m", "", result.stdout + result.stderr)
            counts.append(re.findall(r"^test (\S+\.rs) \.\.\. ok$", plain, re.M))
        if directory_digest(ui_dir) != before:
            raise Failure("the trybuild run changed macros/tests/ (a new or rewritten "
                          ".stderr file, or a wip/ directory)")
        if not counts[0] or counts[0] != counts[1]:
            raise Failure("the UI tests ran otherwise the second time: {} then {}".format(
                counts[0], counts[1]))
        return "{} UI tests against tests/{}/, twice, .stderr unchanged".format(
            len(counts[0]), ui)

    def builder_unit_tests(self):
        """The example's unit tests of its errors (`macros/src/tests.rs`),
        outside the compiler, from one file: on every toolchain, and on
        nightly with the `nightly` feature too. Each must pass."""
        runs = [[]]
        if self.toolchain.name == "nightly":
            runs.append(["--features", "nightly"])
        passed = []
        for features in runs:
            result = self.cargo(["test", "--offline", "--locked", "-p", "builder-macros", "--lib"]
                                + features, BUILDER, target_dir=os.path.join(self.work, "builder"),
                                env=self.builder_env(),
                                what="cargo test -p builder-macros --lib " + " ".join(features))
            names = re.findall(r"^test (tests::\S+) \.\.\. ok$", result.stdout, re.M)
            if not names or re.search(r"^test .* FAILED$", result.stdout, re.M):
                raise Failure("no unit test passed:\n" + result.stdout[-3000:])
            passed.append("{} passed{}".format(len(names), " with `nightly`" if features else ""))
        return ", ".join(passed)

    def ui_kinds(self):
        """tests/e2e/ui-kinds: a derive, an attribute and function-like
        macros (items, an expression, a type; a warning, helps, fallbacks),
        each UI fixture checked against its `.stderr` twice: by trybuild
        through rustc, and by the unit tests outside it (`src/tests.rs`,
        through `ravelin2::test`). On nightly with the `nightly` feature,
        against `tests/ui-nightly/`. Both must pass and leave `tests/`
        unchanged."""
        features = ["--features", "nightly"] if self.toolchain.name == "nightly" else []
        tests_dir = os.path.join(UI_KINDS, "tests")
        before = directory_digest(tests_dir)
        env = self.builder_env("ui-kinds", os.path.join(HERE, ".cargo", "config.toml"))
        result = self.cargo(["test", "--offline", "--locked"] + features, UI_KINDS,
                            target_dir=os.path.join(self.work, "ui-kinds"), env=env,
                            what="cargo test in tests/e2e/ui-kinds " + " ".join(features))
        plain = re.sub(r"\x1b\[[0-9;]*m", "", result.stdout + result.stderr)
        units = re.findall(r"^test (tests::\S+) \.\.\. ok$", plain, re.M)
        fixtures = re.findall(r"^test (tests/\S+\.rs) \.\.\. ok$", plain, re.M)
        if directory_digest(tests_dir) != before:
            raise Failure("the run changed tests/e2e/ui-kinds/tests/")
        if len(units) < 2 or not fixtures or re.search(r"FAILED|mismatch", plain):
            raise Failure("the unit tests or trybuild did not all pass:\n" + plain[-3000:])
        return "{} fixtures through trybuild, {} unit tests against the same .stderr{}".format(
            len(fixtures), len(units), " with `nightly`" if features else "")

    def builder_same_errors(self):
        """Each UI fixture of the example against both versions of the
        macros: the same diagnostics, with the same messages at the same
        ranges; and the expansions' tests pass against both."""
        workspace = os.path.join(self.work, "builder-same-errors")
        shutil.rmtree(workspace, ignore_errors=True)
        fixtures_dir = os.path.join(BUILDER, "macros", "tests", "ui")
        fixtures = sorted(name[:-3] for name in os.listdir(fixtures_dir) if name.endswith(".rs"))
        members = []
        for version, package, directory in BUILDER_VERSIONS:
            for fixture in fixtures:
                with open(os.path.join(fixtures_dir, fixture + ".rs"), encoding="utf-8") as file:
                    code = file.read()
                crate = "{}-{}".format(fixture, version)
                write_crate(os.path.join(workspace, crate), crate, "2021",
                            {"builder_macros": (package, os.path.join(BUILDER, directory))},
                            {"src/main.rs": code})
                members.append(crate)
            with open(os.path.join(BUILDER, "macros", "tests", "expansions.rs"),
                      encoding="utf-8") as file:
                code = file.read()
            crate = "expansions-" + version
            write_crate(os.path.join(workspace, crate), crate, "2021",
                        {"builder_macros": (package, os.path.join(BUILDER, directory))},
                        {"src/lib.rs": code})
            members.append(crate)
        write_if_changed(os.path.join(workspace, "Cargo.toml"), "[workspace]\nmembers = [{}]\n"
                   'resolver = "2"\n'.format(", ".join('"{}"'.format(m) for m in members)))
        shutil.copytree(os.path.join(BUILDER, ".cargo"), os.path.join(workspace, ".cargo"))
        target = os.path.join(self.work, "builder")
        env = self.builder_env()
        problems = []
        for fixture in fixtures:
            seen = {}
            for version, _, _ in BUILDER_VERSIONS:
                crate_dir = os.path.join(workspace, "{}-{}".format(fixture, version))
                result = self.cargo(["build", "--offline", "-p", "{}-{}".format(fixture, version),
                                     "--message-format=json"], workspace, target_dir=target,
                                    env=env)
                messages = [m["message"] for m in json_messages(result.stdout)
                            if m.get("reason") == "compiler-message"
                            and belongs_to(m, crate_dir)
                            and not is_closing_count(m["message"])]
                # The same fixture in two crates: only the crates' names differ.
                seen[version] = json.loads(json.dumps(
                    [diagnostic_summary(m, crate_dir) for m in messages]).replace(
                        "/{}-{}/".format(fixture, version), "/CRATE/"))
                if result.returncode == 0 or not seen[version]:
                    problems.append("{} with {}: built, but it must fail".format(fixture, version))
            if seen["ravelin2"] != seen["plain"]:
                problems.append("{}: the two versions report otherwise:\n{}".format(
                    fixture, diff(json_lines(seen["ravelin2"]),
                                  json_lines(seen["plain"]), "ravelin2", "plain")))
        for version, _, _ in BUILDER_VERSIONS:
            result = self.cargo(["test", "--offline", "-p", "expansions-" + version], workspace,
                                target_dir=target, env=env)
            if result.returncode != 0 or not re.search(r"^test result: ok\. [1-9]",
                                                       result.stdout, re.M):
                problems.append("the expansions' tests fail against {}:\n{}".format(
                    version, (result.stdout + result.stderr)[-3000:]))
        if problems:
            raise Failure("\n".join(problems))
        return "{} fixtures, the same diagnostics from both; expansions pass with both".format(
            len(fixtures))

    def builder_line_counts(self):
        """The lines of code of each version's `src/lib.rs`: neither blank
        nor a comment (`//`, `///` and `//!` lines alike). The version with
        ravelin2 must be the shorter, and README.md must give both counts."""
        counts = {}
        for version, _, directory in BUILDER_VERSIONS:
            with open(os.path.join(BUILDER, directory, "src", "lib.rs"), encoding="utf-8") as file:
                counts[version] = sum(1 for line in file
                                      if line.strip() and not line.strip().startswith("//"))
        if counts["ravelin2"] >= counts["plain"]:
            raise Failure("with ravelin2: {} lines; with syn::Error and darling alone: {}; "
                          "the first must be fewer".format(counts["ravelin2"],
                                                           counts["plain"]))
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as file:
            shown = re.search(r"(\d+) with `ravelin2`, (\d+) without", file.read())
        if not shown or (int(shown.group(1)), int(shown.group(2))) != (counts["ravelin2"],
                                                                        counts["plain"]):
            raise Failure("README.md gives {} lines with ravelin2 and {} without; they are {} "
                          "and {}".format(shown and shown.group(1), shown and shown.group(2),
                                          counts["ravelin2"], counts["plain"]))
        return "with ravelin2 {} lines, with syn::Error and darling alone {}".format(
            counts["ravelin2"], counts["plain"])

    def runtime_edition(self, edition):
        """A consumer in `edition`, `no_std` and `no_implicit_prelude`, with
        `compile_error!` and `warning!` macros of its own, calls macros that
        report through ravelin2: every error and the warning show, each at
        its token, and nothing else."""
        if edition in EDITION_SINCE:
            self.needs_version(EDITION_SINCE[edition], "edition " + edition)
        workspace = self.runtime_editions_workspace()
        consumer = os.path.join(workspace, "consumer-" + edition)
        result = self.cargo(["build", "--offline", "--message-format=json", "-p",
                             "consumer-" + edition], workspace)
        messages = [m["message"] for m in json_messages(result.stdout)
                    if m.get("reason") == "compiler-message"
                    and belongs_to(m, consumer) and m["message"].get("spans")]
        actual = [(m["level"], m["message"], span["line_start"], span["column_start"],
                   span["line_end"], span["column_end"])
                  for m in messages for span in m["spans"] if span["is_primary"]]
        with open(os.path.join(consumer, "src", "lib.rs"), encoding="utf-8") as file:
            source = file.read()
        expected = [(level, text, *token_location(source, token))
                    for level, text, token in RUNTIME_EDITION_DIAGNOSTICS]
        if actual != expected or result.returncode == 0:
            raise Failure("cargo build exited {}; diagnostics differ:\n{}".format(
                result.returncode, diff([repr(e) for e in expected],
                                        [repr(a) for a in actual], "expected", "actual")))
        return "{} errors and 1 warning at their tokens".format(len(expected) - 1)

    def runtime_editions_workspace(self):
        """Writes once per toolchain a macro crate that reports through
        ravelin2 and a consumer of it in each edition the toolchain knows."""
        directory = os.path.join(self.work, "runtime-editions")
        if getattr(self, "runtime_editions_written", False):
            return directory
        shutil.rmtree(directory, ignore_errors=True)
        write_crate(os.path.join(directory, "runtime-macros"), "runtime-macros", "2021",
                    {"ravelin": ROOT, "ravelin2": RUNTIME}, {"src/lib.rs": RUNTIME_MACROS},
                    proc_macro=True)
        members = ["runtime-macros"]
        for edition in EDITIONS:
            if self.toolchain.version < EDITION_SINCE.get(edition, (0, 0)):
                continue
            code = RUNTIME_CONSUMER.replace(
                "EXTERN", "extern crate runtime_macros;\n" if edition == "2015" else "")
            write_crate(os.path.join(directory, "consumer-" + edition), "consumer-" + edition,
                        edition, {"runtime-macros": "../runtime-macros"}, {"src/lib.rs": code})
            members.append("consumer-" + edition)
        write_if_changed(os.path.join(directory, "Cargo.toml"), "[workspace]\nmembers = [{}]\n"
                   'resolver = "2"\n'.format(", ".join('"{}"'.format(m) for m in members)))
        self.runtime_editions_written = True
        return directory

    # -- clippy -----------------------------------------------------------------------

    def clippy_own_crates(self):
        """Both crates clean under clippy with warnings denied: pedantic for
        `ravelin2` from the command line, for `ravelin`'s library from its own
        `#![warn(clippy::pedantic)]` (its build script gets the default lints)."""
        self.stable_only("clippy")
        target = os.path.join(self.work, "clippy")
        self.cargo(["clippy", "--offline", "--locked", "-p", "ravelin", "--", "-D", "warnings"],
                   ROOT, target_dir=target, what="cargo clippy -p ravelin -- -D warnings")
        # Clippy lints only a workspace's members: ravelin2 is a workspace of
        # its own, with each feature set.
        for features in self.runtime_feature_sets():
            self.runtime_cargo(["clippy"] + features + ["--", "-D", "warnings", "-W",
                                                        "clippy::pedantic"],
                               what="cargo clippy -p ravelin2 {} -- -D warnings -W "
                                    "clippy::pedantic".format(" ".join(features)))
        return "no lint"

    def clippy_expansions(self):
        """The macro crate of editions/, whose functions #[ravelin] rewrites,
        is clean under clippy's pedantic lints."""
        self.stable_only("clippy")
        workspace = self.editions_workspace()
        self.cargo(["clippy", "--offline", "-p", "macros-2021", "-p", "macros-2024", "--",
                    "-D", "warnings", "-W", "clippy::pedantic"], workspace,
                   what="cargo clippy -- -D warnings -W clippy::pedantic")
        return "macros-2021 and macros-2024: no lint"

    # -- rust-analyzer --------------------------------------------------------------

    def rust_analyzer(self):
        """rust-analyzer's proc-macro server loads the ravelin shared object
        that cargo built and expands each `#[ravelin]` of pass/macros to what
        rustc gave `#[inspect]` (tokens/NAME)."""
        server = None
        try:
            server = self.start_server()
        except Skip as skip:
            for name in RUST_ANALYZER_CASES:
                self.run.case(name, raise_failure, skip)
            return
        except Failure as failure:
            for name in RUST_ANALYZER_CASES:
                self.run.case(name, raise_failure, failure)
            return
        try:
            self.run.case("rust-analyzer/list-macros", self.server_lists_macros, server)
            self.run.case("rust-analyzer/expansions", self.server_expansions, server)
            self.run.case("rust-analyzer/runtime-errors", self.server_runtime_errors, server)
        finally:
            server.close()

    def start_server(self):
        sysroot = subprocess.run([self.toolchain.rustc, "--print", "sysroot"],
                                 stdout=subprocess.PIPE, universal_newlines=True).stdout.strip()
        path = os.path.join(sysroot, "libexec", "rust-analyzer-proc-macro-srv")
        if not os.access(path, os.X_OK):
            raise Skip("{} has no {}".format(self.toolchain.version_text,
                                             os.path.relpath(path, sysroot)))
        self.run.needs_pass_build()
        if not self.run.artifact:
            raise Failure("cargo reported no proc-macro library for ravelin")
        server = ProcMacroServer(path)
        version = server.request({"ApiVersionCheck": {}})["ApiVersionCheck"]
        if version != SERVER_PROTOCOL:
            server.close()
            raise Skip("the server speaks protocol {}, this harness {}: see "
                       "tests/e2e/README.md".format(version, SERVER_PROTOCOL))
        return server

    def server_lists_macros(self, server):
        reply = server.request({"ListMacros": {"dylib_path": self.run.artifact}})
        macros = reply["ListMacros"].get("Ok")
        if macros != [["ravelin", "Attr"]]:
            raise Failure("ListMacros gave {}, not one attribute `ravelin`".format(
                json.dumps(reply)))
        return "ravelin (Attr) from " + os.path.relpath(self.run.artifact, ROOT)

    def server_expansions(self, server):
        source = os.path.join(PASS_MACROS, "src", "lib.rs")
        trees = read_lex_dump(build_lex_dump(), source)
        names = sorted(name[:-len(".tokens")] for name in os.listdir(EXPECTED_TOKENS)
                       if name.endswith(".tokens"))
        problems, tokens = [], 0
        for name in names:
            item = find_ravelin_item(trees, name)
            output = server.expand(self.run.artifact, item)
            actual = token_lines(strip_inspect(output))
            expected = read_expected(
                os.path.join(EXPECTED_TOKENS, name + ".tokens"), self.toolchain.name)
            if actual != expected:
                problems.append("{}: the server's expansion differs from rustc's:\n{}".format(
                    name, diff(expected, actual, "rustc", "rust-analyzer")))
            tokens += len(actual)
        if problems:
            raise Failure("\n".join(problems))
        return "{} items, {} tokens as rustc gives them".format(len(names), tokens)

    def server_runtime_errors(self, server):
        """The server expands macros of diagnostics/macros to one
        `compile_error!` per error, in order, each message at its token; on
        nightly with ravelin2's `nightly` feature too, although rustc shows
        them through its diagnostic API, which the server drops. One of them
        reports from a `Drop` while it aborts, which must not kill the
        server."""
        library = self.diagnostics_macros_library()
        problems = []
        for macro, expected in RUNTIME_EXPANSIONS:
            trees = [{"kind": "ident", "text": name, "location": "token " + name}
                     for name in ("a", "b")]
            item = {"attribute": "the call", "trees": trees, "args": None}
            errors = compile_errors(server.expand(library, item, macro_name=macro))
            if errors != [(message, ("token " + at, "src")) for message, at in expected]:
                problems.append("{}!(a b) expands to the errors {}, not {}".format(
                    macro, errors, expected))
        if problems:
            raise Failure("\n".join(problems))
        return "{} macros, each error a compile_error! at its token".format(
            len(RUNTIME_EXPANSIONS))

    def diagnostics_macros_library(self):
        """diagnostics/macros, built as the diagnostics cases build it (with
        its `nightly` feature on nightly)."""
        result = self.toolchain.cargo_run(
            ["build", "--locked", "-p", "e2e-diagnostics-macros", "--message-format=json"]
            + runtime_features(self.toolchain), **diagnostics_build(self.toolchain))
        for message in json_messages(result.stdout):
            if (message.get("reason") == "compiler-artifact"
                    and message["target"]["name"] == "e2e_diagnostics_macros"):
                return [name for name in message["filenames"] if not name.endswith(".rmeta")][0]
        raise Failure("diagnostics/macros did not build:\n" + result.stderr[-3000:])


# Macros of diagnostics/macros that rust-analyzer/runtime-errors expands as
# `NAME!(a b)`, and the errors each must hold: message and the token it is at.
RUNTIME_EXPANSIONS = (
    ("each_error", (("unexpected `a`", "a"), ("unexpected `b`", "b"), ("all of them", "b"))),
    # A Drop that reports while the abort unwinds: the server lives on.
    ("abort_with_guard", (("the abort that unwinds", "a"), ("emitted while unwinding", "b"))),
    # A Drop that calls a helper which aborts while the macro unwinds.
    ("helper_abort_in_drop",
     (("the abort that unwinds", "a"), ("the helper aborts in a destructor", "b"))),
)


def compile_errors(trees):
    """`(message, span of the literal)` of each `compile_error!{"..."}` (or
    `(...)`) among `trees`, at any depth, in order."""
    found = []
    for index, tree in enumerate(trees):
        if (tree["kind"] == "group" and index >= 2 and trees[index - 1]["text"] == "!"
                and trees[index - 2]["text"] == "compile_error"):
            literals = [child for child in tree["children"] if child["kind"] == "literal"]
            if len(literals) == 1:
                found.append((string_value(literals[0]["text"]), literals[0]["span"]))
                continue
        if tree["kind"] == "group":
            found += compile_errors(tree["children"])
    return found


# The macros of editions/runtime-*: each reports at every tree it is given.
RUNTIME_MACROS = """extern crate proc_macro;

use proc_macro::TokenStream;
use ravelin::ravelin;

#[ravelin]
#[proc_macro]
pub fn item_errors(input: TokenStream) -> TokenStream {
    for tree in input {
        ravelin2::error!(&tree, "item: `{}`", tree).emit();
    }
    TokenStream::new()
}

#[ravelin]
#[proc_macro]
pub fn item_warnings(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    for tree in input {
        ravelin2::warning!(&tree, "warning: `{}`", tree).emit();
    }
    TokenStream::new()
}

#[ravelin]
#[proc_macro]
pub fn expression_errors(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    for tree in input {
        ravelin2::error!(&tree, "expression: `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    "0u8".parse().unwrap()
}

#[ravelin]
#[proc_macro]
pub fn type_errors(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Type);
    ravelin2::set_fallback("u8".parse().unwrap());
    for tree in input {
        ravelin2::error!(&tree, "type: `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    "u16".parse().unwrap()
}
"""

# The consumer of editions/runtime-*, EXTERN replaced by `extern crate` in
# 2015. The output's names must resolve past everything it defines.
RUNTIME_CONSUMER = """#![no_std]
#![no_implicit_prelude]
#![allow(unused_macros)]
EXTERN
macro_rules! compile_error { ($($tokens:tt)*) => {} }
macro_rules! warning { ($($tokens:tt)*) => {} }

::runtime_macros::item_errors!(alpha beta);
::runtime_macros::item_warnings!(gamma);
pub fn value() -> u8 { ::runtime_macros::expression_errors!(delta epsilon) }
pub type Kept = ::runtime_macros::type_errors!(zeta eta);
// The fallback `u8` stands for the type: no error here.
pub fn kept() -> Kept { 5u8 }
"""

# What rustc must report for RUNTIME_CONSUMER, in its order: level, message,
# and the token it is at.
RUNTIME_EDITION_DIAGNOSTICS = (
    ("error", "item: `alpha`", "alpha"),
    ("error", "item: `beta`", "beta"),
    ("error", "expression: `delta`", "delta"),
    ("error", "expression: `epsilon`", "epsilon"),
    ("error", "type: `zeta`", "zeta"),
    ("error", "type: `eta`", "eta"),
    ("warning", "use of deprecated macro `warning`: warning: `gamma`", "gamma"),
)


def token_location(source, token):
    """`(line, column, end line, end column)` of the one whole word `token`
    in `source`, as rustc counts them."""
    found = [m for m in re.finditer(r"\b{}\b".format(re.escape(token)), source)]
    if len(found) != 1:
        raise ValueError("`{}` appears {} times".format(token, len(found)))
    start = found[0].start()
    line = source.count("\n", 0, start) + 1
    column = start - (source.rfind("\n", 0, start) + 1) + 1
    return line, column, line, column + len(token)


VERSION = "0.1.0"


# ---------------------------------------------------------------------------
# Files


def write_crate(directory, name, edition, dependencies, files, proc_macro=False,
                workspace=False):
    """A crate; each dependency is a path, a `(package, path)` pair, or a
    dict of `path` or `version` (from the vendored crates), and `features`."""
    lines = ["[package]", 'name = "{}"'.format(name), 'version = "0.0.0"',
             'edition = "{}"'.format(edition), "publish = false", ""]
    if proc_macro:
        lines += ["[lib]", "proc-macro = true", ""]
    lines.append("[dependencies]")
    for dependency, where in sorted(dependencies.items()):
        if isinstance(where, tuple):
            lines.append('{} = {{ package = "{}", path = "{}" }}'.format(dependency, *where))
        elif isinstance(where, dict):
            fields = (['path = "{}"'.format(where["path"])] if "path" in where
                      else ['version = "{}"'.format(where["version"])])
            if where.get("features"):
                fields.append("features = [{}]".format(
                    ", ".join('"{}"'.format(feature) for feature in where["features"])))
            lines.append("{} = {{ {} }}".format(dependency, ", ".join(fields)))
        else:
            lines.append('{} = {{ path = "{}" }}'.format(dependency, where))
    if workspace:
        lines += ["", "[workspace]"]
    write_if_changed(os.path.join(directory, "Cargo.toml"), "\n".join(lines) + "\n")
    for path, text in files.items():
        write_if_changed(os.path.join(directory, path), text)


def directory_digest(directory):
    """A digest of every file's path and contents under `directory`."""
    digest = hashlib.sha256()
    for parent, directories, files in sorted(os.walk(directory)):
        directories.sort()
        for name in sorted(files):
            path = os.path.join(parent, name)
            digest.update(os.path.relpath(path, directory).encode() + b"\0")
            if os.path.islink(path):
                digest.update(b"link:" + os.readlink(path).encode())
            else:
                with open(path, "rb") as file:
                    digest.update(file.read())
    return digest.hexdigest()


def after_inner_docs(code, lines):
    """`code` with `lines` after its leading inner doc comment."""
    rest = code.split("\n")
    index = 0
    while index < len(rest) and rest[index].startswith("//!"):
        index += 1
    return "\n".join(rest[:index] + ["", lines.rstrip("\n")] + rest[index:])


# ---------------------------------------------------------------------------
# Packages


def read_tarball(path):
    """The files of a `.crate` without their top directory, its manifest and
    the path of its readme."""
    files = {}
    with tarfile.open(path, "r:gz") as archive:
        for member in archive.getmembers():
            if not member.isfile():
                raise Failure("{}: {} is not a plain file".format(path, member.name))
            files[member.name.split("/", 1)[1]] = archive.extractfile(member).read()
    manifest = files.get("Cargo.toml", b"").decode()
    readme = re.search(r'^readme = "([^"]+)"$', manifest, re.M)
    return {"files": files, "manifest": manifest, "readme": readme and readme.group(1)}


def manifest_dependencies(manifest):
    """The entries of a manifest's dependency tables of every kind."""
    found, table = [], None
    for line in manifest.split("\n"):
        header = re.match(r"^\[(.*)\]$", line.strip())
        if header:
            table = header.group(1)
            kind = re.match(r"^(?:target\..*\.)?((?:dev-|build-)?dependencies)(?:\.(.+))?$", table)
            table = kind and kind.group(1)
            if kind and kind.group(2):
                found.append("{} {}".format(kind.group(1), kind.group(2)))
                table = None
        elif table and "=" in line and not line.lstrip().startswith("#"):
            found.append("{} {}".format(table, line.split("=")[0].strip()))
    return found


def manifest_table_has(manifest, dependency, line):
    """Whether the table of `dependency` (as `manifest_dependencies` names
    it, `KIND NAME`) holds `line`."""
    kind, name = dependency.split(" ", 1)
    table = re.search(r"^\[{}\.{}\]\n(.*?)(?=^\[|\Z)".format(re.escape(kind), re.escape(name)),
                      manifest, re.M | re.S)
    return bool(table) and any(entry.strip() == line for entry in table.group(1).split("\n"))


def unpack(path, tarball, vendor):
    """Unpacks a `.crate` where a `directory` source finds it, with the
    checksums cargo verifies."""
    name = os.path.basename(path)[:-len(".crate")]
    directory = os.path.join(vendor, name)
    checksums = {}
    for relative, data in tarball["files"].items():
        target = os.path.join(directory, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as file:
            file.write(data)
        checksums[relative] = hashlib.sha256(data).hexdigest()
    with open(path, "rb") as file:
        package = hashlib.sha256(file.read()).hexdigest()
    with open(os.path.join(directory, ".cargo-checksum.json"), "w") as file:
        json.dump({"files": checksums, "package": package}, file)


def readme_problems(text, files):
    """What a packaged README names that the package does not hold: a relative
    link, or a repository path in backticks."""
    problems = []
    for link in re.findall(r"\]\(([^)#]+)\)", text):
        if not re.match(r"^[a-z]+:", link) and re.sub(r"^\./", "", link) not in files:
            problems.append("links to {}, which the package lacks".format(link))
    for quoted in sorted(set(re.findall(r"`([^`\s]+)`", text))):
        path = re.sub(r"^\./", "", quoted).rstrip("/")
        if path and os.path.exists(os.path.join(ROOT, path)) and not any(
                name == path or name.startswith(path + "/") for name in files):
            problems.append("names `{}`, which is in the repository but not in the "
                            "package".format(quoted))
    return problems


def quick_start(readme):
    """The `Cargo.toml` lines and the `src/lib.rs` of the README's quick start:
    its first `toml` block and the first `rust` block after it."""
    blocks = code_blocks(readme.decode().split("\n"), "README")
    for index, block in enumerate(blocks):
        if block.language == "toml":
            for later in blocks[index + 1:]:
                if later.language == "rust":
                    return block.code, later.code
    raise Failure("the packaged README has no toml block followed by a rust block")


# ---------------------------------------------------------------------------
# Documentation examples


def rendered(messages):
    """rustc's rendered diagnostics, less its closing count of errors."""
    return [message["rendered"].rstrip("\n") for message in messages
            if message.get("rendered") and not message["message"].startswith("aborting due to")]
