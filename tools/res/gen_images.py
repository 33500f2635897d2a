#!/usr/bin/env python3
"""Images in res/textures, drawn from simple shapes.

  whiteBlock.png        opaque white, 256 x 512. Every tile, background, bar and finish line
                        is a tinted region of it; the tile of a 4 x 4 board (160 x 284 design
                        units on a 640-wide design) fits inside it, larger regions stretch the
                        edge (textures clamp to their edges).
  scroll_indicator.png  17 x 20, a black capsule with soft edges on a clear ground, for the
                        nine-slice scroll indicators: their cap insets (8, 9, 1, 2) leave an
                        8-pixel left, 8-pixel right, 9-pixel top and 9-pixel bottom cap, so
                        the rounded ends stay round while the middle stretches.
  head_start.png        110 x 110, the short boost offer: a white disc with one dark double
                        chevron pointing up, drawn to sit inside a 160 x 284 tile.
  head_start_super.png  110 x 110, the long boost offer: a white disc in a ring, three chevrons.
  yin1_white.png        40 x 48, a white eighth note: the notes icon next to a boost's cost.
  white_circle.png      32 x 32, a white disc filling the cell on a clear ground: the popups cut
                        their rounded panel top from its top half (0, 0, 32, 16), the buttons
                        from its bottom half and bottom quarters, and the separator lines from
                        the pixel (16, 16); the badge dots are the whole disc tinted red.
  game_tile_guid_finger.png  64 x 88, a white pointing finger with a dark outline for the
                        boost-start tips.
  game_tag_show_bell.png, game_tag_show_gift.png, game_tag_show_snow.png  32 x 32 each, a
                        gold bell, a red gift box and a white snowflake: the particles of the
                        time-limited event's decoration effect.
  score_bg.png          96 x 96, the continue card: white with 28-pixel rounded corners, for a
                        nine-slice (the middle third stretches).
  score_title_bg.png    96 x 48, the phrase's band on the card: light grey, fully rounded ends.
  give_up_normal.9.png  96 x 96, End Game: white with a grey rim, 24-pixel rounded corners.
  play_on_normal.png    96 x 96, Play On: the tile green, 24-pixel rounded corners.
  line.png              4 x 2, a light grey rule stretched along the free-continue strip.
  facebook.png          64 x 64, the strip's icon: a blue rounded square with a white "f".
  share_white.png       16 x 16, plain white: the camera flash of a shared screenshot.
  wuse.jpg              300 x 400, the Dress result's picture: a drawing of a dress on a pale
                        ground in two alternating bands, a washed blue and a muddy gold that can
                        be read as either pair of colours.
  back.png              48 x 48, a white left-pointing chevron: the back button of the settings'
                        screens (tinted blue there).
  check.png             48 x 48, a white check mark: chosen songs and swatches.
  unlock_song.png       48 x 48, a white open padlock: a bought song that is switched on.
  shuffle.png, repeat.png  56 x 56, white crossing arrows and a white loop of arrows: the
                        songs' play order (random or in order).
  song_picks_bg.png     40 x 32, a white rounded badge for a song's price; as a nine-slice its
                        rounded ends stay round.
  white_note.png        40 x 48, a white eighth note inside the price badge.
  slider_bar.png        8 x 6, a white bar with a rounded left end: the tile movement slider's
                        track and progress (cap insets (3, 0, 1, 6)).
  slider_thumb.png      56 x 56, a white disc with a soft grey rim: the slider's thumb.
  details.png           20 x 32, a grey right-pointing chevron: the arrow at the end of a row.
  credits.png, rate.png, update.png  56 x 56, a heart, a star and an arrow into a tray, each a
                        colour on clear ground: the about screen's first rows.
  share_icons.png + share_icons.plist  a sheet of six 120 x 120 service icons (frames
                        "share_mail", "share_facebook", "share_twitter", "share_weixin",
                        "share_weibo", "share_photos"): rounded tiles with a simple white sign.
  wechat_icon_ios.png, wechat_moment_ios.png  120 x 120 each, the messaging app's two entries
                        of the system share sheet: a green tile with two speech bubbles (a
                        chat) and a green tile with a six-bladed shutter (Moments).
  loading_dot.png       16 x 16, a white disc: the dots sweeping across the loading overlay.
  loading_cancel.png    64 x 64, a white ring around a white cross on a clear ground: the
                        loading overlay's cancel button.

PNGs (and the one JPEG, at a fixed quality) are written without timestamps or other metadata, so every run gives the same bytes.
Modes added later put their pictures here too (one function and one line in IMAGES).
"""
# packages: python3-pil
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

