#!/usr/bin/env python3
"""Writes the similar-image tool's animation in both looks to resources/bundle/ (SimilarImageGif.gif,
SimilarImageGif_Dark.gif): two overlapping pictures with a magnifier passing over them; at the end the
copy behind is struck through. Shapes of our own; the GIF writer is the toolkit artwork script's.
Run from the repository root."""
import importlib.util
import struct
from pathlib import Path

_spec = importlib.util.spec_from_file_location("toolkit_art", Path(__file__).with_name("make-toolkit-art.py"))
toolkit_art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(toolkit_art)

OUT = Path("resources/bundle")
SIZE = 120
BACK, FRAME, PHOTO, GLASS = 0, 1, 2, 3


def frame(step, steps):
    px = [[BACK] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(SIZE, y1)):
            for x in range(max(0, x0), min(SIZE, x1)):
                px[y][x] = colour

    def picture(x0, y0):
        fill(x0, y0, x0 + 50, y0 + 42, FRAME)
        fill(x0 + 4, y0 + 4, x0 + 46, y0 + 38, PHOTO)
        # A hill and a sun in the frame colour.
        for x in range(x0 + 4, x0 + 46):
            top = y0 + 38 - max(0, 16 - abs(x - (x0 + 22)))
            fill(x, top, x + 1, y0 + 38, FRAME)
        fill(x0 + 34, y0 + 9, x0 + 41, y0 + 16, FRAME)

    picture(52, 44)
    picture(16, 26)
    if step == steps - 1:
        # The copy behind is struck through.
        for i in range(44):
            fill(56 + i, 84 - i, 59 + i, 87 - i, GLASS)
    else:
        cx, cy, r = 26 + int(64 * step / (steps - 2)), 58, 15
        for y in range(cy - r - 2, cy + r + 3):
            for x in range(cx - r - 2, cx + r + 3):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if (r - 2) ** 2 <= d2 <= (r + 2) ** 2 and 0 <= x < SIZE and 0 <= y < SIZE:
                    px[y][x] = GLASS
        for i in range(14):
            fill(cx + 10 + i, cy + 10 + i, cx + 15 + i, cy + 15 + i, GLASS)
    return [p for row in px for p in row]


def gif(palette, steps=12):
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF1, 0, 0) + bytes(sum(palette, ())))
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"
    for step in range(steps):
        delay = 50 if step in (0, steps - 1) else 8
        data += b"\x21\xF9\x04\x00" + struct.pack("<H", delay) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += b"\x02" + toolkit_art.sub_blocks(toolkit_art.lzw_literals(frame(step, steps)))
    return bytes(data + b"\x3B")


def main():
    (OUT / "SimilarImageGif.gif").write_bytes(gif([(249, 250, 252), (46, 124, 246), (255, 176, 46), (60, 66, 78)]))
    (OUT / "SimilarImageGif_Dark.gif").write_bytes(gif([(40, 42, 48), (98, 166, 255), (230, 150, 30), (220, 224, 232)]))


if __name__ == "__main__":
    main()
