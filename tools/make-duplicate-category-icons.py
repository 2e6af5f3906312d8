#!/usr/bin/env python3
"""Writes the duplicate finder's category icons to resources/bundle/: for every category the looks
<name>.svg, <name>Dark.svg and <name>Selected.svg, the name being the category's title in lower case.
Simple line glyphs of our own on a 24 x 24 canvas. Run from the repository root."""
from pathlib import Path

LOOKS = {"": "#6b7380", "Dark": "#c3c9d2", "Selected": "#ffffff"}

GLYPHS = {
    # Two overlapping pages.
    "all": '<rect x="4" y="3" width="10" height="13" rx="1.5"/><rect x="10" y="8" width="10" height="13" rx="1.5"/>',
    # A page.
    "file": '<path d="M6 3 H14 L18 7 V21 H6 Z"/><path d="M14 3 V7 H18"/>',
    # A folder.
    "folder": '<path d="M3 7 V19 H21 V9 H11 L9 7 Z"/>',
    # A page with lines.
    "document": '<path d="M6 3 H14 L18 7 V21 H6 Z"/><path d="M9 11 H15 M9 14 H15 M9 17 H13"/>',
    # A note.
    "media": '<path d="M9 17 V5 L19 3 V15"/><circle cx="7" cy="17" r="2.5"/><circle cx="17" cy="15" r="2.5"/>',
    # A picture with a hill.
    "picture": '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M5 17 L10 12 L14 16 L16 14 L19 17"/>'
               '<circle cx="16" cy="9" r="1.5"/>',
    # Three dots.
    "other": '<circle cx="6" cy="12" r="1.8"/><circle cx="12" cy="12" r="1.8"/><circle cx="18" cy="12" r="1.8"/>',
    # A box with a zip.
    "archive": '<rect x="4" y="4" width="16" height="16" rx="2"/><path d="M12 4 V8 M12 10 V12 M12 14 V16"/>',
}


def main():
    folder = Path("resources/bundle")
    for name, glyph in GLYPHS.items():
        for look, colour in LOOKS.items():
            svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" '
                   f'stroke="{colour}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">'
                   + glyph + "</svg>\n")
            (folder / f"{name}{look}.svg").write_text(svg)


if __name__ == "__main__":
    main()
