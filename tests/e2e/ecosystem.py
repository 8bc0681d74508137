"""Cases of the end-to-end suite about publishing and the tools around rustc.

The packages as a registry would ship them; the documentation and its
examples; editions 2015 to 2024; clippy; rust-analyzer's proc-macro server.
run.py calls `execute(run, harness)` for each toolchain, with `harness` the
run.py module, whose Failure, Skip and helpers these cases use.
README.md describes each case.
"""

import hashlib
import json
import os
import re
import select
import shutil
import subprocess
import tarfile

# The shared harness package; run.py, which loads this module, puts tools/ on
# the path.
from harness.files import write_if_changed

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RUNTIME = os.path.join(ROOT, "runtime")
EDITIONS_DIR = os.path.join(HERE, "editions")
CRATE_README = os.path.join(ROOT, "host", "compiler", "README.md")
RUNTIME_README = os.path.join(RUNTIME, "README.md")
TESTING_SECTION = "Testing your macro's errors"
LIB_RS = os.path.join(ROOT, "host", "compiler", "lib.rs")
PASS_MACROS = os.path.join(HERE, "pass", "macros")
BUILDER = os.path.join(ROOT, "examples", "builder")
BUILDER_VERSIONS = (("ravelin2", "builder-macros", "macros"),
                    ("plain", "builder-macros-plain", "macros-plain"))
EDITIONS = ("2015", "2018", "2021", "2024")
# The first Rust release of each edition that is newer than 1.63.
EDITION_SINCE = {"2024": (1, 85)}
# The proc-macro server's protocol that `flat_tree` and `read_flat_tree` speak.
SERVER_PROTOCOL = 6
SERVER_TIMEOUT = 60
TIMEOUT = 1200


RUST_ANALYZER_CASES = ("rust-analyzer/list-macros", "rust-analyzer/expansions",
                       "rust-analyzer/runtime-errors")


def case_names():
    names = ["docs/rustdoc", "docs/doctests", "docs/examples", "docs/testing-section",
             "package/tarballs",
             "clippy/own-crates", "clippy/expansions", "rust-analyzer/list-macros",
             "rust-analyzer/expansions", "rust-analyzer/runtime-errors"]
    names += ["editions/" + edition for edition in EDITIONS]
    names += ["examples/builder-trybuild", "examples/builder-same-errors",
              "examples/builder-line-counts", "examples/builder-unit-tests"]
    names += ["editions/runtime-" + edition for edition in EDITIONS]
    return names


def execute(run, harness):
    cases = Cases(run, harness)
    run.case("docs/rustdoc", cases.rustdoc)
    run.case("docs/doctests", cases.doctests)
    run.case("docs/examples", cases.doc_examples)
    run.case("docs/testing-section", cases.testing_section)
    run.case("package/tarballs", cases.package_tarballs)
    for edition in EDITIONS:
        run.case("editions/" + edition, cases.edition, edition)
    run.case("examples/builder-trybuild", cases.builder_trybuild)
    run.case("examples/builder-same-errors", cases.builder_same_errors)
    run.case("examples/builder-line-counts", cases.builder_line_counts)
    run.case("examples/builder-unit-tests", cases.builder_unit_tests)
    for edition in EDITIONS:
        run.case("editions/runtime-" + edition, cases.runtime_edition, edition)
    run.case("clippy/own-crates", cases.clippy_own_crates)
    run.case("clippy/expansions", cases.clippy_expansions)
    if any(run.wants(name) for name in RUST_ANALYZER_CASES):
        cases.rust_analyzer()


