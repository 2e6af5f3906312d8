"""A small GIF89a writer for the artwork scripts (no imaging library needed): looping animations whose
frames are whole-canvas palette indexes, compressed with GIF's variable-width LZW."""
import struct


def lzw(indices, min_code_size):
    """Codes grow to 12 bits, then the table starts again after a clear code."""
    clear = 1 << min_code_size
    end = clear + 1
    out, bits, nbits = bytearray(), 0, 0

    def fresh():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = fresh()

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
            table, next_code, width = fresh()
        current = bytes([value])
    if current:
        emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\x00")


def encode(frames, palette, width, height, delays=8, transparent=False):
    """frames: one flat sequence of palette indexes (row by row) per frame; palette: (r, g, b) tuples, padded
    with black to a power of two of at least 4; delays: hundredths of a second, one number or one per frame.
    With `transparent`, index 0 is clear and each frame is wiped before the next (no trails)."""
    palette = list(palette)
    size = 4
    while size < len(palette):
        size *= 2
    if size > 256:
        raise ValueError("a GIF palette holds at most 256 colours")
    palette += [(0, 0, 0)] * (size - len(palette))
    bits = size.bit_length() - 1
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF0 | (bits - 1), 0, 0))
    for colour in palette:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"  # loops without end
    frames = list(frames)
    if isinstance(delays, int):
        delays = [delays] * len(frames)
    flags = 0x09 if transparent else 0x00  # restore to background, index 0 clear
    for pixels, delay in zip(frames, delays):
        data += b"\x21\xF9\x04" + bytes([flags]) + struct.pack("<H", delay) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        data += bytes([bits]) + sub_blocks(lzw(pixels, bits))
    data += b"\x3B"
    return bytes(data)
