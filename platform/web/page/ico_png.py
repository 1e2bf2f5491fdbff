#!/usr/bin/env python3
"""Writes the largest PNG image of an icon file (.ico) as a PNG file: ico_png.py ICO PNG."""
import struct
import sys


def largest_png(data):
    reserved, kind, count = struct.unpack_from('<HHH', data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError('not an icon file')
    best = None
    for i in range(count):
        width, _, _, _, _, _, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
        image = data[offset:offset + size]
        if len(image) != size or not image.startswith(b'\x89PNG\r\n\x1a\n'):
            continue
        side = width or 256
        if best is None or side > best[0]:
            best = (side, image)
    if best is None:
        raise ValueError('the icon holds no PNG image')
    return best[1]


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: ico_png.py ICO PNG')
    with open(sys.argv[1], 'rb') as f:
        png = largest_png(f.read())
    with open(sys.argv[2], 'wb') as f:
        f.write(png)


if __name__ == '__main__':
    main()
