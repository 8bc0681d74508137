"""What the benchmarks print about the machine they ran on."""

import re


def cpu_model():
    """The CPU's model name from /proc/cpuinfo, or "unknown CPU"."""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as stream:
            return re.search(r"^model name\s*:\s*(.*)$", stream.read(), re.M).group(1)
    except (OSError, AttributeError):
        return "unknown CPU"
