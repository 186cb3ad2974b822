#!/usr/bin/env python3
"""Draws Quillet's program icon and writes it as a multi-size 32-bit .ico file.

The artwork is described here as shapes (signed distance functions) and rendered
with analytic anti-aliasing at every size, so the icon is reproducible from this
file alone: a blue tile, the white corner brackets of a capture frame, and a quill
nib crossing it. Sizes: 16, 24, 32, 48, 64, 128 and 256 pixels.
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def sd_round_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def sd_segment(px, py, ax, ay, bx, by):
    pax, pay = px - ax, py - ay
    bax, bay = bx - ax, by - ay
    h = clamp((pax * bax + pay * bay) / (bax * bax + bay * bay))
    return math.hypot(pax - bax * h, pay - bay * h)


def sd_brackets(px, py):
    """Four L-shaped corner marks of a capture frame, in unit coordinates."""
    lo, hi, arm, half = 0.24, 0.76, 0.17, 0.035
    best = 1e9
    for cx, sx in ((lo, 1), (hi, -1)):
        for cy, sy in ((lo, 1), (hi, -1)):
            best = min(best,
                       sd_segment(px, py, cx, cy, cx + sx * arm, cy) - half,
                       sd_segment(px, py, cx, cy, cx, cy + sy * arm) - half)
    return best


def sd_quill(px, py):
    """A tapered nib from the lower left to the upper right."""
    ax, ay, bx, by = 0.30, 0.70, 0.72, 0.28
    bax, bay = bx - ax, by - ay
    length2 = bax * bax + bay * bay
    h = clamp(((px - ax) * bax + (py - ay) * bay) / length2)
    width = 0.012 + 0.075 * math.sin(math.pi * min(1.0, h * 1.15)) ** 0.8
    return math.hypot(px - ax - bax * h, py - ay - bay * h) - width


def over(dst, src_rgb, alpha):
    """Source-over in straight alpha."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * a * (1 - alpha)) / out_a
    return (mix(src_rgb[0], r), mix(src_rgb[1], g), mix(src_rgb[2], b), out_a)


def render(size):
    pixel = 1.0 / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = (x + 0.5) * pixel, (y + 0.5) * pixel
            colour = (0.0, 0.0, 0.0, 0.0)
            tile = sd_round_box(px, py, 0.5, 0.5, 0.46, 0.46, 0.12)
            shade = clamp(py)
            tile_rgb = (0.10 + 0.08 * shade, 0.42 - 0.12 * shade, 0.86 - 0.16 * shade)
            colour = over(colour, tile_rgb, clamp(0.5 - tile / pixel))
            colour = over(colour, (1.0, 1.0, 1.0), clamp(0.5 - sd_brackets(px, py) / pixel))
            colour = over(colour, (1.0, 0.78, 0.20), clamp(0.5 - sd_quill(px, py) / pixel))
            row.append(tuple(int(round(clamp(c) * 255)) for c in colour))
        rows.append(row)
    return rows


def bmp_entry(rows):
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)  # all visible: alpha decides
    return header + bytes(pixels) + mask


def png_entry(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr)
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def write_ico(path):
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png_entry(rows) if size == 256 else bmp_entry(rows)))
    offset = 6 + 16 * len(images)
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    for size, data in images:
        dim = 0 if size == 256 else size
        out += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    write_ico(sys.argv[1])
