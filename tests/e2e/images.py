"""Reads the screenshots the test driver saves (24-bit BMP) and writes them as PNG.

Standard library only, so the tests and the run command need no image package.
"""
import struct
import zlib


class Bitmap:
    """Pixels of a 24- or 32-bit uncompressed BMP, addressed top-down."""

    def __init__(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        if data[:2] != b'BM':
            raise ValueError(f'{path} is not a BMP file')
        offset, = struct.unpack_from('<I', data, 10)
        width, height, _, bits = struct.unpack_from('<iiHH', data, 18)
        if bits not in (24, 32):
            raise ValueError(f'{path}: {bits} bits per pixel')
        self.width = width
        self.height = abs(height)
        self._bottom_up = height > 0
        self._step = bits // 8
        self._stride = (width * self._step + 3) & ~3
        self._data = data[offset:]

    def pixel(self, x, y):
        """(r, g, b) at column x, row y from the top."""
        row = self.height - 1 - y if self._bottom_up else y
        i = row * self._stride + x * self._step
        b, g, r = self._data[i:i + 3]
        return (r, g, b)

    def count_ink(self, left, top, right, bottom, colour, background=(255, 255, 255),
                  coverage=0.6, tolerance=4):
        """How many pixels in [left, right) x [top, bottom) are text of this colour.

        Text is anti-aliased, so a stroke pixel is the colour blended over the background;
        a pixel counts when it is such a blend with at least `coverage` of the colour.
        """
        # The channel where colour and background differ most gives the blend factor.
        k = max(range(3), key=lambda i: abs(background[i] - colour[i]))
        span = background[k] - colour[k]
        found = 0
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                p = self.pixel(x, y)
                a = (background[k] - p[k]) / span
                if a < coverage or a > 1.05:
                    continue
                if all(abs(p[i] - (background[i] - a * (background[i] - colour[i]))) <= tolerance
                       for i in range(3)):
                    found += 1
        return found

    def save_png(self, path):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for x in range(self.width):
                raw.extend(self.pixel(x, y))

        def chunk(kind, body):
            return (struct.pack('>I', len(body)) + kind + body
                    + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header)
                    + chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b''))
