"""KiCad's side of the demo-board check (bench_kicad_demos) for one board:
- its copper islands as KiCad's connectivity finds them: every track, arc, VIA, pad and zone fill island, keyed as
  bench/support/kicad2vlm.py keys the items it converts, joined where KiCad connects them (the board's fills as
  saved, as the converter reads them);
- its copper layers plotted as Gerber X2 files without the copper that the converter does not carry (texts and
  graphic shapes on copper layers, the board's and the footprints'; they are moved to a user layer first, and
  listed in `not_converted`), and its Excellon drill files (plated and non-plated apart, metric, decimal, no
  offset).

Usage: /usr/bin/python3 kicad_reference.py BOARD.kicad_pcb OUTPUT_FOLDER
Writes OUTPUT_FOLDER/kicad.json: `islands` (item key -> island number), `island_nets` (island number -> the nets of
its items, sorted), `copper` (KiCad layer name -> plotted file), `drill` (the drill files), `not_converted` (items
the converter does not carry, with why), `reliefs` and `solid` (the copper refilled with the board's thermal reliefs
and with every thermal connection solid, KiCad layer name -> plotted file: where they differ are the reliefs'
gaps, which the program does not make); and prints nothing on success.
"""
import json
import os
import sys

import pcbnew

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import kicad2vlm  # noqa: E402


class Islands:
    def __init__(self):
        self.parent = {}

    def add(self, key):
        self.parent.setdefault(key, key)

    def root(self, key):
        while self.parent[key] != key:
            self.parent[key] = self.parent[self.parent[key]]
            key = self.parent[key]
        return key

    def join(self, a, b):
        a, b = self.root(a), self.root(b)
        if a != b:
            self.parent[max(a, b)] = min(a, b)


def copper_islands(board):
    board.BuildConnectivity()
    connectivity = board.GetConnectivity()
    islands = Islands()
    nets = {}
    keys = {}  # the item's uuid -> key, for the connected items KiCad returns
    stack = list(board.GetEnabledLayers().CuStack())
    copper = set(stack)
    not_converted = []

    def add(item, key):
        islands.add(key)
        nets[key] = item.GetNetname()
        keys[item.m_Uuid.AsString()] = key

    for track in board.GetTracks():
        add(track, kicad2vlm.item_key(track))
    for footprint in board.GetFootprints():
        for index, pad in enumerate(footprint.Pads()):
            # Paste or mask apertures without copper are no copper items.
            if pad.GetAttribute() == pcbnew.PAD_ATTRIB_NPTH or not any(pad.IsOnLayer(layer) for layer in copper):
                continue
            add(pad, kicad2vlm.item_key(pad, footprint, index))
            if pad.GetAttribute() != pcbnew.PAD_ATTRIB_PTH and not pad.IsOnLayer(stack[0]) and \
                    not pad.IsOnLayer(stack[-1]):
                not_converted.append({"item": kicad2vlm.item_key(pad, footprint, index),
                                      "why": "an SMD pad on an inner layer only"})
            if pad.GetShape() not in (pcbnew.PAD_SHAPE_CIRCLE, pcbnew.PAD_SHAPE_RECT, pcbnew.PAD_SHAPE_OVAL,
                                      pcbnew.PAD_SHAPE_ROUNDRECT):
                not_converted.append({"item": kicad2vlm.item_key(pad, footprint, index),
                                      "why": "pad shape %d drawn as its rectangle" % pad.GetShape()})
    for item in list(board.GetTracks()) + [p for f in board.GetFootprints() for p in f.Pads()]:
        key = keys.get(item.m_Uuid.AsString())
        if key is None:
            continue
        for other in list(connectivity.GetConnectedTracks(item)) + list(connectivity.GetConnectedPads(item)):
            other_key = keys.get(other.m_Uuid.AsString())
            if other_key is not None:
                islands.join(key, other_key)

    # Zones: each fill island is an item of its own; an item that KiCad connects to the zone joins the islands its
    # copper meets, and fill islands of two zones of one net that meet are joined.
    fills = []  # (layer, net, key, one island as a polygon set)
    for zone_index, zone in enumerate(board.Zones()):
        if zone.GetIsRuleArea() or not zone.IsFilled():
            continue
        connected = list(connectivity.GetConnectedTracks(zone)) + list(connectivity.GetConnectedPads(zone))
        for layer in zone.GetLayerSet().Seq():
            if layer not in copper:
                continue
            sets = kicad2vlm.zone_islands(zone, layer)
            for island in range(sets.OutlineCount()):
                key = kicad2vlm.zone_key(zone, zone_index, layer, island)
                islands.add(key)
                nets[key] = zone.GetNetname()
                unit = sets.UnitSet(island)
                chain = sets.COutline(island)
                xs = [chain.CPoint(k).x for k in range(chain.PointCount())]
                ys = [chain.CPoint(k).y for k in range(chain.PointCount())]
                fills.append((layer, zone.GetNetname(), key, unit, (min(xs), min(ys), max(xs), max(ys))))
                for item in connected:
                    item_key = keys.get(item.m_Uuid.AsString())
                    if item_key is not None and item.IsOnLayer(layer) and \
                            unit.Collide(item.GetEffectiveShape(layer), 0):
                        islands.join(key, item_key)
    for i, (layer, net, key, unit, box) in enumerate(fills):
        for other_layer, other_net, other_key, other_unit, other_box in fills[i + 1:]:
            if other_layer == layer and other_net == net and box[0] <= other_box[2] and other_box[0] <= box[2] and \
                    box[1] <= other_box[3] and other_box[1] <= box[3] and unit.Collide(other_unit.COutline(0), 0):
                islands.join(key, other_key)

    numbers = {}
    result = {}
    island_nets = {}
    for key in sorted(islands.parent):
        number = numbers.setdefault(islands.root(key), len(numbers))
        result[key] = number
        island_nets.setdefault(number, set()).add(nets[key])
    return result, {n: sorted(v) for n, v in island_nets.items()}, not_converted


