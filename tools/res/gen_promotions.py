#!/usr/bin/env python3
"""The promotion pictures in res/textures, drawn from simple shapes and text.

  kx2_ad_<lang>.png      360 x 480, the sequel's full-screen popup: a dark blue card with a
                         band of piano keys, the name "Tonvale 2" and a call to play it in the
                         language, and a green "play" disc.
  kx2_home_<lang>.png    160 x 160, the home screen's icon: a rounded tile with keys, "2" and
                         the call in small letters.
  kx2_result_<lang>.png  576 x 144, the result screen's strip: keys at the left, the name and
                         the call beside them.
  kx2_ad_close.png       48 x 48, a white disc with a dark cross: closes the sequel popup.
  ad_validate.png        96 x 40, a green rounded "OK" tab: the own promotion's hint to tap.
  ad_close.png           40 x 40, a grey disc with a white cross: closes the own promotion.

<lang> is one of en cn tw fr es ru ko jp pt ar. Latin and Cyrillic text is set in Source Sans
Pro Bold (res/fonts) or DejaVu Sans Bold, Chinese, Japanese and Korean in Noto Sans CJK Bold,
Arabic in DejaVu Sans Bold (shaped by libraqm through Pillow). Outputs carry no metadata, so
every run gives the same bytes.
"""
# packages: python3-pil fonts-dejavu-core fonts-noto-cjk
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

S = 4  # supersampling
NAME = "Tonvale 2"
CALLS = {
    "en": "Play the sequel!",
    "cn": "来玩续作！",
    "tw": "來玩續作！",
    "fr": "Jouez à la suite !",
    "es": "¡Juega la secuela!",
    "ru": "Играйте в продолжение!",
    "ko": "속편을 플레이하세요!",
    "jp": "続編をプレイ！",
    "pt": "Jogue a sequência!",
    "ar": "العب الجزء الثاني!",
}
CARD = (22, 40, 92, 255)
GREEN = (46, 182, 68, 255)
WHITE = (255, 255, 255, 255)
INK = (30, 30, 30, 255)
SANS = os.path.join(reslib.REPO, "res", "fonts", "SourceSansPro-Bold.ttf")
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
CJK_INDEX = {"jp": 0, "ko": 1, "cn": 2, "tw": 3}  # JP, KR, SC, TC faces of the collection


def font(lang, size):
    if lang in CJK_INDEX:
        return ImageFont.truetype(CJK, size, index=CJK_INDEX[lang])
    if lang in ("ru", "ar"):
        return ImageFont.truetype(DEJAVU, size)
    return ImageFont.truetype(SANS, size)


def fitted_font(lang, text, size, width):
    """The largest size up to `size` at which text fits `width` (all in supersampled pixels)."""
    while size > 8:
        f = font(lang, size)
        box = f.getbbox(text, direction="rtl" if lang == "ar" else None)
        if box[2] - box[0] <= width:
            return f
        size -= 2
    return font(lang, size)


def centred_text(draw, lang, text, cx, cy, size, width, fill):
    f = fitted_font(lang, text, size, width)
    kw = {"direction": "rtl"} if lang == "ar" else {}
    draw.text((cx, cy), text, font=f, fill=fill, anchor="mm", **kw)


def canvas(w, h):
    image = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def keys(draw, x, y, w, h, count):
    """A band of white keys with black keys between them."""
    kw = w / count
    for i in range(count):
        draw.rectangle((x + i * kw + S, y, x + (i + 1) * kw - S, y + h), fill=WHITE)
    for i in range(1, count):
        if i % 7 in (3, 0):
            continue
        draw.rectangle((x + i * kw - kw * 0.3, y, x + i * kw + kw * 0.3, y + h * 0.6), fill=INK)


def play_disc(draw, cx, cy, r):
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=GREEN)
    draw.polygon([(cx - r * 0.35, cy - r * 0.5), (cx - r * 0.35, cy + r * 0.5), (cx + r * 0.55, cy)], fill=WHITE)


