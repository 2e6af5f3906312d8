#!/usr/bin/env python3
"""Writes the large and old files animation to resources/bundle/: Large&OldGif.gif (light look) and
Large&OldGif_Dark.gif (dark look). Artwork of our own: a page whose corner clock's hand sweeps round
while a magnifier circles it, on a transparent 200 x 200 canvas. Pure Python (tools/gif_writer.py),
so it runs without extra packages. Run from the repository root."""
import math
from pathlib import Path

import gif_writer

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


def gif(look):
    palette = [(0, 0, 0), look["page"], look["accent"], look["fill"]]
    frames = [[p for row in frame(n) for p in row] for n in range(FRAMES)]
    return gif_writer.encode(frames, palette, SIZE, SIZE, delays=8, transparent=True)


def main():
    folder = Path("resources/bundle")
    for name, look in LOOKS.items():
        (folder / f"{name}.gif").write_bytes(gif(look))


if __name__ == "__main__":
    main()
