#!/usr/bin/env python3
"""Fonts in res/fonts.

1. SourceSansPro-Bold.ttf: Adobe's Source Sans Pro Bold, unmodified, taken from the npm
   package source-sans-pro@3.6.0 (file TTF/SourceSansPro-Bold.ttf; its SHA-256 is checked),
   with the package's licence (SIL Open Font License 1.1) as LICENSE-SourceSansPro.md.
2. score_font.fnt + score_font.png: the bitmap font of the score labels, drawn from that
   TTF: white glyphs (the labels tint them) for the characters the scores, times and speeds
   are written with ("00", "12.346\"", "01:15.50\"", "12.345/s"), in the text format of
   bitmap-font files (info, common, page, chars, char, kernings, kerning lines), with the
   font's kerning between those characters.
"""
# packages: npm python3-pil
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw, ImageFont, features  # noqa: E402

PACKAGE = "source-sans-pro@3.6.0"
TTF_MEMBER = "package/TTF/SourceSansPro-Bold.ttf"
LICENSE_MEMBER = "package/LICENSE.md"
TTF_SHA256 = "471d4577c2f9714cd508e49fb1c050b654ac0c006c0a9f70f7ef9b7cf10c6eef"
TTF_NAME = "SourceSansPro-Bold.ttf"

SCORE_CHARS = " 0123456789.:\"/s"
SCORE_SIZE = 80               # pixels per em; the labels are not scaled
SPACING = 2                   # empty pixels between glyphs in the atlas
ATLAS_WIDTH = 256


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def fetch_ttf(out):
    ttf = os.path.join(out, TTF_NAME)
    if os.path.exists(ttf) and sha256(ttf) == TTF_SHA256 and \
            os.path.exists(os.path.join(out, "LICENSE-SourceSansPro.md")):
        return ttf
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["npm", "pack", "--silent", PACKAGE], cwd=tmp, check=True, stdout=subprocess.DEVNULL)
        tgz = [f for f in os.listdir(tmp) if f.endswith(".tgz")][0]
        with tarfile.open(os.path.join(tmp, tgz)) as tar:
            for member, name in ((TTF_MEMBER, TTF_NAME), (LICENSE_MEMBER, "LICENSE-SourceSansPro.md")):
                with tar.extractfile(member) as src, open(os.path.join(out, name), "wb") as dst:
                    shutil.copyfileobj(src, dst)
    if sha256(ttf) != TTF_SHA256:
        sys.exit("gen_fonts: %s from %s is not the expected file" % (TTF_NAME, PACKAGE))
    return ttf


def score_font(ttf, out):
    if not features.check("raqm"):
        sys.exit("gen_fonts: PIL without libraqm cannot measure kerning")
    font = ImageFont.truetype(ttf, SCORE_SIZE, layout_engine=ImageFont.Layout.RAQM)
    ascent, descent = font.getmetrics()
    glyphs = []
    for ch in SCORE_CHARS:
        # The ink box, from a drawing with the pen at (pen, pen) on the baseline.
        pen = SCORE_SIZE * 2
        canvas = Image.new("L", (pen * 2, pen * 2), 0)
        ImageDraw.Draw(canvas).text((pen, pen), ch, font=font, fill=255, anchor="ls")
        ink = canvas.getbbox()
        glyph = {"ch": ch, "advance": int(round(font.getlength(ch)))}
        if ink is None:                       # the space
            glyph["box"], glyph["image"] = (0, 0, 0, 0), None
        else:
            glyph["box"] = (ink[0] - pen, ink[1] - pen, ink[2] - pen, ink[3] - pen)
            glyph["image"] = canvas.crop(ink)
        glyphs.append(glyph)

    # Shelf packing, in character order.
    x = y = SPACING
    shelf = 0
    for g in glyphs:
        w = g["box"][2] - g["box"][0]
        h = g["box"][3] - g["box"][1]
        if x + w + SPACING > ATLAS_WIDTH:
            x, y, shelf = SPACING, y + shelf + SPACING, 0
        g["pos"] = (x, y, w, h)
        x += w + SPACING
        shelf = max(shelf, h)
    height = 1
    while height < y + shelf + SPACING:
        height *= 2

    atlas = Image.new("RGBA", (ATLAS_WIDTH, height), (255, 255, 255, 0))
    for g in glyphs:
        if g["image"] is not None:
            white = Image.new("RGBA", g["image"].size, (255, 255, 255, 255))
            white.putalpha(g["image"])
            atlas.paste(white, g["pos"][:2])
    atlas.save(os.path.join(out, "score_font.png"), optimize=True)

    kernings = []
    for a in SCORE_CHARS:
        for b in SCORE_CHARS:
            amount = int(round(font.getlength(a + b) - font.getlength(a) - font.getlength(b)))
            if amount != 0:
                kernings.append((ord(a), ord(b), amount))

    lines = [
        'info face="Source Sans Pro" size=%d bold=1 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
        'padding=0,0,0,0 spacing=%d,%d' % (SCORE_SIZE, SPACING, SPACING),
        "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0"
        % (ascent + descent, ascent, ATLAS_WIDTH, height),
        'page id=0 file="score_font.png"',
        "chars count=%d" % len(glyphs),
    ]
    for g in glyphs:
        gx, gy, w, h = g["pos"]
        lines.append("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15"
                     % (ord(g["ch"]), gx, gy, max(w, 0), max(h, 0), g["box"][0], ascent + g["box"][1],
                        g["advance"]))
    lines.append("kernings count=%d" % len(kernings))
    for first, second, amount in kernings:
        lines.append("kerning first=%d second=%d amount=%d" % (first, second, amount))
    with open(os.path.join(out, "score_font.fnt"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return len(glyphs), len(kernings), (ATLAS_WIDTH, height)


def main():
    out = reslib.res_dir("fonts")
    ttf = fetch_ttf(out)
    count, pairs, size = score_font(ttf, out)
    print("gen_fonts: %s; score_font: %d glyphs, %d kerning pairs, atlas %dx%d" % (TTF_NAME, count, pairs, *size))


if __name__ == "__main__":
    main()
