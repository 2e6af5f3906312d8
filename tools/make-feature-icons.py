#!/usr/bin/env python3
"""Writes the sidebar's feature icons to resources/bundle/: for every feature stem (the feature's name
without blanks) the four looks <stem>.svg, <stem>Dark.svg, <stem>Hover.svg and <stem>HoverDark.svg.
Simple line glyphs of our own on a 40 × 40 canvas. Run from the repository root."""
from pathlib import Path

LOOKS = {"": "#6b7380", "Dark": "#c3c9d2", "Hover": "#2f7cf6", "HoverDark": "#62a6ff"}

GLYPHS = {
    # A radar: a ring, a sweep and a blip.
    "VantorScan": '<circle cx="20" cy="20" r="13"/><circle cx="20" cy="20" r="6"/>'
                  '<path d="M20 20 L29 11"/><circle cx="26" cy="25" r="1.6" fill="{c}"/>',
    # A shield with a check.
    "Privacy": '<path d="M20 6 L32 11 V20 C32 27 26.5 32 20 34 C13.5 32 8 27 8 20 V11 Z"/>'
               '<path d="M14.5 20 L18.5 24 L26 16"/>',
    # A page with a clock in its corner.
    "Large&OldFiles": '<path d="M10 6 H24 L30 12 V34 H10 Z"/><path d="M24 6 V12 H30"/>'
                      '<circle cx="25" cy="27" r="6" fill="none"/><path d="M25 24 V27 H27.5"/>',
    # A bin.
    "Uninstaller": '<path d="M9 11 H31"/><path d="M16 11 V7 H24 V11"/><path d="M12 11 L14 34 H26 L28 11"/>'
                   '<path d="M17.5 16 V29 M22.5 16 V29"/>',
    # Two overlapping pages.
    "DuplicatesFinder": '<rect x="8" y="6" width="16" height="21" rx="2"/><rect x="16" y="13" width="16" height="21" rx="2"/>',
    # A picture with a hill and a sun.
    "SimilarImageFinder": '<rect x="6" y="9" width="28" height="22" rx="3"/><path d="M8 29 L16 20 L22 26 L26 22 L32 28"/>'
                          '<circle cx="26" cy="15" r="2.5"/>',
    # A puzzle piece.
    "Extensions": '<path d="M9 13 H16 C16 8 22 8 22 13 H29 V20 C34 20 34 26 29 26 V33 H9 V26 C14 26 14 20 9 20 Z"/>',
    # A wrench.
    "Toolkit": '<path d="M27 7 C22 7 19 11 20.5 15.5 L8 28 L12 32 L24.5 19.5 C29 21 33 18 33 13 L29 16 L25 15 L24 11 Z"/>',
}


def main():
    folder = Path("resources/bundle")
    for stem, glyph in GLYPHS.items():
        for suffix, colour in LOOKS.items():
            body = glyph.replace("{c}", colour)
            svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40" '
                   f'fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" '
                   f'stroke-linejoin="round">{body}</svg>\n')
            (folder / f"{stem}{suffix}.svg").write_text(svg, encoding="utf-8")


if __name__ == "__main__":
    main()
