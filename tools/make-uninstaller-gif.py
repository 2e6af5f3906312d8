#!/usr/bin/env python3
"""Writes resources/bundle/UninstallerGif.gif and UninstallerGif_Dark.gif: an application tile that
drops into a bin, drawn frame by frame and encoded by tools/gif_writer.py. Run from the
repository root after changing the drawing.
"""
from pathlib import Path

import gif_writer

SIZE = 160
FRAMES = 14

LOOKS = {
    "UninstallerGif": {"background": (255, 255, 255), "tile": (88, 132, 255), "bin": (120, 128, 140),
                       "lid": (90, 98, 110), "mark": (255, 255, 255)},
    "UninstallerGif_Dark": {"background": (37, 38, 45), "tile": (120, 160, 255), "bin": (160, 168, 180),
                            "lid": (200, 206, 216), "mark": (37, 38, 45)},
}
ORDER = ["background", "tile", "bin", "lid", "mark"]


def draw(frame):
    pixels = [[0] * SIZE for _ in range(SIZE)]

    def box(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(SIZE, y1)):
            row = pixels[y]
            for x in range(max(0, x0), min(SIZE, x1)):
                row[x] = colour

    # The bin: a body narrowing towards the bottom and a lid that opens while the tile falls.
    for y in range(96, 148):
        inset = (y - 96) // 8
        box(46 + inset, y, 114 - inset, y + 1, 2)
    for x in range(58, 104, 12):
        box(x, 104, x + 4, 140, 3)
    lift = 10 if 3 <= frame <= FRAMES - 3 else 0
    box(40, 86 - lift, 120, 92 - lift, 3)
    box(72, 80 - lift, 88, 86 - lift, 3)
    # The tile falls from the top into the bin and is gone in the last frames.
    if frame < FRAMES - 2:
        top = 8 + frame * 7
        bottom = min(top + 40, 96 if frame < FRAMES - 4 else 100)
        box(60, top, 100, bottom, 1)
        box(74, top + 10, 86, min(top + 30, bottom), 4)
    return pixels


def encode(look):
    palette = [look[name] for name in ORDER]
    frames = [[value for row in draw(frame) for value in row] for frame in range(FRAMES)]
    return gif_writer.encode(frames, palette, SIZE, SIZE, delays=8)


if __name__ == "__main__":
    for name, look in LOOKS.items():
        Path("resources/bundle", name + ".gif").write_bytes(encode(look))
