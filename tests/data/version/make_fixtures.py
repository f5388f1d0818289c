#!/usr/bin/env python3
"""Writes the version-block fixtures of this folder (rerun after changing it).

A writer of its own, apart from the program's, so that the reader is checked against blocks that
the program did not make. Every fixture has bytes around the block and a false start (the root's
key without a whole block behind it), as a program file has where its reader's code names the key.

  no-block.bin            no version block at all, only a false start
  comments-second.bin     two translations: the first lacks "Comments" and has an empty
                          "LegalCopyright", the second has both
  short-translations.bin  the four strings, but a translation list of 2 bytes
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def align(out):
    while len(out) % 4:
        out.append(0)


def node(out, key, value=b"", children=()):
    """Appends one node to out (a bytearray that starts at the block's start)."""
    align(out)
    start = len(out)
    out += struct.pack("<HH", 0, len(value))
    out += key + b"\0"
    align(out)
    out += value
    for child in children:
        child(out)
    struct.pack_into("<H", out, start, len(out) - start)


def block(version, tables, translations=None):
    """tables: [(language, code page, [(name, value bytes)])]."""
    fixed = struct.pack("<II", 0xFEEF04BD, 0x00010000)
    ms = version[0] << 16 | version[1]
    ls = version[2] << 16 | version[3]
    fixed += struct.pack("<IIII", ms, ls, ms, ls)
    if translations is None:
        translations = b"".join(struct.pack("<HH", lang, cp) for lang, cp, _ in tables)

    def string_table(lang, cp, strings):
        key = b"%04x%04x" % (lang, cp)
        return lambda out: node(out, key, children=[
            (lambda name, value: lambda o: node(o, name, value + b"\0"))(name, value)
            for name, value in strings])

    out = bytearray()
    node(out, b"VS_VERSION_INFO", fixed, [
        lambda o: node(o, b"StringFileInfo", children=[string_table(*t) for t in tables]),
        lambda o: node(o, b"VarFileInfo", children=[lambda o2: node(o2, b"Translation", translations)]),
    ])
    return bytes(out)


# Bytes around the block: the block may start at any offset of a file.
PREFIX = b"\x7fELF" + bytes(range(256)) * 3 + b"false start: \x10\x00\x00\x00VS_VERSION_INFO\0 ..." + b"x" * 7
SUFFIX = b"\0" * 5 + b"trailing bytes of the program file"

ALL_FOUR = [
    (b"FileDescription", b"Fixture program"),
    (b"FileVersion", b"2.3.4"),
    (b"LegalCopyright", b"Copyright (C) fixture"),
    (b"Comments", b"Only translation"),
]


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


write("no-block.bin", PREFIX + SUFFIX)
write("comments-second.bin", PREFIX + block((2, 3, 4, 0), [
    (0x0409, 0x04E4, [
        (b"FileDescription", b"First description"),
        (b"FileVersion", b"2.3.4"),
        (b"LegalCopyright", b""),
    ]),
    (0x0419, 0x04E3, [
        (b"FileDescription", b"Second description"),
        (b"LegalCopyright", b"Second copyright"),
        (b"Comments", b"Second comments"),
    ]),
]) + SUFFIX)
write("short-translations.bin", PREFIX + block((2, 3, 4, 0), [(0x0409, 0x04E4, ALL_FOUR)],
                                              translations=b"\x09\x04") + SUFFIX)
