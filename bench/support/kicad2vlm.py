"""Converts a KiCad 6 board into a project file, for the benchmarks that compare the program with KiCad on the same
board. The project holds the board the way the real boards beside the repository do (../shared/boards/README.md):

- one photo `image_1` (a 1-bit PNG of the board's size at 0.01 mm per pixel, all black), its working copy `layer_1`
  and Crop `layer_2`; one CAD layer per copper layer (`cad_layer_3` ...: TOP, INNER 1 ..., BOTTOM) and the outline
  layer `cad_board_outline_1`, all in one synchronization group with identity transforms, MASTER = TOP;
- each track segment a trace of two points with precise points and its width; each track arc a trace along the arc
  (its points within 1 um of it, the arc's own ends first and last);
- each VIA a through VIA: a physical link with a stack over all copper layers, one contact VIA per layer where KiCad
  flashes it (always the outer layers) and a passage without copper on the other inner layers;
- each footprint one component instance per copper layer that holds its pads, SMD and connector pads as footprint
  pads; a through-hole pad is a footprint pad without drill on every copper layer where KiCad flashes it plus a
  through VIA (drill = the pad's hole, copper = the pad's smaller side) on every copper layer;
- each zone fill island a GND plane with explicit copper rules: the island's outline, the zone's net and clearance,
  and a Connect rule for every trace, VIA and pad of its net near it;
- each island that KiCad's fill removed (an island of the zone's copper that reaches no item of its net) a copper
  void over it, grown by the zone's clearance, so that the program's fill leaves it out as well; and each text on a
  copper layer with a zone a copper void where KiCad's fill knocks it out (its box grown by the zone's clearance),
  and so around each VIA or pad that passes the zone's layer without copper (its pad grown by the clearance);
- the Edge.Cuts segments and arcs chained into closed outline traces; non-plated pad holes as NPTH holes. A slotted
  hole becomes a round hole of the slot's width at its middle (the program drills round holes only).
Copper text, keep-outs, silkscreen and mask artwork are not converted. Ids are stable: converting a board twice
gives the same file.

With --map, a map of the project's objects back to the KiCad items is written beside: `objects` (project object id
-> `kicad`, the item's key as `item_key` makes it, `net`, `type`) and `frame` (where the board millimetres of the
project lie in KiCad's nanometres). One KiCad item can stand behind several objects: a through-hole pad is a footprint
pad and a through VIA. The benchmarks that compare the program with KiCad on the same board read it
(bench/manufacturing/kicad_reference.py keys KiCad's side the same way).

Usage: /usr/bin/python3 kicad2vlm.py BOARD.kicad_pcb PROJECT.vlm [--map MAP.json]
"""
import base64
import hashlib
import json
import math
import struct
import sys
import uuid
import zlib

import pcbnew

MM_PER_PX = 0.01
NM_PER_PX = MM_PER_PX * 1e6
MARGIN_PX = 100
NAMESPACE = uuid.UUID("5b1f0d7e-3c1a-4b8e-9d0f-6a2c4e8b1d37")
LAYER_COLOURS = ["#ff0000", "#ffff00", "#00ff00", "#00ffff", "#ff00ff", "#ff8000", "#8080ff", "#0000ff"]


def stable(kind, *parts):
    return kind + "_" + str(uuid.uuid5(NAMESPACE, "\x1f".join(str(p) for p in parts)))


def item_key(item, footprint=None, index=None):
    """The key of a KiCad copper item in the map: "track:", "via:" + its uuid; "pad:" + its footprint's reference and
    position in nanometres, "/" and its index among the footprint's pads. A footprint saved without a uuid gets a new
    one at every load, so its pads are keyed by what the file holds."""
    if footprint is not None:
        position = footprint.GetPosition()
        return "pad:%s@%d,%d/%d" % (footprint.GetReference(), position.x, position.y, index)
    return ("via:" if item.GetClass() == "PCB_VIA" else "track:") + item.m_Uuid.AsString()


def zone_key(zone, zone_index, layer, island):
    """The key of one fill island of a zone on a layer, in the order of `zone_islands`."""
    return "zone:%d/%s/%d/%d" % (zone_index, zone.GetNetname(), layer, island)


def zone_islands(zone, layer):
    """A zone's fill on a layer as separate islands, each its outline with its holes. KiCad keeps a fill "fractured"
    (its holes joined to the outside by slits); unfractured, island k is polygon k of the set."""
    islands = pcbnew.SHAPE_POLY_SET(zone.GetFilledPolysList(layer))
    islands.Unfracture(pcbnew.SHAPE_POLY_SET.PM_FAST)
    return islands


