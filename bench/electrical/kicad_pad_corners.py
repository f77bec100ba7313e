"""Rounded-rectangle pads of KiCad boards against the zone fills of other nets, as KiCad fills them (the program's
fill keeps the same clearances): how often the pad's sharp-cornered box meets another net's copper within the
contact tolerance (0.01 mm) while the pad's real outline does not. Each such pair is a short that a connectivity
detector testing the box, not the rounded outline, would report; the real outline must meet none.

Usage: /usr/bin/python3 kicad_pad_corners.py BOARD.kicad_pcb... (for example /usr/share/kicad/demos/*/*.kicad_pcb)
Prints one line per board and a total.
"""
import math, sys, glob
import pcbnew

TOL_NM = 10000  # 0.01 mm, the detectors' contact tolerance at 0.01 mm per pixel

def poly_from_points(points):
    s = pcbnew.SHAPE_POLY_SET()
    s.NewOutline()
    for x, y in points:
        s.Append(int(round(x)), int(round(y)))
    return s

def box_of(pad, sign):
    pos = pad.ShapePos()
    w, h = pad.GetSize().x / 2.0, pad.GetSize().y / 2.0
    a = sign * pad.GetOrientationRadians()
    c, s = math.cos(a), math.sin(a)
    return poly_from_points([(pos.x + x * c - y * s, pos.y + x * s + y * c) for x, y in ((-w, -h), (w, -h), (w, h), (-w, h))])

def area_of_intersection(a, b):
    r = pcbnew.SHAPE_POLY_SET(a)
    r.BooleanIntersection(b, pcbnew.SHAPE_POLY_SET.PM_FAST)
    return r.Area()

def real_outline(pad, layer):
    return pcbnew.SHAPE_POLY_SET(pad.GetEffectivePolygon())

totals = [0, 0, 0]
for path in sys.argv[1:]:
    board = pcbnew.LoadBoard(path)
    pcbnew.ZONE_FILLER(board).Fill(board.Zones())
    zones = [z for z in board.Zones() if not z.GetIsRuleArea()]
    shaped = false_contacts = real_contacts = 0
    examples = []
    for pad in board.GetPads():
        if pad.GetShape() != pcbnew.PAD_SHAPE_ROUNDRECT:
            continue
        shaped += 1
        for layer in pad.GetLayerSet().CuStack():
            real = real_outline(pad, layer)
            # The box whose rotation matches the pad: it holds all of the real outline.
            box = max((box_of(pad, sign) for sign in (1, -1)), key=lambda b: area_of_intersection(b, real))
            real.Inflate(TOL_NM, 16)
            box.Inflate(TOL_NM, 16)
            for zone in zones:
                if zone.GetNetCode() == pad.GetNetCode() or not zone.IsOnLayer(layer):
                    continue
                fill = zone.GetFilledPolysList(layer)
                if fill.OutlineCount() == 0:
                    continue
                if area_of_intersection(real, fill) > 0:
                    real_contacts += 1
                elif area_of_intersection(box, fill) > 0:
                    false_contacts += 1
                    if len(examples) < 3:
                        examples.append('%s %s (%s x %s mm) ~ zone %s' % (
                            pad.GetParent().GetReference(), pad.GetNumber(), pad.GetSize().x / 1e6,
                            pad.GetSize().y / 1e6, zone.GetNetname()))
    totals[0] += shaped; totals[1] += false_contacts; totals[2] += real_contacts
    print('%-45s rounded pads %4d  box-only contacts with another net %3d  real contacts %d  %s' % (
        path.split('/')[-1], shaped, false_contacts, real_contacts, '; '.join(examples)), flush=True)
print('total rounded pads %d, box-only contacts %d, real contacts %d' % tuple(totals))
