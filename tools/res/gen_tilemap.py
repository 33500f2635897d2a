#!/usr/bin/env python3
"""The demo tile map of `tonvale --scene tilemap`, in res/tilemaps.

  demo_tiles.png   a tile set of 32 x 32 tiles, 8 columns x 4 rows, 1 pixel of margin and
                   2 of spacing: grass, sand, water, stone and dirt grounds, their edges,
                   flowers, rocks, bushes, trees in two halves, a house, and an arrow that
                   shows every flip and turn (tile 31).
  demo_tiles.tsx   the tile set as an external file, with tile properties.
  demo.tmx         a 48 x 36 orthogonal map of 32-pixel tiles: "Ground" in CSV, "Details" in
                   base64 and zlib (flipped arrows among them), "Roofs" in base64 and gzip at
                   80 % opacity, and an object group "Spawns" with a point and a polygon.

Everything is drawn from simple shapes with a seeded generator, so every run gives the same
bytes (PNG without metadata; gzip without a time stamp).
"""
# packages: python3-pil
import base64
import gzip
import io
import os
import random
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

TILE = 32
COLUMNS = 8
ROWS = 4
MARGIN = 1
SPACING = 2
MAP_W = 48
MAP_H = 36

# Tile ids (local, 0-based).
GRASS, GRASS2, SAND, WATER, WATER2, STONE, DIRT, FLOWERS = range(8)
ROCK, BUSH, TREE_TOP, TREE_FOOT, SHORE_N, SHORE_S, SHORE_W, SHORE_E = range(8, 16)
ROOF_L, ROOF_R, WALL, DOOR, PATH_H, PATH_V, PATH_X, LILY = range(16, 24)
ARROW = 31

FLIP_H = 0x80000000
FLIP_V = 0x40000000
FLIP_D = 0x20000000


def noise_fill(draw, box, base, spread, rnd, dots=60):
    draw.rectangle(box, fill=base)
    x0, y0, x1, y1 = box
    for _ in range(dots):
        x = rnd.randint(x0, x1)
        y = rnd.randint(y0, y1)
        d = rnd.randint(-spread, spread)
        draw.point((x, y), fill=tuple(max(0, min(255, c + d)) for c in base[:3]) + (255,))


