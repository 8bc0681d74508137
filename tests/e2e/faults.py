"""The fault/* cases: faults at the boundary, from a `fault-injection` build
of ravelin by real rustc. README.md describes them."""

import os
import re
import subprocess
import time

from common import HERE, ROOT, belongs_to, is_error
from harness import Failure
from harness.cargo import json_messages

# Crates that set off the faults of a `fault-injection` build (a workspace of
# their own), the help line rustc must show for each, and the strings that
# only such a build holds.
FAULT_DIR = os.path.join(HERE, "fault")
FAULT_CASES = (
    ("out-of-memory", r"message: ravelin: internal error: out of memory"),
    ("host-panic", r"message: ravelin: internal error: the host could not read the contents of "
                   r"group \d+: a panic injected into a host callback"),
)
FAULT_TRIGGERS = (b"ravelin_inject_out_of_memory", b"ravelin_inject_host_panic")
FAULT_TIMEOUT = 600
FAULT_NAMES = tuple(name for name, _ in FAULT_CASES)


class Faults:
    """The fault/* cases of one toolchain; the fault build is made once."""

    def __init__(self, toolchain):
        self.toolchain = toolchain
        self.fault_artifact = None

    def check_fault(self, name):
        """A fault injected into the core or the host gives one rustc error at
        `#[ravelin]` that names ravelin: no abort, no hang, no panic text."""
        help_pattern = dict(FAULT_CASES)[name]
        crate_dir = os.path.join(FAULT_DIR, name)
        with open(os.path.join(FAULT_DIR, "Cargo.lock"), "rb") as file:
            lock_before = file.read()
        started = time.time()
        result, messages = self.build_fault(name)
        seconds = time.time() - started
        for sign in ("signal:", "SIGABRT", "SIGSEGV", "internal compiler error", "panicked at",
                     "core dumped"):
            if sign in result.stderr:
                raise Failure("rustc did not fail cleanly ({!r}):\n{}".format(
                    sign, result.stderr[-3000:]))
        if result.returncode == 0:
            raise Failure("the crate built, but the fault must stop it")
        errors = [m["message"] for m in messages if m.get("reason") == "compiler-message"
                  and belongs_to(m, crate_dir) and is_error(m["message"])]
        if len(errors) != 1:
            raise Failure("{} errors, not one:\n{}".format(
                len(errors), "\n".join(e.get("rendered") or e["message"] for e in errors)
                or result.stderr[-3000:]))
        error = errors[0]
        # File names are relative to this workspace, not to tests/e2e.
        where = [(os.path.relpath(os.path.join(FAULT_DIR, span["file_name"]), crate_dir),
                  span["line_start"], span["column_start"], span["line_end"], span["column_end"])
                 for span in error["spans"] if span["is_primary"]]
        with open(os.path.join(crate_dir, "src", "lib.rs"), encoding="utf-8") as file:
            line = file.read().split("\n").index("#[ravelin]") + 1
        problems = []
        if error["message"] != "custom attribute panicked":
            problems.append("message {!r}, not 'custom attribute panicked'".format(
                error["message"]))
        if where != [(os.path.join("src", "lib.rs"), line, 1, line, 11)]:
            problems.append("the error is at {}, not at #[ravelin] on line {}".format(where, line))
        helps = [child["message"] for child in error.get("children", [])]
        if len(helps) != 1 or not re.fullmatch(help_pattern, helps[0]):
            problems.append("help {!r} does not match {!r}".format(helps, help_pattern))
        with open(os.path.join(FAULT_DIR, "Cargo.lock"), "rb") as file:
            if file.read() != lock_before:
                problems.append("cargo rewrote tests/e2e/fault/Cargo.lock")
        if problems:
            raise Failure("\n".join(problems) + "\nrendered:\n" + (error.get("rendered") or ""))
        return "{} ({:.0f} s)".format(helps[0], seconds)

    def build_fault(self, name):
        """Builds fault/NAME, noting the fault-injection build of ravelin."""
        command = [self.toolchain.cargo, "build", "--locked", "-p", "e2e-fault-" + name,
                   "--message-format=json", "--target-dir", self.toolchain.target_dir]
        try:
            result = subprocess.run(command, cwd=FAULT_DIR, env=self.toolchain.env(),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    universal_newlines=True, timeout=FAULT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("no result after {} s: rustc hangs".format(FAULT_TIMEOUT))
        messages = json_messages(result.stdout)
        for message in messages:
            if (message.get("reason") == "compiler-artifact"
                    and message.get("target", {}).get("name") == "ravelin"):
                self.fault_artifact = [f for f in message["filenames"]
                                       if f.endswith((".so", ".dylib", ".dll"))][0]
        return result, messages

    def check_absent(self, artifact):
        """The faults exist only in a `fault-injection` build: the proc-macro
        library `artifact` of a normal build holds none of their triggers, a
        fault build's holds all of them."""
        if not self.fault_artifact:
            self.build_fault(FAULT_CASES[0][0])
        if not self.fault_artifact:
            raise Failure("cargo reported no fault-injection build of ravelin")
        with open(artifact, "rb") as file:
            normal = file.read()
        with open(self.fault_artifact, "rb") as file:
            faulty = file.read()
        present = [t.decode() for t in FAULT_TRIGGERS if t in normal]
        missing = [t.decode() for t in FAULT_TRIGGERS if t not in faulty]
        if present:
            raise Failure("{} holds {}".format(os.path.relpath(artifact, ROOT),
                                               ", ".join(present)))
        if missing:
            raise Failure("the fault build {} lacks {}".format(
                os.path.relpath(self.fault_artifact, ROOT), ", ".join(missing)))
        return "{} triggers in {}, none in {}".format(
            len(FAULT_TRIGGERS), os.path.basename(self.fault_artifact),
            os.path.basename(artifact))
