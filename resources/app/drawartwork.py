#!/usr/bin/env python3
"""Draws the program's own artwork with ImageMagick: the tool icons (XPM), the window icon (ICO) and the
circuit background picture (PNG). Run it from anywhere; it writes next to itself. The output is committed, so
the build does not need ImageMagick."""

import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

CYAN = "#4ddae6"
ORANGE = "#ffb34b"
COPPER = "#e0913c"
WHITE = "#e8f3f5"
DARK = "#13232b"
GREEN = "#6fbf73"
RED = "#ff6b5a"
FRAME = "#DCE5EB"
PHOTO_CYAN = "#00D8FF"
PHOTO_YELLOW = "#FFDC00"


def icon(name, commands, size=24):
    """commands: list of (stroke, fill, width, primitive) drawn in order on a transparent square."""
    args = ["convert", "-size", "%dx%d" % (size, size), "xc:none", "+antialias"]
    for stroke, fill, width, primitive in commands:
        args += ["-stroke", stroke, "-fill", fill, "-strokewidth", str(width), "-draw", primitive]
    args.append(os.path.join(HERE, name + ".xpm"))
    subprocess.run(args, check=True)


def via(cx, cy, r=3, hole=1, colour=COPPER):
    return [(colour, colour, 1, "circle %d,%d %d,%d" % (cx, cy, cx + r, cy)),
            (DARK, DARK, 1, "circle %d,%d %d,%d" % (cx, cy, cx + hole, cy))]


