#!/usr/bin/env python3
"""Pictures of the arcade-plus variants in res/textures, drawn from simple shapes.

Tile-sized pictures (160 x 284, the tile of a 4 x 4 board on the 640-wide design; a board
with other tiles scales them):
  skull.png         a white skull on a clear ground, laid on a trap tile.
  WhiteGold.png     white and gold diagonal stripes, the cover of the dress variant.
  BlackBlue.png     blue and black diagonal stripes, the other cover of the dress variant.
  bilayer.png       a two-layer cover: a light grey plate with a darker inner plate and a
                    tap mark, lying on a tile that needs two taps.
  red_packet.png    a red envelope with a gold seal, a festive tile.
  fire_cracker.png  a red fire cracker with gold bands and a lit fuse, a festive tile.
  chinese_knot.png  a red knot (a diamond of loops) with tassels, a festive tile.

Other sizes:
  cloud.png         256 x 256, a grey band of cloud whose left and right edges meet, so it
                    repeats across the width (the texture wraps horizontally); its top and
                    bottom fade out.
  peach.png         64 x 64, a peach with a leaf, a falling symbol.
  gold_coin.png     64 x 64, a gold coin with a square hole, a falling symbol.
  blessing.png      64 x 64, a blessing mark: a red diamond with a gold border and a gold
                    pattern of strokes, a falling symbol.

PNGs are written without timestamps or other metadata, so every run gives the same bytes.
"""
# packages: python3-pil
import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw, ImageFilter  # noqa: E402

S = 4  # supersampling
TILE = (160, 284)
RED, DARK_RED = (206, 32, 41, 255), (150, 18, 26, 255)
GOLD, DARK_GOLD = (244, 196, 48, 255), (196, 140, 20, 255)
WHITE, INK = (255, 255, 255, 255), (40, 40, 40, 255)


def canvas(w, h, ground=(0, 0, 0, 0)):
    image = Image.new("RGBA", (w * S, h * S), ground)
    return image, ImageDraw.Draw(image)


def box(x0, y0, x1, y1):
    return (x0 * S, y0 * S, x1 * S, y1 * S)


def pts(points):
    return [(x * S, y * S) for x, y in points]


def done(image, w, h):
    return image.resize((w, h), Image.LANCZOS)


def skull():
    w, h = TILE
    image, d = canvas(w, h)
    cx, cy = w / 2, h / 2 - 10
    d.ellipse(box(cx - 50, cy - 58, cx + 50, cy + 36), fill=WHITE)               # cranium
    d.rounded_rectangle(box(cx - 30, cy + 20, cx + 30, cy + 62), radius=8 * S, fill=WHITE)  # jaw
    d.ellipse(box(cx - 36, cy - 14, cx - 8, cy + 16), fill=INK)                  # eyes
    d.ellipse(box(cx + 8, cy - 14, cx + 36, cy + 16), fill=INK)
    d.polygon(pts([(cx, cy + 20), (cx - 8, cy + 34), (cx + 8, cy + 34)]), fill=INK)  # nose
    for i in range(-2, 3):                                                       # teeth
        x = cx + i * 11
        d.line(box(x, cy + 44, x, cy + 62), fill=INK, width=3 * S)
    return done(image, w, h)


def stripes(first, second):
    w, h = TILE
    image, d = canvas(w, h, first)
    band = 36
    for k in range(-h // band - 2, (w + h) // band + 2, 2):
        x = k * band
        d.polygon(pts([(x, 0), (x + band, 0), (x + band - h, h), (x - h, h)]), fill=second)
    return done(image, w, h)


def white_gold():
    return stripes((250, 250, 246, 255), (214, 172, 60, 255))


def black_blue():
    return stripes((38, 64, 168, 255), (16, 16, 22, 255))


def bilayer():
    w, h = TILE
    image, d = canvas(w, h, (214, 214, 220, 255))
    d.rectangle(box(0, 0, w - 1, h - 1), outline=(150, 150, 160, 255), width=6 * S)
    d.rounded_rectangle(box(18, 22, w - 18, h - 22), radius=14 * S, fill=(120, 120, 132, 255))
    d.rounded_rectangle(box(30, 34, w - 30, h - 34), radius=10 * S, fill=(80, 80, 92, 255))
    cx, cy = w / 2, h / 2
    for r in (34, 20):                                                           # tap mark: two rings
        d.ellipse(box(cx - r, cy - r, cx + r, cy + r), outline=WHITE, width=5 * S)
    d.ellipse(box(cx - 7, cy - 7, cx + 7, cy + 7), fill=WHITE)
    return done(image, w, h)


def red_packet():
    w, h = TILE
    image, d = canvas(w, h)
    d.rounded_rectangle(box(24, 40, w - 24, h - 40), radius=10 * S, fill=RED)
    d.polygon(pts([(24, 52), (w / 2, 118), (w - 24, 52), (w - 24, 40), (24, 40)]), fill=DARK_RED)  # flap
    d.ellipse(box(w / 2 - 22, 96, w / 2 + 22, 140), fill=GOLD, outline=DARK_GOLD, width=3 * S)      # seal
    d.rectangle(box(w / 2 - 8, 110, w / 2 + 8, 126), fill=DARK_GOLD)
    return done(image, w, h)


def fire_cracker():
    w, h = TILE
    image, d = canvas(w, h)
    x0, x1, y0, y1 = 48, w - 48, 70, h - 40
    d.rounded_rectangle(box(x0, y0, x1, y1), radius=8 * S, fill=RED)
    for y in (y0 + 14, y1 - 24):                                                 # gold bands
        d.rectangle(box(x0, y, x1, y + 10), fill=GOLD)
    d.line(pts([(w / 2, y0), (w / 2 + 6, y0 - 20), (w / 2 - 4, y0 - 36)]), fill=INK, width=4 * S)  # fuse
    cx, cy = w / 2 - 4, y0 - 42                                                  # spark
    for k in range(8):
        a = k * math.pi / 4
        d.line(pts([(cx, cy), (cx + 14 * math.cos(a), cy + 14 * math.sin(a))]), fill=GOLD, width=3 * S)
    return done(image, w, h)


def chinese_knot():
    w, h = TILE
    image, d = canvas(w, h)
    cx, cy, r = w / 2, 120, 56
    d.polygon(pts([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)]), fill=RED)
    for i in range(-2, 3):                                                       # woven lines
        o = i * 18
        d.line(pts([(cx - r / 2 + o / 2, cy - r / 2 - o / 2), (cx + r / 2 + o / 2, cy + r / 2 - o / 2)]),
               fill=DARK_RED, width=4 * S)
        d.line(pts([(cx + r / 2 - o / 2, cy - r / 2 - o / 2), (cx - r / 2 - o / 2, cy + r / 2 - o / 2)]),
               fill=DARK_RED, width=4 * S)
    for dx, dy in ((0, -r), (r, 0), (0, r), (-r, 0)):                            # loops at the corners
        d.ellipse(box(cx + dx - 14, cy + dy - 14, cx + dx + 14, cy + dy + 14), outline=RED, width=6 * S)
    d.line(pts([(cx, 20), (cx, cy - r - 14)]), fill=RED, width=4 * S)           # cord
    d.rectangle(box(cx - 10, cy + r + 12, cx + 10, cy + r + 30), fill=GOLD)      # bead
    for dx in (-10, -4, 2, 8):                                                   # tassel
        d.line(pts([(cx + dx + 1, cy + r + 30), (cx + dx * 1.6, h - 30)]), fill=RED, width=3 * S)
    return done(image, w, h)


