#!/usr/bin/env python3
"""Makes hostile picture files for the similar-image benchmarks: DIR/empty.jpg, text.jpg,
truncated.jpg, huge.jpg and huge.png (60,000 x 60,000 headers), blank.png (20,000 x 20,000, one
colour), bomb.png (a zTXt chunk inflating to 1 GiB), fifo.jpg (a named pipe) and good.png.
Usage: make-hostile-pictures.py DIR"""
import os
import struct
import sys
import zlib

from PIL import Image


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def ihdr(width, height, depth, colour):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))


SIGNATURE = b"\x89PNG\r\n\x1a\n"


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    path = lambda name: os.path.join(out, name)
    open(path("empty.jpg"), "wb").close()
    open(path("text.jpg"), "w").write("not a picture\n" * 100)
    Image.new("RGB", (1200, 900), (40, 90, 200)).save(path("whole.jpg"), quality=90)
    data = open(path("whole.jpg"), "rb").read()
    open(path("truncated.jpg"), "wb").write(data[: len(data) // 2])
    os.remove(path("whole.jpg"))
    open(path("huge.jpg"), "wb").write(bytes([0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xEA, 0x60, 0xEA, 0x60, 0x03,
                                              0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01]))
    open(path("huge.png"), "wb").write(SIGNATURE + ihdr(60000, 60000, 8, 2))
    compressor = zlib.compressobj(9)
    row = bytes(1 + 20000 // 8)
    idat = b"".join(compressor.compress(row) for _ in range(20000)) + compressor.flush()
    open(path("blank.png"), "wb").write(SIGNATURE + ihdr(20000, 20000, 1, 0) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
    compressor = zlib.compressobj(9)
    block = bytes(1 << 20)
    bomb = b"".join(compressor.compress(block) for _ in range(1024)) + compressor.flush()
    pixels = zlib.compress(b"".join(b"\x00" + bytes([200]) * 8 for _ in range(8)))
    open(path("bomb.png"), "wb").write(SIGNATURE + ihdr(8, 8, 8, 0) + chunk(b"zTXt", b"Comment\x00\x00" + bomb)
                                       + chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
    if not os.path.exists(path("fifo.jpg")):
        os.mkfifo(path("fifo.jpg"))
    Image.new("RGB", (64, 48), (10, 200, 30)).save(path("good.png"))


if __name__ == "__main__":
    main()
