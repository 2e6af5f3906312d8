#!/usr/bin/env python3
"""Writes the duplicate finder animation to resources/bundle/: DuplicateGif.gif (light look) and
DuplicateGif_Dark.gif (dark look). Artwork of our own: two equal pages, the second sliding out from
behind the first and back, with an equals sign pulsing between them, on a transparent 200 x 200
canvas. Reuses the drawing helpers and the GIF89a writer of make-large-old-gifs.py. Run from the
repository root."""
import importlib.util
import math
from pathlib import Path

_spec = importlib.util.spec_from_file_location("gifs", Path(__file__).with_name("make-large-old-gifs.py"))
gifs = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gifs)

LOOKS = {
    "DuplicateGif": {"page": (107, 115, 128), "accent": (47, 124, 246), "fill": (236, 240, 246)},
    "DuplicateGif_Dark": {"page": (195, 201, 210), "accent": (98, 166, 255), "fill": (52, 58, 68)},
}


def page(canvas, left, top):
    for y in range(top, top + 110):
        for x in range(left, left + 70):
            canvas[y][x] = 3
    for a, b in [((left, top), (left + 70, top)), ((left + 70, top), (left + 70, top + 110)),
                 ((left + 70, top + 110), (left, top + 110)), ((left, top + 110), (left, top))]:
        gifs.line(canvas, a[0], a[1], b[0], b[1], 4, 1)
    for y in (top + 26, top + 46, top + 66):
        gifs.line(canvas, left + 14, y, left + 56, y, 4, 1)


def frame(n):
    canvas = [[0] * gifs.SIZE for _ in range(gifs.SIZE)]
    offset = int(round(54 * (1 - math.cos(2 * math.pi * n / gifs.FRAMES)) / 2))
    page(canvas, 44 + offset, 52)
    page(canvas, 44, 40)
    if offset > 30:
        gifs.line(canvas, 124, 92, 140, 92, 5, 2)
        gifs.line(canvas, 124, 104, 140, 104, 5, 2)
    return canvas


def main():
    gifs.frame = frame
    folder = Path("resources/bundle")
    for name, look in LOOKS.items():
        (folder / f"{name}.gif").write_bytes(gifs.gif(look))


if __name__ == "__main__":
    main()
