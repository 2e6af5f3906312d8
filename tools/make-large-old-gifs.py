#!/usr/bin/env python3
"""Writes the large and old files animation to resources/bundle/: Large&OldGif.gif (light look) and
Large&OldGif_Dark.gif (dark look). Artwork of our own: a page whose corner clock's hand sweeps round
while a magnifier circles it, on a transparent 200 x 200 canvas. Pure Python (a small GIF89a writer),
so it runs without extra packages. Run from the repository root."""
import math
import struct
from pathlib import Path

SIZE = 200
FRAMES = 16
LOOKS = {
    "Large&OldGif": {"page": (107, 115, 128), "accent": (47, 124, 246), "fill": (236, 240, 246)},
    "Large&OldGif_Dark": {"page": (195, 201, 210), "accent": (98, 166, 255), "fill": (52, 58, 68)},
}
# Palette indexes: 0 transparent, 1 page lines, 2 accent, 3 page fill.


def disc(canvas, cx, cy, r, index):
    for y in range(max(0, int(cy - r)), min(SIZE, int(cy + r) + 1)):
        for x in range(max(0, int(cx - r)), min(SIZE, int(cx + r) + 1)):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                canvas[y][x] = index


def ring(canvas, cx, cy, r, width, index):
    for y in range(max(0, int(cy - r - width)), min(SIZE, int(cy + r + width) + 1)):
        for x in range(max(0, int(cx - r - width)), min(SIZE, int(cx + r + width) + 1)):
            if abs(math.hypot(x - cx, y - cy) - r) <= width / 2:
                canvas[y][x] = index


def line(canvas, x0, y0, x1, y1, width, index):
    steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(steps + 1):
        t = i / steps
        disc(canvas, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, index)


def frame(n):
    canvas = [[0] * SIZE for _ in range(SIZE)]
    # The page with a folded corner.
    for y in range(30, 176):
        for x in range(48, 138):
            if not (x > 112 and y < 30 + (x - 112)):
                canvas[y][x] = 3
    for a, b in [((48, 30), (112, 30)), ((112, 30), (138, 56)), ((138, 56), (138, 176)),
                 ((138, 176), (48, 176)), ((48, 176), (48, 30)), ((112, 30), (112, 56)), ((112, 56), (138, 56))]:
        line(canvas, a[0], a[1], b[0], b[1], 4, 1)
    for y in (80, 100, 120):
        line(canvas, 64, y, 116, y, 4, 1)
    # The clock in the corner: its hand sweeps one turn over the frames.
    disc(canvas, 132, 144, 28, 3)
    ring(canvas, 132, 144, 28, 5, 2)
    angle = 2 * math.pi * n / FRAMES - math.pi / 2
    line(canvas, 132, 144, 132 + 18 * math.cos(angle), 144 + 18 * math.sin(angle), 5, 2)
    line(canvas, 132, 144, 132, 130, 5, 2)
    # A magnifier circling the page.
    orbit = 2 * math.pi * n / FRAMES
    mx, my = 92 + 30 * math.cos(orbit), 104 + 30 * math.sin(orbit)
    ring(canvas, mx, my, 14, 4, 2)
    line(canvas, mx + 10, my + 10, mx + 22, my + 22, 6, 2)
    return canvas


def lzw(pixels, min_code_size=2):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {(i,): i for i in range(clear)}
    next_code, code_size = end + 1, min_code_size + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += code_size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    current = (pixels[0],)
    for p in pixels[1:]:
        candidate = current + (p,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code, code_size = end + 1, min_code_size + 1
        current = (p,)
    emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(look):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0xF1, 0, 0)  # global table of 4 colours
    for colour in [(0, 0, 0), look["page"], look["accent"], look["fill"]]:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"
    for n in range(FRAMES):
        data += b"\x21\xF9\x04" + bytes([0x09]) + struct.pack("<H", 8) + b"\x00\x00"  # 80 ms, restore, index 0 clear
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        pixels = [p for row in frame(n) for p in row]
        encoded = lzw(pixels)
        data += b"\x02"
        for i in range(0, len(encoded), 255):
            chunk = encoded[i:i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3B"
    return bytes(data)


def main():
    folder = Path("resources/bundle")
    for name, look in LOOKS.items():
        (folder / f"{name}.gif").write_bytes(gif(look))


if __name__ == "__main__":
    main()