class Cases:
    def __init__(self, run, harness):
        self.run = run
        self.h = harness
        self.toolchain = run.toolchain
        self.work = os.path.join(harness.BUILD, run.toolchain.name)

    # -- running cargo -----------------------------------------------------------

    def cargo(self, args, cwd, target_dir=None, env=None, what=None):
        """Runs cargo; returns the result, or raises a Failure when it fails and
        `what` names the step."""
        # Before any `--`, whose arguments go to the compiler.
        split = args.index("--") if "--" in args else len(args)
        command = [self.toolchain.cargo] + args[:split] + [
            "--target-dir", target_dir or self.toolchain.target_dir] + args[split:]
        full_env = self.toolchain.env()
        # Cargo would take `rustdoc` from PATH, which may be another toolchain's.
        full_env["RUSTDOC"] = os.path.join(os.path.dirname(self.toolchain.rustc), "rustdoc")
        full_env.update(env or {})
        try:
            result = subprocess.run(command, cwd=cwd, env=full_env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, universal_newlines=True,
                                    timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise self.h.Failure("timed out after {} s: {}".format(TIMEOUT, " ".join(command)))
        if what and result.returncode != 0:
            messages = self.h.json_messages(result.stdout)
            text = self.h.rendered_errors(messages) or (result.stdout + result.stderr)[-4000:]
            raise self.h.Failure("{} failed (exit {}) in {}:\n{}".format(
                what, result.returncode, os.path.relpath(cwd, ROOT), text))
        return result

    def needs_version(self, version, what):
        if self.toolchain.version < version:
            raise self.h.Skip("{} needs Rust {}.{}; this is {}.{}".format(
                what, version[0], version[1], *self.toolchain.version))

    def stable_only(self, what):
        """Clippy's lints are pinned to the stable toolchain's."""
        if self.toolchain.name == "nightly":
            raise self.h.Skip("{} runs on stable only: nightly's lints change from day to "
                              "day".format(what))
        if self.toolchain.name != "stable":
            raise self.h.Skip("{} runs on stable only: Debian's Rust 1.63 comes without "
                              "it".format(what))

    # -- docs ----------------------------------------------------------------------

    def rustdoc(self):
        """Both crates document without a warning, every public item included."""
        result = self.cargo(["doc", "--no-deps", "--offline", "--locked", "-p", "ravelin"], ROOT,
                            target_dir=os.path.join(self.work, "root"),
                            env={"RUSTDOCFLAGS": "-D warnings -D missing_docs"},
                            what="cargo doc with RUSTDOCFLAGS='-D warnings -D missing_docs'")
        if "warning" in result.stderr:
            raise self.h.Failure("cargo doc warned:\n" + result.stderr[-3000:])
        for features in self.runtime_feature_sets():
            result = self.runtime_cargo(["doc", "--no-deps"] + features,
                                        env={"RUSTDOCFLAGS": "-D warnings -D missing_docs"},
                                        what="cargo doc -p ravelin2 {} with RUSTDOCFLAGS='-D "
                                             "warnings -D missing_docs'".format(" ".join(features)))
            if "warning" in result.stderr:
                raise self.h.Failure("cargo doc warned:\n" + result.stderr[-3000:])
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
        full_env = {}
        if self.toolchain.name == "nightly":
            full_env["RUSTFLAGS"] = "-Zallow-features=" + ",".join(self.h.NIGHTLY_FEATURES)
        full_env.update(env or {})
        return self.cargo(args[:split] + ["--offline", "--locked", "--manifest-path",
                                          os.path.join(RUNTIME, "Cargo.toml")] + args[split:],
                          HERE, target_dir=os.path.join(self.work, "runtime"), env=full_env,
                          what=what)

    def doctests(self):
        """The examples that rustdoc can compile compile, on this toolchain."""
        results = [self.cargo(["test", "--doc", "--offline", "--locked", "-p", "ravelin"], ROOT,
                              target_dir=os.path.join(self.work, "root"),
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
            raise self.h.Failure("no doctest ran:\n" + stdout[-2000:])
        return "{} passed, {} ignored (those are built by docs/examples)".format(passed, ignored)

    def doc_examples(self):
        """Each example that rustdoc ignores builds as a procedural macro crate,
        and each one followed by an `error` text block fails, with exactly that
        text on stable and nightly. Rust 1.63 words rustc's own errors
        otherwise, and lays out a multi-line message with one blank line less."""
        examples = doc_examples()
        exact = self.toolchain.name != "msrv"
        problems, built, failed = [], 0, 0
        directory = os.path.join(self.work, "docs-examples")
        shutil.rmtree(directory, ignore_errors=True)
        for example in examples:
            crate = os.path.join(directory, example.name)
            dependencies = {"ravelin": ROOT}
            if "without-runtime" not in example.flags:
                dependencies["ravelin2"] = RUNTIME
            write_crate(crate, example.name, "2021", dependencies, {"src/lib.rs": example.code},
                        proc_macro=True, workspace=True)
            result = self.cargo(["build", "--offline", "--message-format=json"], crate)
            messages = [m["message"] for m in self.h.json_messages(result.stdout)
                        if m.get("reason") == "compiler-message"
                        and self.h.belongs_to(m, crate)]
            shown = rendered(messages)
            if example.expected is None:
                if result.returncode != 0 or shown:
                    problems.append("{}: must build without a warning (exit {}):\n{}{}".format(
                        example.where, result.returncode, "\n\n".join(shown),
                        "" if shown else result.stderr[-2000:]))
                built += 1
                continue
            if result.returncode == 0:
                problems.append("{}: built, but the docs show an error".format(example.where))
                continue
            expected = normalize_text(example.expected)
            actual = normalize_text("\n\n".join(shown))
            if exact and actual != expected:
                problems.append("{}: rustc prints otherwise:\n{}".format(
                    example.where, self.h.diff(expected.split("\n"), actual.split("\n"),
                                               "docs", "rustc")))
            failed += 1
        if problems:
            raise self.h.Failure("\n".join(problems))
        return "{} examples build, {} fail{}".format(
            built, failed, " with the errors shown" if exact else
            " (the text is checked on stable and nightly)")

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
            raise self.h.Failure("runtime/README.md: no Rust example under ## " + TESTING_SECTION)
        flagged = [block.where for block in blocks if block.flags - {"rust"}]
        if flagged:
            raise self.h.Failure("examples that rustdoc would not run: " + ", ".join(flagged))
        crate = os.path.join(self.work, "testing-section")
        features = ["span-locations"] + (["nightly"] if self.toolchain.name == "nightly" else [])
        write_if_changed(os.path.join(crate, "Cargo.toml"), "\n".join([
            "[package]", 'name = "testing-section"', 'version = "0.0.0"', 'edition = "2021"',
            "publish = false", "", "[dependencies]", 'proc-macro2 = "1"', 'quote = "1"',
            'ravelin2 = {{ path = "{}", features = [{}] }}'.format(
                RUNTIME, ", ".join('"{}"'.format(feature) for feature in features)),
            "", "[workspace]", ""]))
        write_if_changed(os.path.join(crate, "src", "lib.rs"), "".join(
            ("//! " + line).rstrip() + "\n" for line in section))
        write_if_changed(os.path.join(crate, ".cargo", "config.toml"),
                         open(os.path.join(HERE, ".cargo", "config.toml"),
                              encoding="utf-8").read())
        env = {}
        if self.toolchain.name == "nightly":
            env["RUSTFLAGS"] = "-Zallow-features=" + ",".join(self.h.NIGHTLY_FEATURES)
        result = self.cargo(["test", "--doc", "--offline"], crate,
                            target_dir=os.path.join(self.work, "testing-section-target"), env=env,
                            what="cargo test --doc on the README's testing section")
        ran = re.findall(r"^test src/lib\.rs - \(line \d+\) \.\.\. ok$", result.stdout, re.M)
        if len(ran) != len(blocks):
            raise self.h.Failure("{} Rust examples, {} doctests passed:\n{}".format(
                len(blocks), len(ran), result.stdout[-3000:]))
        return "{} example(s) run as doctests".format(len(ran))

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
                raise self.h.Failure("cargo package left no {}".format(
                    os.path.relpath(path, ROOT)))
            tarballs[package] = read_tarball(path, self.h)
            self.check_tarball(package, tarballs[package])
            unpack(path, tarballs[package], vendor)

        user = os.path.join(directory, "user")
        toml, code = quick_start(tarballs["ravelin"]["files"][tarballs["ravelin"]["readme"]],
                                 self.h)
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
            raise self.h.Failure("the quick start's answer!() gave {!r}, not 42".format(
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
            raise self.h.Failure("{}-{}.crate:\n{}".format(package, VERSION, "\n".join(problems)))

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
            raise self.h.Failure("user-{} printed {!r}".format(edition, result.stdout))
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

    def builder_env(self):
        """The environment of a build of the builder example. On nightly,
        Debian's proc-macro2 1.0.47 asks for a compiler feature that nightly
        no longer has unless `-Zallow-features` leaves it out; trybuild
        1.0.76 always passes `--target`, so that the flags reach the
        procedural macros' dependencies only as the host's flags. trybuild
        takes its target directory from CARGO_TARGET_DIR, and builds its
        fixtures below it, where the example's source replacement must be too."""
        target = os.path.join(self.work, "builder")
        os.makedirs(target, exist_ok=True)
        shutil.copyfile(os.path.join(BUILDER, ".cargo", "config.toml"),
                        os.path.join(target, "config.toml"))
        os.makedirs(os.path.join(target, ".cargo"), exist_ok=True)
        shutil.move(os.path.join(target, "config.toml"),
                    os.path.join(target, ".cargo", "config.toml"))
        env = {"CARGO_TARGET_DIR": target}
        if self.toolchain.name == "nightly":
            flags = "-Zallow-features=" + ",".join(self.h.NIGHTLY_FEATURES)
            env.update({"RUSTFLAGS": flags, "CARGO_HOST_RUSTFLAGS": flags,
                        "CARGO_UNSTABLE_HOST_CONFIG": "true",
                        "CARGO_UNSTABLE_TARGET_APPLIES_TO_HOST": "true",
                        "CARGO_TARGET_APPLIES_TO_HOST": "false"})
        return env

    def builder_trybuild(self):
        """The example's own tests: its expansions, and its trybuild UI tests
        against their `.stderr` files (with the `nightly` feature on nightly,
        against those of `tests/ui-nightly/`). Twice, and the `.stderr` files
        and their directories stay as they were."""
        if self.toolchain.name == "msrv":
            # rustc 1.63 lays out a multi-line message with one blank line
            # less than the `.stderr` files, which are stable's; the same
            # fixtures are checked on 1.63 by `builder-same-errors`.
            self.cargo(["test", "--offline", "--locked", "-p", "builder-macros", "--test",
                        "expansions"], BUILDER, target_dir=os.path.join(self.work, "builder"),
                       env=self.builder_env(), what="cargo test -p builder-macros")
            return "the expansions' tests; the UI tests run on stable and nightly only"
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
            raise self.h.Failure("the trybuild run changed macros/tests/ (a new or rewritten "
                                 ".stderr file, or a wip/ directory)")
        if not counts[0] or counts[0] != counts[1]:
            raise self.h.Failure("the UI tests ran otherwise the second time: {} then {}".format(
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
                raise self.h.Failure("no unit test passed:\n" + result.stdout[-3000:])
            passed.append("{} passed{}".format(len(names), " with `nightly`" if features else ""))
        return ", ".join(passed)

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
                messages = [m["message"] for m in self.h.json_messages(result.stdout)
                            if m.get("reason") == "compiler-message"
                            and self.h.belongs_to(m, crate_dir)
                            and not self.h.is_closing_count(m["message"])]
                # The same fixture in two crates: only the crates' names differ.
                seen[version] = json.loads(json.dumps(
                    [self.h.diagnostic_summary(m, crate_dir) for m in messages]).replace(
                        "/{}-{}/".format(fixture, version), "/CRATE/"))
                if result.returncode == 0 or not seen[version]:
                    problems.append("{} with {}: built, but it must fail".format(fixture, version))
            if seen["ravelin2"] != seen["plain"]:
                problems.append("{}: the two versions report otherwise:\n{}".format(
                    fixture, self.h.diff(self.h.json_lines(seen["ravelin2"]),
                                         self.h.json_lines(seen["plain"]), "ravelin2", "plain")))
        for version, _, _ in BUILDER_VERSIONS:
            result = self.cargo(["test", "--offline", "-p", "expansions-" + version], workspace,
                                target_dir=target, env=env)
            if result.returncode != 0 or not re.search(r"^test result: ok\. [1-9]",
                                                       result.stdout, re.M):
                problems.append("the expansions' tests fail against {}:\n{}".format(
                    version, (result.stdout + result.stderr)[-3000:]))
        if problems:
            raise self.h.Failure("\n".join(problems))
        return "{} fixtures, the same diagnostics from both; expansions pass with both".format(
            len(fixtures))

    def builder_line_counts(self):
        """The lines of code of each version's `src/lib.rs`: neither blank
        nor a comment (`//`, `///` and `//!` lines alike). The version with
        ravelin2 must be the shorter."""
        counts = {}
        for version, _, directory in BUILDER_VERSIONS:
            with open(os.path.join(BUILDER, directory, "src", "lib.rs"), encoding="utf-8") as file:
                counts[version] = sum(1 for line in file
                                      if line.strip() and not line.strip().startswith("//"))
        if counts["ravelin2"] >= counts["plain"]:
            raise self.h.Failure("with ravelin2: {} lines; with syn::Error and darling alone: {}; "
                                 "the first must be fewer".format(counts["ravelin2"],
                                                                  counts["plain"]))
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
        messages = [m["message"] for m in self.h.json_messages(result.stdout)
                    if m.get("reason") == "compiler-message"
                    and self.h.belongs_to(m, consumer) and m["message"].get("spans")]
        actual = [(m["level"], m["message"], span["line_start"], span["column_start"],
                   span["line_end"], span["column_end"])
                  for m in messages for span in m["spans"] if span["is_primary"]]
        with open(os.path.join(consumer, "src", "lib.rs"), encoding="utf-8") as file:
            source = file.read()
        expected = [(level, text, *token_location(source, token))
                    for level, text, token in RUNTIME_EDITION_DIAGNOSTICS]
        if actual != expected or result.returncode == 0:
            raise self.h.Failure("cargo build exited {}; diagnostics differ:\n{}".format(
                result.returncode, self.h.diff([repr(e) for e in expected],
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
        except self.h.Skip as skip:
            for name in RUST_ANALYZER_CASES:
                self.run.case(name, self.h.raise_failure, skip)
            return
        except self.h.Failure as failure:
            for name in RUST_ANALYZER_CASES:
                self.run.case(name, self.h.raise_failure, failure)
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
            raise self.h.Skip("{} has no {}".format(self.toolchain.version_text,
                                                    os.path.relpath(path, sysroot)))
        self.run.needs_pass_build()
        if not self.run.artifact:
            raise self.h.Failure("cargo reported no proc-macro library for ravelin")
        server = ProcMacroServer(path, self.h)
        version = server.request({"ApiVersionCheck": {}})["ApiVersionCheck"]
        if version != SERVER_PROTOCOL:
            server.close()
            raise self.h.Skip("the server speaks protocol {}, this harness {}: see "
                              "tests/e2e/README.md".format(version, SERVER_PROTOCOL))
        return server

    def server_lists_macros(self, server):
        reply = server.request({"ListMacros": {"dylib_path": self.run.artifact}})
        macros = reply["ListMacros"].get("Ok")
        if macros != [["ravelin", "Attr"]]:
            raise self.h.Failure("ListMacros gave {}, not one attribute `ravelin`".format(
                json.dumps(reply)))
        return "ravelin (Attr) from " + os.path.relpath(self.run.artifact, ROOT)

    def server_expansions(self, server):
        source = os.path.join(PASS_MACROS, "src", "lib.rs")
        trees = read_lex_dump(self.h.build_lex_dump(), source, self.h)
        names = sorted(name[:-len(".tokens")] for name in os.listdir(self.h.EXPECTED_TOKENS)
                       if name.endswith(".tokens"))
        problems, tokens = [], 0
        for name in names:
            item = find_ravelin_item(trees, name, self.h)
            output = server.expand(self.run.artifact, item)
            actual = token_lines(strip_inspect(output))
            expected = self.h.read_expected(
                os.path.join(self.h.EXPECTED_TOKENS, name + ".tokens"), self.toolchain.name)
            if actual != expected:
                problems.append("{}: the server's expansion differs from rustc's:\n{}".format(
                    name, self.h.diff(expected, actual, "rustc", "rust-analyzer")))
            tokens += len(actual)
        if problems:
            raise self.h.Failure("\n".join(problems))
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
            errors = compile_errors(server.expand(library, item, macro_name=macro), self.h)
            if errors != [(message, ("token " + at, "src")) for message, at in expected]:
                problems.append("{}!(a b) expands to the errors {}, not {}".format(
                    macro, errors, expected))
        if problems:
            raise self.h.Failure("\n".join(problems))
        return "{} macros, each error a compile_error! at its token".format(
            len(RUNTIME_EXPANSIONS))

    def diagnostics_macros_library(self):
        """diagnostics/macros, built as the diagnostics cases build it (with
        its `nightly` feature on nightly)."""
        result = self.toolchain.cargo_run(
            ["build", "--locked", "-p", "e2e-diagnostics-macros", "--message-format=json"]
            + self.run.runtime_features(), **self.run.diagnostics_build())
        for message in self.h.json_messages(result.stdout):
            if (message.get("reason") == "compiler-artifact"
                    and message["target"]["name"] == "e2e_diagnostics_macros"):
                return [name for name in message["filenames"] if not name.endswith(".rmeta")][0]
        raise self.h.Failure("diagnostics/macros did not build:\n" + result.stderr[-3000:])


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


def compile_errors(trees, harness):
    """`(message, span of the literal)` of each `compile_error!{"..."}` (or
    `(...)`) among `trees`, at any depth, in order."""
    found = []
    for index, tree in enumerate(trees):
        if (tree["kind"] == "group" and index >= 2 and trees[index - 1]["text"] == "!"
                and trees[index - 2]["text"] == "compile_error"):
            literals = [child for child in tree["children"] if child["kind"] == "literal"]
            if len(literals) == 1:
                found.append((harness.string_value(literals[0]["text"]), literals[0]["span"]))
                continue
        if tree["kind"] == "group":
            found += compile_errors(tree["children"], harness)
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
    """A crate; each dependency is a path or a `(package, path)` pair."""
    lines = ["[package]", 'name = "{}"'.format(name), 'version = "0.0.0"',
             'edition = "{}"'.format(edition), "publish = false", ""]
    if proc_macro:
        lines += ["[lib]", "proc-macro = true", ""]
    lines.append("[dependencies]")
    for dependency, where in sorted(dependencies.items()):
        if isinstance(where, tuple):
            lines.append('{} = {{ package = "{}", path = "{}" }}'.format(dependency, *where))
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


def read_tarball(path, harness):
    """The files of a `.crate` without their top directory, its manifest and
    the path of its readme."""
    files = {}
    with tarfile.open(path, "r:gz") as archive:
        for member in archive.getmembers():
            if not member.isfile():
                raise harness.Failure("{}: {} is not a plain file".format(path, member.name))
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


def quick_start(readme, harness):
    """The `Cargo.toml` lines and the `src/lib.rs` of the README's quick start:
    its first `toml` block and the first `rust` block after it."""
    blocks = code_blocks(readme.decode().split("\n"), "README")
    for index, block in enumerate(blocks):
        if block.language == "toml":
            for later in blocks[index + 1:]:
                if later.language == "rust":
                    return block.code, later.code
    raise harness.Failure("the packaged README has no toml block followed by a rust block")


# ---------------------------------------------------------------------------
# Documentation examples


class CodeBlock:
    def __init__(self, info, code, where):
        words = [word.strip() for word in info.split(",") if word.strip()]
        self.language = "rust" if not words or words[0] not in ("text", "toml", "sh", "console",
                                                                 "json") else words[0]
        self.flags = set(words)
        self.code = code
        self.where = where
        self.expected = None
        self.name = ""


def code_blocks(lines, source, first_line=1):
    """The fenced code blocks of Markdown `lines`, with their info strings."""
    blocks, index = [], 0
    while index < len(lines):
        match = re.match(r"^(\s*)```(.*)$", lines[index])
        if not match:
            index += 1
            continue
        indent, info, start = len(match.group(1)), match.group(2).strip(), index
        body = []
        index += 1
        while index < len(lines) and not re.match(r"^\s*```\s*$", lines[index]):
            body.append(lines[index][indent:] if lines[index][:indent].strip() == ""
                        else lines[index])
            index += 1
        index += 1
        blocks.append(CodeBlock(info, "\n".join(body) + "\n",
                                "{}:{}".format(source, start + first_line)))
    return blocks


def attribute_docs():
    """The doc comment of `pub fn ravelin`, and the line where it starts."""
    with open(LIB_RS, encoding="utf-8") as file:
        lines = file.read().split("\n")
    end = next(index for index, line in enumerate(lines) if line.startswith("pub fn ravelin("))
    start = end
    while start > 0 and (lines[start - 1].startswith("///") or lines[start - 1].startswith("#[")):
        start -= 1
    docs = [re.sub(r"^/// ?", "", line) for line in lines[start:end] if line.startswith("///")]
    return docs, start + 1


def doc_examples():
    """The examples the suite builds: each Rust block that rustdoc ignores or
    expects to fail to compile, with the `error` text block after it, if any."""
    sources = []
    for path in (CRATE_README, RUNTIME_README):
        with open(path, encoding="utf-8") as file:
            sources.append((os.path.relpath(path, ROOT), file.read().split("\n"), 1))
    docs, line = attribute_docs()
    sources.append((os.path.relpath(LIB_RS, ROOT), docs, line))
    examples = []
    for source, lines, first_line in sources:
        blocks = code_blocks(lines, source, first_line)
        for index, block in enumerate(blocks):
            if block.language != "rust" or not block.flags & {"ignore", "compile_fail"}:
                continue
            following = blocks[index + 1] if index + 1 < len(blocks) else None
            if following and following.language == "text" and following.code.startswith(
                    "error"):
                block.expected = following.code
            elif "compile_fail" in block.flags:
                continue  # a doctest only
            # rustdoc hides lines that start with `# `; rustc sees the rest.
            block.code = "\n".join(line for line in block.code.split("\n")
                                   if not re.match(r"^\s*#(\s|$)", line))
            block.name = "example-{}".format(len(examples) + 1)
            examples.append(block)
    return examples


def rendered(messages):
    """rustc's rendered diagnostics, less its closing count of errors."""
    return [message["rendered"].rstrip("\n") for message in messages
            if message.get("rendered") and not message["message"].startswith("aborting due to")]


def normalize_text(text):
    return "\n".join(line.rstrip() for line in text.strip("\n").split("\n"))


# ---------------------------------------------------------------------------
# rust-analyzer's proc-macro server


class ProcMacroServer:
    """rust-analyzer-proc-macro-srv: one JSON request per line on stdin, one
    reply per line on stdout."""

    def __init__(self, path, harness):
        self.h = harness
        env = dict(os.environ)
        # The server refuses to start without it.
        env["RUST_ANALYZER_INTERNALS_DO_NOT_USE"] = "this is unstable"
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env,
                                        universal_newlines=True, bufsize=1)

    def request(self, message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()
        # One reply per request, so nothing waits in the reader's buffer.
        ready, _, _ = select.select([self.process.stdout], [], [], SERVER_TIMEOUT)
        if not ready:
            self.process.kill()
            raise self.h.Failure("the proc-macro server gave no reply in {} s to {}".format(
                SERVER_TIMEOUT, json.dumps(message)[:300]))
        line = self.process.stdout.readline()
        if not line:
            error = self.process.stderr.read()
            raise self.h.Failure("the proc-macro server stopped on {}:\n{}".format(
                json.dumps(message)[:300], error[-3000:]))
        return json.loads(line)

    def expand(self, library, item, macro_name="ravelin"):
        """Expands `#[ravelin(ARGS)]` on `item.trees` as rust-analyzer would
        (or the function-like `macro_name!` when `item.args` is None);
        returns the output as trees whose spans are the input's locations."""
        spans = SpanTable(item)
        reply = self.request({"ExpandMacro": {
            "lib": library,
            "env": [],
            "current_dir": None,
            "macro_body": flat_tree(item["trees"], spans),
            "macro_name": macro_name,
            "attributes": None if item["args"] is None else flat_tree(item["args"], spans),
            "has_global_spans": {"def_site": spans.def_site, "call_site": spans.call_site,
                                 "mixed_site": spans.mixed_site},
        }})
        result = reply.get("ExpandMacro", {})
        if "Ok" not in result:
            raise self.h.Failure("ExpandMacro failed: {}".format(json.dumps(reply)[:3000]))
        return read_flat_tree(result["Ok"], spans, self.h)

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()


class SpanTable:
    """Span ids for the server: one per location of an input token, and the
    call site, which stands for the `#[ravelin]` attribute in the expansion's
    syntax context (`m1`, as the expected files name it)."""

    def __init__(self, item):
        self.spans = []
        self.call_site = self.add((item["attribute"], "m1"))
        self.def_site = self.add(("def-site", "def-site"))
        self.mixed_site = self.add(("mixed-site", "mixed-site"))

    def add(self, span):
        self.spans.append(span)
        return len(self.spans) - 1

    def get(self, span_id):
        return self.spans[span_id] if 0 <= span_id < len(self.spans) else ("?", "span-" +
                                                                            str(span_id))


LITERAL_KINDS = {"byte": 1, "char": 2, "integer": 3, "float": 4, "str": 5, "str_raw": 6,
                 "byte_str": 7, "byte_str_raw": 8, "c_str": 9, "c_str_raw": 10}
NUMBER_SUFFIX = re.compile(r"(?:[iu](?:8|16|32|64|128|size)|f32|f64)$")
NO_SUFFIX = 0xFFFFFFFF


def literal_parts(text):
    """`(kind, raw hashes, symbol, suffix)` of a literal's source text."""
    match = re.match(r'^(b|c)?r(#*)"(.*)"\2$', text, re.S)
    if match:
        kind = {None: "str_raw", "b": "byte_str_raw", "c": "c_str_raw"}[match.group(1)]
        return kind, len(match.group(2)), match.group(3), None
    match = re.match(r'^(b|c)?"(.*)"([A-Za-z_]\w*)?$', text, re.S)
    if match:
        kind = {None: "str", "b": "byte_str", "c": "c_str"}[match.group(1)]
        return kind, 0, match.group(2), match.group(3)
    match = re.match(r"^(b)?'(.*)'([A-Za-z_]\w*)?$", text, re.S)
    if match:
        return ("byte" if match.group(1) else "char"), 0, match.group(2), match.group(3)
    suffix = NUMBER_SUFFIX.search(text)
    number = text[:suffix.start()] if suffix else text
    hexadecimal = number.lower().startswith(("0x", "0b", "0o"))
    kind = "float" if not hexadecimal and re.search(r"[.eE]", number) else "integer"
    return kind, 0, number, suffix.group(0) if suffix else None


def literal_text(kind, hashes, symbol, suffix):
    quoted = {"str": '"{}"', "byte_str": 'b"{}"', "c_str": 'c"{}"', "char": "'{}'",
              "byte": "b'{}'", "str_raw": 'r{h}"{}"{h}', "byte_str_raw": 'br{h}"{}"{h}',
              "c_str_raw": 'cr{h}"{}"{h}'}.get(kind, "{}")
    return quoted.format(symbol, h="#" * hashes) + (suffix or "")


def flat_tree(trees, spans):
    """Trees in the server's flat form, protocol 6: the subtrees breadth first,
    each `[open, close, kind, first, end]` over `token_tree`, whose entries
    are `index << 2 | tag`; leaves as `[span, text, kind, suffix]` (literals),
    `[span, char, spacing]` (puncts) and `[span, text, is_raw]` (idents)."""
    tables = {"subtree": [], "literal": [], "punct": [], "ident": [], "token_tree": [],
              "text": []}
    texts = {}

    def text(value):
        if value not in texts:
            texts[value] = len(tables["text"])
            tables["text"].append(value)
        return texts[value]

    delimiters = {"": 0, "()": 1, "{}": 2, "[]": 3}
    queue = [(spans.call_site, spans.call_site, 0, trees)]
    while queue:
        open_span, close_span, delimiter, children = queue.pop(0)
        first = len(tables["token_tree"])
        tables["subtree"] += [open_span, close_span, delimiter, first, first + len(children)]
        for tree in children:
            span = spans.add((tree["location"], "src"))
            if tree["kind"] == "group":
                index = len(tables["subtree"]) // 5 + len(queue)
                close = spans.add((tree["close"], "src"))
                queue.append((spans.add((tree["open"], "src")), close,
                              delimiters[tree["text"]], tree["children"]))
                tables["token_tree"].append(index << 2 | 0)
            elif tree["kind"] == "literal":
                kind, hashes, symbol, suffix = literal_parts(tree["text"])
                tables["token_tree"].append(len(tables["literal"]) // 4 << 2 | 1)
                tables["literal"] += [span, text(symbol), LITERAL_KINDS[kind] | hashes << 8,
                                      NO_SUFFIX if suffix is None else text(suffix)]
            elif tree["kind"] == "punct":
                tables["token_tree"].append(len(tables["punct"]) // 3 << 2 | 2)
                tables["punct"] += [span, ord(tree["text"]),
                                    1 if tree["spacing"] == "joint" else 0]
            else:
                raw = tree["text"].startswith("r#")
                tables["token_tree"].append(len(tables["ident"]) // 3 << 2 | 3)
                tables["ident"] += [span, text(tree["text"][2:] if raw else tree["text"]),
                                    1 if raw else 0]
    return tables


def read_flat_tree(tables, spans, harness):
    """The server's reply as trees, each span a `(location, context)` pair."""
    kinds = {number: name for name, number in LITERAL_KINDS.items()}
    delimiters = {0: "", 1: "()", 2: "{}", 3: "[]"}

    def subtree(index):
        open_span, close_span, delimiter, first, end = tables["subtree"][index * 5:index * 5 + 5]
        children = []
        for entry in tables["token_tree"][first:end]:
            tag, at = entry & 3, entry >> 2
            if tag == 0:
                children.append(subtree(at))
            elif tag == 1:
                span, symbol, kind, suffix = tables["literal"][at * 4:at * 4 + 4]
                if kind & 0xFF not in kinds:
                    raise harness.Failure("literal kind {} in the reply".format(kind))
                children.append({"kind": "literal", "span": spans.get(span), "text": literal_text(
                    kinds[kind & 0xFF], kind >> 8, tables["text"][symbol],
                    None if suffix == NO_SUFFIX else tables["text"][suffix])})
            elif tag == 2:
                span, char, spacing = tables["punct"][at * 3:at * 3 + 3]
                children.append({"kind": "punct", "span": spans.get(span), "text": chr(char),
                                 "spacing": "joint" if spacing == 1 else "alone"})
            else:
                span, symbol, raw = tables["ident"][at * 3:at * 3 + 3]
                children.append({"kind": "ident", "span": spans.get(span),
                                 "text": ("r#" if raw else "") + tables["text"][symbol]})
        return {"kind": "group", "text": delimiters[delimiter], "open": spans.get(open_span),
                "close": spans.get(close_span), "children": children}

    return subtree(0)["children"]


def strip_inspect(trees):
    """The top-level trees without the `#[inspect(NAME)]` attribute, which
    rustc runs after `#[ravelin]` and so never shows in its record."""
    kept, index = [], 0
    while index < len(trees):
        tree = trees[index]
        following = trees[index + 1] if index + 1 < len(trees) else None
        if (tree["kind"] == "punct" and tree["text"] == "#" and following
                and following["kind"] == "group" and following["text"] == "[]"
                and following["children"] and following["children"][0]["text"] == "inspect"):
            index += 2
            continue
        kept.append(tree)
        index += 1
    return kept


def join_locations(first, last):
    """The location from the start of `first` to the end of `last`."""
    if first[1] != last[1]:
        return first[0], first[1] + "/" + last[1]
    if first == last:
        return first
    return first[0].split("-")[0] + "-" + last[0].split("-")[1], first[1]


def token_lines(trees, depth=0):
    """The lines of an expected `.tokens` file for `trees`."""
    lines = []
    for tree in trees:
        indent = "  " * depth
        if tree["kind"] == "group":
            whole = join_locations(tree["open"], tree["close"])
            contexts = {whole[1], tree["open"][1], tree["close"][1]}
            lines.append(indent + " ".join([
                "group", tree["text"], whole[0], "open", tree["open"][0], "close",
                tree["close"][0], contexts.pop() if len(contexts) == 1 else "/".join(
                    [whole[1], tree["open"][1], tree["close"][1]])]))
            lines += token_lines(tree["children"], depth + 1)
        elif tree["kind"] == "punct":
            lines.append(indent + " ".join(["punct", tree["text"], tree["spacing"],
                                            tree["span"][0], tree["span"][1]]))
        else:
            text = tree["text"].replace("\n", "<LF>").replace("\r", "<CR>").replace("\t", "<TAB>")
            lines.append(indent + " ".join([tree["kind"], text, tree["span"][0],
                                            tree["span"][1]]))
    return lines


def read_lex_dump(lex_dump, path, harness):
    """The trees of `path` as the standalone lexer gives them: the form of the
    `.tokens` files, read back into trees with their locations."""
    result = subprocess.run([lex_dump, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            encoding="utf-8")
    if result.returncode != 0:
        raise harness.Failure("lex_dump {} failed: {}".format(path, result.stderr.strip()))
    root = {"children": []}
    stack = [(-1, root)]
    for line in result.stdout.split("\n"):
        if not line.strip():
            continue
        depth = (len(line) - len(line.lstrip(" "))) // 2
        words = line.split()
        kind = words[0]
        if kind == "group":
            tree = {"kind": "group", "text": words[1], "location": words[2], "open": words[4],
                    "close": words[6], "children": []}
        elif kind == "punct":
            tree = {"kind": "punct", "text": words[1], "spacing": words[2],
                    "location": words[3]}
        else:
            text = line.strip()[len(kind) + 1:].rsplit(" ", 2)[0]
            tree = {"kind": kind, "text": text.replace("<LF>", "\n").replace("<CR>", "\r")
                    .replace("<TAB>", "\t"), "location": words[-2]}
        while stack[-1][0] >= depth:
            stack.pop()
        stack[-1][1]["children"].append(tree)
        if kind == "group":
            stack.append((depth, tree))
    return root["children"]


def is_attribute(trees, index, name=None):
    """Whether `trees[index]` starts an outer attribute (`#` and brackets),
    whose first identifier is `name` if given."""
    if index + 1 >= len(trees):
        return False
    hash_tree, brackets = trees[index], trees[index + 1]
    if hash_tree["kind"] != "punct" or hash_tree["text"] != "#":
        return False
    if brackets["kind"] != "group" or brackets["text"] != "[]":
        return False
    return name is None or (bool(brackets["children"]) and brackets["children"][0]["text"] == name)


def find_ravelin_item(trees, name, harness):
    """The item that `#[ravelin]` gets before `#[inspect(NAME)]`: its other
    attributes in order, then the rest of the function up to its body; the
    arguments of `#[ravelin(...)]`; the attribute's location."""
    for index in range(len(trees)):
        if not (is_attribute(trees, index, "ravelin") and is_attribute(trees, index + 2, "inspect")
                and [t["text"] for t in trees[index + 3]["children"][1]["children"]] == [name]):
            continue
        start = index
        while start >= 2 and is_attribute(trees, start - 2):
            start -= 2
        end, seen_fn = index + 2, False
        while end < len(trees):
            seen_fn = seen_fn or (trees[end]["kind"] == "ident" and trees[end]["text"] == "fn")
            end += 1
            if seen_fn and trees[end - 1]["kind"] == "group" and trees[end - 1]["text"] == "{}":
                break
        attribute = trees[index + 1]["children"]
        args = attribute[1]["children"] if len(attribute) > 1 else []
        location = join_locations((trees[index]["location"], "m1"),
                                  (trees[index + 1]["location"], "m1"))[0]
        return {"trees": trees[start:index] + trees[index + 2:end], "args": args,
                "attribute": location}
    raise harness.Failure("no #[ravelin] followed by #[inspect({})] in pass/macros".format(name))
