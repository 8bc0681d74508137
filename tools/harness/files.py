"""Writing generated sources and comparing outputs."""

import hashlib
import os


def write_if_changed(path, text):
    """Writes `text` to `path`, making its folder, unless the file already
    holds exactly that: an unchanged file keeps its mtime, so cargo and
    rustc do not rebuild what did not change."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as stream:
            if stream.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(text)


def file_digest(path):
    """The SHA-256 of the file at `path`, in hex."""
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()