SUPERSAMPLE = 8


def white_block():
    return Image.new("RGB", (256, 512), (255, 255, 255))


def capsule(size, inset, colour):
    """A rounded bar filling `size` less `inset` pixels on each side, drawn large and
    scaled down for smooth edges."""
    w, h = size
    s = SUPERSAMPLE
    big = Image.new("L", (w * s, h * s), 0)
    box = (inset * s, inset * s, (w - inset) * s - 1, (h - inset) * s - 1)
    radius = (min(w, h) - 2 * inset) * s // 2
    ImageDraw.Draw(big).rounded_rectangle(box, radius=radius, fill=255)
    alpha = big.resize((w, h), Image.BOX)
    image = Image.new("RGBA", (w, h), colour + (255,))
    image.putalpha(alpha)
    return image


def white_circle():
    s = SUPERSAMPLE
    big = Image.new("L", (32 * s, 32 * s), 0)
    ImageDraw.Draw(big).ellipse((0, 0, 32 * s - 1, 32 * s - 1), fill=255)
    image = Image.new("RGBA", (32, 32), (255, 255, 255, 255))
    image.putalpha(big.resize((32, 32), Image.BOX))
    return image


def scroll_indicator():
    return capsule((17, 20), 2, (0, 0, 0))


def big_canvas(w, h):
    s = SUPERSAMPLE
    image = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image), s


def chevrons(draw, s, cx, top, count, width, colour):
    """`count` upward chevrons stacked from `top`, each `width` wide."""
    for i in range(count):
        y = top + i * 18
        pts = [(cx - width / 2, y + 22), (cx, y), (cx + width / 2, y + 22),
               (cx + width / 2, y + 34), (cx, y + 12), (cx - width / 2, y + 34)]
        draw.polygon([(x * s, yy * s) for x, yy in pts], fill=colour)


def boost_offer(count, ring):
    w = h = 110
    image, draw, s = big_canvas(w, h)
    draw.ellipse((2 * s, 2 * s, (w - 2) * s, (h - 2) * s), fill=(255, 255, 255, 255))
    if ring:
        draw.ellipse((9 * s, 9 * s, (w - 9) * s, (h - 9) * s), outline=(40, 40, 40, 255), width=4 * s)
    top = h / 2 - (34 + (count - 1) * 18) / 2
    chevrons(draw, s, w / 2, top, count, 46, (40, 40, 40, 255))
    return image.resize((w, h), Image.LANCZOS)


def head_start():
    return boost_offer(2, False)


def head_start_super():
    return boost_offer(3, True)


def note_icon():
    w, h = 40, 48
    image, draw, s = big_canvas(w, h)
    white = (255, 255, 255, 255)
    draw.ellipse((3 * s, 32 * s, 21 * s, 45 * s), fill=white)           # head
    draw.rectangle((17 * s, 5 * s, 21 * s, 39 * s), fill=white)          # stem
    draw.polygon([(21 * s, 5 * s), (36 * s, 16 * s), (36 * s, 23 * s), (21 * s, 13 * s)], fill=white)  # flag
    return image.resize((w, h), Image.LANCZOS)


def finger():
    w, h = 64, 88
    image, draw, s = big_canvas(w, h)
    dark, white = (40, 40, 40, 255), (255, 255, 255, 255)
    for grow, colour in ((3, dark), (0, white)):
        g = grow
        draw.rounded_rectangle(((24 - g) * s, (4 - g) * s, (38 + g) * s, (52 + g) * s), radius=7 * s, fill=colour)
        draw.rounded_rectangle(((10 - g) * s, (38 - g) * s, (56 + g) * s, (84 + g) * s), radius=14 * s, fill=colour)
    return image.resize((w, h), Image.LANCZOS)