def draw_icons():
    none = "none"
    icon("cursor_cancel", [
        (WHITE, WHITE, 1, "polygon 4,2 4,18 8,14 11,21 14,20 11,13 17,13"),
        (RED, none, 2, "line 15,15 21,21"),
        (RED, none, 2, "line 21,15 15,21"),
    ])
    icon("dimension_aligned", [
        (CYAN, none, 2, "line 4,20 20,4"),
        (CYAN, CYAN, 1, "polygon 3,21 4,15 9,20"),
        (CYAN, CYAN, 1, "polygon 21,3 15,4 20,9"),
        (ORANGE, none, 1, "line 1,17 7,23"),
        (ORANGE, none, 1, "line 17,1 23,7"),
    ])
    icon("via_loupe", [
        (CYAN, none, 2, "circle 10,10 10,2"),
        (ORANGE, none, 2, "line 16,16 22,22"),
    ] + via(10, 10, 4, 2))
    icon("calibration_horizontal", [
        (CYAN, none, 2, "line 3,12 21,12"),
        (ORANGE, none, 2, "line 3,7 3,17"),
        (ORANGE, none, 2, "line 21,7 21,17"),
        (WHITE, none, 1, "line 9,10 9,14"),
        (WHITE, none, 1, "line 15,10 15,14"),
    ])
    icon("calibration_vertical", [
        (CYAN, none, 2, "line 12,3 12,21"),
        (ORANGE, none, 2, "line 7,3 17,3"),
        (ORANGE, none, 2, "line 7,21 17,21"),
        (WHITE, none, 1, "line 10,9 14,9"),
        (WHITE, none, 1, "line 10,15 14,15"),
    ])
    icon("rotate_right", [
        (CYAN, none, 2, "arc 4,4 20,20 200,470"),
        (ORANGE, ORANGE, 1, "polygon 14,1 21,6 13,9"),
    ])
    icon("draw_move", [
        (CYAN, none, 2, "line 12,3 12,21"),
        (CYAN, none, 2, "line 3,12 21,12"),
        (ORANGE, ORANGE, 1, "polygon 12,1 8,6 16,6"),
        (ORANGE, ORANGE, 1, "polygon 12,23 8,18 16,18"),
        (ORANGE, ORANGE, 1, "polygon 1,12 6,8 6,16"),
        (ORANGE, ORANGE, 1, "polygon 23,12 18,8 18,16"),
    ])
    icon("calibration_master", [
        (CYAN, none, 2, "rectangle 3,3 21,21"),
        (ORANGE, none, 2, "polyline 6,18 6,7 12,14 18,7 18,18"),
    ])
    centre = [
        (CYAN, none, 1, "circle 12,12 12,7"),
        (CYAN, none, 1, "line 12,2 12,22"),
        (CYAN, none, 1, "line 2,12 22,12"),
        (WHITE, none, 1, "polyline 2,6 2,2 6,2"),
        (WHITE, none, 1, "polyline 18,2 22,2 22,6"),
        (WHITE, none, 1, "polyline 2,18 2,22 6,22"),
        (WHITE, none, 1, "polyline 18,22 22,22 22,18"),
    ]
    icon("calibration_center", centre)
    icon("calibration_center_on", [(ORANGE, "#7a4a14", 2, "circle 12,12 12,6")] + centre[1:] + [
        (ORANGE, ORANGE, 1, "circle 12,12 12,10")])
    icon("mirror_horizontal", [
        (WHITE, none, 1, "line 12,2 12,22"),
        (CYAN, CYAN, 1, "polygon 10,5 10,19 3,19"),
        (ORANGE, none, 2, "polygon 14,5 14,19 21,19"),
    ])
    icon("mirror_vertical", [
        (WHITE, none, 1, "line 2,12 22,12"),
        (CYAN, CYAN, 1, "polygon 5,10 19,10 19,3"),
        (ORANGE, none, 2, "polygon 5,14 19,14 19,21"),
    ])
    icon("draw_trace", [
        (COPPER, none, 2, "polyline 4,19 10,19 15,8 20,8"),
    ] + via(4, 19, 3, 1) + via(20, 8, 3, 1))
    icon("trace_routing_free", [
        (COPPER, none, 2, "bezier 3,20 8,2 16,22 21,4"),
    ])
    icon("trace_routing_45", [
        (COPPER, none, 2, "polyline 3,19 9,19 17,11 17,4"),
        (CYAN, none, 1, "line 14,19 21,19"),
    ])
    icon("trace_routing_90", [
        (COPPER, none, 2, "polyline 3,19 17,19 17,4"),
        (CYAN, none, 1, "polyline 13,19 13,15 17,15"),
    ])
    icon("trace_overlay", [
        (CYAN, none, 1, "rectangle 2,8 22,16"),
        (COPPER, none, 2, "line 5,12 19,12"),
        (WHITE, none, 1, "line 4,4 8,4"),
        (WHITE, none, 1, "line 16,20 20,20"),
    ])
    icon("draw_continue_trace", [
        (COPPER, none, 2, "polyline 3,19 10,12 15,12"),
        (ORANGE, ORANGE, 1, "polygon 15,7 22,12 15,17"),
    ] + via(3, 19, 2, 1))
    icon("draw_pad_rect", [(COPPER, COPPER, 1, "rectangle 5,7 19,17")])
    icon("draw_pad_rounded_rect", [(COPPER, COPPER, 1, "roundrectangle 5,7 19,17 4,4")])
    icon("draw_pad_oval", [(COPPER, COPPER, 1, "ellipse 12,12 9,5 0,360")])
    icon("draw_pad_round", [(COPPER, COPPER, 1, "circle 12,12 12,5")])
    icon("draw_smd_footprint", [
        (WHITE, none, 1, "rectangle 7,5 17,19"),
        (COPPER, COPPER, 1, "rectangle 2,8 8,16"),
        (COPPER, COPPER, 1, "rectangle 16,8 22,16"),
    ])
    icon("draw_via", via(12, 12, 8, 3))
    field = [(CYAN, none, 1, "rectangle 1,1 22,22")]
    for x in (6, 12, 18):
        for y in (6, 12, 18):
            field += via(x, y, 2, 0)
    icon("via_field", field)
    rectangular = []
    for x in (6, 12, 18):
        for y in (8, 16):
            rectangular += via(x, y, 2, 0)
    icon("via_pattern_rectangular", rectangular)
    linear = [(CYAN, none, 1, "line 2,12 22,12")]
    for x in (5, 12, 19):
        linear += via(x, 12, 3, 1)
    icon("via_pattern_linear", linear)
    circular = [(CYAN, none, 1, "circle 12,12 12,4")]
    for x, y in ((12, 4), (20, 12), (12, 20), (4, 12)):
        circular += via(x, y, 2, 0)
    icon("via_pattern_circular", circular)
    icon("trace_node_edit", [
        (COPPER, none, 2, "polyline 3,20 11,11 21,15"),
        (ORANGE, DARK, 1, "rectangle 8,8 14,14"),
    ])
    icon("trace_corners", [
        (COPPER, none, 2, "polyline 4,20 4,12"),
        (COPPER, none, 2, "arc 4,4 20,20 180,270"),
        (COPPER, none, 2, "line 12,4 20,4"),
        (ORANGE, none, 1, "line 4,4 9,4"),
        (ORANGE, none, 1, "line 4,4 4,9"),
    ])
    icon("draw_copper_area", [
        (ORANGE, "#8a5520", 1, "polygon 3,20 5,4 19,3 21,14 12,21"),
        (COPPER, none, 1, "line 6,17 16,6"),
        (COPPER, none, 1, "line 10,19 19,10"),
    ])
    icon("checkbox_check", [("#0a7d8c", none, 2, "polyline 2,7 5,10 11,3")], size=13)
    # The photo under a CAD layer: a light photo frame with the drawing's strokes inside.
    frame = (FRAME, none, 1, "rectangle 0,0 15,15")
    icon("photo_underlay", [
        frame,
        (PHOTO_YELLOW, none, 1, "polyline 3,12 6,7 9,9 12,4"),
        (PHOTO_CYAN, none, 1, "line 1,12 5,12"),
        (PHOTO_CYAN, none, 1, "line 3,10 3,14"),
        (PHOTO_CYAN, none, 1, "line 10,4 14,4"),
        (PHOTO_CYAN, none, 1, "line 12,2 12,6"),
    ], size=16)
    icon("photo_nudge", [
        frame,
        (PHOTO_CYAN, none, 1, "line 6,2 6,10"),
        (PHOTO_CYAN, none, 1, "line 2,6 10,6"),
        (PHOTO_CYAN, none, 1, "polyline 4,4 6,2 8,4"),
        (PHOTO_CYAN, none, 1, "polyline 4,8 6,10 8,8"),
        (PHOTO_CYAN, none, 1, "polyline 4,4 2,6 4,8"),
        (PHOTO_CYAN, none, 1, "polyline 8,4 10,6 8,8"),
        (PHOTO_YELLOW, none, 1, "line 9,13 13,9"),
        (PHOTO_YELLOW, none, 1, "polyline 10,9 13,9 13,12"),
    ], size=16)


