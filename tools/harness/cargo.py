"""Reading what cargo and rustc print with `--message-format=json`."""

import json


def json_messages(stdout):
    """The JSON objects among the lines of `stdout`; other lines (a build
    script's output, say) are left out."""
    messages = []
    for line in stdout.splitlines():
        line = line.strip()
        if line.startswith("{"):
            try:
                messages.append(json.loads(line))
            except ValueError:
                pass
    return messages
