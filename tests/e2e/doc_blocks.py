"""The code blocks of the documentation, and the marks that tie each to what
the suite builds.

The documents are the three READMEs and the doc comments of both crates'
Rust sources. A mark is an HTML comment on the line right before a fence,
invisible where the Markdown is rendered:

    <!-- fixture: NAME -->               the Rust block is the src/lib.rs of
                                         a procedural macro crate NAME
    <!-- fixture: NAME, uses MACROS -->  ... of a library crate NAME that
                                         depends on the macro crate MACROS
    <!-- excerpt: PATH -->               the block's lines (Rust or not) are
                                         lines of the repository's file PATH,
                                         as they are
    <!-- doctest: CASE -->               the Rust block runs as a doctest in
                                         the case CASE (docs/testing-section)
    <!-- rustc output of NAME on TOOLCHAIN ... -->
                                         the text block is what rustc prints
                                         for the fixture NAME, whole, on each
                                         TOOLCHAIN named (stable, nightly,
                                         msrv, or nightly-feature: nightly
                                         with ravelin2's `nightly` feature)

Fixture names belong to their document. ecosystem.py's `docs/examples`
builds the fixtures; `problems` is what it checks before building.
"""

import dataclasses
import os
import re
import subprocess
from typing import Dict, List, Optional, Set

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# Markdown documents, and whether rustdoc reads them (and so runs their
# Rust blocks as doctests).
MARKDOWN = (("README.md", False), ("runtime/README.md", False),
            ("host/compiler/README.md", True))
RUST_SOURCES = ("host/compiler", "runtime/src")
TOOLCHAINS = ("stable", "nightly", "msrv", "nightly-feature")
# Every shown output is checked at least on these.
REQUIRED_TOOLCHAINS = ("stable", "msrv")
NOT_RUST = ("text", "toml", "sh", "console", "json")

MARK_RE = re.compile(r"^\s*<!--\s*(.*?)\s*-->\s*$")
FIXTURE_RE = re.compile(r"^fixture: ([a-z0-9-]+)(?:, uses ([a-z0-9-]+))?$")
EXCERPT_RE = re.compile(r"^excerpt: (\S+)$")
DOCTEST_RE = re.compile(r"^doctest: docs/testing-section$")
OUTPUT_RE = re.compile(r"^rustc output of ([a-z0-9-]+) on ([a-z -]+)$")


@dataclasses.dataclass
class CodeBlock:
    """A fenced block: its language, the words of its info string, its text,
    where it is, and its mark, if any."""

    language: str
    flags: Set[str]
    code: str
    where: str
    mark: Optional[str] = None

    @classmethod
    def from_info(cls, info, code, where, mark=None):
        words = [word.strip() for word in re.split(r"[,\s]+", info) if word.strip()]
        language = "rust" if not words or words[0] not in NOT_RUST else words[0]
        return cls(language, set(words), code, where, mark)

    def is_rustc_output(self):
        return self.language in ("text", "console") and re.match(
            r"^(error|warning)(\[E\d+\])?:", self.code) is not None

    def is_example(self):
        return self.language == "rust"


@dataclasses.dataclass
class Fixture:
    """A crate made of a Rust block: a procedural macro crate, or a library
    that uses one (`uses`)."""

    name: str
    document: str
    block: CodeBlock
    uses: Optional[str] = None
    outputs: Dict[str, CodeBlock] = dataclasses.field(default_factory=dict)

    @property
    def code(self):
        # rustdoc hides lines that start with `# `; rustc sees the rest.
        return "\n".join(line for line in self.block.code.split("\n")
                         if not re.match(r"^\s*#(\s|$)", line))

    def fails(self, shown_as):
        """Whether the outputs of its build for `shown_as` show an error, so
        that the build must fail: its own, or where it has none, those of
        the toolchains (`nightly-feature` apart, which reports otherwise)."""
        if shown_as in self.outputs:
            blocks = [self.outputs[shown_as]]
        else:
            blocks = [block for name, block in self.outputs.items()
                      if (name == "nightly-feature") == (shown_as == "nightly-feature")]
        return any(re.search(r"^error(\[E\d+\])?:", block.code, re.M) for block in blocks)


@dataclasses.dataclass
class Document:
    path: str
    rustdoc: bool
    blocks: List[CodeBlock]


def code_blocks(lines, source, first_line=1):
    """The fenced code blocks of Markdown `lines`, with their info strings
    and the mark on the line before each."""
    blocks, index = [], 0
    while index < len(lines):
        match = re.match(r"^(\s*)```(.*)$", lines[index])
        if not match:
            index += 1
            continue
        indent, info, start = len(match.group(1)), match.group(2).strip(), index
        mark = MARK_RE.match(lines[index - 1]) if index > 0 else None
        body = []
        index += 1
        while index < len(lines) and not re.match(r"^\s*```\s*$", lines[index]):
            body.append(lines[index][indent:] if lines[index][:indent].strip() == ""
                        else lines[index])
            index += 1
        index += 1
        blocks.append(CodeBlock.from_info(info, "\n".join(body) + "\n",
                                          "{}:{}".format(source, start + first_line),
                                          mark and mark.group(1)))
    return blocks


def doc_comment_runs(text):
    """Each run of `///` or `//!` lines of Rust source `text`, as the lines
    without their comment markers and the line number of the first."""
    runs, current, start = [], [], 0
    for number, line in enumerate(text.split("\n"), 1):
        match = re.match(r"^\s*//[/!](?!/) ?(.*)$", line)
        if match:
            if not current:
                start = number
            current.append(match.group(1))
        elif current:
            runs.append((current, start))
            current = []
    if current:
        runs.append((current, start))
    return runs


