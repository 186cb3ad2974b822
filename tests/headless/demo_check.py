"""Checks the demo's PNG (decoded to raw RGB by ImageMagick) against what the demo did: the
sample window's pixels everywhere but where an annotation was drawn, and each annotation's
own pixels at the place the demo printed (in the PNG's pixels).

usage: demo_check.py RGB_FILE DEMO_OUTPUT LEFT TOP WIDTH HEIGHT
(LEFT, TOP: where the PNG starts in the sample window)
"""
import math
import re
import sys

RED = (0xDE, 0x36, 0x36)  # the tools' first colour
SIZE = 4  # the tools' first size: 4-pixel strokes, a 28-pixel badge, a 24-pixel font


# The demo's sample window (SampleColour in demo.cpp): a dashboard painted back to front from
# these fills (left, top, right, bottom, colour) on the page colour, with a faint grain.
PAGE, BLUE, GREEN, CARD_EDGE, WHITE, PALE, ITEM, LINE = (
    0xF8F9FB, 0x4285F4, 0x34A853, 0xDCE0E6, 0xFFFFFF, 0xC8D2DC, 0xD2DAE4, 0xBEC4CC)
FILLS = [
    (0, 0, 640, 52, 0x34495E), (24, 20, 184, 32, PALE), (560, 20, 572, 32, PALE),
    (580, 20, 592, 32, PALE), (600, 20, 612, 32, PALE), (0, 52, 150, 400, 0xECF0F4),
    (20, 72, 130, 92, ITEM), (20, 106, 130, 126, BLUE), (20, 140, 130, 160, ITEM),
    (20, 174, 130, 194, ITEM), (20, 208, 130, 228, ITEM), (20, 242, 130, 262, ITEM),
    (172, 72, 600, 180, CARD_EDGE), (173, 73, 599, 179, WHITE), (192, 90, 352, 104, 0x3C4048),
    (192, 118, 580, 126, LINE), (192, 136, 520, 144, LINE), (192, 154, 460, 162, LINE),
    (172, 196, 600, 324, CARD_EDGE), (173, 197, 599, 323, WHITE), (190, 308, 582, 310, 0xC8CCD2),
    (196, 268, 232, 308, BLUE), (252, 246, 288, 308, GREEN), (308, 258, 344, 308, BLUE),
    (364, 224, 400, 308, GREEN), (420, 236, 456, 308, BLUE), (476, 212, 512, 308, GREEN),
    (532, 250, 568, 308, BLUE),
]


