#!/usr/bin/env python3
"""Draws the program icon: a green check mark on a blue disc, at 16 and 32 pixels.

Writes a Windows .ico file (32-bit BGRA images with an AND mask) to the path given.
"""
import struct
import sys


def pixel(x, y, size):
    # Coordinates in a unit square, y down.
    u, v = (x + 0.5) / size, (y + 0.5) / size
    inside = (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.47 ** 2
    if not inside:
        return (0, 0, 0, 0)
    # Check mark: two thick strokes (0.25,0.52)->(0.43,0.70)->(0.76,0.32).
    def near(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
        return (u - ax - t * dx) ** 2 + (v - ay - t * dy) ** 2 <= 0.075 ** 2
    if near(0.25, 0.52, 0.43, 0.70) or near(0.43, 0.70, 0.76, 0.32):
        return (40, 200, 60, 255)  # RGBA
    return (30, 90, 200, 255)


def image(size):
    rows = []
    for y in reversed(range(size)):  # bottom-up
        for x in range(size):
            r, g, b, a = pixel(x, y, size)
            rows.append(struct.pack('BBBB', b, g, r, a))
    xor = b''.join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(mask_row)
        for x in range(size):
            if pixel(x, y, size)[3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        and_mask += row
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0,
                         len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + bytes(and_mask)


def main(path):
    sizes = [16, 32]
    images = [image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1])
