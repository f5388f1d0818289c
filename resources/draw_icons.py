#!/usr/bin/env python3
"""Draws Tarvex's pictures as 16-colour pixel art and writes them as indexed PNG files.

Every picture is drawn afresh at each size it is needed in (no scaling), from shapes laid out
in unit coordinates and snapped to the pixel grid; every shape gets a one-pixel black outline,
so the result stays crisp at every size from 16 to 48 pixels.

  MBOX0            grey mailbox on a post, red flag raised, no badge
  MBOX1 .. MBOX9   the mailbox (flag down) with a white badge in the lower-left quarter holding
                   the black digit
  MBOX99           the badge holds a black 9 with a small plus sign
  MBOX0E           the badge holds a red E (the last check failed)
  MBOX0W           the badge holds a red exclamation mark (a server session is under way)
  MAINICON         the program's icon: mailbox with red flag on a post standing in grass,
                   16, 22, 24, 32 and 48 px (the window, the About box and the desktop's
                   icon theme)
  ENVELOPE         the message list's small image: a white envelope, red stamp in the upper
                   right corner, blue address lines, 16 x 16

Usage: draw_icons.py [--check] [OUTPUT_DIR]
Writes icons/*.png and tarvex.qrc below OUTPUT_DIR (default: the folder of this script).
With --check nothing is written; the exit status is 1 when a committed file differs from what
this script draws.
"""

import os
import struct
import sys
import zlib

# The 16 colours of the classic VGA / Windows palette. Index 16 is transparent.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
CLEAR = 16

TRAY_SIZES = (16, 22, 24, 32)
# The program's icon also goes into the desktop's icon theme, at its usual sizes.
MAIN_SIZES = (16, 22, 24, 32, 48)

