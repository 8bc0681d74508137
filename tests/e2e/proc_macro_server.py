"""rust-analyzer's proc-macro server, spoken to as rust-analyzer does: one
JSON request per line, token trees in the flat form of its protocol 6; and
the trees of a source file as the standalone lexer gives them, to send.
tests/e2e/README.md describes the protocol."""

import json
import os
import re
import select
import subprocess

from harness import Failure

# The proc-macro server's protocol that `flat_tree` and `read_flat_tree` speak.
SERVER_PROTOCOL = 6
SERVER_TIMEOUT = 60


class ProcMacroServer:
    """rust-analyzer-proc-macro-srv: one JSON request per line on stdin, one
    reply per line on stdout."""

    def __init__(self, path):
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
            raise Failure("the proc-macro server gave no reply in {} s to {}".format(
                SERVER_TIMEOUT, json.dumps(message)[:300]))
        line = self.process.stdout.readline()
        if not line:
            error = self.process.stderr.read()
            raise Failure("the proc-macro server stopped on {}:\n{}".format(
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
            raise Failure("ExpandMacro failed: {}".format(json.dumps(reply)[:3000]))
        return read_flat_tree(result["Ok"], spans)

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


def read_flat_tree(tables, spans):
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
                    raise Failure("literal kind {} in the reply".format(kind))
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


def read_lex_dump(lex_dump, path):
    """The trees of `path` as the standalone lexer gives them: the form of the
    `.tokens` files, read back into trees with their locations."""
    result = subprocess.run([lex_dump, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            encoding="utf-8")
    if result.returncode != 0:
        raise Failure("lex_dump {} failed: {}".format(path, result.stderr.strip()))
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


def find_ravelin_item(trees, name):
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
    raise Failure("no #[ravelin] followed by #[inspect({})] in pass/macros".format(name))
