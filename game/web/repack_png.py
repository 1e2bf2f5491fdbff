#!/usr/bin/env python3
"""Writes a PNG again with the same pixels in fewer bytes, for the page, whose every byte is
downloaded.

The rows are deflated again at the strongest level, once unfiltered and once with the filters the
file had, and the smallest result is kept (the game's generated pictures hold fine noise, on which
unfiltered rows deflate best). Every other chunk is kept as it was, in its place. When nothing is
smaller, or the picture is interlaced, the file is copied as it is. The result is decoded again and
compared with the original's rows before it is written: a mismatch fails the build.

    python3 repack_png.py IN OUT
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunks(data):
    """The file's chunks in order, as (type, body)."""
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG")
    found, pos = [], 8
    while pos + 12 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        if pos + 12 + length > len(data):
            raise ValueError("a chunk runs past the end")
        found.append((data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]))
        pos += 12 + length
        if found[-1][0] == b"IEND":
            break
    if not found or found[0][0] != b"IHDR" or found[-1][0] != b"IEND":
        raise ValueError("no IHDR or IEND")
    return found


def form(found):
    """(row length in bytes, bytes per pixel for the filters, height, interlaced)."""
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", found[0][1])
    if colour not in CHANNELS:
        raise ValueError(f"colour type {colour}")
    channels = CHANNELS[colour]
    return (width * channels * depth + 7) // 8, max(1, channels * depth // 8), height, interlace != 0


def unfilter(stored, stride, bpp, height):
    """The picture's rows, unfiltered, from the inflated image data."""
    if len(stored) != height * (stride + 1):
        raise ValueError(f"{len(stored)} bytes of rows, {height * (stride + 1)} expected")
    rows, prev = [], bytes(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = stored[start], bytearray(stored[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise ValueError(f"filter {kind} in row {y}")
        rows.append(bytes(line))
        prev = line
    return rows


def image_data(found):
    return zlib.decompress(b"".join(body for kind, body in found if kind == b"IDAT"))


def deflate(data):
    """The smallest of the strongest level's settings."""
    best = None
    for mem_level in (8, 9):
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
            packer = zlib.compressobj(9, zlib.DEFLATED, 15, mem_level, strategy)
            packed = packer.compress(data) + packer.flush()
            if best is None or len(packed) < len(best):
                best = packed
    return best


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def repack(original):
    found = chunks(original)
    stride, bpp, height, interlaced = form(found)
    if interlaced:
        return original
    stored = image_data(found)
    rows = unfilter(stored, stride, bpp, height)
    candidates = (b"".join(b"\0" + row for row in rows), stored)
    data = min((deflate(c) for c in candidates), key=len)
    parts, placed = [SIGNATURE], False
    for kind, body in found:
        if kind != b"IDAT":
            parts.append(chunk(kind, body))
        elif not placed:
            parts.append(chunk(b"IDAT", data))
            placed = True
    result = b"".join(parts)
    again = chunks(result)
    if form(again) != form(found) or unfilter(image_data(again), stride, bpp, height) != rows:
        raise ValueError("the repacked picture decodes to other pixels")
    return result if len(result) < len(original) else original


def main(argv):
    if len(argv) != 3:
        print("usage: repack_png.py IN OUT", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            result = repack(f.read())
    except (OSError, ValueError, zlib.error) as e:
        print(f"repack_png: {argv[1]}: {e}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as f:
        f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