def draw_tile(img, index, rnd):
    col, row = index % COLUMNS, index // COLUMNS
    x = MARGIN + col * (TILE + SPACING)
    y = MARGIN + row * (TILE + SPACING)
    d = ImageDraw.Draw(img)
    box = (x, y, x + TILE - 1, y + TILE - 1)
    grass = (86, 160, 72, 255)
    water = (52, 112, 196, 255)
    sand = (222, 200, 140, 255)
    if index in (GRASS, GRASS2):
        noise_fill(d, box, grass if index == GRASS else (96, 170, 78, 255), 18, rnd, 90)
    elif index == SAND:
        noise_fill(d, box, sand, 14, rnd, 80)
    elif index in (WATER, WATER2):
        noise_fill(d, box, water, 10, rnd, 30)
        for k in range(3):
            yy = y + 6 + k * 10 + (index - WATER) * 4
            d.line((x + 4, yy, x + 12, yy), fill=(150, 190, 240, 255))
            d.line((x + 18, yy + 3, x + 27, yy + 3), fill=(150, 190, 240, 255))
    elif index == STONE:
        d.rectangle(box, fill=(128, 128, 136, 255))
        for yy in range(0, TILE, 8):
            shift = 8 if (yy // 8) % 2 else 0
            d.line((x, y + yy, x + TILE - 1, y + yy), fill=(96, 96, 104, 255))
            for xx in range(shift, TILE, 16):
                d.line((x + xx, y + yy, x + xx, y + yy + 7), fill=(96, 96, 104, 255))
    elif index == DIRT:
        noise_fill(d, box, (140, 100, 62, 255), 16, rnd, 70)
    elif index == FLOWERS:
        noise_fill(d, box, grass, 18, rnd, 90)
        for _ in range(6):
            cx, cy = x + rnd.randint(4, 27), y + rnd.randint(4, 27)
            colour = rnd.choice([(250, 90, 110, 255), (255, 230, 90, 255), (240, 240, 255, 255)])
            d.ellipse((cx - 2, cy - 2, cx + 2, cy + 2), fill=colour)
    elif index == ROCK:
        d.ellipse((x + 5, y + 9, x + 27, y + 27), fill=(120, 120, 126, 255), outline=(70, 70, 76, 255))
        d.line((x + 10, y + 14, x + 18, y + 12), fill=(170, 170, 176, 255))
    elif index == BUSH:
        for cx, cy, r in ((11, 19, 8), (21, 18, 8), (16, 12, 8)):
            d.ellipse((x + cx - r, y + cy - r, x + cx + r, y + cy + r), fill=(40, 120, 48, 255))
    elif index == TREE_TOP:
        d.ellipse((x + 2, y + 4, x + 29, y + 31), fill=(30, 100, 40, 255), outline=(20, 70, 28, 255))
    elif index == TREE_FOOT:
        d.rectangle((x + 13, y, x + 18, y + 26), fill=(110, 72, 40, 255))
        d.ellipse((x + 8, y + 24, x + 23, y + 30), fill=(0, 0, 0, 60))
    elif index in (SHORE_N, SHORE_S, SHORE_W, SHORE_E):
        noise_fill(d, box, water, 10, rnd, 20)
        edge = {SHORE_N: (x, y, x + 31, y + 9), SHORE_S: (x, y + 22, x + 31, y + 31),
                SHORE_W: (x, y, x + 9, y + 31), SHORE_E: (x + 22, y, x + 31, y + 31)}[index]
        noise_fill(d, edge, sand, 14, rnd, 20)
    elif index in (ROOF_L, ROOF_R):
        d.polygon([(x, y + 31), (x + 31, y + 31), (x + 31, y)] if index == ROOF_L
                  else [(x, y + 31), (x + 31, y + 31), (x, y)], fill=(178, 60, 48, 255))
    elif index == WALL:
        d.rectangle(box, fill=(228, 214, 186, 255), outline=(150, 130, 100, 255))
        d.rectangle((x + 8, y + 8, x + 23, y + 19), fill=(120, 170, 220, 255), outline=(90, 70, 50, 255))
    elif index == DOOR:
        d.rectangle(box, fill=(228, 214, 186, 255), outline=(150, 130, 100, 255))
        d.rectangle((x + 9, y + 6, x + 22, y + 31), fill=(120, 70, 36, 255))
    elif index in (PATH_H, PATH_V, PATH_X):
        noise_fill(d, box, grass, 18, rnd, 60)
        if index in (PATH_H, PATH_X):
            noise_fill(d, (x, y + 9, x + 31, y + 22), (190, 160, 110, 255), 12, rnd, 30)
        if index in (PATH_V, PATH_X):
            noise_fill(d, (x + 9, y, x + 22, y + 31), (190, 160, 110, 255), 12, rnd, 30)
    elif index == LILY:
        noise_fill(d, box, water, 10, rnd, 30)
        d.ellipse((x + 8, y + 10, x + 22, y + 22), fill=(70, 150, 60, 255))
        d.ellipse((x + 14, y + 12, x + 18, y + 16), fill=(250, 200, 230, 255))
    elif index == ARROW:
        # Asymmetric: an arrow pointing right with a dot in the top-left corner, so that every
        # flip and turn of it looks different.
        d.rectangle(box, fill=(250, 240, 200, 255), outline=(60, 40, 20, 255))
        d.polygon([(x + 4, y + 13), (x + 18, y + 13), (x + 18, y + 6), (x + 28, y + 16),
                   (x + 18, y + 26), (x + 18, y + 19), (x + 4, y + 19)], fill=(200, 40, 40, 255))
        d.rectangle((x + 3, y + 3, x + 7, y + 7), fill=(40, 60, 200, 255))
    else:
        # Unused slots stay clear; a faint frame shows them in the image.
        d.rectangle(box, outline=(255, 255, 255, 40))


def make_tileset(path):
    width = 2 * MARGIN + COLUMNS * TILE + (COLUMNS - 1) * SPACING
    height = 2 * MARGIN + ROWS * TILE + (ROWS - 1) * SPACING
    img = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    rnd = random.Random(38)
    for index in range(COLUMNS * ROWS):
        draw_tile(img, index, rnd)
    img.save(path, optimize=True)
    return width, height


def ground_and_details():
    rnd = random.Random(1038)
    ground = [[GRASS if rnd.random() < 0.7 else GRASS2 for _ in range(MAP_W)] for _ in range(MAP_H)]
    details = [[-1] * MAP_W for _ in range(MAP_H)]
    roofs = [[-1] * MAP_W for _ in range(MAP_H)]
    # A lake with shores and lilies.
    for y in range(20, 31):
        for x in range(4, 20):
            ground[y][x] = WATER if (x + y) % 3 else WATER2
    for x in range(4, 20):
        ground[19][x] = SHORE_N
        ground[31][x] = SHORE_S
    for y in range(20, 31):
        ground[y][3] = SHORE_W
        ground[y][20] = SHORE_E
    for x, y in ((7, 23), (12, 27), (16, 22)):
        details[y][x] = LILY
    # Paths crossing.
    for x in range(MAP_W):
        ground[12][x] = PATH_H
    for y in range(MAP_H):
        ground[y][30] = PATH_V
    ground[12][30] = PATH_X
    # A sandy square of stone in the corner.
    for y in range(2, 8):
        for x in range(36, 46):
            ground[y][x] = SAND if (y in (2, 7) or x in (36, 45)) else STONE
    # Flowers, rocks, bushes, trees.
    for _ in range(60):
        x, y = rnd.randrange(MAP_W), rnd.randrange(MAP_H)
        if ground[y][x] in (GRASS, GRASS2) and details[y][x] < 0:
            details[y][x] = rnd.choice([FLOWERS, ROCK, BUSH])
    for x, y in ((24, 4), (26, 6), (22, 8), (40, 20), (43, 24), (38, 28), (25, 30)):
        details[y][x] = TREE_FOOT
        roofs[y - 1][x] = TREE_TOP
    # A house: walls and a door, its roof on the top layer.
    for x in range(8, 13):
        details[6][x] = WALL
        details[7][x] = WALL
        roofs[5][x] = ROOF_L if x < 10 else (ROOF_R if x > 10 else WALL)
    details[7][10] = DOOR
    # The arrow in all eight flips, on a row of its own.
    for k, flags in enumerate([0, FLIP_H, FLIP_V, FLIP_H | FLIP_V,
                               FLIP_D, FLIP_D | FLIP_H, FLIP_D | FLIP_V, FLIP_D | FLIP_H | FLIP_V]):
        details[16][32 + k * 2] = ARROW | flags
    return ground, details, roofs


def gids(grid):
    out = []
    for row in grid:
        for cell in row:
            if cell == -1:
                out.append(0)
            else:
                out.append(((cell & 0x0FFFFFFF) + 1) | (cell & 0xF0000000))
    return out


def csv_data(values):
    rows = [",".join(str(v) for v in values[i:i + MAP_W]) for i in range(0, len(values), MAP_W)]
    return ",\n".join(rows) + "\n"


def raw_bytes(values):
    return b"".join(struct.pack("<I", v) for v in values)


def main():
    out_dir = reslib.res_dir("tilemaps")
    width, height = make_tileset(os.path.join(out_dir, "demo_tiles.png"))
    with open(os.path.join(out_dir, "demo_tiles.tsx"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write(f'<tileset version="1.8" name="demo" tilewidth="{TILE}" tileheight="{TILE}" spacing="{SPACING}" '
                f'margin="{MARGIN}" tilecount="{COLUMNS * ROWS}" columns="{COLUMNS}">\n')
        f.write(f' <image source="demo_tiles.png" width="{width}" height="{height}"/>\n')
        for tid, name in ((WATER, "water"), (WATER2, "water"), (ROCK, "rock"), (DOOR, "door")):
            f.write(f' <tile id="{tid}">\n  <properties>\n   <property name="kind" value="{name}"/>\n'
                    f'  </properties>\n </tile>\n')
        f.write('</tileset>\n')

    ground, details, roofs = ground_and_details()
    zlib_text = base64.b64encode(zlib.compress(raw_bytes(gids(details)), 9)).decode()
    buf = io.BytesIO()
    with gzip.GzipFile(fileobj=buf, mode="wb", compresslevel=9, mtime=0) as g:
        g.write(raw_bytes(gids(roofs)))
    gzip_text = base64.b64encode(buf.getvalue()).decode()
    with open(os.path.join(out_dir, "demo.tmx"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write(f'<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" '
                f'width="{MAP_W}" height="{MAP_H}" tilewidth="{TILE}" tileheight="{TILE}" infinite="0" '
                f'backgroundcolor="#203040" nextlayerid="5" nextobjectid="3">\n')
        f.write(' <properties>\n  <property name="title" value="Tonvale meadow"/>\n </properties>\n')
        f.write(' <tileset firstgid="1" source="demo_tiles.tsx"/>\n')
        f.write(f' <layer id="1" name="Ground" width="{MAP_W}" height="{MAP_H}">\n  <data encoding="csv">\n')
        f.write(csv_data(gids(ground)))
        f.write('</data>\n </layer>\n')
        f.write(f' <layer id="2" name="Details" width="{MAP_W}" height="{MAP_H}">\n'
                f'  <data encoding="base64" compression="zlib">\n   {zlib_text}\n  </data>\n </layer>\n')
        f.write(f' <layer id="3" name="Roofs" width="{MAP_W}" height="{MAP_H}" opacity="0.8">\n'
                f'  <properties>\n   <property name="above" value="true"/>\n  </properties>\n'
                f'  <data encoding="base64" compression="gzip">\n   {gzip_text}\n  </data>\n </layer>\n')
        f.write(' <objectgroup id="4" name="Spawns">\n')
        f.write('  <object id="1" name="start" type="spawn" x="992" y="416" width="0" height="0"/>\n')
        f.write('  <object id="2" name="lake" x="128" y="640">\n   <polygon points="0,0 512,0 512,352 0,352"/>\n'
                '  </object>\n')
        f.write(' </objectgroup>\n</map>\n')


if __name__ == "__main__":
    main()
