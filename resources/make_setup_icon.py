#!/usr/bin/env python3
"""Draws Quillet-setup's own icon and writes it as a multi-size 32-bit .ico file.

A green rounded tile holding an open white tray with a downward arrow dropping into it
(install), drawn from distance functions with one-pixel anti-aliasing at every size:
16, 24, 32, 48, 64, 128 and 256 pixels. Stands alone: it shares nothing with the
program icon's script.
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)


def box(px, py, cx, cy, hw, hh, r=0.0):
    qx, qy = abs(px - cx) - hw + r, abs(py - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def segment(px, py, ax, ay, bx, by, half):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - ax - vx * t, py - ay - vy * t) - half


def tray(px, py):
    """An open-topped tray: its floor and two low walls."""
    half = 0.045
    return min(segment(px, py, 0.25, 0.78, 0.75, 0.78, half),
               segment(px, py, 0.25, 0.62, 0.25, 0.78, half),
               segment(px, py, 0.75, 0.62, 0.75, 0.78, half))


def arrow(px, py):
    """A shaft from the top and a chevron head pointing down into the tray."""
    half = 0.05
    return min(segment(px, py, 0.5, 0.20, 0.5, 0.62, half),
               segment(px, py, 0.5, 0.64, 0.33, 0.47, half),
               segment(px, py, 0.5, 0.64, 0.67, 0.47, half))


def cover(distance, pixel):
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def blend(under, rgb, alpha):
    r, g, b, a = under
    out = alpha + a * (1 - alpha)
    if out <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * a * (1 - alpha)) / out
    return (mix(rgb[0], r), mix(rgb[1], g), mix(rgb[2], b), out)


def render(size):
    pixel = 1.0 / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = (x + 0.5) * pixel, (y + 0.5) * pixel
            light = 1.0 - py
            tile_rgb = (0.08 + 0.06 * light, 0.50 + 0.16 * light, 0.34 + 0.10 * light)
            c = blend((0.0, 0.0, 0.0, 0.0), tile_rgb, cover(box(px, py, 0.5, 0.5, 0.46, 0.46, 0.14), pixel))
            c = blend(c, (1.0, 1.0, 1.0), cover(tray(px, py), pixel))
            c = blend(c, (1.0, 0.86, 0.30), cover(arrow(px, py), pixel))
            row.append(tuple(int(round(max(0.0, min(1.0, v)) * 255)) for v in c))
        rows.append(row)
    return rows


def dib_image(rows):
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    return header + pixels + bytes(((size + 31) // 32) * 4 * size)


def png_image(rows):
    size = len(rows)
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(path):
    # Small sizes as plain DIBs, the large ones as PNG (read by Windows since Vista): a smaller file.
    images = [(s, png_image(render(s)) if s >= 48 else dib_image(render(s))) for s in SIZES]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = 0 if size == 256 else size
        out += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1])
