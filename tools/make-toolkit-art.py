#!/usr/bin/env python3
"""Writes the toolkit's artwork to resources/bundle/: the three card icons (ShredderIcon.svg,
ExtensionIcon.svg, SimilarImageIcon.svg), the shredder's caution mark (ShredderCaution.svg) and the
shredder's animation in both looks (ShredderGif.gif, ShredderGif_Dark.gif): a sheet sinks into the
shredder and leaves it as strips. Shapes of our own; the finished picture (cleanCompleted.svg) is the
system junk script's. Run from the repository root."""
from pathlib import Path

import gif_writer

OUT = Path("resources/bundle")

ICONS = {
    # A shredder with a sheet going in and strips coming out.
    "ShredderIcon": '<rect x="30" y="10" width="36" height="30" rx="2" fill="#ffffff" stroke="#9aa3b0" stroke-width="2"/>'
                    '<path d="M37 20 H59 M37 27 H59" stroke="#c3c9d2" stroke-width="2"/>'
                    '<rect x="14" y="36" width="68" height="26" rx="6" fill="#2e7cf6"/>'
                    '<rect x="22" y="46" width="52" height="4" rx="2" fill="#17408a"/>'
                    '<path d="M32 64 V86 M42 64 V82 M52 64 V88 M62 64 V80" stroke="#9aa3b0" stroke-width="5" stroke-linecap="round"/>',
    # A puzzle piece.
    "ExtensionIcon": '<path d="M20 30 H38 C38 18 54 18 54 30 H72 V46 C84 46 84 62 72 62 V80 H20 V62 C32 62 32 46 20 46 Z"'
                     ' fill="#8a5cf6" stroke="#5b34c4" stroke-width="2"/>',
    # Two overlapping pictures.
    "SimilarImageIcon": '<rect x="12" y="16" width="52" height="44" rx="6" fill="#ffb02e"/>'
                        '<rect x="32" y="34" width="52" height="44" rx="6" fill="#ffffff" stroke="#2e7cf6" stroke-width="3"/>'
                        '<path d="M36 74 L52 56 L62 66 L70 58 L80 70 V74 Z" fill="#2e7cf6"/>'
                        '<circle cx="70" cy="46" r="5" fill="#2e7cf6"/>',
    # A warning triangle.
    "ShredderCaution": '<path d="M48 10 L88 82 H8 Z" fill="#ffb02e" stroke="#d9850b" stroke-width="4" stroke-linejoin="round"/>'
                       '<path d="M48 34 V58" stroke="#ffffff" stroke-width="8" stroke-linecap="round"/>'
                       '<circle cx="48" cy="70" r="5" fill="#ffffff"/>',
}


def write_icons():
    for name, body in ICONS.items():
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">'
               + body + "</svg>\n")
        (OUT / f"{name}.svg").write_text(svg)


SIZE = 120
BACK, BODY, PAPER, SLOT = 0, 1, 2, 3


def frame(step, steps):
    px = [[BACK] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(SIZE, y1)):
            for x in range(max(0, x0), min(SIZE, x1)):
                px[y][x] = colour

    top, slot = 52, 60
    sink = int(56 * step / (steps - 1))
    # The sheet above the slot, then its strips below the body.
    fill(40, 8 + sink, 80, min(slot, 56 + sink), PAPER)
    if sink > 0:
        for x in range(40, 80, 8):
            fill(x, 88, x + 5, 88 + min(sink, 30), PAPER)
    fill(20, top, 100, 88, BODY)
    fill(28, slot, 92, slot + 4, SLOT)
    return [p for row in px for p in row]


def gif(palette, steps=10):
    frames = [frame(step, steps) for step in range(steps)]
    delays = [40 if step in (0, steps - 1) else 8 for step in range(steps)]
    return gif_writer.encode(frames, palette, SIZE, SIZE, delays=delays)


def main():
    write_icons()
    (OUT / "ShredderGif.gif").write_bytes(gif([(249, 250, 252), (46, 124, 246), (154, 163, 176), (23, 64, 138)]))
    (OUT / "ShredderGif_Dark.gif").write_bytes(gif([(40, 42, 48), (98, 166, 255), (195, 201, 210), (23, 64, 138)]))


if __name__ == "__main__":
    main()
