#!/usr/bin/env python3
"""Writes an Apple icon file from PNG images: make_icns.py OUT.icns TYPE=PNG... (e.g. ic07=128.png).

The format is a big-endian header ('icns', total length) followed by one entry per image
(four-letter type, entry length including its 8-byte header, PNG bytes); no tool here writes it.
"""
import struct
import sys


def main(argv):
    out, pairs = argv[1], argv[2:]
    entries = b""
    for pair in pairs:
        kind, path = pair.split("=", 1)
        if len(kind) != 4:
            sys.exit(f"bad icon type {kind!r}")
        with open(path, "rb") as f:
            data = f.read()
        if not data.startswith(b"\x89PNG\r\n\x1a\n"):
            sys.exit(f"{path} is not a PNG file")
        entries += kind.encode("ascii") + struct.pack(">I", len(data) + 8) + data
    with open(out, "wb") as f:
        f.write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)


if __name__ == "__main__":
    main(sys.argv)
