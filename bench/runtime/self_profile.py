"""A reader of rustc's `-Z self-profile` output (`.mm_profdata`), enough
to list its interval events with their names, arguments and times.

The file is a header (`MMPD`, a format version) and pages, each a tag
byte, a little-endian u32 length and that many bytes. Pages of one tag,
in order, make one stream: the events, the string data, or the string
index. Each stream opens with its own magic and version.

- An event is 32 bytes: kind and id (u64 string ids), thread (u32), then
  two 48-bit payloads (start and end in ns for an interval) as two low u32
  halves and one u32 holding both high halves.
- A string is components up to the byte 0xFF: UTF-8 text, or 0xFE and a
  u64 string id whose string goes there.
- A string id at or above FIRST_REGULAR_STRING_ID is its string's offset in
  the data stream plus that constant; lower (virtual) ids are looked up in
  the index, whose entries are (id, offset) pairs of u64s.

This is format version 9, as nightly rustc writes it in 2026; another
version is refused rather than misread.

An event's id with arguments is its label, then each argument after the
byte 0x1E.
"""

import struct

FILE_MAGIC = b"MMPD"
STREAM_MAGICS = {0: b"MMES", 1: b"MMSD", 2: b"MMSI"}
EVENTS, STRING_DATA, STRING_INDEX = 0, 1, 2
HEADER_SIZE = 8
SUPPORTED_VERSIONS = (9,)
EVENT = struct.Struct("<QQIIII")
INDEX_ENTRY = struct.Struct("<QQ")
STRING_REF = struct.Struct("<Q")

MAX_USER_VIRTUAL_STRING_ID = 100_000_000
METADATA_STRING_ID = MAX_USER_VIRTUAL_STRING_ID + 1
INVALID_STRING_ID = METADATA_STRING_ID + 1
FIRST_REGULAR_STRING_ID = METADATA_STRING_ID + 2

TERMINATOR = 0xFF
STRING_REF_TAG = 0xFE
ARGUMENT_SEPARATOR = "\x1e"

INSTANT_END = 0xFFFF_FFFF_FFFF
INTEGER_END = 0xFFFF_FFFF_FFFE


class FormatError(Exception):
    pass


class Interval:
    __slots__ = ("kind", "label", "arguments", "thread", "start", "end")

    def __init__(self, kind, label, arguments, thread, start, end):
        self.kind = kind
        self.label = label
        self.arguments = arguments
        self.thread = thread
        self.start = start
        self.end = end

    @property
    def duration(self):
        return self.end - self.start


def _check_header(data, magic, what):
    if len(data) < HEADER_SIZE or data[:4] != magic:
        raise FormatError("%s does not start with %r" % (what, magic))
    (version,) = struct.unpack_from("<I", data, 4)
    if version not in SUPPORTED_VERSIONS:
        raise FormatError("%s has format version %d; this reader knows %s"
                          % (what, version, SUPPORTED_VERSIONS))


def split_streams(data):
    """The file's streams by page tag, each with its header checked and kept
    (string offsets count it)."""
    _check_header(data, FILE_MAGIC, "the profile")
    pieces = {EVENTS: [], STRING_DATA: [], STRING_INDEX: []}
    position = HEADER_SIZE
    while position < len(data):
        if position + 5 > len(data):
            raise FormatError("a page header is cut off at byte %d" % position)
        tag = data[position]
        (length,) = struct.unpack_from("<I", data, position + 1)
        start = position + 5
        if tag not in pieces or start + length > len(data):
            raise FormatError("a bad page at byte %d (tag %d, %d bytes)" % (position, tag, length))
        pieces[tag].append(data[start:start + length])
        position = start + length
    streams = {tag: b"".join(parts) for tag, parts in pieces.items()}
    for tag, stream in streams.items():
        _check_header(stream, STREAM_MAGICS[tag], "stream %r" % STREAM_MAGICS[tag])
    return streams


class StringTable:
    def __init__(self, data, index):
        self._data = data
        self._index = {}
        if (len(index) - HEADER_SIZE) % INDEX_ENTRY.size:
            raise FormatError("the string index ends within an entry")
        for string_id, address in INDEX_ENTRY.iter_unpack(index[HEADER_SIZE:]):
            self._index[string_id] = address
        self._cache = {}

    def _address(self, string_id):
        if string_id in self._index:
            return self._index[string_id]
        if string_id >= FIRST_REGULAR_STRING_ID:
            return string_id - FIRST_REGULAR_STRING_ID
        raise FormatError("string id %d is in no index entry" % string_id)

    def get(self, string_id):
        cached = self._cache.get(string_id)
        if cached is not None:
            return cached
        data = self._data
        position = self._address(string_id)
        parts = []
        while True:
            if position >= len(data):
                raise FormatError("string %d runs past the data" % string_id)
            byte = data[position]
            if byte == TERMINATOR:
                break
            if byte == STRING_REF_TAG:
                (referred,) = STRING_REF.unpack_from(data, position + 1)
                parts.append(self.get(referred))
                position += 1 + STRING_REF.size
                continue
            end = position
            while end < len(data) and data[end] not in (TERMINATOR, STRING_REF_TAG):
                end += 1
            parts.append(data[position:end].decode("utf-8"))
            position = end
        text = "".join(parts)
        self._cache[string_id] = text
        return text


def intervals(path, kinds=None):
    """The interval events of the profile at `path`, in file order; only
    those of `kinds` (such as "GenericActivity") if given. Some events of
    other kinds name virtual ids that rustc never maps."""
    with open(path, "rb") as stream:
        data = stream.read()
    streams = split_streams(data)
    strings = StringTable(streams[STRING_DATA], streams[STRING_INDEX])
    events = streams[EVENTS]
    if (len(events) - HEADER_SIZE) % EVENT.size:
        raise FormatError("the event stream ends within an event")
    result = []
    for kind_id, event_id, thread, start_low, end_low, high in EVENT.iter_unpack(events[HEADER_SIZE:]):
        start = start_low | ((high >> 16) << 32)
        end = end_low | ((high & 0xFFFF) << 32)
        if end in (INSTANT_END, INTEGER_END):
            continue
        if end < start:
            raise FormatError("an interval ends before it starts: this is not the layout read here")
        kind = strings.get(kind_id)
        if kinds is not None and kind not in kinds:
            continue
        # rustc leaves a few events without a name.
        name = "" if event_id == INVALID_STRING_ID else strings.get(event_id)
        label, *arguments = name.split(ARGUMENT_SEPARATOR)
        result.append(Interval(kind, label, arguments, thread, start, end))
    return result
