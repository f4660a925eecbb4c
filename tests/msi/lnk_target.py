#!/usr/bin/env python3
"""Reads a shell link (.lnk): prints its target path, working folder and icon location, one a
line (empty where the link has none). Usage: lnk_target.py FILE.lnk"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
    sys.exit("not a shell link: " + sys.argv[1])
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C


def c_string(at, encoding):
    end = data.index(b"\0", at)
    return data[at:end].decode(encoding)


def wide_string(at):
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


if flags & 0x1:  # an item id list comes first
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
target = ""
if flags & 0x2:  # the link information, with the target's local path
    size, header, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, pos)
    if info_flags & 0x1:
        if header >= 0x24:
            target = wide_string(pos + struct.unpack_from("<I", data, pos + 0x1C)[0])
        else:
            target = c_string(pos + base, "mbcs" if sys.platform == "win32" else "latin-1")
        target += c_string(pos + suffix, "latin-1") if suffix else ""
    pos += size
strings = {}
for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"), (0x40, "icon")):
    if flags & bit:
        count = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        if flags & 0x80:  # counted UTF-16
            strings[name] = data[pos:pos + 2 * count].decode("utf-16-le")
            pos += 2 * count
        else:
            strings[name] = data[pos:pos + count].decode("latin-1")
            pos += count
# Some writers count the terminating null character in.
print(target)
print(strings.get("folder", "").rstrip("\0"))
print(strings.get("icon", "").rstrip("\0"))
