"""The Rust toolchains the harnesses build with, and an environment in which
nothing of the caller's changes a build."""

import os
import re
import shutil
import subprocess

from harness import Failure

MSRV = (1, 63)

# What a caller may have set that would change what cargo builds, or where.
BUILD_VARIABLES = ("RUSTC", "RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER", "RUSTUP_TOOLCHAIN",
                   "CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "RUSTFLAGS",
                   "CARGO_ENCODED_RUSTFLAGS", "CARGO_INCREMENTAL")


def clean_env(rustc=None, drop=()):
    """The caller's environment without BUILD_VARIABLES and `drop`, with
    `rustc` as RUSTC when given and cargo's colours off."""
    env = dict(os.environ)
    for var in BUILD_VARIABLES + tuple(drop):
        env.pop(var, None)
    if rustc:
        env["RUSTC"] = rustc
    env["CARGO_TERM_COLOR"] = "never"
    return env


class Toolchain:
    """A cargo and the rustc it builds with; `find_toolchain` fills in the
    version."""

    # Read by the harnesses' own fixtures, so never inherited from the caller.
    HARNESS_VARIABLES = ("RAVELIN_E2E_RECORDS", "RUSTDOC", "RUST_MIN_STACK")

    def __init__(self, name, cargo, rustc):
        self.name = name
        self.cargo = cargo
        self.rustc = rustc
        self.version = None
        self.version_text = None

    def env(self, extra=None):
        env = clean_env(self.rustc, self.HARNESS_VARIABLES)
        env.update(extra or {})
        return env


def rustup_which(name, tool):
    """The path of `tool` in the rustup toolchain `name`, or a Failure that
    says how to install it."""
    if shutil.which("rustup") is None:
        raise Failure("rustup is not installed, so there is no {} toolchain".format(name))
    found = subprocess.run(["rustup", "which", "--toolchain", name, tool],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           universal_newlines=True)
    if found.returncode != 0:
        raise Failure("the rustup toolchain {} is not installed (rustup toolchain "
                      "install {}): {}".format(name, name, found.stderr.strip().split("\n")[0]))
    return found.stdout.strip()


def find_toolchain(name, kind=Toolchain):
    """The toolchain called `name` (a rustup toolchain, or `msrv` for
    Debian's Rust 1.63) as a `kind`, or a Failure that says how to get it."""
    if name == "msrv":
        # Debian's Rust, unless named otherwise (say, rustup's 1.63).
        cargo = os.environ.get("RAVELIN_MSRV_CARGO", "/usr/bin/cargo")
        rustc = os.environ.get("RAVELIN_MSRV_RUSTC", "/usr/bin/rustc")
        missing = [tool for tool in (cargo, rustc) if not os.access(tool, os.X_OK)]
        if missing:
            raise Failure("Rust 1.63 is missing ({}): apt-get install cargo rustc, or name "
                          "another in RAVELIN_MSRV_CARGO and RAVELIN_MSRV_RUSTC".format(
                              ", ".join(missing)))
    else:
        cargo, rustc = rustup_which(name, "cargo"), rustup_which(name, "rustc")
    toolchain = kind(name, cargo, rustc)
    version = subprocess.run([rustc, "--version"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True)
    match = re.match(r"rustc (\d+)\.(\d+)\.\d+", version.stdout)
    if version.returncode != 0 or not match:
        raise Failure("{} --version failed: {}{}".format(rustc, version.stdout, version.stderr))
    toolchain.version = (int(match.group(1)), int(match.group(2)))
    toolchain.version_text = version.stdout.strip()
    if name == "msrv" and toolchain.version != MSRV:
        raise Failure("{} is {}, not Rust {}.{}".format(rustc, toolchain.version_text, *MSRV))
    return toolchain
