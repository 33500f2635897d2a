#!/usr/bin/env python3
"""Images of the layout-toolkit widgets' developer screen (`tonvale --scene layout`), in
res/textures, drawn from simple shapes.

  ui_button.png, ui_button_pressed.png, ui_button_disabled.png  120 x 48 each: a rounded
                        button face, blue, dark blue and grey, with a lighter rim. Their cap
                        insets (16, 16, 88, 16) keep the rounded corners when stretched.
  ui_check_box.png, ui_check_box_pressed.png, ui_check_box_disabled.png  40 x 40 each: a
                        rounded box, white with a dark rim, light blue, and grey.
  ui_check_cross.png, ui_check_cross_disabled.png  40 x 40 each: a tick on a clear ground,
                        dark blue and dark grey.
  ui_digits.png         240 x 32: the digits 0 to 9 in cells of 24 x 32, white on a clear
                        ground, drawn with res/fonts/SourceSansPro-Bold.ttf (a character map,
                        start character '0').

PNGs are written without timestamps or other metadata, so every run gives the same bytes.
"""
# packages: python3-pil
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

S = 8  # supersampling


def rounded(size, radius, fill, rim, rim_width):
    w, h = size
    big = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    draw.rounded_rectangle((0, 0, w * S - 1, h * S - 1), radius=radius * S, fill=rim + (255,))
    inset = rim_width * S
    draw.rounded_rectangle((inset, inset, w * S - 1 - inset, h * S - 1 - inset), radius=(radius - rim_width) * S,
                           fill=fill + (255,))
    return big.resize((w, h), Image.LANCZOS)


def button(fill, rim):
    return lambda: rounded((120, 48), 16, fill, rim, 3)


def box(fill, rim):
    return lambda: rounded((40, 40), 8, fill, rim, 3)


def tick(colour):
    def draw():
        big = Image.new("RGBA", (40 * S, 40 * S), (0, 0, 0, 0))
        ImageDraw.Draw(big).line([(9 * S, 21 * S), (17 * S, 29 * S), (31 * S, 11 * S)], fill=colour + (255,),
                                 width=6 * S, joint="curve")
        return big.resize((40, 40), Image.LANCZOS)
    return draw


def digits():
    font_path = os.path.join(reslib.REPO, "res", "fonts", "SourceSansPro-Bold.ttf")
    font = ImageFont.truetype(font_path, 30 * S)
    big = Image.new("RGBA", (240 * S, 32 * S), (255, 255, 255, 0))
    draw = ImageDraw.Draw(big)
    for i in range(10):
        text = str(i)
        left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
        x = i * 24 * S + (24 * S - (right - left)) // 2 - left
        y = (32 * S - (bottom - top)) // 2 - top
        draw.text((x, y), text, font=font, fill=(255, 255, 255, 255))
    return big.resize((240, 32), Image.LANCZOS)


IMAGES = [
    ("ui_button.png", button((21, 126, 252), (120, 180, 255))),
    ("ui_button_pressed.png", button((10, 70, 160), (60, 120, 210))),
    ("ui_button_disabled.png", button((120, 120, 120), (170, 170, 170))),
    ("ui_check_box.png", box((255, 255, 255), (40, 50, 70))),
    ("ui_check_box_pressed.png", box((190, 215, 255), (40, 50, 70))),
    ("ui_check_box_disabled.png", box((150, 150, 150), (100, 100, 100))),
    ("ui_check_cross.png", tick((10, 70, 160))),
    ("ui_check_cross_disabled.png", tick((70, 70, 70))),
    ("ui_digits.png", digits),
]


def main():
    out = reslib.res_dir("textures")
    for name, draw in IMAGES:
        draw().save(os.path.join(out, name), optimize=True)
    print("gen_widgets: %d images" % len(IMAGES))


if __name__ == "__main__":
    main()
