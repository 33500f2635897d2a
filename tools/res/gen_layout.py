#!/usr/bin/env python3
"""The layout file of the layout developer screen (`tonvale --scene layout`), in res/dev/layout:

  widgets.json        the layout, written by hand in tools/res/layout/widgets.json (copied)
  widgets.klb         its binary twin, made with tools/klb_encode
  button.png, button_pressed.png, button_disabled.png  120 x 48 each: rounded button faces,
                      green, dark green and grey (cap insets 16, 16, 88, 16 keep the corners)
  check_box.png, check_box_pressed.png, check_box_disabled.png, check_cross.png,
  check_cross_disabled.png  40 x 40 each: boxes and ticks
  digits.png          240 x 32: the digits 0 to 9 in cells of 24 x 32 (start character '0')
  picture.png         64 x 64: a sun over hills
  bar.png             240 x 16: the loading bar, an orange stripe
  slider_track.png, slider_progress.png  240 x 12 each: the slider's track and its filled part
  slider_ball.png, slider_ball_pressed.png  28 x 28 each: the slider's knob

The bitmap-font label names res/fonts/score_font.fnt by a relative path. Drawing helpers come
from gen_widgets.py. PNGs are written without metadata, so every run gives the same bytes.
"""
# packages: python3-pil g++ zlib1g-dev rapidjson-dev
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_widgets  # noqa: E402
import reslib  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

S = gen_widgets.S
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layout", "widgets.json")


def bar(size, fill, rim):
    return lambda: gen_widgets.rounded(size, size[1] // 2, fill, rim, 2)


def ball(fill):
    def draw():
        big = Image.new("RGBA", (28 * S, 28 * S), (0, 0, 0, 0))
        d = ImageDraw.Draw(big)
        d.ellipse((0, 0, 28 * S - 1, 28 * S - 1), fill=(30, 30, 30, 255))
        d.ellipse((3 * S, 3 * S, 25 * S - 1, 25 * S - 1), fill=fill + (255,))
        return big.resize((28, 28), Image.LANCZOS)
    return draw


def picture():
    big = Image.new("RGBA", (64 * S, 64 * S), (120, 180, 230, 255))
    d = ImageDraw.Draw(big)
    d.ellipse((34 * S, 6 * S, 56 * S, 28 * S), fill=(255, 210, 60, 255))
    d.ellipse((-20 * S, 36 * S, 44 * S, 100 * S), fill=(70, 150, 70, 255))
    d.ellipse((24 * S, 42 * S, 90 * S, 108 * S), fill=(50, 120, 60, 255))
    return big.resize((64, 64), Image.LANCZOS)


IMAGES = [
    ("button.png", gen_widgets.button((40, 150, 90), (120, 210, 150))),
    ("button_pressed.png", gen_widgets.button((20, 90, 50), (70, 150, 100))),
    ("button_disabled.png", gen_widgets.button((120, 120, 120), (170, 170, 170))),
    ("check_box.png", gen_widgets.box((255, 255, 255), (40, 70, 50))),
    ("check_box_pressed.png", gen_widgets.box((200, 240, 210), (40, 70, 50))),
    ("check_box_disabled.png", gen_widgets.box((150, 150, 150), (100, 100, 100))),
    ("check_cross.png", gen_widgets.tick((20, 110, 50))),
    ("check_cross_disabled.png", gen_widgets.tick((70, 70, 70))),
    ("digits.png", gen_widgets.digits),
    ("picture.png", picture),
    ("bar.png", bar((240, 16), (250, 150, 40), (255, 200, 120))),
    ("slider_track.png", bar((240, 12), (70, 70, 80), (110, 110, 120))),
    ("slider_progress.png", bar((240, 12), (40, 150, 90), (120, 210, 150))),
    ("slider_ball.png", ball((240, 240, 240))),
    ("slider_ball_pressed.png", ball((150, 220, 170))),
]


def main():
    out = reslib.res_dir("dev", "layout")
    for name, draw in IMAGES:
        draw().save(os.path.join(out, name), optimize=True)
    shutil.copyfile(SOURCE, os.path.join(out, "widgets.json"))
    reslib.encode_klb(os.path.join(out, "widgets.json"), os.path.join(out, "widgets.klb"))
    print("gen_layout: %d images, widgets.json and widgets.klb" % len(IMAGES))


if __name__ == "__main__":
    main()
