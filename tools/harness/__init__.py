"""What the Python harnesses of this repository share: toolchains, files,
cargo's JSON messages and the records #[inspect] writes.

A harness finds this package by putting the repository's `tools/` folder at
the front of `sys.path`, so that it runs from any working directory with the
standard library only.
"""


class Failure(Exception):
    """A check failed; the message says why."""
