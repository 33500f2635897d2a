#!/usr/bin/env python3
"""Three skeletal figures of the armature developer screen, in res/dev/armature:

  figures.png / figures.plist  one sprite sheet of every part (a property list of format 0),
                               each part drawn lying along +x with its joint at the left middle
  walker.xml                   a walking figure of eleven bones (XML form: absolute poses in
                               degrees, y down); movements walk (loops), wave (once, event
                               "wave_top"), jump (once, event "jump_land")
  crane.json                   a crane of five bones (JSON form, version 0.5: set-up poses in the
                               bones, key frames relative to them); movements swing (loops),
                               lift (once, events "hook_down" and "hook_up")
  crawler.json / crawler.klb   a caterpillar of eight bones (JSON form, and its binary twin made
                               with tools/klb_encode); movements crawl (loops), curl (once, event
                               "curled")

Every part has a collision contour (its outline as a polygon) in the texture records of
walker.xml and crane.json. The figures are built from one table of bones per figure (parent,
set-up position and angle, part, z order) and one table of key poses per movement; the XML
form gets absolute poses by composing the bones the way the engine does.

The binary twin needs a C++ compiler, zlib and rapidjson: tools/klb_encode is compiled into a
temporary folder. PNGs are written without metadata, so every run gives the same bytes.
"""
# packages: python3-pil g++ zlib1g-dev rapidjson-dev
import json
import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

OUT = reslib.res_dir("dev", "armature")
SHEET = "figures"
SUPERSAMPLE = 4

# ------------------------------------------------------------------ parts of the sheet
# name: (width, height, fill, outline, shape)
PARTS = {
    "torso": (64, 40, (70, 130, 200), (30, 60, 110), "round"),
    "head": (40, 40, (250, 215, 170), (150, 110, 80), "disc"),
    "upper_arm": (44, 16, (90, 160, 220), (30, 60, 110), "capsule"),
    "forearm": (40, 14, (250, 215, 170), (150, 110, 80), "capsule"),
    "thigh": (50, 18, (60, 60, 80), (20, 20, 30), "capsule"),
    "shin": (46, 16, (80, 80, 100), (20, 20, 30), "capsule"),
    "base": (96, 28, (120, 120, 120), (50, 50, 50), "box"),
    "tower": (120, 18, (240, 190, 40), (120, 90, 10), "box"),
    "jib": (140, 14, (240, 170, 30), (120, 80, 10), "box"),
    "cable": (60, 4, (40, 40, 40), (20, 20, 20), "box"),
    "hook": (26, 26, (160, 160, 170), (60, 60, 70), "disc"),
    "segment": (34, 34, (120, 200, 80), (50, 110, 30), "disc"),
    "bug_head": (40, 40, (90, 170, 60), (40, 90, 20), "disc"),
    "antenna": (26, 4, (40, 70, 20), (40, 70, 20), "box"),
}
PAD = 2


