#!/usr/bin/env python3
"""Writes resources/bundle/PrivacyGif.gif and PrivacyGif_Dark.gif: a shield with a sweeping ring,
drawn here (no outside artwork), encoded by tools/gif_writer.py. Run from the repository root."""
import math
from pathlib import Path

import gif_writer

W, H, FRAMES = 260, 200, 12


def inside_shield(x, y):
    cx, top, bottom, half = W / 2, 30, 175, 62
    if y < top or y > bottom:
        return False
    if y < 120:
        return abs(x - cx) <= half
    # Narrows to a point at the bottom.
    return abs(x - cx) <= half * (bottom - y) / (bottom - 120)


def frame(t, dark):
    pixels = bytearray(W * H)
    angle = 2 * math.pi * t / FRAMES
    rx, ry = W / 2 + 70 * math.cos(angle), 100 + 50 * math.sin(angle)
    for y in range(H):
        for x in range(W):
            c = 0
            if inside_shield(x, y):
                c = 2 if inside_shield(x - 8, y) and inside_shield(x + 8, y) and inside_shield(x, y - 8) and \
                    inside_shield(x, y + 8) else 1
                # A lock body in the middle.
                if 110 <= x <= 150 and 95 <= y <= 130:
                    c = 3
                if 116 <= x <= 144 and 72 <= y <= 95 and not (122 <= x <= 138 and y >= 78):
                    c = 3
            d = math.hypot(x - rx, y - ry)
            if 20 <= d <= 26:
                c = 4
            if 26 < d <= 27 or 19 <= d < 20:
                c = 5
            pixels[y * W + x] = c
    return bytes(pixels)


def write(path, dark):
    if dark:
        palette = [(0, 0, 0), (74, 134, 232), (40, 52, 78), (120, 200, 255), (240, 180, 70), (150, 110, 40)]
    else:
        palette = [(255, 255, 255), (52, 120, 230), (220, 232, 250), (40, 90, 190), (240, 150, 40), (250, 210, 150)]
    frames = [frame(t, dark) for t in range(FRAMES)]
    # 80 ms a frame, colour 0 transparent.
    Path(path).write_bytes(gif_writer.encode(frames, palette, W, H, delays=8, transparent=True))


if __name__ == "__main__":
    write("resources/bundle/PrivacyGif.gif", False)
    write("resources/bundle/PrivacyGif_Dark.gif", True)