def bell():
    w = h = 32
    image, draw, s = big_canvas(w, h)
    gold, dark = (240, 190, 40, 255), (150, 100, 20, 255)
    draw.pieslice((6 * s, 4 * s, 26 * s, 30 * s), 180, 360, fill=gold)   # dome
    draw.rectangle((6 * s, 17 * s, 26 * s, 24 * s), fill=gold)           # body
    draw.rectangle((3 * s, 23 * s, 29 * s, 26 * s), fill=gold)           # rim
    draw.ellipse((13 * s, 25 * s, 19 * s, 31 * s), fill=dark)            # clapper
    return image.resize((w, h), Image.LANCZOS)


def gift():
    w = h = 32
    image, draw, s = big_canvas(w, h)
    red, ribbon = (210, 40, 50, 255), (250, 220, 80, 255)
    draw.rectangle((4 * s, 12 * s, 28 * s, 30 * s), fill=red)            # box
    draw.rectangle((2 * s, 8 * s, 30 * s, 13 * s), fill=red)             # lid
    draw.rectangle((14 * s, 8 * s, 18 * s, 30 * s), fill=ribbon)
    draw.ellipse((8 * s, 2 * s, 16 * s, 9 * s), outline=ribbon, width=2 * s)   # bow
    draw.ellipse((16 * s, 2 * s, 24 * s, 9 * s), outline=ribbon, width=2 * s)
    return image.resize((w, h), Image.LANCZOS)


def snowflake():
    import math
    w = h = 32
    image, draw, s = big_canvas(w, h)
    white = (255, 255, 255, 255)
    c = 16 * s
    for k in range(6):
        a = math.pi * k / 3
        x, y = c + 14 * s * math.cos(a), c + 14 * s * math.sin(a)
        draw.line((c, c, x, y), fill=white, width=2 * s)
        for side in (-1, 1):   # a small branch on each arm
            bx, by = c + 9 * s * math.cos(a), c + 9 * s * math.sin(a)
            b = a + side * math.pi / 4
            draw.line((bx, by, bx + 5 * s * math.cos(b), by + 5 * s * math.sin(b)), fill=white, width=2 * s)
    return image.resize((w, h), Image.LANCZOS)


def rounded(size, radius, fill, rim=None, rim_width=0):
    """A rounded rectangle filling `size`, smoothed by drawing large; `rim` draws its edge."""
    w, h = size
    image, draw, s = big_canvas(w, h)
    draw.rounded_rectangle((0, 0, w * s - 1, h * s - 1), radius=radius * s, fill=fill + (255,))
    if rim:
        draw.rounded_rectangle((0, 0, w * s - 1, h * s - 1), radius=radius * s, outline=rim + (255,),
                               width=rim_width * s)
    return image.resize((w, h), Image.LANCZOS)


def score_bg():
    return rounded((96, 96), 28, (255, 255, 255))


def score_title_bg():
    return rounded((96, 48), 24, (236, 236, 236))


def give_up():
    return rounded((96, 96), 24, (255, 255, 255), rim=(210, 210, 210), rim_width=3)


def play_on():
    return rounded((96, 96), 24, (83, 215, 105))


def line():
    return Image.new("RGB", (4, 2), (214, 214, 214))


def facebook():
    image = rounded((64, 64), 12, (58, 90, 149))
    w = h = 64
    big, draw, s = big_canvas(w, h)
    white = (255, 255, 255, 255)
    draw.rounded_rectangle((30 * s, 14 * s, 40 * s, 60 * s), radius=3 * s, fill=white)   # stem
    draw.rounded_rectangle((30 * s, 10 * s, 48 * s, 19 * s), radius=4 * s, fill=white)   # hook
    draw.rectangle((23 * s, 28 * s, 46 * s, 36 * s), fill=white)                        # bar
    draw.rectangle((40 * s, 19 * s, 48 * s, 64 * s), fill=(0, 0, 0, 0))                 # keep the stem narrow
    image.alpha_composite(big.resize((w, h), Image.LANCZOS))
    return image