# Glyphs of the badge: a 3 x 5 font for 16 px and a 5 x 7 font for the larger sizes.
FONT_SMALL = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"],
    "3": ["###", "..#", ".##", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"],
    "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"],
    "9": ["###", "#.#", "###", "..#", "###"],
    "E": ["###", "#..", "##.", "#..", "###"],
    "!": [".#.", ".#.", ".#.", "...", ".#."],
}
FONT_LARGE = {
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "#####"],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "!": ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
}
# Bold strokes for the 32 px badge: each glyph pixel becomes 2 x 2.
GLYPH_SCALE = {16: 1, 22: 1, 24: 1, 32: 2}


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[CLEAR] * size for _ in range(size)]

    def set(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = colour

    def mask(self, inside):
        """The pixels whose centre lies inside the shape given in unit coordinates."""
        s = self.size
        return {(x, y) for y in range(s) for x in range(s) if inside((x + 0.5) / s, (y + 0.5) / s)}

    def rect_mask(self, u0, v0, u1, v1):
        """A rectangle snapped to whole pixels: columns round(u0*s) .. round(u1*s)-1."""
        s = self.size
        x0, x1, y0, y1 = round(u0 * s), round(u1 * s), round(v0 * s), round(v1 * s)
        return {(x, y) for y in range(y0, y1) for x in range(x0, x1)}

    def fill(self, pixels, colour):
        for x, y in pixels:
            self.set(x, y, colour)

    def outline(self, pixels, colour=BLACK):
        """Pixels of the shape that touch the outside (4-neighbourhood) get the outline colour."""
        for x, y in pixels:
            if any((x + dx, y + dy) not in pixels for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                self.set(x, y, colour)

    def shape(self, pixels, colour):
        self.fill(pixels, colour)
        self.outline(pixels)


def rounded_box(u0, v0, u1, v1, radius):
    """A box whose two upper corners are rounded, like the top of a mailbox."""
    def inside(u, v):
        if not (u0 <= u <= u1 and v0 <= v <= v1):
            return False
        if v < v0 + radius:
            cu = min(max(u, u0 + radius), u1 - radius)
            return (u - cu) ** 2 + (v - (v0 + radius)) ** 2 <= radius ** 2
        return True
    return inside


def draw_mailbox(c, flag, grass=False):
    s = c.size
    # The post, drawn first so that the box sits on it.
    post = c.rect_mask(0.44, 0.50, 0.59, 1.0)
    if grass:
        post = {(x, y) for x, y in post if y < s - max(2, s // 8)}
    c.shape(post, MAROON)

    # The box: a loaf-shaped body, light on top, shaded below, with the door at its front end.
    box = c.mask(rounded_box(0.06, 0.22, 0.94, 0.60, 0.16))
    c.fill(box, SILVER)
    top = min(y for _, y in box)
    bottom = max(y for _, y in box)
    for x, y in box:
        if y == top + 1 or (s >= 22 and y == top + 2):
            c.set(x, y, WHITE)
        elif y == bottom - 1 or (s >= 24 and y == bottom - 2):
            c.set(x, y, GREY)
    c.outline(box)
    # The door's seam: a dark line a little behind the front end.
    seam = round(0.22 * s)
    for x, y in box:
        if x == seam and top < y < bottom and (x, y - 1) in box and (x, y + 1) in box:
            c.set(x, y, GREY if s < 22 else BLACK)
    # The door's handle.
    hy = round(0.40 * s)
    c.set(round(0.12 * s), hy, BLACK)
    if s >= 24:
        c.set(round(0.12 * s), hy + 1, BLACK)

    if flag:
        # The raised red flag on the far side of the box: a pole with the flag at its top.
        px0 = round(0.70 * s)
        pole = {(x, y) for y in range(round(0.04 * s), round(0.52 * s))
                for x in range(px0, px0 + max(2, round(0.06 * s)))}
        c.shape(pole, GREY)
        pole_right = max(x for x, _ in pole)
        rows = range(round(0.04 * s), round(0.26 * s))
        width = max(4, round(0.22 * s))
        flag_px = {(x, y) for y in rows for x in range(pole_right, pole_right + width)}
        c.shape(flag_px, RED)

    if grass:
        g0 = s - max(2, s // 8)
        turf = {(x, y) for y in range(g0, s) for x in range(round(0.22 * s), round(0.82 * s))}
        c.fill(turf, GREEN)
        for x, y in turf:
            if y == g0 and (x % 3 == 1):
                c.set(x, y - 1, GREEN)
            if y == g0:
                c.set(x, y, LIME)


def draw_glyph(c, glyph, x0, y0, colour, scale):
    for gy, row in enumerate(glyph):
        for gx, ch in enumerate(row):
            if ch == "#":
                for dy in range(scale):
                    for dx in range(scale):
                        c.set(x0 + gx * scale + dx, y0 + gy * scale + dy, colour)


def draw_badge(c, text, colour, plus=False):
    """A white square filling the lower-left quarter, black rim, the glyph centred in it."""
    s = c.size
    half = s // 2
    box = {(x, y) for y in range(s - half, s) for x in range(half)}
    c.shape(box, WHITE)
    font = FONT_SMALL if s < 20 else FONT_LARGE
    scale = GLYPH_SCALE[s]
    glyph = font[text]
    gw, gh = len(glyph[0]) * scale, len(glyph) * scale
    inner = half - 2                       # the white inside of the rim
    if plus:
        # A 9 pushed to the left, a small plus sign at the upper right.
        arm = 1
        gx = 1 + max(0, (inner - gw - (2 * arm + 1) - 1) // 2)
        gy = (s - half) + 1 + (inner - gh + 1) // 2
        draw_glyph(c, glyph, gx, gy, colour, scale)
        cx = min(half - 2 - arm, gx + gw + arm)
        cy = (s - half) + 1 + arm
        for d in range(-arm, arm + 1):
            c.set(cx + d, cy, colour)
            c.set(cx, cy + d, colour)
        return
    gx = 1 + (inner - gw + 1) // 2
    gy = (s - half) + 1 + (inner - gh + 1) // 2
    draw_glyph(c, glyph, gx, gy, colour, scale)


def draw_envelope(c):
    s = c.size
    body = c.rect_mask(1 / 16, 3 / 16, 15 / 16, 13 / 16)
    c.shape(body, WHITE)
    stamp = c.rect_mask(11 / 16, 5 / 16, 14 / 16, 8 / 16)
    c.fill(stamp, RED)
    for y in (round(8 / 16 * s), round(10 / 16 * s)):
        for x in range(round(4 / 16 * s), round(10 / 16 * s)):
            c.set(x, y, BLUE)
    c.set(round(3 / 16 * s), round(5 / 16 * s), NAVY)
    c.set(round(4 / 16 * s), round(5 / 16 * s), NAVY)


def picture(name, size):
    c = Canvas(size)
    if name == "MAINICON":
        draw_mailbox(c, flag=True, grass=True)
    elif name == "ENVELOPE":
        draw_envelope(c)
    elif name == "MBOX0":
        draw_mailbox(c, flag=True)
    else:
        draw_mailbox(c, flag=False)
        tail = name[4:]
        if tail == "99":
            draw_badge(c, "9", BLACK, plus=True)
        elif tail == "0E":
            draw_badge(c, "E", RED)
        elif tail == "0W":
            draw_badge(c, "!", RED)
        else:
            draw_badge(c, tail, BLACK)
    return c


def png_bytes(c):
    """An 8-bit indexed PNG with the 16 colours and one transparent entry; no time stamps."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in c.px)
    plte = b"".join(bytes(rgb) for rgb in PALETTE) + b"\0\0\0"
    trns = b"\xff" * 16 + b"\0"
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", c.size, c.size, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", plte) + chunk(b"tRNS", trns)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def catalogue():
    names = ["MBOX%d" % n for n in range(10)] + ["MBOX99", "MBOX0E", "MBOX0W"]
    items = [(n, size) for n in names for size in TRAY_SIZES]
    items += [("MAINICON", size) for size in MAIN_SIZES]
    items += [("ENVELOPE", 16)]
    return items


def qrc_text(items):
    lines = ["<!DOCTYPE RCC>",
             "<!-- Written by draw_icons.py: every picture under its name, one file per size. -->",
             '<RCC version="1.0">', '  <qresource prefix="/icons">']
    for name, size in items:
        lines.append('    <file alias="%s/%d.png">icons/%s-%d.png</file>' % (name, size, name, size))
    lines += ["  </qresource>", "</RCC>", ""]
    return "\n".join(lines).encode()


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    out = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    items = catalogue()
    files = {os.path.join("icons", "%s-%d.png" % (n, s)): png_bytes(picture(n, s)) for n, s in items}
    files["tarvex.qrc"] = qrc_text(items)
    stale = []
    for rel, data in sorted(files.items()):
        path = os.path.join(out, rel)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(rel)
            except OSError:
                stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    if check and stale:
        print("out of date (run resources/draw_icons.py): " + " ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
