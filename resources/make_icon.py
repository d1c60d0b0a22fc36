#!/usr/bin/env python3
"""Renders the launcher icon (a gold shield with an "A" on a dark ember
background) into a Windows .ico with 16, 32, 48 and 256 pixel images.

Usage: make_icon.py OUTPUT.ico

Drawn from geometry with supersampling, so the icon needs no image library
and no binary file in the source tree.
"""
import struct
import sys
import zlib

BACKGROUND = (0x22, 0x19, 0x14)
GOLD_LIGHT = (0xF2, 0xCF, 0x7A)
GOLD_DARK = (0xB8, 0x86, 0x2E)
INK = (0x2A, 0x1C, 0x12)


def inside_shield(x, y):
    """Shield outline in unit coordinates (0..1)."""
    if y < 0.12 or y > 0.92:
        return False
    if y < 0.55:
        return 0.16 <= x <= 0.84
    # Lower part narrows to a point at (0.5, 0.92).
    half = 0.34 * (0.92 - y) / 0.37
    return abs(x - 0.5) <= half


def inside_letter(x, y):
    """A bold "A" inside the shield."""
    if y < 0.24 or y > 0.74:
        return False
    t = (y - 0.24) / 0.50
    centre_half = 0.03 + 0.20 * t
    stroke = 0.085
    left_edge = 0.5 - centre_half
    right_edge = 0.5 + centre_half
    on_legs = (left_edge <= x <= left_edge + stroke) or (right_edge - stroke <= x <= right_edge)
    on_bar = 0.54 <= y <= 0.61 and left_edge <= x <= right_edge
    return on_legs or on_bar


def sample(x, y):
    if inside_shield(x, y):
        if inside_letter(x, y):
            return INK + (255,)
        mix = y
        return tuple(int(a + (b - a) * mix) for a, b in zip(GOLD_LIGHT, GOLD_DARK)) + (255,)
    # Rounded dark square behind the shield.
    dx = max(abs(x - 0.5) - 0.38, 0)
    dy = max(abs(y - 0.5) - 0.38, 0)
    if dx * dx + dy * dy <= 0.12 * 0.12:
        return BACKGROUND + (255,)
    return (0, 0, 0, 0)


def render(size, grid=4):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(grid):
                for sx in range(grid):
                    r, g, b, a = sample((px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = grid * grid
            alpha = acc[3] / n
            if acc[3]:
                row.append((int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]), int(alpha)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bmp(rows):
    """32-bit DIB for the small sizes (older Windows versions want these)."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + b"\x00" * (mask_row * size)


def main():
    images = []
    for size in (16, 32, 48, 256):
        rows = render(size, grid=4 if size <= 48 else 2)
        images.append((size, png(rows) if size == 256 else bmp(rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