def share_white():
    return Image.new("RGB", (16, 16), (255, 255, 255))


def dress():
    """A sleeveless dress seen from the front: bodice, waist and a flared skirt, filled with
    horizontal bands of two colours that sit between blue/black and white/gold."""
    w, h = 300, 400
    s = SUPERSAMPLE
    ground = Image.new("RGB", (w * s, h * s), (236, 232, 222))
    mask = Image.new("L", (w * s, h * s), 0)
    m = ImageDraw.Draw(mask)
    outline = [(118, 40), (132, 30), (150, 52), (168, 30), (182, 40), (184, 120), (176, 150),
               (236, 372), (64, 372), (124, 150), (116, 120)]
    m.polygon([(x * s, y * s) for x, y in outline], fill=255)
    bands = Image.new("RGB", (w * s, h * s))
    d = ImageDraw.Draw(bands)
    blue, gold = (132, 142, 186), (128, 104, 62)
    y, i = 20, 0
    while y < h:
        height = 34 if i % 2 == 0 else 14
        d.rectangle((0, y * s, w * s, (y + height) * s), fill=blue if i % 2 == 0 else gold)
        y += height
        i += 1
    ground.paste(bands, (0, 0), mask)
    return ground.resize((w, h), Image.LANCZOS)


def chevron_left():
    w = h = 48
    image, draw, s = big_canvas(w, h)
    draw.line(((31 * s, 6 * s), (13 * s, 24 * s), (31 * s, 42 * s)), fill=(255, 255, 255, 255), width=6 * s,
              joint="curve")
    return image.resize((w, h), Image.LANCZOS)


def check_mark():
    w = h = 48
    image, draw, s = big_canvas(w, h)
    draw.line(((6 * s, 25 * s), (18 * s, 38 * s), (42 * s, 10 * s)), fill=(255, 255, 255, 255), width=6 * s,
              joint="curve")
    return image.resize((w, h), Image.LANCZOS)


def open_padlock():
    w = h = 48
    image, draw, s = big_canvas(w, h)
    white = (255, 255, 255, 255)
    draw.rounded_rectangle((8 * s, 22 * s, 40 * s, 44 * s), radius=4 * s, fill=white)        # body
    draw.arc((20 * s, 3 * s, 40 * s, 27 * s), 180, 360, fill=white, width=4 * s)            # shackle, open
    draw.line(((38 * s, 15 * s), (38 * s, 20 * s)), fill=white, width=4 * s)
    draw.ellipse((21 * s, 29 * s, 27 * s, 35 * s), fill=(0, 0, 0, 0))                       # key hole
    return image.resize((w, h), Image.LANCZOS)


def arrow_head(draw, s, tip, direction, size, colour):
    x, y = tip
    dx, dy = direction
    px, py = -dy, dx
    pts = [(x, y), (x - dx * size + px * size * 0.6, y - dy * size + py * size * 0.6),
           (x - dx * size - px * size * 0.6, y - dy * size - py * size * 0.6)]
    draw.polygon([(a * s, b * s) for a, b in pts], fill=colour)


def shuffle_arrows():
    w = h = 56
    image, draw, s = big_canvas(w, h)
    white = (255, 255, 255, 255)
    draw.line(((6 * s, 16 * s), (18 * s, 16 * s), (36 * s, 40 * s), (44 * s, 40 * s)), fill=white, width=4 * s)
    draw.line(((6 * s, 40 * s), (18 * s, 40 * s), (36 * s, 16 * s), (44 * s, 16 * s)), fill=white, width=4 * s)
    arrow_head(draw, s, (52, 16), (1, 0), 9, white)
    arrow_head(draw, s, (52, 40), (1, 0), 9, white)
    return image.resize((w, h), Image.LANCZOS)


