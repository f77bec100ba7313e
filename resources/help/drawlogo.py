#!/usr/bin/env python3
"""Draws the program's logo for the About dialog (cad.png) with ImageMagick, in the colours of the window icon:
a chip outline with its pin rows, a copper trace with two VIAs, the orange V, and photo corner marks for the
photographs a board is redrawn from. Run it from anywhere; it writes next to itself. The output is committed,
so the build does not need ImageMagick."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

CYAN = "#4ddae6"
ORANGE = "#ffb34b"
COPPER = "#e0913c"
DARK = "#12303a"
YELLOW = "#ffdc00"
SIZE = 320


def draw_logo():
    d = []

    def draw(stroke, fill, width, primitive):
        d.extend(["-stroke", stroke, "-fill", fill, "-strokewidth", str(width), "-draw", primitive])

    # Photo corner marks around the whole picture.
    for x0, y0, dx, dy in ((14, 14, 1, 1), (306, 14, -1, 1), (14, 306, 1, -1), (306, 306, -1, -1)):
        draw(YELLOW, "none", 6, "polyline %d,%d %d,%d %d,%d" % (x0 + 44 * dx, y0, x0, y0, x0, y0 + 44 * dy))
    # Pin rows on both sides of the chip.
    for i in range(5):
        y = 92 + i * 34
        draw(CYAN, "none", 10, "line 40,%d 78,%d" % (y, y))
        draw(CYAN, "none", 10, "line 242,%d 280,%d" % (y, y))
    # The chip body.
    draw(CYAN, DARK, 10, "roundrectangle 76,58 244,262 26,26")
    # Copper traces from two VIAs towards the V.
    draw(COPPER, "none", 8, "stroke-linecap round stroke-linejoin round polyline 104,232 104,208 122,190")
    draw(COPPER, "none", 8, "stroke-linecap round stroke-linejoin round polyline 216,232 216,208 198,190")
    for cx, cy in ((104, 234), (216, 234)):
        draw(COPPER, COPPER, 2, "circle %d,%d %d,%d" % (cx, cy, cx + 14, cy))
        draw(DARK, DARK, 1, "circle %d,%d %d,%d" % (cx, cy, cx + 6, cy))
    # The V, as one filled shape so that both arms have the same width.
    draw(ORANGE, ORANGE, 1, "polygon 104,92 130,92 160,178 190,92 216,92 172,214 148,214")
    subprocess.run(["convert", "-size", "%dx%d" % (SIZE, SIZE), "xc:none", "-antialias"] + d +
                   ["-define", "png:compression-level=9", "-strip", os.path.join(HERE, "cad.png")], check=True)


if __name__ == "__main__":
    draw_logo()
