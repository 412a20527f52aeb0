#!/usr/bin/python3
"""Draws the bench's desktop: photo-like regions (gradients, soft shapes, mild sensor noise)
beside flat UI (a window with text, lines, a table and a chart, a task bar). The same
arguments give the same pixels on every run; the layout scales with the width."""

import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def noise(size, amplitude, rng):
    """Per-channel noise around 128, triangular within +-amplitude; never tiled, so it cannot
    repeat inside the compressor's window."""
    table = [128 + round(((v & 15) + (v >> 4)) / 30 * 2 * amplitude - amplitude) for v in range(256)]
    bands = [Image.frombytes("L", size, rng.randbytes(size[0] * size[1])).point(table) for _ in range(3)]
    return Image.merge("RGB", bands)


def vertical_gradient(size, top, bottom):
    mask = Image.linear_gradient("L").resize(size)
    return Image.composite(Image.new("RGB", size, bottom), Image.new("RGB", size, top), mask)


def photo(size, rng, scale):
    """A landscape: sky, sun, hills, lake, trees; blurred like a lens, then noisy like a sensor."""
    w, h = size
    img = vertical_gradient(size, (38, 92, 168), (236, 196, 150))
    sun = Image.radial_gradient("L").resize((w // 2, w // 2))
    glow = Image.new("RGB", sun.size, (255, 236, 180))
    img.paste(glow, (int(w * 0.55), int(h * 0.02)), ImageChops.invert(sun).point(lambda v: v * 0.9))
    draw = ImageDraw.Draw(img)
    for layer, (color, base) in enumerate([((84, 110, 92), 0.55), ((52, 84, 60), 0.68),
                                            ((34, 60, 40), 0.8)]):
        points = [(0, h)]
        for i in range(0, 41):
            x = w * i / 40
            y = h * base + rng.uniform(-0.08, 0.08) * h / (layer + 1)
            points.append((x, y))
        points.append((w, h))
        draw.polygon(points, fill=color)
    lake_top = int(h * 0.86)
    lake = vertical_gradient((w, h - lake_top), (70, 120, 170), (30, 60, 100))
    img.paste(lake, (0, lake_top))
    for _ in range(int(60 * scale)):
        x, y = rng.uniform(0, w), rng.uniform(h * 0.6, h * 0.85)
        r = rng.uniform(6, 22) * scale
        c = (rng.randint(20, 60), rng.randint(60, 110), rng.randint(25, 55))
        draw.ellipse((x - r, y - 2.2 * r, x + r, y + r), fill=c)
    img = img.filter(ImageFilter.GaussianBlur(1.6 * scale))
    return ImageChops.add(img, noise(size, 4, rng), 1, -128)


def portrait(size, rng, scale, hue):
    """A softer photo: a blurred subject on a bokeh background."""
    w, h = size
    img = vertical_gradient(size, hue, tuple(min(255, c + 90) for c in hue))
    draw = ImageDraw.Draw(img)
    for _ in range(25):
        x, y, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.05, 0.2) * min(w, h)
        c = tuple(min(255, c + rng.randint(20, 120)) for c in hue)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=c)
    img = img.filter(ImageFilter.GaussianBlur(9 * scale))
    draw = ImageDraw.Draw(img)
    draw.ellipse((w * 0.3, h * 0.2, w * 0.7, h * 0.62), fill=(214, 172, 140))
    draw.rectangle((w * 0.2, h * 0.6, w * 0.8, h), fill=(60, 64, 90))
    img = img.filter(ImageFilter.GaussianBlur(2.5 * scale))
    return ImageChops.add(img, noise(size, 3, rng), 1, -128)