def repeat_arrows():
    w = h = 56
    image, draw, s = big_canvas(w, h)
    white = (255, 255, 255, 255)
    draw.line(((10 * s, 30 * s), (10 * s, 16 * s), (40 * s, 16 * s)), fill=white, width=4 * s)
    draw.line(((46 * s, 26 * s), (46 * s, 40 * s), (16 * s, 40 * s)), fill=white, width=4 * s)
    arrow_head(draw, s, (50, 16), (1, 0), 9, white)
    arrow_head(draw, s, (6, 40), (-1, 0), 9, white)
    return image.resize((w, h), Image.LANCZOS)


def price_badge():
    return capsule((40, 32), 0, (255, 255, 255))


def slider_bar():
    return capsule((8, 6), 0, (255, 255, 255))


def slider_thumb():
    w = h = 56
    image, draw, s = big_canvas(w, h)
    draw.ellipse((2 * s, 2 * s, (w - 2) * s, (h - 2) * s), fill=(200, 200, 200, 255))
    draw.ellipse((4 * s, 4 * s, (w - 4) * s, (h - 4) * s), fill=(255, 255, 255, 255))
    return image.resize((w, h), Image.LANCZOS)


def details_arrow():
    w, h = 20, 32
    image, draw, s = big_canvas(w, h)
    draw.line(((5 * s, 5 * s), (15 * s, 16 * s), (5 * s, 27 * s)), fill=(190, 190, 190, 255), width=3 * s,
              joint="curve")
    return image.resize((w, h), Image.LANCZOS)


def heart():
    w = h = 56
    image, draw, s = big_canvas(w, h)
    red = (235, 70, 90, 255)
    draw.ellipse((6 * s, 10 * s, 30 * s, 34 * s), fill=red)
    draw.ellipse((26 * s, 10 * s, 50 * s, 34 * s), fill=red)
    draw.polygon([(7 * s, 27 * s), (28 * s, 50 * s), (49 * s, 27 * s), (28 * s, 20 * s)], fill=red)
    return image.resize((w, h), Image.LANCZOS)


def star():
    import math
    w = h = 56
    image, draw, s = big_canvas(w, h)
    points = []
    for k in range(10):
        r = 25 if k % 2 == 0 else 11
        a = -math.pi / 2 + k * math.pi / 5
        points.append(((28 + r * math.cos(a)) * s, (30 + r * math.sin(a)) * s))
    draw.polygon(points, fill=(250, 185, 30, 255))
    return image.resize((w, h), Image.LANCZOS)


def update_arrow():
    w = h = 56
    image, draw, s = big_canvas(w, h)
    green = (60, 170, 80, 255)
    draw.rectangle((24 * s, 6 * s, 32 * s, 30 * s), fill=green)
    draw.polygon([(14 * s, 26 * s), (42 * s, 26 * s), (28 * s, 40 * s)], fill=green)
    draw.line(((8 * s, 36 * s), (8 * s, 48 * s), (48 * s, 48 * s), (48 * s, 36 * s)), fill=green, width=5 * s)
    return image.resize((w, h), Image.LANCZOS)


def loading_dot():
    image, draw, s = big_canvas(16, 16)
    draw.ellipse((1 * s, 1 * s, 15 * s - 1, 15 * s - 1), fill=(255, 255, 255, 255))
    return image.resize((16, 16), Image.LANCZOS)


def loading_cancel():
    n = 64
    image, draw, s = big_canvas(n, n)
    white = (255, 255, 255, 255)
    draw.ellipse((3 * s, 3 * s, 61 * s - 1, 61 * s - 1), outline=white, width=5 * s)
    draw.line(((21 * s, 21 * s), (43 * s, 43 * s)), fill=white, width=6 * s)
    draw.line(((43 * s, 21 * s), (21 * s, 43 * s)), fill=white, width=6 * s)
    return image.resize((n, n), Image.LANCZOS)


SHEET_CELL = 120
SHEET_ICONS = ["share_mail", "share_facebook", "share_twitter", "share_weixin", "share_weibo", "share_photos"]


