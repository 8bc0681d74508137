"""What the extreme cases compile against: ravelin, ravelin2 and
e2e-inspect built by cargo, and #[identity] by rustc, for rustc's
`--extern` flags."""

import json
import os
import subprocess

from harness import Failure
from harness.cargo import json_messages
from harness.files import write_if_changed

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
E2E = os.path.join(ROOT, "tests", "e2e")
IDENTITY_SOURCE = os.path.join(HERE, "identity.rs")
TIMEOUT = 1800


class Dependencies:
    """ravelin, ravelin2 and e2e-inspect built by cargo; #[identity] by rustc."""

    def __init__(self, toolchain, build_dir, profile, runtime_features=()):
        self.toolchain = toolchain
        self.build_dir = build_dir
        package = os.path.join(build_dir, "deps")
        os.makedirs(package, exist_ok=True)
        manifest = """[package]
name = "extremes-deps"
version = "0.0.0"
edition = "2021"
publish = false

[lib]
path = "lib.rs"

[dependencies]
ravelin = {{ path = {ravelin} }}
ravelin2 = {{ path = {runtime}, features = {features} }}
e2e-inspect = {{ path = {inspect} }}

[workspace]
""".format(ravelin=json.dumps(ROOT), runtime=json.dumps(os.path.join(ROOT, "runtime")),
           features=json.dumps(list(runtime_features)),
           inspect=json.dumps(os.path.join(E2E, "support", "inspect")))
        write_if_changed(os.path.join(package, "Cargo.toml"), manifest)
        write_if_changed(os.path.join(package, "lib.rs"), "")
        target = os.path.join(build_dir, "target")
        command = [toolchain.cargo, "build", "--offline", "--message-format=json",
                   "--target-dir", target]
        if profile == "release":
            command.append("--release")
        # Cargo builds procedural macros with the build-override profile,
        # at opt-level 0 unless a user raises it; `release` raises it. No
        # case reads debug info or incremental caches, which were most of
        # each target directory.
        env = toolchain.env(dict({"CARGO_PROFILE_DEV_DEBUG": "0", "CARGO_INCREMENTAL": "0"},
                                 **({"CARGO_PROFILE_RELEASE_BUILD_OVERRIDE_OPT_LEVEL": "3"}
                                    if profile == "release" else {})))
        result = subprocess.run(command, cwd=package, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                universal_newlines=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure("building the dependencies failed:\n" + result.stderr[-3000:])
        self.externs = {}
        for message in json_messages(result.stdout):
            if message.get("reason") != "compiler-artifact":
                continue
            name = message["target"]["name"].replace("-", "_")
            if name in ("ravelin", "ravelin2", "e2e_inspect"):
                files = [f for f in message["filenames"] if not f.endswith(".rmeta")]
                self.externs[name] = files[0]
        if sorted(self.externs) != ["e2e_inspect", "ravelin", "ravelin2"]:
            raise Failure("cargo reported artefacts for {} only".format(sorted(self.externs)))
        self.deps_dir = os.path.dirname(self.externs["ravelin2"])
        identity = os.path.join(build_dir, "libextremes_identity.so")
        result = subprocess.run(
            [toolchain.rustc, "--edition", "2021", "--crate-type", "proc-macro",
             "--crate-name", "extremes_identity", IDENTITY_SOURCE, "-o", identity],
            env=toolchain.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            universal_newlines=True)
        if result.returncode != 0:
            raise Failure("building #[identity] failed:\n" + result.stdout)
        self.externs["extremes_identity"] = identity

    def rustc_args(self):
        args = ["-L", "dependency=" + self.deps_dir]
        for name, path in sorted(self.externs.items()):
            args += ["--extern", "{}={}".format(name, path)]
        return args