def draw_window_icon():
    frames = []
    for size in (16, 32, 48, 64):
        s = size / 64.0
        path = os.path.join(HERE, "_icon%d.png" % size)
        pins = []
        for i in range(4):
            y = int((16 + i * 11) * s)
            pins += ["-draw", "line %d,%d %d,%d" % (int(2 * s), y, int(12 * s), y),
                     "-draw", "line %d,%d %d,%d" % (int(52 * s), y, int(62 * s), y)]
        subprocess.run(["convert", "-size", "%dx%d" % (size, size), "xc:none",
                        "-stroke", CYAN, "-strokewidth", str(max(1, int(3 * s))), "-fill", "none"] + pins +
                       ["-stroke", CYAN, "-fill", "#12303a", "-strokewidth", str(max(1, int(3 * s))),
                        "-draw", "roundrectangle %d,%d %d,%d %d,%d" % (int(11 * s), int(8 * s), int(53 * s),
                                                                       int(56 * s), int(8 * s), int(8 * s)),
                        "-stroke", ORANGE, "-fill", "none", "-strokewidth", str(max(1, int(5 * s))),
                        "-draw", "polyline %d,%d %d,%d %d,%d" % (int(20 * s), int(19 * s), int(32 * s),
                                                                 int(45 * s), int(44 * s), int(19 * s)),
                        path], check=True)
        frames.append(path)
    subprocess.run(["convert"] + frames + [os.path.join(HERE, "Velmora_CAD_Bright.ico")], check=True)
    for frame in frames:
        os.remove(frame)


def draw_background():
    rng = random.Random(1729)
    width, height = 1280, 800
    draws = []
    # Traces run on a 40-pixel grid with 45-degree bends, ending in pads and vias.
    for _ in range(60):
        x = rng.randrange(0, width // 40) * 40
        y = rng.randrange(0, height // 40) * 40
        points = [(x, y)]
        for _ in range(rng.randrange(2, 6)):
            direction = rng.choice([(1, 0), (0, 1), (-1, 0), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)])
            length = rng.randrange(2, 9) * 40
            x += direction[0] * length
            y += direction[1] * length
            points.append((x, y))
        colour = rng.choice(["#123540", "#17424d", "#1b4a52", "#2a3f2c"])
        polyline = " ".join("%d,%d" % p for p in points)
        draws += ["-stroke", colour, "-strokewidth", str(rng.choice([3, 4, 6])), "-fill", "none",
                  "-draw", "polyline " + polyline]
        for px, py in (points[0], points[-1]):
            draws += ["-stroke", "#1f5a63", "-strokewidth", "3", "-fill", "#0b1a1f",
                      "-draw", "circle %d,%d %d,%d" % (px, py, px + 7, py)]
    # A few chip bodies with pin rows.
    for _ in range(5):
        cx = rng.randrange(100, width - 200)
        cy = rng.randrange(100, height - 200)
        w = rng.randrange(4, 9) * 20
        h = rng.randrange(3, 7) * 20
        draws += ["-stroke", "#1d4f58", "-strokewidth", "2", "-fill", "#0c171c",
                  "-draw", "rectangle %d,%d %d,%d" % (cx, cy, cx + w, cy + h)]
        for i in range(10, w, 20):
            draws += ["-stroke", "none", "-fill", "#3a3422",
                      "-draw", "rectangle %d,%d %d,%d" % (cx + i - 4, cy - 12, cx + i + 4, cy - 2),
                      "-draw", "rectangle %d,%d %d,%d" % (cx + i - 4, cy + h + 2, cx + i + 4, cy + h + 12)]
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "gradient:#0a151b-#060c10"] + draws +
                   ["-colors", "32", "-define", "png:compression-level=9", "-strip",
                    os.path.join(HERE, "Velmora_circuit_background_v1.png")], check=True)


def write_qrc():
    files = sorted(f for f in os.listdir(HERE) if f.endswith((".xpm", ".ico", ".png")))
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/resources">']
    lines += ["    <file>%s</file>" % f for f in files]
    lines += ["</qresource>", "</RCC>", ""]
    with open(os.path.join(HERE, "velmora_app.qrc"), "w") as qrc:
        qrc.write("\n".join(lines))


if __name__ == "__main__":
    draw_icons()
    draw_window_icon()
    draw_background()
    write_qrc()