def move_unconverted_copper(board, not_converted):
    """Moves the texts and graphic shapes on copper layers to Cmts.User, so that the plot holds what the converter
    carries; lists them in `not_converted` by kind and layer."""
    copper = set(board.GetEnabledLayers().CuStack())
    found = {}
    items = list(board.GetDrawings())
    for footprint in board.GetFootprints():
        items += list(footprint.GraphicalItems()) + [footprint.Reference(), footprint.Value()]
    for item in items:
        if item.GetLayer() in copper:
            key = (item.GetClass(), pcbnew.BOARD.GetStandardLayerName(item.GetLayer()))
            found[key] = found.get(key, 0) + 1
            item.SetLayer(pcbnew.Cmts_User)
    for (kind, layer), count in sorted(found.items()):
        not_converted.append({"item": "%d %s on %s" % (count, kind, layer), "why": "copper text or graphics"})


def plot_copper(board, out, suffix):
    """The copper layers plotted as Gerber X2 files named with `suffix`: KiCad layer name -> file."""
    files = {}
    controller = pcbnew.PLOT_CONTROLLER(board)
    options = controller.GetPlotOptions()
    options.SetOutputDirectory(out)
    options.SetPlotFrameRef(False)
    options.SetUseGerberX2format(True)
    options.SetUseGerberAttributes(True)
    options.SetUseAuxOrigin(False)
    options.SetCreateGerberJobFile(False)
    for layer in board.GetEnabledLayers().CuStack():
        name = pcbnew.BOARD.GetStandardLayerName(layer)
        controller.SetLayer(layer)
        controller.OpenPlotfile(name.replace(".", "_") + suffix, pcbnew.PLOT_FORMAT_GERBER, name)
        controller.PlotLayer()
        files[name] = controller.GetPlotFileName()
    controller.ClosePlot()
    return files


def plot_drill(board, out):
    writer = pcbnew.EXCELLON_WRITER(board)
    writer.SetOptions(False, False, pcbnew.wxPoint(0, 0), False)
    writer.SetFormat(True)
    writer.CreateDrillandMapFilesSet(out, True, False)
    return sorted(os.path.join(out, n) for n in os.listdir(out) if n.endswith(".drl"))


def plot_thermal_reliefs(board, out):
    """Where KiCad's thermal reliefs lie: the copper refilled as the board says, and refilled again with every
    thermal connection made solid (zones, footprints and pads alike). The two differ in the reliefs' gaps only."""
    thermal = (pcbnew.ZONE_CONNECTION_THERMAL, pcbnew.ZONE_CONNECTION_THT_THERMAL)
    pcbnew.ZONE_FILLER(board).Fill(board.Zones())
    with_reliefs = plot_copper(board, out, "-reliefs")
    for zone in board.Zones():
        if zone.GetPadConnection() in thermal:
            zone.SetPadConnection(pcbnew.ZONE_CONNECTION_FULL)
    for footprint in board.GetFootprints():
        if footprint.GetZoneConnection() in thermal:
            footprint.SetZoneConnection(pcbnew.ZONE_CONNECTION_FULL)
        for pad in footprint.Pads():
            if pad.GetZoneConnection() in thermal:
                pad.SetZoneConnection(pcbnew.ZONE_CONNECTION_FULL)
    pcbnew.ZONE_FILLER(board).Fill(board.Zones())
    return with_reliefs, plot_copper(board, out, "-solid")


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    board = pcbnew.LoadBoard(sys.argv[1])
    out = os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    islands, island_nets, not_converted = copper_islands(board)
    move_unconverted_copper(board, not_converted)
    copper, drill = plot_copper(board, out, ""), plot_drill(board, out)
    reliefs, solid = plot_thermal_reliefs(board, out)
    with open(os.path.join(out, "kicad.json"), "w", encoding="utf-8") as f:
        json.dump({"islands": islands, "island_nets": island_nets, "copper": copper, "drill": drill,
                   "not_converted": not_converted, "reliefs": reliefs, "solid": solid}, f, ensure_ascii=False,
                  indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
