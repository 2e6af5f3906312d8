#!/usr/bin/env python3
"""Writes the system junk screens' artwork to resources/bundle/: the scan animations VantorScanGif.gif
(light), VantorScanGif_Dark.gif (Home, dark) and VantorScanGif_Dark2.gif (Done, dark), the network dial
NetworkState.svg / NetworkStateDark.svg, the finished-clean picture cleanCompleted.svg and the Back
buttons' arrow BackArrow.svg / BackArrowDark.svg (in the looks' "MainTextColor"). Drawings of
our own: a radar ring whose sweep turns once. The GIFs are encoded by tools/gif_writer.py.
Run from the repository root."""
import math
from pathlib import Path

import gif_writer

OUT = Path("resources/bundle")
SIZE = 180
FRAMES = 18

# Palettes: background, ring, sweep, blip; the rest of the 16 slots blend sweep into background.
LOOKS = {
    "VantorScanGif": ((247, 248, 250), (214, 220, 229), (47, 124, 246), (255, 160, 64)),
    "VantorScanGif_Dark": ((37, 39, 45), (70, 75, 86), (98, 166, 255), (255, 176, 88)),
    "VantorScanGif_Dark2": ((30, 32, 38), (64, 70, 80), (88, 214, 141), (255, 176, 88)),
}


def palette(look):
    background, ring, sweep, blip = look
    colours = [background, ring, sweep, blip]
    for step in range(12):  # the fading tail of the sweep
        t = (step + 1) / 13
        colours.append(tuple(round(s * (1 - t) + b * t) for s, b in zip(sweep, background)))
    return colours


def frame_pixels(index):
    centre = (SIZE - 1) / 2
    angle = 2 * math.pi * index / FRAMES
    pixels = bytearray(SIZE * SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - centre, y - centre
            r = math.hypot(dx, dy)
            colour = 0
            if 70 <= r <= 76 or 40 <= r <= 43:
                colour = 1
            if r < 70:
                behind = (angle - math.atan2(dy, dx)) % (2 * math.pi)
                if behind < 0.05:
                    colour = 2
                elif behind < 1.2:
                    colour = 4 + min(11, int(behind / 1.2 * 12))
            bx, by = centre + 34 * math.cos(0.8), centre + 34 * math.sin(0.8)
            if math.hypot(x - bx, y - by) < 6 and (angle - 0.8) % (2 * math.pi) < 2.5:
                colour = 3
            pixels[y * SIZE + x] = colour
    return pixels


def write_gif(path, look):
    frames = [frame_pixels(index) for index in range(FRAMES)]
    path.write_bytes(gif_writer.encode(frames, palette(look), SIZE, SIZE, delays=6))


def dial(ring, ticks):
    marks = "".join(
        f'<line x1="{38 + 30 * math.cos(a):.1f}" y1="{38 + 30 * math.sin(a):.1f}" '
        f'x2="{38 + 34 * math.cos(a):.1f}" y2="{38 + 34 * math.sin(a):.1f}"/>'
        for a in (math.radians(135 + 27 * i) for i in range(11)))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="76" height="76" viewBox="0 0 76 76">'
            f'<circle cx="38" cy="38" r="36" fill="none" stroke="{ring}" stroke-width="2"/>'
            f'<g stroke="{ticks}" stroke-width="1.5" stroke-linecap="round">{marks}</g></svg>\n')


def main():
    for name, look in LOOKS.items():
        write_gif(OUT / f"{name}.gif", look)
    for name, colour in (("BackArrow", "#222430"), ("BackArrowDark", "#ECEEF2")):
        (OUT / f"{name}.svg").write_text(
            '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="12" viewBox="0 0 8 12">'
            f'<path d="M6.5 1 L1.5 6 L6.5 11" fill="none" stroke="{colour}" stroke-width="1.6" '
            'stroke-linecap="round" stroke-linejoin="round"/></svg>\n')
    (OUT / "NetworkState.svg").write_text(dial("#d6dce5", "#9aa3b0"))
    (OUT / "NetworkStateDark.svg").write_text(dial("#464b56", "#7d8591"))
    (OUT / "cleanCompleted.svg").write_text(
        '<svg xmlns="http://www.w3.org/2000/svg" width="180" height="180" viewBox="0 0 180 180">'
        '<circle cx="90" cy="90" r="76" fill="#58d68d"/><circle cx="90" cy="90" r="62" fill="#2ecc71"/>'
        '<path d="M58 92 L81 115 L124 68" fill="none" stroke="#ffffff" stroke-width="12" '
        'stroke-linecap="round" stroke-linejoin="round"/></svg>\n')


if __name__ == "__main__":
    main()