def arc_points(arc, tolerance_nm=1000.0):
    """Points along a track arc, its ends exact and every chord within `tolerance_nm` of the arc."""
    a, m, b = arc.GetStart(), arc.GetMid(), arc.GetEnd()
    ax, ay, mx, my, bx, by = float(a.x), float(a.y), float(m.x), float(m.y), float(b.x), float(b.y)
    d = 2.0 * (ax * (my - by) + mx * (by - ay) + bx * (ay - my))
    if abs(d) < 1e-9:
        return [a, b]
    ux = ((ax * ax + ay * ay) * (my - by) + (mx * mx + my * my) * (by - ay) + (bx * bx + by * by) * (ay - my)) / d
    uy = ((ax * ax + ay * ay) * (bx - mx) + (mx * mx + my * my) * (ax - bx) + (bx * bx + by * by) * (mx - ax)) / d
    radius = math.hypot(ax - ux, ay - uy)
    first = math.atan2(ay - uy, ax - ux)
    middle = math.atan2(my - uy, mx - ux)
    last = math.atan2(by - uy, bx - ux)
    # The sweep from start to end that passes the mid point.
    sweep = (last - first) % (2 * math.pi)
    if (middle - first) % (2 * math.pi) > sweep:
        sweep -= 2 * math.pi
    step = 2.0 * math.acos(max(-1.0, 1.0 - tolerance_nm / radius)) if radius > tolerance_nm else math.pi / 2
    steps = max(1, int(math.ceil(abs(sweep) / max(step, 1e-6))))
    points = [a]
    for k in range(1, steps):
        angle = first + sweep * k / steps
        points.append(pcbnew.wxPoint(int(round(ux + radius * math.cos(angle))), int(round(uy + radius * math.sin(angle)))))
    points.append(b)
    return points


def pixel_outlines(points):
    """A closed outline of pixel points as outlines of whole pixels that the program takes for an area: no point
    repeated, no edges that cross or touch (a neck that the rounding closes parts the outline in two), each of three
    points at least and some area."""
    rounded = pcbnew.SHAPE_POLY_SET()
    rounded.NewOutline()
    for x, y in points:
        rounded.Append(int(round(x)), int(round(y)))
    # SWIG names the modes the wrong way round: PM_STRICTLY_SIMPLE is False, PM_FAST is True.
    rounded.Simplify(False)
    outlines = []
    for k in range(rounded.OutlineCount()):
        chain = rounded.COutline(k)
        outline = [(chain.CPoint(i).x, chain.CPoint(i).y) for i in range(chain.PointCount())]
        twice_area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(outline, outline[1:] + outline[:1]))
        if len(outline) >= 3 and abs(twice_area) >= 2:
            outlines.append(outline)
    # The largest first: it keeps the island's id.
    outlines.sort(key=lambda o: -abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(o, o[1:] + o[:1]))))
    return outlines


