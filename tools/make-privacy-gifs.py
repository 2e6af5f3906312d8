#!/usr/bin/env python3
"""Writes resources/bundle/PrivacyGif.gif and PrivacyGif_Dark.gif: a shield with a sweeping ring,
drawn here (no outside artwork). Run from the repository root."""
import math
import struct
from pathlib import Path

W, H, FRAMES = 260, 200, 12


def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    size = min_size + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {bytes([i]): i for i in range(clear)}
    nxt = end + 1
    emit(clear)
    w = b""
    for p in indices:
        wc = w + bytes([p])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            nxt, size = end + 1, min_size + 1
        w = bytes([p])
    if w:
        emit(table[w])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks) + b"\x00"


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
    palette += [(0, 0, 0)] * (8 - len(palette))
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF2, 0, 0))
    for r, g, b in palette:
        data += bytes([r, g, b])
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loops without end unless told otherwise
    for t in range(FRAMES):
        # 80 ms a frame, colour 0 transparent.
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", 8) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        data += bytes([3]) + lzw(frame(t, dark), 3)
    data += b"\x3B"
    Path(path).write_bytes(bytes(data))


if __name__ == "__main__":
    write("resources/bundle/PrivacyGif.gif", False)
    write("resources/bundle/PrivacyGif_Dark.gif", True)
