"""The Rust toolchains the harnesses build with, and an environment in which
nothing of the caller's changes a build."""

import dataclasses
import os
import re
import shutil
import subprocess
from typing import Optional, Tuple

from harness import Failure

MSRV = (1, 63)

# What a caller may have set that would change what cargo builds, or where.
BUILD_VARIABLES = ("RUSTC", "RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER", "RUSTUP_TOOLCHAIN",
                   "CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "RUSTFLAGS",
                   "CARGO_ENCODED_RUSTFLAGS", "CARGO_INCREMENTAL")

# The compiler features that ravelin2's `nightly` feature uses.
RUNTIME_NIGHTLY_FEATURES = ("proc_macro_diagnostic", "proc_macro_span")


def clean_env(rustc=None, drop=(), drop_prefixes=()):
    """The caller's environment without BUILD_VARIABLES, `drop` and the
    variables starting with one of `drop_prefixes`, with `rustc` as RUSTC
    when given and cargo's colours off."""
    env = {name: value for name, value in os.environ.items()
           if not (drop_prefixes and name.startswith(tuple(drop_prefixes)))}
    for var in BUILD_VARIABLES + tuple(drop):
        env.pop(var, None)
    if rustc:
        env["RUSTC"] = rustc
    env["CARGO_TERM_COLOR"] = "never"
    return env


def allow_features(env, features=()):
    """`env` with `-Zallow-features=FEATURES` added to its RUSTFLAGS.

    Debian's proc-macro2 1.0.47 turns on a compiler feature that today's
    nightly no longer has, unless the allowed features leave it out; a
    nightly build that reaches it needs this. `features` are those the
    build itself uses (none disallows every unstable feature)."""
    flag = "-Zallow-features=" + ",".join(features)
    env["RUSTFLAGS"] = " ".join(filter(None, [env.get("RUSTFLAGS"), flag]))
    return env


def allow_features_for_host(env, features=()):
    """`env` with allow_features' flag for the host's builds too, for a
    build that passes `--target` (trybuild always does): cargo then gives
    RUSTFLAGS to the target's crates only, and procedural macros and their
    dependencies take the host's flags, which only nightly cargo's unstable
    host config sets."""
    allow_features(env, features)
    env.update({"CARGO_HOST_RUSTFLAGS": env["RUSTFLAGS"], "CARGO_UNSTABLE_HOST_CONFIG": "true",
                "CARGO_UNSTABLE_TARGET_APPLIES_TO_HOST": "true",
                "CARGO_TARGET_APPLIES_TO_HOST": "false"})
    return env


@dataclasses.dataclass
class Toolchain:
    """A cargo and the rustc it builds with; `find_toolchain` fills in the
    version."""

    name: str
    cargo: str
    rustc: str
    version: Optional[Tuple[int, int]] = None
    version_text: Optional[str] = None

    # Read by the harnesses' own fixtures, so never inherited from the caller.
    HARNESS_VARIABLES = ("RAVELIN_E2E_RECORDS", "RUSTDOC", "RUST_MIN_STACK")

    @property
    def rustdoc(self):
        """The rustdoc beside this rustc: cargo would take the one on PATH,
        which may be another toolchain's."""
        return os.path.join(os.path.dirname(self.rustc), "rustdoc")

    def env(self, extra=None, drop=(), drop_prefixes=()):
        """A clean environment for this toolchain's cargo (see clean_env),
        with `extra` on top."""
        env = clean_env(self.rustc, self.HARNESS_VARIABLES + tuple(drop), drop_prefixes)
        if os.path.dirname(self.rustc):
            env["RUSTDOC"] = self.rustdoc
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
    """The toolchain called `name` as a `kind`, or a Failure that says how to
    get it. `name` is a rustup toolchain, `msrv` for Debian's Rust 1.63, or a
    cargo named by path or as a command on PATH, which builds with the rustc
    beside it."""
    if name == "msrv":
        # Debian's Rust, unless named otherwise (say, rustup's 1.63).
        cargo = os.environ.get("RAVELIN_MSRV_CARGO", "/usr/bin/cargo")
        rustc = os.environ.get("RAVELIN_MSRV_RUSTC", "/usr/bin/rustc")
        missing = [tool for tool in (cargo, rustc) if not os.access(tool, os.X_OK)]
        if missing:
            raise Failure("Rust 1.63 is missing ({}): apt-get install cargo rustc, or name "
                          "another in RAVELIN_MSRV_CARGO and RAVELIN_MSRV_RUSTC".format(
                              ", ".join(missing)))
    elif "/" in name or name == "cargo":
        cargo = shutil.which(name)
        if cargo is None:
            raise Failure("no cargo at {}".format(name))
        # rustup's proxies sit side by side too, and follow its default.
        rustc = os.path.join(os.path.dirname(cargo), "rustc")
        if not os.access(rustc, os.X_OK):
            raise Failure("no rustc beside {}".format(cargo))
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