def popup(lang):
    w, h = 360, 480
    image, draw = canvas(w, h)
    draw.rounded_rectangle((0, 0, w * S - 1, h * S - 1), radius=28 * S, fill=CARD)
    keys(draw, 30 * S, 40 * S, 300 * S, 120 * S, 10)
    centred_text(draw, "en", NAME, w * S / 2, 215 * S, 64 * S, 300 * S, WHITE)
    centred_text(draw, lang, CALLS[lang], w * S / 2, 285 * S, 34 * S, 310 * S, WHITE)
    play_disc(draw, w * S / 2, 385 * S, 50 * S)
    return image.resize((w, h), Image.LANCZOS)


def home(lang):
    w = h = 160
    image, draw = canvas(w, h)
    draw.rounded_rectangle((0, 0, w * S - 1, h * S - 1), radius=30 * S, fill=CARD)
    keys(draw, 16 * S, 16 * S, 128 * S, 56 * S, 7)
    centred_text(draw, "en", "2", 56 * S, 108 * S, 54 * S, 60 * S, WHITE)
    play_disc(draw, 112 * S, 108 * S, 22 * S)
    centred_text(draw, lang, CALLS[lang], w * S / 2, 145 * S, 15 * S, 140 * S, WHITE)
    return image.resize((w, h), Image.LANCZOS)


def result(lang):
    w, h = 576, 144
    image, draw = canvas(w, h)
    draw.rounded_rectangle((0, 0, w * S - 1, h * S - 1), radius=24 * S, fill=CARD)
    keys(draw, 16 * S, 16 * S, 140 * S, 112 * S, 5)
    centred_text(draw, "en", NAME, 330 * S, 50 * S, 48 * S, 300 * S, WHITE)
    centred_text(draw, lang, CALLS[lang], 330 * S, 104 * S, 30 * S, 300 * S, WHITE)
    play_disc(draw, 528 * S, 72 * S, 30 * S)
    return image.resize((w, h), Image.LANCZOS)


def cross(draw, cx, cy, r, width, fill):
    draw.line((cx - r, cy - r, cx + r, cy + r), fill=fill, width=width)
    draw.line((cx - r, cy + r, cx + r, cy - r), fill=fill, width=width)


def sequel_close():
    n = 48
    image, draw = canvas(n, n)
    draw.ellipse((0, 0, n * S - 1, n * S - 1), fill=WHITE)
    cross(draw, n * S / 2, n * S / 2, 11 * S, 5 * S, INK)
    return image.resize((n, n), Image.LANCZOS)


def validate():
    w, h = 96, 40
    image, draw = canvas(w, h)
    draw.rounded_rectangle((0, 0, w * S - 1, h * S - 1), radius=20 * S, fill=GREEN)
    centred_text(draw, "en", "OK", w * S / 2, h * S / 2, 28 * S, 80 * S, WHITE)
    return image.resize((w, h), Image.LANCZOS)


def own_close():
    n = 40
    image, draw = canvas(n, n)
    draw.ellipse((0, 0, n * S - 1, n * S - 1), fill=(90, 90, 90, 255))
    cross(draw, n * S / 2, n * S / 2, 9 * S, 4 * S, WHITE)
    return image.resize((n, n), Image.LANCZOS)


def main():
    out = reslib.res_dir("textures")
    count = 0
    for lang in CALLS:
        for prefix, draw in (("kx2_ad_", popup), ("kx2_home_", home), ("kx2_result_", result)):
            draw(lang).save(os.path.join(out, "%s%s.png" % (prefix, lang)), optimize=True)
            count += 1
    for name, draw in (("kx2_ad_close.png", sequel_close), ("ad_validate.png", validate), ("ad_close.png", own_close)):
        draw().save(os.path.join(out, name), optimize=True)
        count += 1
    print("gen_promotions: %d images" % count)


if __name__ == "__main__":
    main()