def sheet_icon(name):
    n = SHEET_CELL
    image, draw, s = big_canvas(n, n)
    white = (255, 255, 255, 255)
    colours = {"share_mail": (90, 120, 140), "share_facebook": (59, 89, 152), "share_twitter": (29, 161, 242),
               "share_weixin": (46, 182, 68), "share_weibo": (230, 22, 45), "share_photos": (240, 150, 40)}
    draw.rounded_rectangle((0, 0, n * s - 1, n * s - 1), radius=26 * s, fill=colours[name] + (255,))
    if name == "share_mail":            # an envelope
        draw.rectangle((24 * s, 36 * s, 96 * s, 84 * s), outline=white, width=6 * s)
        draw.line(((24 * s, 36 * s), (60 * s, 64 * s), (96 * s, 36 * s)), fill=white, width=6 * s)
    elif name == "share_facebook":      # a lower-case f
        draw.rectangle((54 * s, 40 * s, 66 * s, 100 * s), fill=white)
        draw.arc((54 * s, 18 * s, 90 * s, 54 * s), 180, 270, fill=white, width=12 * s)
        draw.rectangle((42 * s, 56 * s, 80 * s, 66 * s), fill=white)
    elif name == "share_twitter":       # a small bird: body, head and beak
        draw.ellipse((26 * s, 46 * s, 82 * s, 90 * s), fill=white)
        draw.ellipse((66 * s, 32 * s, 94 * s, 60 * s), fill=white)
        draw.polygon([(92 * s, 40 * s), (104 * s, 44 * s), (92 * s, 50 * s)], fill=white)
    elif name == "share_weixin":        # two speech bubbles
        draw.ellipse((18 * s, 26 * s, 78 * s, 74 * s), fill=white)
        draw.ellipse((54 * s, 54 * s, 102 * s, 92 * s), fill=white)
    elif name == "share_weibo":         # an eye-like oval with a pupil
        draw.ellipse((20 * s, 40 * s, 100 * s, 90 * s), fill=white)
        draw.ellipse((46 * s, 52 * s, 72 * s, 78 * s), fill=colours[name] + (255,))
    else:                               # a photo: frame, sun and hill
        draw.rectangle((22 * s, 30 * s, 98 * s, 90 * s), outline=white, width=6 * s)
        draw.ellipse((36 * s, 40 * s, 52 * s, 56 * s), fill=white)
        draw.polygon([(28 * s, 84 * s), (56 * s, 58 * s), (74 * s, 72 * s), (92 * s, 84 * s)], fill=white)
    return image.resize((n, n), Image.LANCZOS)


