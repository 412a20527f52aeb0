#!/usr/bin/python3
"""Draws the bench's corpus of screen content: one picture per kind of screen, at each size.

Text is set in real fonts (DejaVu, Noto CJK) from real text (the GPL, Python's own sources);
photographs are procedural scenes with the grain of a sensor at the screen's own pixel size,
never scaled up; the pictures on a web page went through JPEG as they do on the web; the video
frame has 4:2:0 chroma and film grain. The same arguments give the same pixels on every run.
Frames at 3840x2160 are the same screens at a scale of 2, as a HiDPI desktop draws them.

    corpus.py OUT_DIR [WIDTHxHEIGHT ...]   writes OUT_DIR/KIND-WxH.png, prints the paths"""

import hashlib
import inspect
import io
import random
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = Path(__file__).resolve().parent
FONTS = Path("/usr/share/fonts/truetype/dejavu")
CJK = Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
PROSE = Path("/usr/share/common-licenses/GPL-3")


def font(name, size):
    return ImageFont.truetype(str(FONTS / f"{name}.ttf"), max(6, int(round(size))))


def cjk(size):
    return ImageFont.truetype(str(CJK), max(6, int(round(size))), index=2)  # SC


def prose_words():
    return PROSE.read_text().split()


def code_lines():
    return inspect.getsource(textwrap).splitlines()


# --- procedural pictures -------------------------------------------------------------------


def field(shape, cells, rng, stretch=1.0):
    """Smooth random values: a coarse grid of normal values, interpolated up to `shape`; cells
    `stretch` times taller than wide make streaks such as grass."""
    h, w = shape
    ch, cw = max(2, int(h / (cells * stretch)) + 2), max(2, int(w / cells) + 2)
    coarse = Image.fromarray(rng.standard_normal((ch, cw)).astype(np.float32), "F")
    return np.asarray(coarse.resize((w, h), Image.BICUBIC), dtype=np.float32)


def fbm(shape, largest, rng, octaves=7, roughness=0.55):
    """Fractal noise from blobs of `largest` pixels down to a pixel or two: the structure of
    foliage, rock, clouds and water."""
    total = np.zeros(shape, np.float32)
    amplitude, cells, norm = 1.0, float(largest), 0.0
    for _ in range(octaves):
        if cells < 1.5:
            break
        total += amplitude * field(shape, cells, rng)
        norm += amplitude
        amplitude *= roughness
        cells /= 2
    return total / norm


