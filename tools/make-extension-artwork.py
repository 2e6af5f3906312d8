#!/usr/bin/env python3
"""Writes the extensions tool's category pictures to resources/bundle/: for each category stem (the
engine's title without blanks) <stem>.svg, <stem>Dark.svg and <stem>Selected.svg, a white glyph of our
own on a rounded tile (the selected look inverts it). Run from the repository root."""
from pathlib import Path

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


def main():
    folder = Path("resources/bundle")
    for stem, glyph in GLYPHS.items():
        (folder / f"{stem}.svg").write_text(tile(TILES[stem], glyph, "#FFFFFF"), encoding="utf-8")
        (folder / f"{stem}Dark.svg").write_text(tile(DARK_TILES[stem], glyph, "#FFFFFF"), encoding="utf-8")
        (folder / f"{stem}Selected.svg").write_text(tile("#FFFFFF", glyph, TILES[stem]), encoding="utf-8")


if __name__ == "__main__":
    main()
