#!/usr/bin/env python3
"""Writes resources/bundle/UninstallerGif.gif and UninstallerGif_Dark.gif: an application tile that
drops into a bin, drawn frame by frame and encoded as GIF89a without outside modules. Run from the
repository root after changing the drawing.
"""
from pathlib import Path

SIZE = 160
FRAMES = 14

LOOKS = {
    "UninstallerGif": {"background": (255, 255, 255), "tile": (88, 132, 255), "bin": (120, 128, 140),
                       "lid": (90, 98, 110), "mark": (255, 255, 255)},
    "UninstallerGif_Dark": {"background": (37, 38, 45), "tile": (120, 160, 255), "bin": (160, 168, 180),
                            "lid": (200, 206, 216), "mark": (37, 38, 45)},
}
ORDER = ["background", "tile", "bin", "lid", "mark"]


def draw(frame):
    pixels = [[0] * SIZE for _ in range(SIZE)]

    def box(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(SIZE, y1)):
            row = pixels[y]
            for x in range(max(0, x0), min(SIZE, x1)):
                row[x] = colour

    # The bin: a body narrowing towards the bottom and a lid that opens while the tile falls.
    for y in range(96, 148):
        inset = (y - 96) // 8
        box(46 + inset, y, 114 - inset, y + 1, 2)
    for x in range(58, 104, 12):
        box(x, 104, x + 4, 140, 3)
    lift = 10 if 3 <= frame <= FRAMES - 3 else 0
    box(40, 86 - lift, 120, 92 - lift, 3)
    box(72, 80 - lift, 88, 86 - lift, 3)
    # The tile falls from the top into the bin and is gone in the last frames.
    if frame < FRAMES - 2:
        top = 8 + frame * 7
        bottom = min(top + 40, 96 if frame < FRAMES - 4 else 100)
        box(60, top, 100, bottom, 1)
        box(74, top + 10, 86, min(top + 30, bottom), 4)
    return pixels


def lzw(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    width = min_code_size + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    current = b""
    for value in indices:
        candidate = current + bytes([value])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        current = bytes([value])
    if current:
        emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def encode(look):
    palette = [look[name] for name in ORDER] + [(0, 0, 0)] * (8 - len(ORDER))
    data = bytearray(b"GIF89a")
    data += SIZE.to_bytes(2, "little") * 2 + bytes([0xF2, 0, 0])
    for colour in palette:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loops without end unless the player says less
    for frame in range(FRAMES):
        data += b"\x21\xF9\x04\x00" + (8).to_bytes(2, "little") + b"\x00\x00"
        data += b"\x2C\x00\x00\x00\x00" + SIZE.to_bytes(2, "little") * 2 + b"\x00"
        indices = [value for row in draw(frame) for value in row]
        packed = lzw(indices, 3)
        data.append(3)
        for start in range(0, len(packed), 255):
            chunk = packed[start:start + 255]
            data.append(len(chunk))
            data += chunk
        data.append(0)
    data.append(0x3B)
    return bytes(data)


if __name__ == "__main__":
    for name, look in LOOKS.items():
        Path("resources/bundle", name + ".gif").write_bytes(encode(look))