def blur(array, radius):
    """A Gaussian blur of `radius` (sigma) pixels over the first two axes, in float."""
    if radius <= 0:
        return array
    taps = np.arange(-int(3 * radius + 1), int(3 * radius + 1) + 1)
    kernel = np.exp(-0.5 * (taps / radius) ** 2)
    kernel = (kernel / kernel.sum()).astype(np.float32)
    out = array.astype(np.float32)
    for axis in (0, 1):
        padded = np.pad(out, [(len(taps) // 2,) * 2 if a == axis else (0, 0)
                              for a in range(out.ndim)], mode="edge")
        total = np.zeros_like(out)
        for i, weight in enumerate(kernel):
            total += weight * np.take(padded, range(i, i + out.shape[axis]), axis=axis)
        out = total
    return out


def mix(a, b, t):
    t = t[..., None] if np.ndim(t) == 2 else t
    return a * (1 - t) + b * t


def smoothstep(lo, hi, x):
    t = np.clip((x - lo) / (hi - lo), 0, 1)
    return t * t * (3 - 2 * t)


def landscape(shape, rng, scale):
    """Linear light (0..1) of a scene: sky with clouds, mountains, a forest, a meadow, a lake."""
    h, w = shape
    y = np.linspace(0, 1, h, dtype=np.float32)[:, None] * np.ones((1, w), np.float32)
    sky = mix(np.array([0.05, 0.16, 0.45], np.float32), np.array([0.55, 0.62, 0.75], np.float32),
              y ** 0.7)
    clouds = smoothstep(0.0, 0.9, fbm(shape, 420 * scale, rng, roughness=0.6) + 0.15 - y)
    img = mix(sky, np.array([0.92, 0.9, 0.88], np.float32), clouds * 0.9)

    def ridge(base, amp, cells, octaves=9):
        line = fbm((1, w), cells, rng, octaves=octaves, roughness=0.62)[0]
        return (base + amp * line) * h

    # Mountains lit from the left: the slope of a height field shades the rock; snow on top.
    far_line = ridge(0.42, 0.10, 500 * scale)
    far = y * h > far_line
    height = fbm(shape, 160 * scale, rng, octaves=9, roughness=0.6)
    slope = np.gradient(height, axis=1) * 60 / scale
    lit = np.clip(0.45 + slope + 0.3 * fbm(shape, 12 * scale, rng, octaves=4, roughness=0.7),
                  0, 1)
    rock = mix(np.array([0.07, 0.08, 0.12], np.float32), np.array([0.42, 0.38, 0.34], np.float32),
               lit)
    snow = smoothstep(0.06, 0.0, (y * h - far_line) / h + 0.05 * height)
    rock = mix(rock, mix(np.array([0.45, 0.52, 0.65], np.float32),
                         np.array([0.95, 0.95, 0.97], np.float32), lit), snow)
    haze = np.array([0.45, 0.52, 0.66], np.float32)
    img = np.where(far[..., None], mix(rock, haze, 0.25), img)
    # A forest whose edge is the outline of single crowns.
    near = y * h > ridge(0.58, 0.05, 300 * scale, octaves=11)
    leaves = fbm(shape, 24 * scale, rng, octaves=6, roughness=0.8)
    light = np.clip(0.5 + 1.6 * leaves, 0, 1) ** 1.6
    forest = mix(np.array([0.01, 0.03, 0.01], np.float32), np.array([0.10, 0.22, 0.05], np.float32),
                 light)
    forest = mix(forest, np.array([0.18, 0.20, 0.04], np.float32),
                 np.clip(fbm(shape, 150 * scale, rng), 0, 1))
    img = np.where(near[..., None], forest, img)
    # A meadow: blades of grass, finer towards the horizon.
    meadow_line = ridge(0.76, 0.01, 200 * scale, octaves=10)
    depth = np.clip((y - 0.76) / 0.24, 0, 1)
    fine = field(shape, 1.5 * scale, rng, stretch=3)
    coarse = field(shape, 4 * scale, rng, stretch=4)
    grass = fine * (1 - depth) + coarse * depth + 0.5 * fbm(shape, 40 * scale, rng, octaves=4)
    meadow = mix(np.array([0.06, 0.12, 0.02], np.float32), np.array([0.38, 0.44, 0.10], np.float32),
                 np.clip(0.5 + 0.5 * grass + 0.3 * fbm(shape, 200 * scale, rng), 0, 1))
    flowers = rng.random(shape) < 0.002 * (1 - depth * 0.5)
    meadow = np.where(flowers[..., None], np.array([0.8, 0.7, 0.2], np.float32), meadow)
    img = np.where((y * h > meadow_line)[..., None], meadow, img)
    # A lake that mirrors the sky and the forest, broken up by ripples.
    lake = (y * h > 0.86 * h) & (np.arange(w)[None, :] < 0.62 * w + 0.1 * w * np.sin(y * 9))
    mirror_rows = np.clip((2 * 0.86 * h - np.arange(h)).astype(int), 0, h - 1)
    wobble = (field(shape, 2.5 * scale, rng, stretch=0.3) * 3 * scale).astype(int)
    cols = np.clip(np.arange(w)[None, :] + wobble, 0, w - 1)
    mirrored = img[mirror_rows[:, None], cols]
    water = mix(np.array([0.03, 0.07, 0.10], np.float32), mirrored, 0.55)
    water = water * (1 + 0.15 * field(shape, 3 * scale, rng, stretch=0.25)[..., None])
    img = np.where(lake[..., None], water, img)
    # The lens: the far parts a little soft, the rest sharp.
    far_soft = blur(img, 1.2 * scale)
    return mix(img, far_soft, np.clip(1 - y * 1.6, 0, 1))


def sensor(linear, rng, iso_noise=0.012, chroma=0.4):
    """What a camera makes of the light: shot noise (stronger in the bright parts), some colour
    noise, a little smear from demosaicing, then the sRGB curve and 8 bits."""
    h, w, _ = linear.shape
    luma = rng.standard_normal((h, w)).astype(np.float32)
    colour = rng.standard_normal((h, w, 3)).astype(np.float32) * chroma
    noise = blur(luma[..., None] + colour, 0.45)
    signal = np.clip(linear, 0, 1)
    signal = signal + noise * iso_noise * np.sqrt(signal + 0.02) * 2.2
    return to_srgb8(signal)


def to_srgb8(linear):
    c = np.clip(linear, 0, 1)
    srgb = np.where(c <= 0.0031308, 12.92 * c, 1.055 * np.power(c, 1 / 2.4) - 0.055)
    return Image.fromarray(np.round(srgb * 255).astype(np.uint8), "RGB")


def photo(size, rng, scale):
    return sensor(landscape((size[1], size[0]), rng, scale), rng)


def jpeg(img, quality):
    """The picture as a web page shows it: through a JPEG file with 4:2:0 chroma."""
    data = io.BytesIO()
    img.save(data, "JPEG", quality=quality, subsampling=2)
    data.seek(0)
    return Image.open(data).convert("RGB")


def fit(img, size):
    return img.resize(size, Image.LANCZOS) if img.size != size else img


def web_picture(size, rng, scale):
    """A picture on a page: a camera picture scaled down to its box, then JPEG."""
    big = (min(size[0] * 2, 4000), min(size[1] * 2, 4000))
    return jpeg(fit(photo(big, rng, scale), size), 82)


# --- drawing helpers -----------------------------------------------------------------------


def shadow(img, box, radius, strength=90):
    """A soft drop shadow under a window."""
    x0, y0, x1, y1 = (int(v) for v in box)
    pad = int(radius * 3)
    mask = Image.new("L", (x1 - x0 + 2 * pad, y1 - y0 + 2 * pad), 0)
    ImageDraw.Draw(mask).rectangle((pad, pad + radius // 2, pad + x1 - x0, pad + y1 - y0),
                                   fill=strength)
    mask = mask.filter(ImageFilter.GaussianBlur(radius))
    img.paste((0, 0, 0), (x0 - pad, y0 - pad), mask)


def wrap_words(words, start, font_, width, rng):
    """Lines of real text that fit `width`, from word `start` on."""
    lines, line, i = [], [], start
    while len(lines) < 400:
        word = words[i % len(words)]
        trial = " ".join(line + [word])
        if line and font_.getlength(trial) > width:
            lines.append(" ".join(line))
            line = []
            if len(lines) % rng.randint(4, 9) == 0:
                lines.append("")
            continue
        line.append(word)
        i += 1
    return lines


def panel_bar(d, w, scale, dark):
    """The desktop's top bar with a clock and status icons."""
    s = lambda v: int(round(v * scale))
    d.rectangle((0, 0, w, s(28)), fill=(20, 20, 22) if dark else (246, 246, 248))
    fg = (230, 230, 232) if dark else (40, 40, 44)
    d.text((s(12), s(6)), "Activities", font=font("DejaVuSans-Bold", 13 * scale), fill=fg)
    d.text((w // 2 - s(40), s(6)), "Tue 21:14", font=font("DejaVuSans-Bold", 13 * scale), fill=fg)
    for i in range(4):
        x = w - s(24) - i * s(26)
        d.ellipse((x, s(8), x + s(12), s(20)), outline=fg, width=max(1, s(2)))


# --- the kinds -----------------------------------------------------------------------------


def terminal(size, scale, rng):
    """A full terminal: a build log, a coloured file listing, a prompt, a diff."""
    w, h = size
    img = Image.new("RGB", size, (24, 25, 30))
    d = ImageDraw.Draw(img)
    mono, bold = font("DejaVuSansMono", 14 * scale), font("DejaVuSansMono-Bold", 14 * scale)
    line_h = int(round(17 * scale))
    cell = mono.getlength("M")
    cols = int((w - 16 * scale) / cell)
    words = prose_words()
    names = [wd.strip(".,;:()\"'").lower() for wd in words if wd.isalpha() and len(wd) > 3]
    palette = {"fg": (204, 204, 204), "green": (80, 200, 120), "blue": (97, 155, 242),
               "cyan": (86, 200, 214), "yellow": (230, 200, 90), "red": (240, 90, 90),
               "magenta": (200, 120, 220), "grey": (128, 128, 136)}
    y, step = int(4 * scale), 0
    while y < h - line_h:
        kind = (step // 12) % 4
        if kind == 0:  # a build log
            pct = min(100, step * 3 % 101)
            segments = [(f"[{pct:3d}%] ", "green", False),
                        (f"Building CXX object src/CMakeFiles/app.dir/{rng.choice(names)}_"
                         f"{rng.choice(names)}.cpp.o", "fg", False)]
            if rng.random() < 0.2:
                segments = [(f"src/{rng.choice(names)}.cpp:{rng.randint(10, 900)}:"
                             f"{rng.randint(1, 80)}: ", "fg", True), ("warning: ", "magenta", True),
                            (f"unused variable ‘{rng.choice(names)}’ [-Wunused-variable]", "fg",
                             True)]
        elif kind == 1:  # ls -l --color
            name = rng.choice(names) + rng.choice(["", ".txt", ".png", ".sh", "/", ".tar.gz"])
            colour = ("blue" if name.endswith("/") else "green" if name.endswith(".sh")
                      else "magenta" if name.endswith(".png") else "red" if name.endswith("gz")
                      else "fg")
            segments = [(f"{rng.choice(['drwxr-xr-x', '-rw-r--r--', '-rwxr-xr-x'])} "
                         f"{rng.randint(1, 9)} user user {rng.randint(0, 9999999):>8} "
                         f"Dec {rng.randint(1, 28):2d} {rng.randint(0, 23):02d}:"
                         f"{rng.randint(0, 59):02d} ", "fg", False), (name, colour, True)]
        elif kind == 2:  # a diff
            sign = rng.choice(["+", "-", " ", " "])
            text = " ".join(rng.choice(words) for _ in range(rng.randint(3, 14)))
            segments = [(sign + "    " + text, {"+": "green", "-": "red"}.get(sign, "fg"), False)]
        else:  # the prompt and git log
            segments = [("user@host", "green", True), (":", "fg", False),
                        ("~/src/project", "blue", True), ("$ ", "fg", False),
                        (f"git log --oneline | head", "fg", False)] if step % 12 == 0 else [
                (f"{rng.getrandbits(28):07x} ", "yellow", False),
                (" ".join(rng.choice(words) for _ in range(rng.randint(4, 12))), "fg", False)]
        x = int(8 * scale)
        for text, colour, strong in segments:
            text = text[: max(0, cols - int((x - 8 * scale) / cell))]
            d.text((x, y), text, font=bold if strong else mono, fill=palette[colour])
            x += int(round(cell * len(text)))
        y += line_h
        step += 1
    return img


def editor(size, scale, rng):
    """A code editor, dark theme: file tree, tabs, highlighted code, a minimap, a status bar."""
    w, h = size
    s = lambda v: int(round(v * scale))
    img = Image.new("RGB", size, (30, 30, 30))
    d = ImageDraw.Draw(img)
    ui, mono = font("DejaVuSans", 13 * scale), font("DejaVuSansMono", 14 * scale)
    side = s(260)
    d.rectangle((0, 0, s(48), h), fill=(51, 51, 51))
    for i in range(6):
        d.rounded_rectangle((s(12), s(14) + i * s(48), s(36), s(38) + i * s(48)), s(4),
                            outline=(150, 150, 150), width=max(1, s(2)))
    d.rectangle((s(48), 0, side, h), fill=(37, 37, 38))
    tree = ["▾ project", "  ▾ src", "    main.cpp", "    encoder.cpp", "    encoder.h",
            "    strips.cpp", "  ▸ tests", "  ▸ bench", "  CMakeLists.txt", "  README.md"]
    for i, entry in enumerate(tree * 4):
        d.text((s(60), s(40) + i * s(22)), entry, font=ui,
               fill=(220, 220, 220) if i != 3 else (255, 255, 255))
    d.rectangle((side, 0, w, s(35)), fill=(37, 37, 38))
    for i, tab in enumerate(["textwrap.py", "encoder.cpp", "README.md"]):
        x = side + i * s(150)
        d.rectangle((x, 0, x + s(148), s(35)), fill=(30, 30, 30) if i == 0 else (45, 45, 45))
        d.text((x + s(14), s(9)), tab, font=ui, fill=(255, 255, 255) if i == 0 else (150, 150, 150))
    keywords = {"def", "class", "return", "if", "else", "elif", "for", "in", "while", "import",
                "from", "not", "and", "or", "is", "None", "True", "False", "self", "try",
                "except", "with", "as", "raise", "lambda", "yield", "pass", "break", "continue"}
    colours = {"kw": (86, 156, 214), "str": (206, 145, 120), "com": (106, 153, 85),
               "num": (181, 206, 168), "name": (220, 220, 170), "fg": (212, 212, 212)}
    lines = code_lines()
    line_h, cell = s(19), mono.getlength("M")
    minimap = w - s(110)
    first = 40
    y, n = s(44), first
    while y < h - s(40):
        text = lines[n % len(lines)]
        d.text((side + s(12), y), f"{n + 1:>5}", font=mono, fill=(110, 118, 129))
        x = side + s(80)
        for token, colour in tokens(text, keywords):
            d.text((x, y), token, font=mono, fill=colours[colour])
            x += int(round(cell * len(token)))
            if x > minimap:
                break
        y += line_h
        n += 1
    # The minimap: the file in tiny bars of the token colours.
    d.rectangle((minimap, s(35), w, h), fill=(30, 30, 30))
    for i in range(int((h - s(60)) / max(2, s(3)))):
        text = lines[i % len(lines)]
        indent = len(text) - len(text.lstrip())
        for j, (token, colour) in enumerate(tokens(text.strip(), keywords)):
            if token.strip():
                x0 = minimap + s(8) + (indent + j * 3) * max(1, s(1))
                d.rectangle((x0, s(40) + i * max(2, s(3)), x0 + len(token) * max(1, s(1)),
                             s(41) + i * max(2, s(3))), fill=colours[colour])
    d.rectangle((minimap, s(35) + s(200), w, s(35) + s(300)), fill=(55, 55, 60))
    d.rectangle((0, h - s(24), w, h), fill=(0, 122, 204))
    d.text((s(10), h - s(20)), "main   Ln 41, Col 1   Spaces: 4   UTF-8   LF   Python",
           font=ui, fill=(255, 255, 255))
    return img


def tokens(text, keywords):
    """A rough Python highlighter: keywords, strings, comments, numbers, called names."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "#":
            out.append((text[i:], "com"))
            break
        if c in "\"'":
            j = text.find(c, i + 1)
            j = len(text) if j < 0 else j + 1
            out.append((text[i:j], "str"))
            i = j
            continue
        if c.isalnum() or c == "_":
            j = i
            while j < len(text) and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            kind = ("kw" if word in keywords else "num" if word.isdigit()
                    else "name" if j < len(text) and text[j] == "(" else "fg")
            out.append((word, kind))
            i = j
            continue
        out.append((c, "fg"))
        i += 1
    return out


def browser_chrome(d, w, scale, title):
    s = lambda v: int(round(v * scale))
    ui = font("DejaVuSans", 13 * scale)
    d.rectangle((0, 0, w, s(80)), fill=(222, 225, 230))
    d.rounded_rectangle((s(8), s(6), s(260), s(38)), s(8), fill=(255, 255, 255))
    d.text((s(20), s(14)), title, font=ui, fill=(30, 30, 30))
    d.rectangle((0, s(40), w, s(80)), fill=(255, 255, 255))
    d.rounded_rectangle((s(120), s(46), w - s(120), s(74)), s(14), fill=(241, 243, 244))
    d.text((s(140), s(52)), "https://news.example.org/2026/12/winter-light-in-the-mountains",
           font=ui, fill=(60, 64, 67))
    d.line((0, s(80), w, s(80)), fill=(210, 210, 215))


def web_page(size, scale, rng):
    """A news article in a browser: header picture, headings, paragraphs (English and Chinese),
    pictures in the text, a side column."""
    w, h = size
    s = lambda v: int(round(v * scale))
    img = Image.new("RGB", size, (255, 255, 255))
    d = ImageDraw.Draw(img)
    browser_chrome(d, w, scale, "Winter light — News")
    nrng = np.random.default_rng(rng.getrandbits(32))
    content_x, content_w = s(160), s(1060)
    y = s(96)
    d.text((content_x, y), "Winter light in the mountains", font=font("DejaVuSerif-Bold", 38 * scale),
           fill=(20, 20, 20))
    y += s(56)
    d.text((content_x, y), "山区的冬日阳光：摄影师记录下最美的瞬间", font=cjk(22 * scale),
           fill=(90, 90, 90))
    y += s(40)
    banner = web_picture((content_w, s(330)), nrng, scale)
    img.paste(banner, (content_x, y))
    y += s(346)
    body, words = font("DejaVuSerif", 17 * scale), prose_words()
    lines = wrap_words(words, 0, body, content_w * 0.58, rng)
    pic = web_picture((int(content_w * 0.38), s(260)), nrng, scale)
    img.paste(pic, (content_x + int(content_w * 0.62), y + s(6)))
    cjk_font = cjk(17 * scale)
    chinese = ("本程序是自由软件：你可以再分发之和／或依照由自由软件基金会发布的许可证修改之，"
               "无论是版本三许可证，还是（按你的决定）任何以后版都可以。发布该程序是希望它能有用，"
               "但是并无保障；甚至连可销售和符合某个特定目的都不保证。")
    k = 0
    for i, line in enumerate(lines):
        if y > h - s(30):
            break
        if i == 14:
            width = content_w
        if i > 10 and i % 11 == 0:
            # a paragraph in Chinese, wrapped by characters
            per = int(content_w / cjk_font.getlength("字"))
            for part in range(2):
                d.text((content_x, y), chinese[k:k + per], font=cjk_font, fill=(40, 40, 40))
                k = (k + per) % (len(chinese) - per)
                y += s(30)
            continue
        d.text((content_x, y), line, font=body, fill=(34, 34, 34))
        y += s(28)
    side_x = content_x + content_w + s(60)
    sy = s(110)
    small = font("DejaVuSans", 14 * scale)
    for i in range(4):
        thumb = web_picture((s(120), s(80)), nrng, scale)
        img.paste(thumb, (side_x, sy))
        for j, line in enumerate(wrap_words(words, 300 + i * 40, small, s(300), rng)[:3]):
            d.text((side_x + s(134), sy + j * s(22)), line, font=small, fill=(40, 40, 120))
        sy += s(110)
    d.rounded_rectangle((side_x, sy, side_x + s(420), sy + s(180)), s(10), fill=(245, 246, 250),
                        outline=(220, 222, 230))
    d.text((side_x + s(20), sy + s(20)), "Newsletter", font=font("DejaVuSans-Bold", 18 * scale),
           fill=(20, 20, 20))
    d.rounded_rectangle((side_x + s(20), sy + s(120), side_x + s(160), sy + s(156)), s(6),
                        fill=(26, 115, 232))
    d.text((side_x + s(44), sy + s(128)), "Subscribe", font=small, fill=(255, 255, 255))
    return img


def photo_view(size, scale, rng):
    """A photograph shown at its own size, full screen."""
    return photo(size, np.random.default_rng(rng.getrandbits(32)), scale)


def gradients(size, scale, rng):
    """A wallpaper of smooth colour fields, dithered against banding as wallpapers are."""
    w, h = size
    nrng = np.random.default_rng(rng.getrandbits(32))
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    y, x = y / h, x / w
    a = np.array([0.10, 0.05, 0.35], np.float32)
    b = np.array([0.90, 0.35, 0.45], np.float32)
    c = np.array([1.00, 0.80, 0.45], np.float32)
    t = np.clip(0.6 * x + 0.5 * y + 0.25 * np.sin(3.1 * x + 1.7 * y), 0, 1)
    img = mix(mix(a, b, np.clip(t * 1.8, 0, 1)), c, np.clip(t * 1.8 - 0.8, 0, 1))
    waves = fbm((h, w), 700 * scale, nrng, octaves=3, roughness=0.5)
    img = mix(img, np.array([0.2, 0.6, 0.9], np.float32),
              np.clip(0.5 * smoothstep(0.0, 0.5, waves), 0, 1))
    glow = np.exp(-(((x - 0.7) * 2.2) ** 2 + ((y - 0.35) * 3.5) ** 2))
    img = img + glow[..., None] * np.array([0.25, 0.22, 0.15], np.float32)
    dither = nrng.random((h, w, 1), dtype=np.float32) - nrng.random((h, w, 1), dtype=np.float32)
    srgb = np.clip(img, 0, 1) * 255 + dither * 0.75
    return Image.fromarray(np.clip(np.round(srgb), 0, 255).astype(np.uint8), "RGB")


def video_frame(size, scale, rng):
    """A film frame in a player: a soft scene, 4:2:0 chroma, film grain, bars, a subtitle."""
    w, h = size
    nrng = np.random.default_rng(rng.getrandbits(32))
    picture_h = int(w / 2.39)
    top = (h - picture_h) // 2
    scene = landscape((picture_h, w), nrng, scale)
    scene = blur(scene, 1.1 * scale) * np.array([1.05, 0.95, 0.8], np.float32)  # warm grade
    frame = np.asarray(to_srgb8(scene).convert("YCbCr"), np.float32)
    cw, ch = w // 2, picture_h // 2
    for c in (1, 2):
        plane = Image.fromarray(frame[..., c], "F").resize((cw, ch), Image.BOX)
        frame[..., c] = np.asarray(plane.resize((w, picture_h), Image.BILINEAR))
    grain = blur(nrng.standard_normal((picture_h, w)).astype(np.float32), 0.7 * scale)
    grain *= 3.5 / grain.std()
    frame[..., 0] += grain * (0.4 + 0.6 * np.sin(np.pi * np.clip(frame[..., 0] / 255, 0, 1)))
    picture = Image.fromarray(np.clip(np.round(frame), 0, 255).astype(np.uint8), "YCbCr")
    img = Image.new("RGB", size, (0, 0, 0))
    img.paste(picture.convert("RGB"), (0, top))
    d = ImageDraw.Draw(img)
    sub = font("DejaVuSans-Bold", 34 * scale)
    text = "— We should have left before the light went."
    tw = sub.getlength(text)
    d.text(((w - tw) / 2, top + picture_h - 90 * scale), text, font=sub, fill=(255, 255, 255),
           stroke_width=max(1, int(2 * scale)), stroke_fill=(0, 0, 0))
    return img


def settings_window(img, box, scale, rng, dark):
    """A settings window: side bar of sections, grouped rows with switches and buttons."""
    x0, y0, x1, y1 = box
    s = lambda v: int(round(v * scale))
    d = ImageDraw.Draw(img)
    bg, side_bg = ((36, 36, 36), (46, 46, 46)) if dark else ((250, 250, 250), (235, 235, 237))
    card, line = ((54, 54, 56), (70, 70, 72)) if dark else ((255, 255, 255), (222, 222, 226))
    fg, dim = ((238, 238, 238), (160, 160, 165)) if dark else ((30, 30, 34), (110, 110, 118))
    accent = (53, 132, 228)
    shadow(img, box, s(14), 120 if dark else 70)
    d.rounded_rectangle(box, s(10), fill=bg)
    side = x0 + s(240)
    d.rounded_rectangle((x0, y0, side, y1), s(10), fill=side_bg)
    d.rectangle((side - s(10), y0, side, y1), fill=side_bg)
    ui, bold = font("DejaVuSans", 14 * scale), font("DejaVuSans-Bold", 14 * scale)
    sections = ["Wi-Fi", "Network", "Bluetooth", "Displays", "Sound", "Power", "Multitasking",
                "Appearance", "Apps", "Notifications", "Search", "Online Accounts", "Sharing",
                "Mouse & Touchpad", "Keyboard", "Printers", "Accessibility", "Privacy", "System"]
    for i, name in enumerate(sections):
        yy = y0 + s(56) + i * s(40)
        if yy > y1 - s(40):
            break
        if i == 7:
            d.rounded_rectangle((x0 + s(8), yy - s(8), side - s(8), yy + s(28)), s(6),
                                fill=(60, 60, 64) if dark else (218, 218, 222))
        d.rounded_rectangle((x0 + s(18), yy, x0 + s(36), yy + s(18)), s(4),
                            fill=[(230, 97, 0), (53, 132, 228), (46, 194, 126), (145, 65, 172)][i % 4])
        d.text((x0 + s(48), yy), name, font=ui, fill=fg)
    d.text((side + s(30), y0 + s(18)), "Appearance", font=font("DejaVuSans-Bold", 18 * scale),
           fill=fg)
    cx0, cx1 = side + s(60), x1 - s(60)
    yy = y0 + s(70)
    # Two theme previews.
    for i, (light_bg, title_bg) in enumerate([((250, 250, 250), (235, 235, 235)),
                                              ((40, 40, 40), (30, 30, 30))]):
        px = cx0 + i * s(200)
        d.rounded_rectangle((px, yy, px + s(170), yy + s(110)), s(8), fill=light_bg,
                            outline=accent if i == int(dark) else line, width=s(3))
        d.rectangle((px + s(10), yy + s(10), px + s(160), yy + s(26)), fill=title_bg)
        d.text((px + s(50), yy + s(118)), ["Default", "Dark"][i], font=ui, fill=fg)
    yy += s(160)
    rows = ["Accent colour", "Show battery percentage", "Animations", "Large text",
            "Hot corner", "Reduce motion", "Cursor size", "Font scaling"]
    for group in range(3):
        n = 3 if group < 2 else 2
        d.rounded_rectangle((cx0, yy, cx1, yy + n * s(52)), s(10), fill=card, outline=line)
        for r in range(n):
            ry = yy + r * s(52)
            if r:
                d.line((cx0 + s(12), ry, cx1 - s(12), ry), fill=line)
            d.text((cx0 + s(18), ry + s(16)), rows[(group * 3 + r) % len(rows)], font=ui, fill=fg)
            on = rng.random() < 0.5
            sx = cx1 - s(70)
            d.rounded_rectangle((sx, ry + s(14), sx + s(48), ry + s(38)), s(12),
                                fill=accent if on else ((80, 80, 84) if dark else (200, 200, 205)))
            kx = sx + (s(26) if on else s(2))
            d.ellipse((kx, ry + s(16), kx + s(20), ry + s(36)), fill=(255, 255, 255))
        yy += n * s(52) + s(28)
    d.text((cx0, yy), "Changes apply to all windows.", font=ui, fill=dim)
    d.rounded_rectangle((cx1 - s(110), yy - s(6), cx1, yy + s(28)), s(6), fill=accent)
    d.text((cx1 - s(84), yy + s(2)), "Apply", font=bold, fill=(255, 255, 255))


def flat_ui(size, scale, rng):
    """A light desktop of flat colours: a settings window and a file window on a plain
    wallpaper, a dock."""
    w, h = size
    s = lambda v: int(round(v * scale))
    img = Image.new("RGB", size, (62, 110, 160))
    d = ImageDraw.Draw(img)
    panel_bar(d, w, scale, dark=False)
    file_window(img, (s(60), s(80), s(900), s(760)), scale, rng, dark=False, thumbs=False)
    settings_window(img, (s(700), s(140), w - s(120), h - s(110)), scale, rng, dark=False)
    dock(img, size, scale, dark=False)
    return img


def dark_ui(size, scale, rng):
    """A dark desktop: a file manager with small picture thumbnails and a dark settings window
    on a dark wallpaper."""
    w, h = size
    s = lambda v: int(round(v * scale))
    y = np.linspace(0, 1, h, dtype=np.float32)[:, None, None]
    bg = (np.array([18, 20, 28], np.float32) * (1 - y) + np.array([40, 30, 52], np.float32) * y)
    img = Image.fromarray(np.broadcast_to(bg, (h, w, 3)).round().astype(np.uint8), "RGB")
    d = ImageDraw.Draw(img)
    panel_bar(d, w, scale, dark=True)
    file_window(img, (s(40), s(60), s(1100), h - s(100)), scale, rng, dark=True, thumbs=True)
    settings_window(img, (s(980), s(120), w - s(60), h - s(140)), scale, rng, dark=True)
    dock(img, size, scale, dark=True)
    return img


def file_window(img, box, scale, rng, dark, thumbs):
    x0, y0, x1, y1 = (int(v) for v in box)
    s = lambda v: int(round(v * scale))
    d = ImageDraw.Draw(img)
    bg = (30, 30, 30) if dark else (255, 255, 255)
    head = (44, 44, 46) if dark else (240, 240, 242)
    fg = (230, 230, 230) if dark else (30, 30, 34)
    shadow(img, box, s(14), 120 if dark else 70)
    d.rounded_rectangle(box, s(10), fill=bg)
    d.rounded_rectangle((x0, y0, x1, y0 + s(46)), s(10), fill=head)
    d.rectangle((x0, y0 + s(36), x1, y0 + s(46)), fill=head)
    ui = font("DejaVuSans", 13 * scale)
    d.text((x0 + s(60), y0 + s(14)), "Pictures / 2026 / Winter", font=font("DejaVuSans-Bold",
                                                                            14 * scale), fill=fg)
    words = [wd.strip(".,;:()\"'").lower() for wd in prose_words() if wd.isalpha()]
    nrng = np.random.default_rng(rng.getrandbits(32))
    colours = [(242, 182, 62), (87, 157, 230), (120, 200, 120), (230, 97, 90), (170, 130, 210)]
    tile = s(130)
    cols = max(1, (x1 - x0 - s(40)) // tile)
    for i in range(200):
        r, c = divmod(i, cols)
        tx, ty = x0 + s(20) + c * tile, y0 + s(66) + r * s(140)
        if ty + s(130) > y1:
            break
        if thumbs and i % 3 != 0:
            pic = jpeg(fit(photo((s(200), s(150)), nrng, scale * 0.5), (s(96), s(72))), 85)
            img.paste(pic, (tx + s(14), ty + s(8)))
        else:
            colour = colours[i % len(colours)]
            d.rounded_rectangle((tx + s(20), ty + s(14), tx + s(110), ty + s(80)), s(6),
                                fill=colour)
            d.rectangle((tx + s(20), ty + s(8), tx + s(60), ty + s(20)), fill=colour)
        name = f"{rng.choice(words)}_{rng.randint(1, 999)}" + (".jpg" if thumbs and i % 3 else "")
        tw = ui.getlength(name)
        d.text((tx + (tile - tw) / 2, ty + s(92)), name, font=ui, fill=fg)


def dock(img, size, scale, dark):
    w, h = size
    s = lambda v: int(round(v * scale))
    d = ImageDraw.Draw(img)
    n = 10
    dw = n * s(60) + s(20)
    x0 = (w - dw) // 2
    d.rounded_rectangle((x0, h - s(80), x0 + dw, h - s(10)), s(18),
                        fill=(50, 50, 54) if dark else (232, 232, 236))
    palette = [(230, 97, 0), (53, 132, 228), (46, 194, 126), (145, 65, 172), (224, 27, 36),
               (246, 211, 45), (152, 106, 68), (119, 118, 123), (98, 160, 234), (51, 209, 122)]
    for i in range(n):
        x = x0 + s(20) + i * s(60)
        d.rounded_rectangle((x, h - s(70), x + s(48), h - s(22)), s(12), fill=palette[i])


def mixed_desktop(size, scale, rng, out):
    """The bench's own desktop (make_screen.py): photos beside a document window."""
    subprocess.run(["/usr/bin/python3", str(HERE / "make_screen.py"), str(size[0]), str(size[1]),
                    str(out)], check=True)
    return None


KINDS = {
    "terminal": terminal,
    "web-page": web_page,
    "code-editor": editor,
    "photo": photo_view,
    "gradients": gradients,
    "video-grain": video_frame,
    "flat-ui": flat_ui,
    "dark-ui": dark_ui,
    "mixed-desktop": mixed_desktop,
}


def version():
    """Changes when the drawing changes, so that stored frames are drawn again."""
    digest = hashlib.sha256()
    for source in (Path(__file__), HERE / "make_screen.py"):
        digest.update(source.read_bytes())
    return digest.hexdigest()[:16]


def make(kind, width, height, out):
    scale = width / 1920
    seed = int(hashlib.sha256(f"{kind} {width}x{height}".encode()).hexdigest()[:8], 16)
    rng = random.Random(seed)
    draw = KINDS[kind]
    if draw is mixed_desktop:
        mixed_desktop((width, height), scale, rng, out)
        return
    img = draw((width, height), scale, rng)
    assert img.size == (width, height) and img.mode == "RGB", kind
    img.save(out, compress_level=1)


def ensure(out_dir, sizes):
    """The corpus frames for `sizes`, drawn where missing or out of date; a list of
    (kind, width, height, path)."""
    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    stamp = out_dir / "version"
    current = version()
    fresh = stamp.exists() and stamp.read_text() == current
    frames = []
    for width, height in sizes:
        for kind in KINDS:
            path = out_dir / f"{kind}-{width}x{height}.png"
            if not (fresh and path.exists()):
                make(kind, width, height, path)
            frames.append((kind, width, height, path))
    stamp.write_text(current)
    return frames


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sizes = [tuple(int(v) for v in arg.split("x")) for arg in sys.argv[2:]] or [
        (1920, 1080), (3840, 2160)]
    for _, _, _, path in ensure(sys.argv[1], sizes):
        print(path)


if __name__ == "__main__":
    main()
