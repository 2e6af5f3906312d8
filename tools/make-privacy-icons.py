#!/usr/bin/env python3
"""Writes the privacy feature's artwork into resources/bundle/: browser badges ("safari", "chrome",
"firefox", "browser"), the kind icons named by the kind titles without blanks, and
"caution". The done screen shows the shared "cleanCompleted" picture of the other features. Plain shapes of our own; no vendor logo. Run from the repository root."""
from pathlib import Path

OUT = Path("resources/bundle")


def svg(size, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">{body}</svg>\n')


def badge(colour, ring):
    # A globe: a filled disc with a meridian ellipse and an equator.
    return svg(32, f'<circle cx="16" cy="16" r="14" fill="{colour}"/>'
                   f'<ellipse cx="16" cy="16" rx="6" ry="13" fill="none" stroke="{ring}" stroke-width="1.6"/>'
                   f'<line x1="3" y1="16" x2="29" y2="16" stroke="{ring}" stroke-width="1.6"/>'
                   f'<circle cx="16" cy="16" r="14" fill="none" stroke="{ring}" stroke-width="1.2"/>')


def kind(colour, glyph):
    return svg(20, f'<rect x="1" y="1" width="18" height="18" rx="4" fill="{colour}"/>{glyph}')


LINE = 'stroke="#ffffff" stroke-width="1.6" fill="none" stroke-linecap="round"'
KINDS = {
    "VisitHistory": ("#3d7be0", f'<circle cx="10" cy="10" r="5.5" {LINE}/><path d="M10 7v3.2l2.2 1.6" {LINE}/>'),
    "DownloadHistory": ("#2f9e6b", f'<path d="M10 4v8M6.5 9l3.5 3.5L13.5 9M5 15h10" {LINE}/>'),
    "DownloadFileHistory": ("#2a8a8a", f'<path d="M6 4h5l3 3v9H6z" {LINE}/><path d="M10 8v5M8 11l2 2 2-2" {LINE}/>'),
    "LastTabs": ("#7a5bd6", f'<path d="M4 7h5V5h7v10H4z" {LINE}/>'),
    "AutoFillsValue": ("#d9822b", f'<path d="M4 14h12M5 11l7-7 2 2-7 7H5z" {LINE}/>'),
    "LocalStorage": ("#5a6b82", f'<ellipse cx="10" cy="6" rx="5" ry="2" {LINE}/><path d="M5 6v8c0 1.1 2.2 2 5 2s5-.9 5-2V6" {LINE}/>'),
    "Cookies": ("#b7773a", '<circle cx="10" cy="10" r="6" fill="#f1d3a8"/><circle cx="8" cy="8" r="1" fill="#6b4420"/>'
                           '<circle cx="12" cy="11" r="1" fill="#6b4420"/><circle cx="9" cy="13" r="0.9" fill="#6b4420"/>'),
    "SearchHistory": ("#c2413b", f'<circle cx="9" cy="9" r="4" {LINE}/><path d="M12 12l3.5 3.5" {LINE}/>'),
    "LoginHistory": ("#44566e", f'<rect x="5" y="9" width="10" height="7" rx="1.5" {LINE}/><path d="M7 9V7a3 3 0 0 1 6 0v2" {LINE}/>'),
}


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    badges = {"safari": ("#3a8ee6", "#e8f2ff"), "chrome": ("#e0a526", "#fff6e0"),
              "firefox": ("#d9582b", "#ffeee6"), "browser": ("#7d8797", "#f0f2f5")}
    for name, (colour, ring) in badges.items():
        (OUT / f"{name}.svg").write_text(badge(colour, ring))
    for name, (colour, glyph) in KINDS.items():
        (OUT / f"{name}.svg").write_text(kind(colour, glyph))
    (OUT / "caution.svg").write_text(svg(24, '<path d="M12 2L23 21H1z" fill="#e8a317"/>'
                                             '<rect x="11" y="8" width="2" height="7" fill="#ffffff"/>'
                                             '<rect x="11" y="17" width="2" height="2" fill="#ffffff"/>'))


if __name__ == "__main__":
    main()
