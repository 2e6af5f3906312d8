#!/usr/bin/env python3
"""Writes the extensions tool's category pictures to resources/bundle/: for each category stem (the
engine's title without blanks) <stem>.svg, <stem>Dark.svg and <stem>Selected.svg, a white glyph of our
own on a rounded tile (the selected look inverts it); and Home's animation ExtensionGif.gif /
ExtensionGif_Dark.gif: a panel of three plug-in rows whose switches turn on one after the other, on a
transparent 180 x 180 canvas, encoded by tools/gif_writer.py. Run from the repository root."""
from pathlib import Path

import gif_writer

TILES = {"SpotlightPlugins": "#2F7CF6", "SafariExtensions": "#0EA5A4", "InternetPlugins": "#F59E0B"}
DARK_TILES = {"SpotlightPlugins": "#5C9DFF", "SafariExtensions": "#2CC5C3", "InternetPlugins": "#F7B547"}

GLYPHS = {
    # A magnifier.
    "SpotlightPlugins": '<circle cx="12.5" cy="12.5" r="5" fill="none" stroke="{c}" stroke-width="2"/>'
                        '<path d="M16.2 16.2 L21 21" stroke="{c}" stroke-width="2" stroke-linecap="round"/>',
    # A panel with two sliders.
    "SafariExtensions": '<rect x="6" y="7" width="16" height="14" rx="2" fill="none" stroke="{c}" stroke-width="2"/>'
                        '<path d="M10 11 V17 M18 11 V17" stroke="{c}" stroke-width="2" stroke-linecap="round"/>',
    # A plug.
    "InternetPlugins": '<path d="M11 6 V10 M17 6 V10" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
                       '<path d="M8 10 H20 V14 C20 17 17.5 19 14 19 C10.5 19 8 17 8 14 Z" fill="none" stroke="{c}"'
                       ' stroke-width="2" stroke-linejoin="round"/><path d="M14 19 V23" stroke="{c}" stroke-width="2"'
                       ' stroke-linecap="round"/>',
}


def tile(fill, glyph, colour):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="28" height="28" viewBox="0 0 28 28">'
            f'<rect x="1" y="1" width="26" height="26" rx="6" fill="{fill}"/>{glyph.replace("{c}", colour)}</svg>\n')


SIZE = 180
FRAMES = 18
# Palette indexes: 0 transparent, 1 panel, 2 panel edge and glyphs, 3 switch track off, 4 switch track on,
# 5 knob.
GIF_LOOKS = {
    "ExtensionGif": [(0, 0, 0), (246, 248, 251), (154, 163, 176), (205, 211, 220), (47, 124, 246), (255, 255, 255)],
    "ExtensionGif_Dark": [(0, 0, 0), (52, 58, 68), (125, 133, 145), (84, 91, 104), (98, 166, 255), (232, 236, 242)],
}
ROWS = (46, 84, 122)  # the rows' centre lines


def rounded(canvas, x0, y0, x1, y1, r, index):
    for y in range(y0, y1):
        for x in range(x0, x1):
            dx = max(x0 + r - x - 0.5, 0, x - (x1 - r) + 0.5)
            dy = max(y0 + r - y - 0.5, 0, y - (y1 - r) + 0.5)
            if dx * dx + dy * dy <= r * r:
                canvas[y][x] = index


def gif_frame(n):
    canvas = [[0] * SIZE for _ in range(SIZE)]
    rounded(canvas, 18, 20, 162, 150, 14, 2)
    rounded(canvas, 21, 23, 159, 147, 11, 1)
    for row, centre in enumerate(ROWS):
        # A small puzzle tile and a name line, then the switch whose knob slides over six frames.
        rounded(canvas, 34, centre - 9, 52, centre + 9, 4, 2)
        rounded(canvas, 40, centre - 13, 46, centre - 7, 3, 2)
        rounded(canvas, 60, centre - 3, 104, centre + 3, 3, 2)
        progress = min(max((n - 2 - row * 5) / 5, 0.0), 1.0)
        rounded(canvas, 114, centre - 10, 148, centre + 10, 10, 4 if progress >= 0.5 else 3)
        knob = round(116 + progress * 14)
        rounded(canvas, knob, centre - 8, knob + 16, centre + 8, 8, 5)
    return [p for line in canvas for p in line]


def write_gifs(folder):
    frames = [gif_frame(n) for n in range(FRAMES)]
    delays = [6] * (FRAMES - 1) + [60]
    for name, palette in GIF_LOOKS.items():
        (folder / f"{name}.gif").write_bytes(gif_writer.encode(frames, palette, SIZE, SIZE, delays, transparent=True))


def main():
    folder = Path("resources/bundle")
    write_gifs(folder)
    for stem, glyph in GLYPHS.items():
        (folder / f"{stem}.svg").write_text(tile(TILES[stem], glyph, "#FFFFFF"), encoding="utf-8")
        (folder / f"{stem}Dark.svg").write_text(tile(DARK_TILES[stem], glyph, "#FFFFFF"), encoding="utf-8")
        (folder / f"{stem}Selected.svg").write_text(tile("#FFFFFF", glyph, TILES[stem]), encoding="utf-8")


if __name__ == "__main__":
    main()