def png_1bit(width, height):
    """A black 1-bit PNG of the given size; rows of zeros compress to almost nothing."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    row = b"\x00" + b"\x00" * ((width + 7) // 8)
    compressor = zlib.compressobj(9)
    data = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()
    header = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def simplified(points, tolerance):
    """Douglas-Peucker on a closed outline: the points within `tolerance` pixels of the kept ones are dropped."""
    def reduce(first, last, keep):
        stack = [(first, last)]
        while stack:
            a, b = stack.pop()
            (ax, ay), (bx, by) = points[a], points[b]
            length = math.hypot(bx - ax, by - ay)
            farthest, index = -1.0, -1
            for k in range(a + 1, b):
                px, py = points[k]
                if length > 0:
                    d = abs((bx - ax) * (ay - py) - (ax - px) * (by - ay)) / length
                else:
                    d = math.hypot(px - ax, py - ay)
                if d > farthest:
                    farthest, index = d, k
            if index >= 0 and farthest > tolerance:
                keep[index] = True
                stack.append((a, index))
                stack.append((index, b))
    if len(points) < 4:
        return points
    middle = len(points) // 2
    keep = [False] * len(points)
    keep[0] = keep[middle] = keep[-1] = True
    reduce(0, middle, keep)
    reduce(middle, len(points) - 1, keep)
    return [p for p, kept in zip(points, keep) if kept]


def common_record(record_id, width, height, data, slot):
    return {
        "alignment_point_x": 0, "alignment_point_y": 0,
        "calibration_end_x": 0, "calibration_end_y": 0, "calibration_millimeters": 0, "calibration_pixels": 0,
        "calibration_start_x": 0, "calibration_start_y": 0,
        "canvas_fine_rotation_degrees": 0, "canvas_fine_scale": 1, "canvas_fine_translation_x": 0,
        "canvas_fine_translation_y": 0, "canvas_mirrored_horizontally": False, "canvas_mirrored_vertically": False,
        "canvas_rotation_degrees": 0, "canvas_rotation_pivot_anchor": 2,
        "content": "WITHOUT_COMPONENTS", "control_point_x": 0, "control_point_y": 0, "copper_areas": [],
        "data": data, "detected_components": [],
        "directional_calibration": {"base": 0, "xx": 1, "xy": 0, "yx": 0, "yy": 1},
        "format": "png" if data else "", "has_alignment_point": False, "has_control_point": False,
        "height": height, "id": record_id, "original_filename": "board.png", "pads": [], "slot": slot,
        "solder_calibration_bounds": [], "solder_calibration_points": [],
        "source_view": {"mirror_horizontal": False, "mirror_vertical": False, "rotation": 0},
        "trace_width_calibration_end_x": 0, "trace_width_calibration_end_y": 0, "trace_width_calibration_px": 0,
        "trace_width_calibration_start_x": 0, "trace_width_calibration_start_y": 0,
        "traces": [], "via_calibration_bounds": [], "via_calibration_points": [], "vias": [], "width": width,
    }


def layer_record(record_id, width, height, data, slot, kind, name, colour, source, processing):
    record = common_record(record_id, width, height, data, slot)
    record.update({
        "blue_annotation_mask": "", "color": colour, "gerber_layer_index": 0, "gerber_layer_side": "",
        "gerber_layer_type": "", "layer_kind": kind, "locked": False, "mechanical_holes": [], "name": name,
        "opacity": 1, "photo_underlay_layer_id": "", "photo_underlay_offset_x": 0, "photo_underlay_offset_y": 0,
        "photo_underlay_rotation_degrees": 0, "photo_underlay_rotation_pivot": 0,
        "processing_source_layer_id": processing, "red_via_mask": "", "source_image_id": source,
        "synchronization_group_id": "", "synchronization_inlier_count": 0,
        "synchronization_m11": 1, "synchronization_m12": 0, "synchronization_m13": 0,
        "synchronization_m21": 0, "synchronization_m22": 1, "synchronization_m23": 0,
        "synchronization_m31": 0, "synchronization_m32": 0, "synchronization_m33": 1,
        "synchronization_point_count": 0, "synchronization_points": [],
        "synchronization_reference_layer_id": "", "synchronized_millimeters_per_pixel": 0, "visible": True,
        "yellow_annotation_mask": "",
    })
    return record


class Converter:
    def __init__(self, board):
        self.board = board
        self.copper = list(board.GetEnabledLayers().CuStack())
        self.layer_ids = {layer: "cad_layer_%d" % (3 + i) for i, layer in enumerate(self.copper)}
        self.traces = {layer: [] for layer in self.copper}
        self.vias = {layer: [] for layer in self.copper}
        self.links = []
        self.instances = []
        self.holes = []
        # What each zone island may connect to: (layer, net) -> [(bounding box in px, override key)]
        self.contacts = {}
        # Project object id -> the KiCad item behind it (the map).
        self.objects = {}
        # (layer, key, position, copper diameter in mm) of every VIA or pad that passes a layer without copper.
        self.passages = []
        # Where a via or through-hole pad passes a layer without copper, its hole keeps the default net class's
        # clearance from other copper (the export checks it against tracks too; KiCad's zones keep their own, larger,
        # clearance there).
        self.passage_clearance_mm = board.GetNetClasses().GetDefault().GetClearance() / 1e6 or 0.2

    def mapped(self, object_id, key, net, kind):
        self.objects[object_id] = {"kicad": key, "net": net, "type": kind}

    # Board millimetres and pixels: the outline's minimum corner is (0, 0) mm and (MARGIN_PX, MARGIN_PX) px.
    def px(self, point):
        return ((point.x - self.origin[0]) / NM_PER_PX + MARGIN_PX, (point.y - self.origin[1]) / NM_PER_PX + MARGIN_PX)

    def mm(self, point):
        return ((point.x - self.origin[0]) / 1e6, (point.y - self.origin[1]) / 1e6)

    def contact(self, layer, net, box, key):
        if net:
            self.contacts.setdefault((layer, net), []).append((box, key))

    def outline(self):
        segments = []
        for shape in self.board.GetDrawings():
            if shape.GetLayer() != pcbnew.Edge_Cuts or shape.GetClass() != "PCB_SHAPE":
                continue
            if shape.GetShape() == pcbnew.SHAPE_T_SEGMENT:
                segments.append([shape.GetStart(), shape.GetEnd()])
            elif shape.GetShape() == pcbnew.SHAPE_T_ARC:
                centre, start, angle = shape.GetCenter(), shape.GetStart(), shape.GetArcAngle() / 10.0
                radius = math.hypot(start.x - centre.x, start.y - centre.y)
                first = math.atan2(start.y - centre.y, start.x - centre.x)
                steps = max(2, int(abs(angle) / 5.0))
                points = [pcbnew.wxPoint(int(centre.x + radius * math.cos(first + math.radians(angle) * k / steps)),
                                         int(centre.y + radius * math.sin(first + math.radians(angle) * k / steps)))
                          for k in range(steps + 1)]
                segments.append(points)
            elif shape.GetShape() == pcbnew.SHAPE_T_RECT:
                a, b = shape.GetStart(), shape.GetEnd()
                segments.append([a, pcbnew.wxPoint(b.x, a.y), b, pcbnew.wxPoint(a.x, b.y), a])
        if not segments:
            raise SystemExit("the board has no Edge.Cuts outline")
        xs = [p.x for s in segments for p in s]
        ys = [p.y for s in segments for p in s]
        self.origin = (min(xs), min(ys))
        self.size_nm = (max(xs) - min(xs), max(ys) - min(ys))
        self.edge_width = 0.2
        for shape in self.board.GetDrawings():
            if shape.GetLayer() == pcbnew.Edge_Cuts:
                self.edge_width = shape.GetWidth() / 1e6
                break
        # Chains the pieces end to end into closed contours (ends within 1 um meet).
        contours = []
        pieces = [list(s) for s in segments]
        near = lambda a, b: abs(a.x - b.x) <= 1000 and abs(a.y - b.y) <= 1000
        while pieces:
            chain = pieces.pop(0)
            grown = True
            while grown and not near(chain[0], chain[-1]):
                grown = False
                for i, piece in enumerate(pieces):
                    if near(chain[-1], piece[0]):
                        chain += piece[1:]
                    elif near(chain[-1], piece[-1]):
                        chain += list(reversed(piece))[1:]
                    else:
                        continue
                    pieces.pop(i)
                    grown = True
                    break
            if near(chain[0], chain[-1]):
                chain[-1] = chain[0]
                contours.append(chain)
        return contours

    def add_through_via(self, key, position, copper_mm, drill_mm, net, comment, kicad, item):
        """A through VIA for a KiCad via or through-hole pad `item`: copper on the outer layers and on every inner
        layer where KiCad flashes it, a passage without copper elsewhere."""
        inner = self.copper[1:-1]
        passages = {layer for layer in inner if not item.FlashLayer(layer)}
        for layer in sorted(passages):
            self.passages.append((layer, key, position, max(copper_mm, drill_mm)))
        link_id = stable("via_physical", key)
        self.mapped(link_id, kicad, net, "VIA")
        centre = self.px(position)
        board_mm = self.mm(position)
        members = []
        for layer in self.copper:
            if layer in passages:
                continue
            via_id = stable("via_stack_view", key, self.layer_ids[layer])
            members.append({"layer_id": self.layer_ids[layer], "via_id": via_id})
            self.vias[layer].append({
                "annotation_function": "", "board_center_mm": {"x": round(board_mm[0], 6), "y": round(board_mm[1], 6)},
                "comment": comment, "confidence": 1, "copper_diameter_mm": round(copper_mm, 6),
                "drill_diameter_mm": round(drill_mm, 6), "id": via_id, "inter_layer_link_id": link_id,
                "precise_image_center": {"x": round(centre[0], 4), "y": round(centre[1], 4)},
                "radius_px": round(copper_mm / MM_PER_PX / 2.0, 4), "status": "Through VIA contact",
                "x": int(round(centre[0])), "y": int(round(centre[1])),
            })
            radius = copper_mm / MM_PER_PX / 2.0
            self.contact(layer, net, (centre[0] - radius, centre[1] - radius, centre[0] + radius, centre[1] + radius),
                         "via:" + link_id)
        self.links.append({
            "board_center_mm": {"x": round(board_mm[0], 6), "y": round(board_mm[1], 6)},
            "finished_drill_diameter_mm": round(drill_mm, 6), "id": link_id,
            "master_layer_id": self.layer_ids[self.copper[0]], "master_via_id": members[0]["via_id"],
            "members": members, "synchronization_group_id": "cad_sync_group_1",
            "through_stack": {
                "confirmed_net": "", "passage_clearance_mm": round(self.passage_clearance_mm, 6), "type": "THROUGH",
                "layers": [{"copper_diameter_mm": 0 if layer in passages else round(copper_mm, 6),
                            "isolate_from_planes": False, "layer_id": self.layer_ids[layer],
                            "mode": "PASSAGE" if layer in passages else "CONTACT"} for layer in self.copper],
            },
        })

    def tracks(self):
        for track in self.board.GetTracks():
            if track.GetClass() == "PCB_VIA":
                self.add_through_via(track.m_Uuid.AsString(), track.GetPosition(), track.GetWidth() / 1e6,
                                     track.GetDrillValue() / 1e6, track.GetNetname(), "KiCad via", item_key(track),
                                     track)
                continue
            if track.GetClass() not in ("PCB_TRACK", "PCB_ARC") or track.GetLayer() not in self.traces:
                continue
            ends = arc_points(track) if track.GetClass() == "PCB_ARC" else [track.GetStart(), track.GetEnd()]
            points = [self.px(p) for p in ends]
            trace_id = stable("trace", track.m_Uuid.AsString())
            self.mapped(trace_id, item_key(track), track.GetNetname(), "TRACE")
            width = track.GetWidth() / 1e6
            self.traces[track.GetLayer()].append({
                "annotation_function": "", "comment": "", "confidence": 1, "corner_control_points": [],
                "corner_radius_mm": 0, "corner_style": "SHARP", "corner_target_index": -1, "id": trace_id,
                "points": [{"x": int(round(p[0])), "y": int(round(p[1]))} for p in points],
                "precise_points": [{"x": round(p[0], 4), "y": round(p[1], 4)} for p in points],
                "status": "KiCad", "unfinished": False, "width_mm": round(width, 6),
            })
            half = width / MM_PER_PX / 2.0
            xs, ys = [p[0] for p in points], [p[1] for p in points]
            self.contact(track.GetLayer(), track.GetNetname(),
                         (min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half), "trace:" + trace_id)

    def footprints(self):
        shapes = {pcbnew.PAD_SHAPE_CIRCLE: "ROUND", pcbnew.PAD_SHAPE_RECT: "RECTANGLE",
                  pcbnew.PAD_SHAPE_OVAL: "OVAL", pcbnew.PAD_SHAPE_ROUNDRECT: "ROUNDED_RECTANGLE"}
        top, bottom = self.copper[0], self.copper[-1]
        used_references = set()
        for footprint in self.board.GetFootprints():
            home = bottom if footprint.IsFlipped() else top
            groups = {}
            for index, pad in enumerate(footprint.Pads()):
                attribute = pad.GetAttribute()
                if attribute == pcbnew.PAD_ATTRIB_NPTH:
                    centre = self.px(pad.GetPosition())
                    hole_id = stable("npth", footprint.m_Uuid.AsString(), index)
                    self.holes.append({"diameter_mm": round(min(pad.GetDrillSize().x, pad.GetDrillSize().y) / 1e6, 6), "id": hole_id,
                                       "x": round(centre[0], 4), "y": round(centre[1], 4)})
                    self.mapped(hole_id, item_key(pad, footprint, index), "", "NPTH")
                    continue
                if attribute == pcbnew.PAD_ATTRIB_PTH:
                    size = pad.GetSize()
                    self.add_through_via(footprint.m_Uuid.AsString() + "/" + str(index), pad.GetPosition(),
                                         min(size.x, size.y) / 1e6, min(pad.GetDrillSize().x, pad.GetDrillSize().y) / 1e6, pad.GetNetname(),
                                         "KiCad through-hole pad", item_key(pad, footprint, index), pad)
                    # Its copper on every layer where KiCad flashes it.
                    layers = [layer for layer in self.copper if pad.FlashLayer(layer)]
                else:
                    layers = [top] if pad.IsOnLayer(top) else [bottom] if pad.IsOnLayer(bottom) else []
                for layer in layers:
                    groups.setdefault(layer, []).append((index, pad))
            for layer, pads in sorted(groups.items(), key=lambda item: item[0] != home):
                self.instance(footprint, layer, pads, shapes, used_references, layer != home)

    def instance(self, footprint, layer, pads, shapes, used_references, second):
        bottom = layer == self.copper[-1]
        rotation = -footprint.GetOrientationDegrees()
        position = self.mm(footprint.GetPosition())
        instance_id = str(uuid.uuid5(NAMESPACE, footprint.m_Uuid.AsString() + "\x1f" + self.layer_ids[layer]))
        reference = footprint.GetReference().strip() or "FP"
        if second:
            position_in_stack = self.copper.index(layer)
            reference += "_B" if bottom else "_F" if position_in_stack == 0 else "_In%d" % position_in_stack
        while reference.upper() in used_references:
            reference += "_"
        used_references.add(reference.upper())
        theta = math.radians(rotation)
        footprint_pads, pins = [], {}
        for index, pad in pads:
            # The centre of the pad's copper (KiCad's pad offset moves it off the hole) in the footprint's frame:
            # undo the placement (rotation, then the bottom side's flip).
            px, py = self.mm(pad.ShapePos())
            dx, dy = px - position[0], py - position[1]
            x = dx * math.cos(-theta) - dy * math.sin(-theta)
            y = dx * math.sin(-theta) + dy * math.cos(-theta)
            if bottom:
                y = -y
            absolute = -pad.GetOrientationDegrees()
            pad_rotation = rotation - absolute if bottom else absolute - rotation
            number = pad.GetNumber().strip() or "#%d" % (index + 1)
            pad_id = "%s@%d" % (number, index)
            size = pad.GetSize()
            footprint_pads.append({
                "center_mm": {"x": round(x, 6), "y": round(y, 6)}, "drill_diameter_mm": 0, "drill_plated": True,
                "id": pad_id, "pin_number": number, "rotation_degrees": round(pad_rotation % 360.0, 6),
                "roundrect_radius_ratio": round(pad.GetRoundRectRadiusRatio(), 6),
                "shape": shapes.get(pad.GetShape(), "RECTANGLE"),
                "size_mm": {"height": round(size.y / 1e6, 6), "width": round(size.x / 1e6, 6)},
            })
            if number not in pins:
                pins[number] = {"description": "", "electrical_type": "UNSPECIFIED", "id": "pin_%d" % (len(pins) + 1),
                                "name": "", "number": number}
            # The pad's reach in pixels, for the zone contacts.
            cx, cy = self.px(pad.ShapePos())
            half = max(size.x, size.y) / NM_PER_PX / 2.0
            pad_key = component_pad_id(instance_id, pad_id)
            self.mapped(pad_key, item_key(pad, footprint, index), pad.GetNetname(), "COMPONENT_PAD")
            self.contact(layer, pad.GetNetname(), (cx - half, cy - half, cx + half, cy + half), "footprint:" + pad_key)
        fpid = footprint.GetFPID().GetUniStringLibId()
        # The definition of a second side's pads is a footprint of its own, which its component must name.
        footprint_id = "kicad:" + fpid + ("@" + self.layer_ids[layer] if second else "")
        self.instances.append({
            "board_side": "BOTTOM" if bottom else "TOP", "comment": fpid,
            "definition_snapshot": {
                "component": {
                    "category": "", "compatible_footprint_ids": [footprint_id], "datasheets": [],
                    "default_footprint_id": footprint_id,
                    "description": "KiCad footprint %s (%s)" % (footprint.GetReference(), fpid),
                    "display_name": footprint.GetValue() or reference, "id": "kicad.component." + instance_id,
                    "image_asset_keys": [], "manufacturer": "", "markings": [], "part_number": "", "pins": list(pins.values()),
                    "version": "1",
                },
                "footprint": {
                    "body_size_mm": {"height": 1.0, "width": 1.0}, "display_name": fpid.split(":")[-1],
                    "id": footprint_id,
                    "mount_technology": "SURFACE_MOUNT", "package_name": fpid, "pads": footprint_pads,
                    "pin_one_pad_id": footprint_pads[0]["id"], "source_document_reference": "", "version": "KiCad",
                },
            },
            "id": instance_id, "layer_id": self.layer_ids[layer], "marking": "", "mirrored": False,
            "placement_content": "ASSIGNED_COMPONENT",
            "position_mm": {"x": round(position[0], 6), "y": round(position[1], 6)},
            "reference_designator": reference, "rotation_degrees": round(rotation % 360.0, 6), "status": "KiCad",
            "value": footprint.GetValue(),
        })

    def zones(self):
        areas = {layer: [] for layer in self.copper}
        zones = [(i, zone) for i, zone in enumerate(self.board.Zones()) if not zone.GetIsRuleArea() and zone.IsFilled()]
        # The fills as saved, before the refill that finds the removed islands changes them.
        saved = {(i, layer): zone_islands(zone, layer) for i, zone in zones for layer in zone.GetLayerSet().Seq()
                 if layer in areas}
        for zone_index, zone in zones:
            for layer in zone.GetLayerSet().Seq():
                if layer not in areas:
                    continue
                # Each island's outline is its outer contour; the holes are left to the program's own clearances.
                islands = saved[(zone_index, layer)]
                for island in range(islands.OutlineCount()):
                    chain = islands.Outline(island)
                    points = [self.px(chain.CPoint(k)) for k in range(chain.PointCount())]
                    # An outline holds at most 20,000 points; KiCad's fills follow every arc finely.
                    tolerance = 0.25
                    while len(points) > 20000:
                        points = simplified(points, tolerance)
                        tolerance *= 2
                    for piece, outline in enumerate(pixel_outlines(points)):
                        self.zone_area(areas[layer], zone, zone_index, layer, island, piece, outline)
        for layer, key, points in self.passage_knockouts(zones):
            areas[layer].append({
                "annotation_function": "", "comment": "KiCad zone clearance around a passage", "confidence": 1,
                "copper_void": True, "id": stable("copper_void", "passage", layer, key), "shape": "POLYGON",
                "status": "KiCad", "outline": [{"x": int(round(x)), "y": int(round(y))} for x, y in points],
                "void_points": [{"x": round(x, 4), "y": round(y, 4)} for x, y in points],
            })
        for layer, points in self.text_knockouts(zones):
            void_id = stable("copper_void", "text", layer, *points)
            areas[layer].append({
                "annotation_function": "", "comment": "KiCad copper text knock-out", "confidence": 1,
                "copper_void": True, "id": void_id, "shape": "POLYGON", "status": "KiCad",
                "outline": [{"x": int(round(x)), "y": int(round(y))} for x, y in points],
                "void_points": [{"x": round(x, 4), "y": round(y, 4)} for x, y in points],
            })
        for (zone_index, layer), voids in sorted(self.removed_islands(zones, saved).items()):
            for k, points in enumerate(voids):
                void_id = stable("copper_void", self.board.Zones()[zone_index].m_Uuid.AsString(), zone_index, layer, k)
                areas[layer].append({
                    "annotation_function": "", "comment": "KiCad removed island", "confidence": 1,
                    "copper_void": True, "id": void_id, "shape": "POLYGON", "status": "KiCad",
                    "outline": [{"x": x, "y": y} for x, y in points],
                    "void_points": [{"x": x, "y": y} for x, y in points],
                })
        return areas

    def passage_knockouts(self, zones):
        """(layer, key, 32 pixel points) around every VIA or pad that passes a layer with a zone without copper: KiCad's
        fill keeps the zone's clearance from the pad it would have there, not from the hole; the program's passage
        keeps one clearance from the hole for planes and tracks alike (the net class's, see add_through_via)."""
        clearance = {}
        for _, zone in zones:
            for layer in zone.GetLayerSet().Seq():
                clearance[layer] = max(clearance.get(layer, 0), zone.GetLocalClearance() / 1e6)
        knockouts = []
        for layer, key, position, copper_mm in self.passages:
            if layer not in clearance:
                continue
            # The polygon's edges stay outside the circle: its corners lie on a circle larger by 1 / cos(pi / 32).
            radius = (copper_mm / 2.0 + clearance[layer]) / math.cos(math.pi / 32) / MM_PER_PX
            cx, cy = self.px(position)
            knockouts.append((layer, key, [(cx + radius * math.cos(2 * math.pi * k / 32),
                                            cy + radius * math.sin(2 * math.pi * k / 32)) for k in range(32)]))
        return knockouts

    def text_knockouts(self, zones):
        """(layer, four pixel corners) of every visible text on a copper layer that holds a zone: the text's box grown
        by the largest clearance of the layer's zones and turned by the text's angle about its position, as KiCad's
        fill knocks texts out."""
        clearance = {}
        for _, zone in zones:
            for layer in zone.GetLayerSet().Seq():
                clearance[layer] = max(clearance.get(layer, 0), zone.GetLocalClearance())
        texts = [d for d in self.board.GetDrawings() if d.GetClass() == "PTEXT"]
        for footprint in self.board.GetFootprints():
            texts += [footprint.Reference(), footprint.Value()]
            texts += [g for g in footprint.GraphicalItems() if g.GetClass() == "MTEXT"]
        knockouts = []
        for text in texts:
            layer = text.GetLayer()
            if layer not in clearance or not text.IsVisible():
                continue
            box, gap = text.GetTextBox(), clearance[layer]
            angle = math.radians(text.GetDrawRotation() / 10.0 if hasattr(text, "GetDrawRotation")
                                 else text.GetTextAngle() / 10.0)
            centre = text.GetTextPos()
            corners = []
            for x, y in ((box.GetLeft() - gap, box.GetTop() - gap), (box.GetRight() + gap, box.GetTop() - gap),
                         (box.GetRight() + gap, box.GetBottom() + gap), (box.GetLeft() - gap, box.GetBottom() + gap)):
                # KiCad turns counter-clockwise on the screen, Y down.
                dx, dy = x - centre.x, y - centre.y
                turned = pcbnew.wxPoint(int(round(centre.x + dx * math.cos(angle) + dy * math.sin(angle))),
                                        int(round(centre.y - dx * math.sin(angle) + dy * math.cos(angle))))
                corners.append(self.px(turned))
            knockouts.append((layer, corners))
        return sorted(knockouts)

    def removed_islands(self, zones, saved):
        """(zone index, layer) -> the outlines in pixels of the islands that KiCad's fill removed: the islands of a
        refill that keeps every island which meet no island of the saved fill. An island that meets another zone's
        fill on its layer is left out (a void would cut that zone's copper too)."""
        removing = [(i, zone) for i, zone in zones if zone.GetIslandRemovalMode() != pcbnew.ISLAND_REMOVAL_MODE_NEVER]
        if not removing:
            return {}
        for _, zone in removing:
            zone.SetIslandRemovalMode(pcbnew.ISLAND_REMOVAL_MODE_NEVER)
        filler = pcbnew.ZONE_FILLER(self.board)
        filler.Fill(self.board.Zones())
        found = {}
        for zone_index, zone in removing:
            for layer in zone.GetLayerSet().Seq():
                if (zone_index, layer) not in saved:
                    continue
                kept = saved[(zone_index, layer)]
                others = [island for (i, l), island in saved.items() if l == layer and i != zone_index]
                every = zone_islands(zone, layer)
                for k in range(every.OutlineCount()):
                    island = every.UnitSet(k)
                    outline = island.COutline(0)
                    if kept.Collide(outline, 0) or any(other.Collide(outline, 0) for other in others):
                        continue
                    island.Inflate(int(max(50000, zone.GetLocalClearance())), 16)
                    grown = island.COutline(0)
                    points = [self.px(grown.CPoint(i)) for i in range(grown.PointCount())]
                    tolerance = 0.25
                    while len(points) > 4000:
                        points = simplified(points, tolerance)
                        tolerance *= 2
                    found.setdefault((zone_index, layer), []).extend(
                        o for o in pixel_outlines(points) if len(o) <= 4096)
        return found

    def zone_area(self, areas, zone, zone_index, layer, island, piece, points):
        """One area of a zone fill island (or a piece of it, `piece` > 0) with the Connect rules of the copper near it."""
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        reach = 100.0
        box = (min(xs) - reach, min(ys) - reach, max(xs) + reach, max(ys) + reach)
        keys = []
        for other, key in self.contacts.get((layer, zone.GetNetname()), []):
            if other[0] <= box[2] and other[2] >= box[0] and other[1] <= box[3] and other[3] >= box[1]:
                keys.append(key)
        overrides = [{"key": key, "mode": 1} for key in sorted(set(keys))]
        parts = (zone_index, layer, island) + ((piece,) if piece else ())
        area_id = stable("copper_area", zone.m_Uuid.AsString(), *parts)
        self.mapped(area_id, zone_key(zone, zone_index, layer, island), zone.GetNetname(), "COPPER_AREA")
        areas.append({
            "annotation_function": "", "comment": "KiCad zone " + zone.GetNetname(), "confidence": 1,
            "copper_contact_rules": {"auto_refill": True, "overrides": overrides},
            "copper_net": zone.GetNetname().strip(), "explicit_copper_rules": True,
            "ground_clearance_mm": round(max(0.05, zone.GetLocalClearance() / 1e6), 6),
            "ground_plane": True,
            "id": area_id,
            "outline": [{"x": x, "y": y} for x, y in points],
            "shape": "POLYGON", "status": "KiCad",
        })

    def project(self, name):
        contours = self.outline()
        self.tracks()
        self.footprints()
        areas = self.zones()
        width = int(math.ceil(self.size_nm[0] / NM_PER_PX)) + 2 * MARGIN_PX + 1
        height = int(math.ceil(self.size_nm[1] / NM_PER_PX)) + 2 * MARGIN_PX + 1
        picture = base64.b64encode(png_1bit(width, height)).decode("ascii")
        calibration_px = int(round(self.size_nm[0] / NM_PER_PX))
        calibration = {
            "calibration_start_x": MARGIN_PX, "calibration_start_y": height - MARGIN_PX - 1,
            "calibration_end_x": MARGIN_PX + calibration_px, "calibration_end_y": height - MARGIN_PX - 1,
            "calibration_millimeters": round(calibration_px * MM_PER_PX, 6), "calibration_pixels": calibration_px,
            "control_point_x": MARGIN_PX, "control_point_y": MARGIN_PX, "has_control_point": True,
        }
        photo = common_record("image_1", width, height, picture, "TOP")
        photo["original_filename"] = name + ".png"
        working = layer_record("layer_1", width, height, picture, "TOP", "WORKING_COPY",
                               "Working copy — TOP / WITHOUT_COMPONENTS", "#ffdc00", "image_1", "")
        crop = layer_record("layer_2", width, height, picture, "TOP", "CROP", "Crop — synthetic background of " + name,
                            "#ffdc00", "image_1", "layer_1")
        crop.update(calibration)
        layers = [working, crop]

        def cad(record_id, slot, name_text, colour):
            record = layer_record(record_id, width, height, "", slot, "CAD", name_text, colour, "image_1", "layer_2")
            record.update(calibration)
            record.update({"content": "CAD_DRAWING", "format": "", "synchronization_group_id": "cad_sync_group_1",
                           "synchronization_reference_layer_id": self.layer_ids[self.copper[0]],
                           "synchronized_millimeters_per_pixel": MM_PER_PX})
            return record

        inner = 0
        for i, layer in enumerate(self.copper):
            standard = pcbnew.BOARD.GetStandardLayerName(layer)
            if i == 0:
                slot, side, index, title = "TOP", "TOP", 0, "Top Copper"
            elif i == len(self.copper) - 1:
                slot, side, index, title = "BOTTOM", "BOTTOM", 0, "Bottom Copper"
            else:
                inner += 1
                slot, side, index, title = "MIDDLE_%d" % min(inner, 3), "INNER", inner, "Inner Copper %d" % inner
            record = cad(self.layer_ids[layer], slot, "CAD — %s [%s]" % (title, standard),
                         LAYER_COLOURS[min(i, len(LAYER_COLOURS) - 1)] if side != "BOTTOM" else "#0000ff")
            record.update({"gerber_layer_index": index, "gerber_layer_side": side, "gerber_layer_type": "COPPER",
                           "traces": self.traces[layer], "vias": self.vias[layer], "copper_areas": areas[layer]})
            layers.append(record)
        outline = cad("cad_board_outline_1", "BOARD", "Board Outline", "#ffff00")
        outline.update({"gerber_layer_side": "BOARD", "gerber_layer_type": "BOARD_OUTLINE",
                        "mechanical_holes": self.holes})
        for k, chain in enumerate(contours):
            points = [self.px(p) for p in chain]
            outline["traces"].append({
                "annotation_function": "", "comment": "KiCad Edge.Cuts", "confidence": 1,
                "corner_control_points": [], "corner_radius_mm": 0, "corner_style": "SHARP",
                "corner_target_index": -1, "id": "board_outline_%d" % (k + 1),
                "points": [{"x": int(round(p[0])), "y": int(round(p[1]))} for p in points],
                "precise_points": [{"x": round(p[0], 4), "y": round(p[1], 4)} for p in points],
                "status": "KiCad", "unfinished": False, "width_mm": round(self.edge_width, 6),
            })
        layers.append(outline)
        return {
            "component_instances": self.instances, "electrical_connections": [], "format_version": "0.22",
            "images": [photo], "layers": layers, "measurements": [],
            "passport": {"category": "KiCad import", "hardwareVersion": "", "manufacturer": "", "model": name,
                         "name": "KiCad demo", "partNumber": "", "softwareVersion": ""},
            "patterns": [], "via_links": self.links,
            "workspace": {"active_image_id": self.layer_ids[self.copper[0]], "active_image_is_layer": True,
                          "cad_display_mode": "CAD_ONLY", "has_saved_view": False, "view_center_x": 0,
                          "view_center_y": 0, "view_scale": 0},
        }


def component_pad_id(instance_id, pad_id):
    """The program's stable id of a placed pad: "component_pad_" and 20 hex digits of a SHA-256."""
    key = "component_pad\x1f" + instance_id + "\x1f" + pad_id
    return "component_pad_" + hashlib.sha256(key.encode("utf-8")).hexdigest()[:20]


def main():
    args = sys.argv[1:]
    map_path = None
    if len(args) == 4 and args[2] == "--map":
        map_path = args[3]
        args = args[:2]
    if len(args) != 2:
        raise SystemExit(__doc__)
    board = pcbnew.LoadBoard(args[0])
    name = args[0].rsplit("/", 1)[-1].rsplit(".", 1)[0]
    converter = Converter(board)
    project = converter.project(name)
    with open(args[1], "w", encoding="utf-8") as out:
        json.dump(project, out, ensure_ascii=False, indent=4, sort_keys=True)
    if map_path:
        # Board millimetres (Y down) = (KiCad nm - origin_nm) / 1e6; Y up = (max_y_nm - KiCad y nm) / 1e6.
        frame = {"origin_nm": list(converter.origin), "max_y_nm": converter.origin[1] + converter.size_nm[1],
                 "size_mm": [converter.size_nm[0] / 1e6, converter.size_nm[1] / 1e6],
                 "copper_layers": [{"id": converter.layer_ids[layer], "kicad": layer,
                                    "name": pcbnew.BOARD.GetStandardLayerName(layer)} for layer in converter.copper]}
        with open(map_path, "w", encoding="utf-8") as out:
            json.dump({"frame": frame, "objects": converter.objects}, out, ensure_ascii=False, indent=1,
                      sort_keys=True)


if __name__ == "__main__":
    main()