def documents():
    """Every document, its blocks in order."""
    found = []
    for path, rustdoc in MARKDOWN:
        with open(os.path.join(ROOT, path), encoding="utf-8") as file:
            found.append(Document(path, rustdoc, code_blocks(file.read().split("\n"), path)))
    for directory in RUST_SOURCES:
        for name in sorted(os.listdir(os.path.join(ROOT, directory))):
            if not name.endswith(".rs"):
                continue
            path = os.path.join(directory, name)
            with open(os.path.join(ROOT, path), encoding="utf-8") as file:
                runs = doc_comment_runs(file.read())
            blocks = []
            for lines, first_line in runs:
                blocks += code_blocks(lines, path, first_line)
            found.append(Document(path, True, blocks))
    return found


def fixtures_and_problems(docs):
    """The fixtures of every document, each with the outputs shown for it,
    and what is wrong with the marks: a block that needs a mark and has
    none, a mark that names what is not there."""
    fixtures, problems = [], []
    for document in docs:
        named = {}
        for block in document.blocks:
            mark = block.mark or ""
            fixture, excerpt, output, doctest = (FIXTURE_RE.match(mark), EXCERPT_RE.match(mark),
                                                 OUTPUT_RE.match(mark), DOCTEST_RE.match(mark))
            if block.mark is not None and not (fixture or excerpt or output or doctest):
                if re.match(r"^(fixture|excerpt|rustc output|doctest)\b", mark):
                    problems.append("{}: a mark that reads otherwise: <!-- {} -->".format(
                        block.where, mark))
                continue
            if block.is_example():
                if output:
                    problems.append("{}: an output mark on a Rust block".format(block.where))
                elif fixture:
                    name, uses = fixture.groups()
                    if name in named:
                        problems.append("{}: a second fixture named {}".format(
                            block.where, name))
                    elif uses and (uses not in named or named[uses].uses):
                        problems.append("{}: uses {}, which is no macro fixture before "
                                        "it".format(block.where, uses))
                    else:
                        named[name] = Fixture(name, document.path, block, uses)
                        fixtures.append(named[name])
                elif excerpt:
                    problems += excerpt_problems(block, excerpt.group(1))
                elif doctest:
                    pass
                elif not document.rustdoc:
                    problems.append("{}: a Rust example that nothing compiles: mark it as a "
                                    "fixture or an excerpt".format(block.where))
                elif "ignore" in block.flags:
                    problems.append("{}: an ignored example without a fixture or an excerpt "
                                    "named beside it".format(block.where))
            elif block.is_rustc_output():
                if not output:
                    problems.append("{}: rustc's output without a mark naming its fixture "
                                    "and toolchains".format(block.where))
                    continue
                name, toolchains = output.group(1), output.group(2).split()
                unknown = [name for name in toolchains if name not in TOOLCHAINS]
                if unknown or not toolchains:
                    problems.append("{}: no toolchain {}".format(block.where, " ".join(unknown)))
                elif name not in named:
                    problems.append("{}: the output of {}, which is no fixture before it in "
                                    "{}".format(block.where, name, document.path))
                else:
                    for toolchain in toolchains:
                        if toolchain in named[name].outputs:
                            problems.append("{}: a second output of {} on {}".format(
                                block.where, name, toolchain))
                        named[name].outputs[toolchain] = block
            elif excerpt:
                problems += excerpt_problems(block, excerpt.group(1))
            elif fixture or output or doctest:
                problems.append("{}: a mark on a block that is neither Rust nor rustc's "
                                "output".format(block.where))
    for fixture in fixtures:
        missing = [name for name in REQUIRED_TOOLCHAINS if name not in fixture.outputs]
        if fixture.outputs and missing:
            problems.append("{}: its output is shown for {}, not for {}".format(
                fixture.block.where, ", ".join(sorted(fixture.outputs)), ", ".join(missing)))
    return fixtures, problems


def dedent(lines):
    """`lines` without the indentation they all share."""
    indents = [len(line) - len(line.lstrip()) for line in lines if line.strip()]
    common = min(indents, default=0)
    return [line[common:] for line in lines]


def excerpt_problems(block, path):
    """An excerpt must be lines of a file of the repository, one after the
    other, as they are there, give or take an indentation they all share; of a Rust source, also lines of a doc
    comment's example as rustdoc shows it (without its hidden lines)."""
    full = os.path.join(ROOT, path)
    tracked = subprocess.run(["git", "ls-files", "--error-unmatch", path], cwd=ROOT,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.isfile(full) or tracked.returncode != 0:
        return ["{}: an excerpt of {}, which is no file of the repository".format(
            block.where, path)]
    with open(full, encoding="utf-8") as file:
        text = file.read()
    candidates = [[line.rstrip() for line in text.split("\n")]]
    if path.endswith(".rs"):
        for lines, first_line in doc_comment_runs(text):
            for shown in code_blocks(lines, path, first_line):
                candidates.append([line.rstrip() for line in shown.code.split("\n")
                                   if not re.match(r"^\s*#(\s|$)", line)])
    wanted = dedent([line.rstrip() for line in block.code.rstrip("\n").split("\n")])
    for lines in candidates:
        for start in range(len(lines) - len(wanted) + 1):
            if dedent(lines[start:start + len(wanted)]) == wanted:
                return []
    return ["{}: not lines of {} as they are there".format(block.where, path)]


def normalize_text(text, keep_spaces=False):
    """`text` without blank lines around it, and without the spaces that end
    its lines unless `keep_spaces`."""
    lines = text.strip("\n").split("\n")
    return "\n".join(lines if keep_spaces else (line.rstrip() for line in lines))


def shows_spaces(text):
    """Whether a shown output writes out the spaces that end a line (as
    rustc prints them in a message's blank-looking lines): it is then
    compared with them."""
    return any(line != line.rstrip() for line in text.split("\n"))