def ui(img, box, scale, rng):
    """A document window: title bar, tool bar, side bar, text, a table and a line chart."""
    x0, y0, x1, y1 = box
    s = lambda v: int(round(v * scale))
    font = ImageFont.truetype(FONT, s(14))
    bold = ImageFont.truetype(FONT_BOLD, s(14))
    mono = ImageFont.truetype(MONO, s(13))
    title = ImageFont.truetype(FONT_BOLD, s(20))
    d = ImageDraw.Draw(img)
    d.rectangle(box, fill=(250, 250, 250), outline=(160, 160, 168))
    d.rectangle((x0, y0, x1, y0 + s(34)), fill=(228, 230, 236))
    d.text((x0 + s(12), y0 + s(8)), "Quarterly report — draft 3.odt", font=bold, fill=(40, 40, 48))
    for i, c in enumerate([(236, 95, 90), (245, 190, 80), (98, 196, 98)]):
        cx = x1 - s(20) - i * s(24)
        d.ellipse((cx - s(7), y0 + s(10), cx + s(7), y0 + s(24)), fill=c)
    ty = y0 + s(34)
    d.rectangle((x0, ty, x1, ty + s(40)), fill=(242, 243, 246))
    d.line((x0, ty + s(40), x1, ty + s(40)), fill=(200, 200, 206))
    for i, label in enumerate(["File", "Edit", "View", "Insert", "Format", "Table", "Help"]):
        bx = x0 + s(10) + i * s(78)
        d.rounded_rectangle((bx, ty + s(7), bx + s(70), ty + s(33)), s(5), fill=(255, 255, 255),
                            outline=(190, 192, 200))
        d.text((bx + s(10), ty + s(11)), label, font=font, fill=(50, 50, 60))
    side = x0 + s(210)
    top = ty + s(41)
    d.rectangle((x0 + 1, top, side, y1 - 1), fill=(238, 240, 244))
    for i in range(int((y1 - top) / s(28)) - 1):
        yy = top + s(8) + i * s(28)
        if i == 3:
            d.rectangle((x0 + 1, yy - s(4), side, yy + s(22)), fill=(200, 215, 240))
        d.rectangle((x0 + s(14), yy + s(2), x0 + s(30), yy + s(18)), fill=(120, 140, 190))
        d.text((x0 + s(40), yy), f"Section {i + 1}.{(i * 7) % 5}", font=font, fill=(40, 40, 50))
    d.line((side, top, side, y1), fill=(200, 200, 206))
    cx = side + s(30)
    cy = top + s(24)
    d.text((cx, cy), "3. Results by region", font=title, fill=(20, 30, 60))
    cy += s(40)
    words = ("revenue growth margin the of and quarter region customers market share cost "
             "improved compared previous year forecast team delivered product release").split()
    for line in range(9):
        text = " ".join(rng.choice(words) for _ in range(int(16 * (x1 - cx) / s(900)) + 4))
        d.text((cx, cy), text.capitalize() + ".", font=font, fill=(30, 30, 36))
        cy += s(22)
    cy += s(16)
    cols = ["Region", "Q1", "Q2", "Q3", "Q4", "Total", "Change"]
    cw = (x1 - cx - s(30)) / len(cols)
    rh = s(26)
    for r in range(13):
        yy = cy + r * rh
        if r == 0:
            d.rectangle((cx, yy, x1 - s(30), yy + rh), fill=(220, 226, 238))
        elif r % 2 == 0:
            d.rectangle((cx, yy, x1 - s(30), yy + rh), fill=(246, 247, 250))
        for c, name in enumerate(cols):
            tx = cx + c * cw + s(8)
            if r == 0:
                d.text((tx, yy + s(5)), name, font=bold, fill=(30, 30, 50))
            elif c == 0:
                d.text((tx, yy + s(5)), f"Region {chr(64 + r)}", font=font, fill=(30, 30, 36))
            else:
                value = rng.randint(1000, 99999) / 10
                color = (30, 30, 36) if c < 6 else ((20, 130, 40) if value > 5000 else (190, 40, 40))
                d.text((tx, yy + s(5)), f"{value:,.1f}", font=mono, fill=color)
        d.line((cx, yy, x1 - s(30), yy), fill=(200, 202, 210))
    for c in range(len(cols) + 1):
        xx = cx + c * cw
        d.line((xx, cy, xx, cy + 13 * rh), fill=(200, 202, 210))
    d.line((cx, cy + 13 * rh, x1 - s(30), cy + 13 * rh), fill=(200, 202, 210))
    cy += 13 * rh + s(30)
    chart = (cx, cy, x1 - s(30), min(y1 - s(20), cy + s(260)))
    d.rectangle(chart, outline=(180, 180, 190), fill=(255, 255, 255))
    for g in range(1, 6):
        gy = chart[1] + (chart[3] - chart[1]) * g / 6
        d.line((chart[0], gy, chart[2], gy), fill=(232, 232, 238))
    for k, color in enumerate([(40, 100, 200), (220, 120, 30), (40, 160, 90)]):
        points = []
        v = 0.5
        for i in range(40):
            v = min(0.95, max(0.05, v + rng.uniform(-0.1, 0.1)))
            points.append((chart[0] + (chart[2] - chart[0]) * i / 39,
                           chart[3] - (chart[3] - chart[1]) * v))
        d.line(points, fill=color, width=max(1, s(2)))


def main():
    width, height, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    scale = width / 1920
    rng = random.Random(20261221)
    img = vertical_gradient((width, height), (46, 52, 64), (94, 104, 124))
    bar = int(44 * scale)
    # Left: a photo viewer; right: the document; bottom: a gallery strip and the task bar.
    pw, ph = int(width * 0.46), int((height - bar) * 0.62)
    img.paste(photo((pw, ph), rng, scale), (int(16 * scale), int(16 * scale)))
    gy = int(16 * scale) + ph + int(14 * scale)
    tw = (pw - 3 * int(10 * scale)) // 4
    th = height - bar - gy - int(16 * scale)
    hues = [(120, 60, 40), (40, 80, 120), (70, 110, 50), (110, 70, 120)]
    for i in range(4):
        img.paste(portrait((tw, th), rng, scale, hues[i]),
                  (int(16 * scale) + i * (tw + int(10 * scale)), gy))
    ui(img, (int(16 * scale) + pw + int(20 * scale), int(16 * scale), width - int(16 * scale),
             height - bar - int(16 * scale)), scale, rng)
    d = ImageDraw.Draw(img)
    d.rectangle((0, height - bar, width, height), fill=(30, 32, 38))
    font = ImageFont.truetype(FONT, int(14 * scale))
    for i in range(9):
        x = int((12 + i * 52) * scale)
        d.rounded_rectangle((x, height - bar + int(6 * scale), x + int(32 * scale),
                             height - int(6 * scale)), int(6 * scale),
                            fill=hues[i % 4] if i % 2 else (70, 90, 140))
    d.text((width - int(90 * scale), height - bar + int(13 * scale)), "21:14", font=font,
           fill=(230, 230, 235))
    img.save(out)


main()