def share_icons_sheet(out):
    n = SHEET_CELL
    columns = 3
    rows = (len(SHEET_ICONS) + columns - 1) // columns
    sheet = Image.new("RGBA", (n * columns, n * rows), (0, 0, 0, 0))
    frames = []
    for i, name in enumerate(SHEET_ICONS):
        x, y = (i % columns) * n, (i // columns) * n
        sheet.paste(sheet_icon(name), (x, y))
        frames.append((name, x, y))
    sheet.save(os.path.join(out, "share_icons.png"), optimize=True)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', '<dict>', '    <key>frames</key>', '    <dict>']
    for name, x, y in frames:
        lines += ['        <key>%s</key>' % name, '        <dict>',
                  '            <key>frame</key>', '            <string>{{%d,%d},{%d,%d}}</string>' % (x, y, n, n),
                  '            <key>offset</key>', '            <string>{0,0}</string>',
                  '            <key>rotated</key>', '            <false/>',
                  '            <key>sourceColorRect</key>', '            <string>{{0,0},{%d,%d}}</string>' % (n, n),
                  '            <key>sourceSize</key>', '            <string>{%d,%d}</string>' % (n, n),
                  '        </dict>']
    lines += ['    </dict>', '    <key>metadata</key>', '    <dict>',
              '        <key>format</key>', '        <integer>2</integer>',
              '        <key>size</key>', '        <string>{%d,%d}</string>' % sheet.size,
              '        <key>textureFileName</key>', '        <string>share_icons.png</string>',
              '    </dict>', '</dict>', '</plist>', '']
    with open(os.path.join(out, "share_icons.plist"), "w") as f:
        f.write("\n".join(lines))


def messaging_tile():
    w = h = 120
    image, draw, s = big_canvas(w, h)
    draw.rounded_rectangle((0, 0, w * s - 1, h * s - 1), radius=26 * s, fill=(46, 182, 68, 255))
    return image, draw, s


def messaging_chat():
    image, draw, s = messaging_tile()
    white, green = (255, 255, 255, 255), (46, 182, 68, 255)
    draw.ellipse((18 * s, 26 * s, 78 * s, 74 * s), fill=white)                            # back bubble
    draw.polygon([(30 * s, 66 * s), (24 * s, 82 * s), (44 * s, 72 * s)], fill=white)
    draw.ellipse((50 * s, 50 * s, 104 * s, 94 * s), fill=green)                           # gap around the front one
    draw.ellipse((54 * s, 54 * s, 100 * s, 90 * s), fill=white)                           # front bubble
    draw.polygon([(88 * s, 84 * s), (96 * s, 100 * s), (78 * s, 88 * s)], fill=white)
    for x, y in ((36, 44), (58, 44), (68, 68), (84, 68)):                                 # eyes
        draw.ellipse(((x - 3) * s, (y - 3) * s, (x + 3) * s, (y + 3) * s), fill=green)
    return image.resize((120, 120), Image.LANCZOS)


def messaging_moments():
    import math
    image, draw, s = messaging_tile()
    white, green = (255, 255, 255, 255), (46, 182, 68, 255)
    c, r = 60 * s, 38 * s
    draw.ellipse((c - r, c - r, c + r, c + r), fill=white)
    for k in range(6):                                                                    # shutter blades
        a = math.pi * k / 3
        x1, y1 = c + 14 * s * math.cos(a), c + 14 * s * math.sin(a)
        x2, y2 = c + r * math.cos(a + 0.9), c + r * math.sin(a + 0.9)
        draw.line((x1, y1, x2, y2), fill=green, width=4 * s)
    draw.ellipse((c - 12 * s, c - 12 * s, c + 12 * s, c + 12 * s), fill=green)
    return image.resize((120, 120), Image.LANCZOS)


IMAGES = [
    ("whiteBlock.png", white_block),
    ("scroll_indicator.png", scroll_indicator),
    ("head_start.png", head_start),
    ("head_start_super.png", head_start_super),
    ("yin1_white.png", note_icon),
    ("white_circle.png", white_circle),
    ("game_tile_guid_finger.png", finger),
    ("game_tag_show_bell.png", bell),
    ("game_tag_show_gift.png", gift),
    ("game_tag_show_snow.png", snowflake),
    ("score_bg.png", score_bg),
    ("score_title_bg.png", score_title_bg),
    ("give_up_normal.9.png", give_up),
    ("play_on_normal.png", play_on),
    ("line.png", line),
    ("facebook.png", facebook),
    ("share_white.png", share_white),
    ("wuse.jpg", dress),
    ("back.png", chevron_left),
    ("check.png", check_mark),
    ("unlock_song.png", open_padlock),
    ("shuffle.png", shuffle_arrows),
    ("repeat.png", repeat_arrows),
    ("song_picks_bg.png", price_badge),
    ("white_note.png", note_icon),
    ("slider_bar.png", slider_bar),
    ("slider_thumb.png", slider_thumb),
    ("details.png", details_arrow),
    ("credits.png", heart),
    ("rate.png", star),
    ("update.png", update_arrow),
    ("wechat_icon_ios.png", messaging_chat),
    ("wechat_moment_ios.png", messaging_moments),
    ("loading_dot.png", loading_dot),
    ("loading_cancel.png", loading_cancel),
]


def main():
    out = reslib.res_dir("textures")
    for name, draw in IMAGES:
        if name.endswith(".jpg"):
            draw().save(os.path.join(out, name), quality=88, optimize=True)
        else:
            draw().save(os.path.join(out, name), optimize=True)
    share_icons_sheet(out)
    print("gen_images: %d images" % len(IMAGES))


if __name__ == "__main__":
    main()