def cloud():
    w, h = 256, 256
    # The band in a taller, wider picture, blurred; columns of the middle width are kept and
    # the bumps repeat with the width, so the left and right edges match.
    band = Image.new("L", (w * 3, h), 0)
    d = ImageDraw.Draw(band)
    d.rectangle((0, 80, w * 3, 176), fill=255)
    for k in range(-1, 3 * 4 + 1):
        x = k * 64 + 32
        r = 44 if k % 2 == 0 else 34
        d.ellipse((x - r, 84 - r, x + r, 84 + r), fill=255)
        d.ellipse((x + 32 - r, 172 - r, x + 32 + r, 172 + r), fill=255)
    band = band.filter(ImageFilter.GaussianBlur(10)).crop((w, 0, 2 * w, h))
    image = Image.new("RGBA", (w, h), (170, 174, 182, 255))
    image.putalpha(band)
    return image


def peach():
    w = h = 64
    image, d = canvas(w, h)
    d.polygon(pts([(32, 10), (52, 30), (50, 48), (32, 58), (14, 48), (12, 30)]), fill=(252, 160, 150, 255))
    d.ellipse(box(10, 16, 54, 58), fill=(252, 160, 150, 255))
    d.polygon(pts([(32, 6), (24, 18), (34, 30)]), fill=(252, 120, 120, 255))      # tip blush
    d.line(pts([(32, 14), (32, 54)]), fill=(226, 110, 110, 255), width=2 * S)    # crease
    d.ellipse(box(36, 2, 58, 14), fill=(80, 168, 72, 255))                       # leaf
    return done(image, w, h)


def gold_coin():
    w = h = 64
    image, d = canvas(w, h)
    d.ellipse(box(3, 3, 61, 61), fill=GOLD, outline=DARK_GOLD, width=4 * S)
    d.ellipse(box(12, 12, 52, 52), outline=DARK_GOLD, width=2 * S)
    d.rectangle(box(25, 25, 39, 39), fill=(0, 0, 0, 0), outline=DARK_GOLD, width=2 * S)
    return done(image, w, h)


def blessing():
    w = h = 64
    image, d = canvas(w, h)
    d.polygon(pts([(32, 2), (62, 32), (32, 62), (2, 32)]), fill=RED, outline=GOLD)
    d.polygon(pts([(32, 8), (56, 32), (32, 56), (8, 32)]), outline=GOLD, width=2 * S)
    # A blessing pattern of strokes: a roof, a box and a field below it.
    d.line(pts([(24, 20), (40, 20)]), fill=GOLD, width=3 * S)
    d.rectangle(box(26, 24, 38, 30), outline=GOLD, width=2 * S)
    d.rectangle(box(24, 34, 40, 46), outline=GOLD, width=2 * S)
    d.line(pts([(32, 34), (32, 46)]), fill=GOLD, width=2 * S)
    d.line(pts([(24, 40), (40, 40)]), fill=GOLD, width=2 * S)
    return done(image, w, h)


IMAGES = [
    ("skull.png", skull),
    ("WhiteGold.png", white_gold),
    ("BlackBlue.png", black_blue),
    ("bilayer.png", bilayer),
    ("cloud.png", cloud),
    ("peach.png", peach),
    ("red_packet.png", red_packet),
    ("fire_cracker.png", fire_cracker),
    ("chinese_knot.png", chinese_knot),
    ("gold_coin.png", gold_coin),
    ("blessing.png", blessing),
]


def main():
    out = reslib.res_dir("textures")
    for name, draw in IMAGES:
        draw().save(os.path.join(out, name), optimize=True)
    print("gen_variants: %d images" % len(IMAGES))


if __name__ == "__main__":
    main()