def sample_colour(cx, cy):
    rgb = PAGE
    for left, top, right, bottom, colour in FILLS:
        if left <= cx < right and top <= cy < bottom:
            rgb = colour
    rgb ^= (((cx * 7 + cy) & 3) << 16) | (((cx * 3 + cy * 2) & 3) << 8)
    return (rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def printed(output, name, count):
    match = re.search(rf"^{name}: " + " ".join([r"(-?\d+)"] * count), output, re.M)
    if not match:
        sys.exit(f"the demo printed no '{name}:' line")
    return [int(v) for v in match.groups()]


def main():
    path, output_path = sys.argv[1], sys.argv[2]
    left, top, width, height = map(int, sys.argv[3:7])
    data = open(path, "rb").read()
    assert len(data) == width * height * 3, len(data)
    output = open(output_path, encoding="utf-8", errors="replace").read()

    def at(x, y):
        i = (y * width + x) * 3
        return tuple(data[i:i + 3])

    expected = [sample_colour(left + x, top + y) for y in range(height) for x in range(width)]

    def sample(x, y):
        return expected[y * width + x]

    def red_near(x, y, radius=1):
        return any(near(at(x + dx, y + dy), RED, 40)
                   for dy in range(-radius, radius + 1) for dx in range(-radius, radius + 1))

    faults = []

    def expect(ok, what):
        if not ok:
            faults.append(what)

    rl, rt, rr, rb = printed(output, "Rectangle", 4)
    bx, by = printed(output, "Badge", 2)
    tail_x, tail_y, tip_x, tip_y = printed(output, "Arrow", 4)
    text_x, text_y = printed(output, "Text", 2)

    # Rectangle: its border on every side, the sample inside it.
    for k in range(1, 6):
        x = rl + (rr - rl) * k // 6
        y = rt + (rb - rt) * k // 6
        expect(red_near(x, rt, 2) and red_near(x, rb, 2), f"rectangle's top or bottom edge at x={x}")
        expect(red_near(rl, y, 2) and red_near(rr, y, 2), f"rectangle's left or right edge at y={y}")
    inside = [(x, y) for y in range(rt + 6, rb - 5) for x in range(rl + 6, rr - 5)]
    changed = sum(at(x, y) != sample(x, y) for x, y in inside)
    expect(changed == 0, f"{changed} pixels inside the rectangle are not the sample's")

    # Number badge: a filled disc of the tool colour with a light digit in its middle.
    radius = (4 * SIZE + 12) / 2
    for k in range(8):
        angle = k * math.pi / 4
        x, y = round(bx + 0.7 * radius * math.cos(angle)), round(by + 0.7 * radius * math.sin(angle))
        expect(near(at(x, y), RED, 40), f"badge fill at {x},{y}: {at(x, y)}")
    digit = sum(min(at(x, y)) >= 200 for y in range(by - 8, by + 8) for x in range(bx - 5, bx + 6))
    expect(digit >= 8, f"badge digit: {digit} light pixels in its middle")

    # Arrow: a thin shaft from the tail, a head wider than the shaft at the tip.
    length = math.hypot(tip_x - tail_x, tip_y - tail_y)
    ux, uy = (tip_x - tail_x) / length, (tip_y - tail_y) / length
    head = min(max(11, 4.2 * SIZE), 0.75 * length)
    for t in (0.2, 0.4, 0.6):
        x, y = tail_x + t * (tip_x - tail_x), tail_y + t * (tip_y - tail_y)
        expect(red_near(round(x), round(y)), f"arrow shaft at {x:.0f},{y:.0f}")
        for side in (-1, 1):
            sx, sy = round(x - side * 6 * uy), round(y + side * 6 * ux)
            expect(near(at(sx, sy), sample(sx, sy), 8), f"beside the arrow's shaft at {sx},{sy}: {at(sx, sy)}")
    hx, hy = tip_x - 0.7 * head * ux, tip_y - 0.7 * head * uy
    for side in (-1, 1):
        sx, sy = round(hx - side * 3.5 * uy), round(hy + side * 3.5 * ux)
        expect(near(at(sx, sy), RED, 40), f"arrow head at {sx},{sy}: {at(sx, sy)}")

    # Text: ink of the tool colour, a line's length, where the text box opened.
    text_box = (text_x - 8, text_y - 8, min(width, text_x + 330), min(height, text_y + 44))
    ink = [x for y in range(text_box[1], text_box[3]) for x in range(text_box[0], text_box[2])
           if near(at(x, y), RED, 60) and not near(at(x, y), sample(x, y), 8)]
    expect(len(ink) >= 150, f"text: {len(ink)} pixels of ink")
    expect(bool(ink) and max(ink) - min(ink) >= 150, "text: the ink is not a line of typed text")

    # Everywhere else, the sample exactly.
    def annotated(x, y):
        if rl - 6 <= x <= rr + 6 and rt - 6 <= y <= rb + 6 and not (rl + 6 <= x <= rr - 6 and rt + 6 <= y <= rb - 6):
            return True
        if math.hypot(x - bx, y - by) <= radius * 1.14 + 4:
            return True
        t = max(0.0, min(length, (x - tail_x) * ux + (y - tail_y) * uy))
        if math.hypot(x - (tail_x + t * ux), y - (tail_y + t * uy)) <= 10:
            return True
        return text_box[0] <= x < text_box[2] and text_box[1] <= y < text_box[3]

    wrong = [(x, y) for y in range(height) for x in range(width) if not annotated(x, y) and at(x, y) != sample(x, y)]
    for x, y in wrong[:5]:
        print(f"pixel {x},{y}: {at(x, y)} instead of the sample's {sample(x, y)}")
    expect(not wrong, f"{len(wrong)} pixels away from the annotations are not the sample's")

    for fault in faults:
        print("wrong:", fault)
    print(f"{len(faults)} faults; {width * height} pixels checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