def draw_part(w, h, fill, outline, shape):
    s = SUPERSAMPLE
    img = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    box = [s, s, w * s - s - 1, h * s - s - 1]
    width = 2 * s
    if shape == "disc":
        d.ellipse(box, fill=fill + (255,), outline=outline + (255,), width=width)
        if w >= 40:  # an eye, towards the far end
            r = 4 * s
            cx, cy = int(w * s * 0.68), int(h * s * 0.38)
            d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(255, 255, 255, 255), outline=(0, 0, 0, 255), width=s)
            d.ellipse([cx - r // 2, cy - r // 2, cx + r // 2, cy + r // 2], fill=(0, 0, 0, 255))
    elif shape == "capsule":
        d.rounded_rectangle(box, radius=(h * s) // 2 - s, fill=fill + (255,), outline=outline + (255,), width=width)
    elif shape == "round":
        d.rounded_rectangle(box, radius=10 * s, fill=fill + (255,), outline=outline + (255,), width=width)
    else:
        d.rectangle(box, fill=fill + (255,), outline=outline + (255,), width=width)
    return img.resize((w, h), Image.LANCZOS)


def outline_of(w, h, shape):
    """The part's collision contour in its local space, relative to its anchor (left middle)."""
    if shape == "disc":
        r = w / 2.0
        return [(round(r + r * math.cos(a * math.pi / 4), 1), round(r * math.sin(a * math.pi / 4), 1)) for a in range(8)]
    return [(0.0, -h / 2.0), (float(w), -h / 2.0), (float(w), h / 2.0), (0.0, h / 2.0)]


def make_sheet():
    width = 256
    x = y = PAD
    row_h = 0
    places = {}
    for name, (w, h, _, _, _) in PARTS.items():
        if x + w + PAD > width:
            x = PAD
            y += row_h + PAD
            row_h = 0
        places[name] = (x, y)
        x += w + PAD
        row_h = max(row_h, h)
    height = 1
    while height < y + row_h + PAD:
        height *= 2
    sheet = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    for name, (w, h, fill, outline, shape) in PARTS.items():
        sheet.paste(draw_part(w, h, fill, outline, shape), places[name])
    reslib_save_png(sheet, os.path.join(OUT, SHEET + ".png"))

    frames = []
    for name, (w, h, _, _, _) in PARTS.items():
        px, py = places[name]
        values = [("x", px), ("y", py), ("width", w), ("height", h), ("offsetX", 0), ("offsetY", 0),
                  ("originalWidth", w), ("originalHeight", h)]
        body = "".join("\t\t\t<key>%s</key>\n\t\t\t<integer>%d</integer>\n" % kv for kv in values)
        frames.append("\t\t<key>%s.png</key>\n\t\t<dict>\n%s\t\t</dict>\n" % (name, body))
    plist = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
             '<plist version="1.0">\n<dict>\n\t<key>frames</key>\n\t<dict>\n' + "".join(frames) +
             '\t</dict>\n\t<key>metadata</key>\n\t<dict>\n\t\t<key>format</key>\n\t\t<integer>0</integer>\n'
             '\t\t<key>textureFileName</key>\n\t\t<string>%s.png</string>\n\t</dict>\n</dict>\n</plist>\n' % SHEET)
    write_text(os.path.join(OUT, SHEET + ".plist"), plist)


def reslib_save_png(img, path):
    img.save(path, format="PNG", optimize=False)


def write_text(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


# ------------------------------------------------------------------ figures
# A bone: name, parent, set-up (x, y, angle), part or None, z. Angles in radians, clockwise
# positive (the engine's skewX; skewY is its negative), positions with y up.
# A movement: name, duration, loop, blend frames, easing, keys: {frame: {bone: (dx, dy, dangle)}}
# (changes from the set-up pose), events: {frame: (bone, name)}.

H = math.pi / 2

WALKER_BONES = [
    ("hip", "", (0, 0, 0), None, 0),
    ("thigh_back", "hip", (0, 0, H), "thigh", 1),
    ("shin_back", "thigh_back", (48, 0, 0.1), "shin", 1),
    ("arm_back", "torso", (54, -4, math.pi - 0.2), "upper_arm", 2),
    ("forearm_back", "arm_back", (42, 0, -0.3), "forearm", 2),
    ("torso", "hip", (0, 0, -H), "torso", 3),
    ("head", "torso", (62, 0, 0), "head", 4),
    ("thigh_front", "hip", (0, 0, H), "thigh", 5),
    ("shin_front", "thigh_front", (48, 0, 0.1), "shin", 5),
    ("arm_front", "torso", (54, 4, math.pi + 0.2), "upper_arm", 6),
    ("forearm_front", "arm_front", (42, 0, -0.3), "forearm", 6),
]


def walk_keys():
    keys = {}
    for i, f in enumerate([0, 10, 20, 30, 40]):
        s = [0.0, 1.0, 0.0, -1.0, 0.0][i]
        keys[f] = {
            "hip": (0, [0, 4, 0, 4, 0][i], 0),
            "thigh_front": (0, 0, -0.45 * s), "shin_front": (0, 0, 0.35 * max(s, 0)),
            "thigh_back": (0, 0, 0.45 * s), "shin_back": (0, 0, 0.35 * max(-s, 0)),
            "arm_front": (0, 0, 0.4 * s), "arm_back": (0, 0, -0.4 * s),
            "forearm_front": (0, 0, -0.2 * abs(s)), "forearm_back": (0, 0, -0.2 * abs(s)),
            "head": (0, 0, 0.05 * s),
        }
    return keys


def wave_keys():
    keys = {}
    for f, (raise_, bend) in {0: (0, 0), 12: (-2.6, -0.6), 18: (-2.6, 0.6), 24: (-2.6, -0.6), 36: (0, 0)}.items():
        keys[f] = {"arm_front": (0, 0, raise_), "forearm_front": (0, 0, bend), "head": (0, 0, 0.15 if raise_ else 0)}
    return keys


def jump_keys():
    keys = {}
    for f, (lift, crouch) in {0: (0, 0), 8: (-12, 0.6), 15: (40, -0.2), 22: (0, 0.5), 30: (0, 0)}.items():
        keys[f] = {
            "hip": (0, lift, 0),
            "thigh_front": (0, 0, -crouch), "shin_front": (0, 0, 2 * crouch),
            "thigh_back": (0, 0, -crouch), "shin_back": (0, 0, 2 * crouch),
            "arm_front": (0, 0, -1.2 * max(-crouch, 0) - 0.3 * crouch), "arm_back": (0, 0, 0.3 * crouch),
        }
    return keys


WALKER_MOVES = [
    ("walk", 40, True, 6, 0, walk_keys(), {}),
    ("wave", 36, False, 8, 3, wave_keys(), {18: ("forearm_front", "wave_top")}),
    ("jump", 30, False, 6, 0, jump_keys(), {22: ("hip", "jump_land")}),
]

CRANE_BONES = [
    ("base", "", (-48, 0, 0), "base", 0),
    ("tower", "base", (48, 14, -H), "tower", 1),
    ("jib", "tower", (118, 0, H), "jib", 2),
    ("cable", "jib", (120, 0, H), "cable", 1),
    ("hook", "cable", (60, 0, 0), "hook", 3),
]


def swing_keys():
    keys = {}
    for f, turn in {0: 0.0, 30: 0.25, 60: 0.0, 90: -0.25, 120: 0.0}.items():
        keys[f] = {"jib": (0, 0, turn), "cable": (0, 0, -turn), "hook": (0, 0, 0.3 * turn)}
    return keys


def lift_keys():
    keys = {}
    for f, (down, spin) in {0: (0, 0), 20: (50, 0.5), 40: (50, -0.5), 60: (0, 0)}.items():
        keys[f] = {"cable": (0, 0, 0), "hook": (down, 0, spin)}
    return keys


CRANE_MOVES = [
    ("swing", 120, True, 10, 3, swing_keys(), {}),
    ("lift", 60, False, 10, 6, lift_keys(), {20: ("hook", "hook_down"), 60: ("hook", "hook_up")}),
]

CRAWLER_BONES = [("tail", "", (-120, 0, 0), "segment", 0)]
for n in range(1, 6):
    CRAWLER_BONES.append(("seg%d" % n, CRAWLER_BONES[-1][0], (26, 0, 0), "segment", n))
CRAWLER_BONES.append(("bug_head", "seg5", (26, 0, 0), "bug_head", 7))
CRAWLER_BONES.append(("antenna", "bug_head", (28, 10, -0.8), "antenna", 6))


def crawl_keys():
    keys = {}
    for i, f in enumerate([0, 12, 24, 36, 48]):
        phase = i * H
        bones = {}
        for n, (name, _, _, _, _) in enumerate(CRAWLER_BONES[:7]):
            bones[name] = (0, 6 * math.sin(phase + n * 0.9) if n else 0, 0.25 * math.cos(phase + n * 0.9))
        bones["antenna"] = (0, 0, 0.3 * math.sin(phase))
        keys[f] = bones
    return keys


def curl_keys():
    keys = {}
    for f, c in {0: 0.0, 20: 0.7, 40: 0.7, 50: 0.0}.items():
        bones = {name: (0, 0, -c) for (name, _, _, _, _) in CRAWLER_BONES[1:7]}
        bones["tail"] = (0, 0, 0)
        keys[f] = bones
    return keys


CRAWLER_MOVES = [
    ("crawl", 48, True, 8, 0, crawl_keys(), {}),
    ("curl", 50, False, 8, 3, curl_keys(), {40: ("bug_head", "curled")}),
]


def r1(v):
    return round(v, 4)


def pose_of(bone, keys):
    dx, dy, da = keys.get(bone[0], (0, 0, 0))
    x, y, a = bone[2]
    return x + dx, y + dy, a + da


def world_poses(bones, keys):
    """Absolute (x, y, angle) of every bone, composed as the engine does."""
    out = {}
    by_name = {b[0]: b for b in bones}

    def world(name):
        if name in out:
            return out[name]
        x, y, a = pose_of(by_name[name], keys)
        parent = by_name[name][1]
        if parent:
            px, py, pa = world(parent)
            ca, sa = math.cos(pa), math.sin(pa)
            # the parent's matrix: a = cos, b = -sin, c = sin, d = cos
            x, y, a = x * ca + y * sa + px, -x * sa + y * ca + py, a + pa
        out[name] = (x, y, a)
        return out[name]

    for b in bones:
        world(b[0])
    return out


def write_xml(name, bones, moves):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', '<skeleton name="%s" frameRate="60" version="1.5">' % name,
             "  <armatures>", '    <armature name="%s">' % name]
    for bname, parent, _, part, z in bones:
        attrs = 'name="%s"' % bname + (' parent="%s"' % parent if parent else "") + ' z="%d"' % z
        if part:
            lines.append("      <b %s>" % attrs)
            lines.append('        <d name="%s.png"/>' % part)
            lines.append("      </b>")
        else:
            lines.append("      <b %s/>" % attrs)
    lines += ["    </armature>", "  </armatures>", "  <animations>", '    <animation name="%s">' % name]
    for mname, duration, loop, blend, easing, keys, events in moves:
        lines.append('      <mov name="%s" dr="%d" to="%d" drTW="%d" lp="%d" twE="%d">' %
                     (mname, duration, blend, duration, 1 if loop else 0, easing))
        times = sorted(keys)
        poses = {t: world_poses(bones, keys[t]) for t in times}
        for bname, _, _, _, z in bones:
            lines.append('        <b name="%s">' % bname)
            for i, t in enumerate(times):
                x, y, a = poses[t][bname]
                dr = (times[i + 1] - t) if i + 1 < len(times) else 0
                evt = ""
                if t in events and events[t][0] == bname:
                    evt = ' evt="%s"' % events[t][1]
                deg = r1(math.degrees(a))
                lines.append('          <f x="%s" y="%s" kX="%s" kY="%s" z="%d" dr="%d"%s/>' %
                             (r1(x), r1(-y), deg, deg, z, dr, evt))
            lines.append("        </b>")
        lines.append("      </mov>")
    lines += ["    </animation>", "  </animations>", '  <TextureAtlas name="%s" width="256" height="256">' % SHEET]
    for part in sorted({b[3] for b in bones if b[3]}):
        w, h, _, _, shape = PARTS[part]
        lines.append('    <SubTexture name="%s" x="0" y="0" width="%d" height="%d" pX="0" pY="%s">' %
                     (part, w, h, r1(h / 2.0)))
        lines.append("      <con>")
        for vx, vy in outline_of(w, h, shape):
            lines.append('        <con_vt x="%s" y="%s"/>' % (vx, vy))
        lines.append("      </con>")
        lines.append("    </SubTexture>")
    lines += ["  </TextureAtlas>", "</skeleton>", ""]
    write_text(os.path.join(OUT, name + ".xml"), "\n".join(lines))


def json_figure(name, bones, moves, contours):
    bone_data = []
    for bname, parent, (x, y, a), part, z in bones:
        bone_data.append({
            "name": bname, "parent": parent, "x": r1(x), "y": r1(y), "z": z, "kX": r1(a), "kY": r1(-a),
            "cX": 1, "cY": 1,
            "display_data": [{"name": part + ".png", "displayType": 0}] if part else [],
        })
    mov_data = []
    for mname, duration, loop, blend, easing, keys, events in moves:
        times = sorted(keys)
        tracks = []
        for bname, _, _, _, z in bones:
            frames = []
            for i, t in enumerate(times):
                dx, dy, da = keys[t].get(bname, (0, 0, 0))
                frame = {"fi": t, "dr": (times[i + 1] - t) if i + 1 < len(times) else 0, "x": r1(dx), "y": r1(dy),
                         "kX": r1(da), "kY": r1(-da), "cX": 1, "cY": 1, "z": 0}
                if t in events and events[t][0] == bname:
                    frame["evt"] = events[t][1]
                frames.append(frame)
            tracks.append({"name": bname, "dl": 0, "sc": 1, "frame_data": frames})
        mov_data.append({"name": mname, "dr": duration, "to": blend, "drTW": duration, "lp": loop,
                         "twE": easing, "sc": 1, "mov_bone_data": tracks})
    doc = {
        "content_scale": 1,
        # The binary form reads an armature by position: (kind), version, name, bones.
        "armature_data": [{"kind": "armature", "version": 0.5, "name": name, "bone_data": bone_data}],
        "animation_data": [{"name": name, "mov_data": mov_data}],
        "texture_data": [],
        "config_file_path": [SHEET + ".png"],
    }
    for part in sorted({b[3] for b in bones if b[3]}):
        w, h, _, _, shape = PARTS[part]
        texture = {"name": part, "width": w, "height": h, "pX": 0, "pY": 0.5}
        if contours:
            texture["contour_data"] = [{"vertex": [{"x": vx, "y": vy} for vx, vy in outline_of(w, h, shape)]}]
        doc["texture_data"].append(texture)
    return doc


def write_json(name, doc):
    write_text(os.path.join(OUT, name + ".json"), json.dumps(doc, indent=1) + "\n")


def write_klb(name):
    """The binary twin of <name>.json."""
    reslib.encode_klb(os.path.join(OUT, name + ".json"), os.path.join(OUT, name + ".klb"))


def main():
    make_sheet()
    write_xml("walker", WALKER_BONES, WALKER_MOVES)
    write_json("crane", json_figure("crane", CRANE_BONES, CRANE_MOVES, True))
    write_json("crawler", json_figure("crawler", CRAWLER_BONES, CRAWLER_MOVES, False))
    write_klb("crawler")


if __name__ == "__main__":
    main()
