"""Times KiCad producing a board's manufacturing files, for comparison with the manufacturing export benchmark:
the zone fill, plotting the Gerber X2 layers the export writes (the board's copper layers, both masks, pastes and
silkscreens, the outline), and the Excellon drill file.

Usage: /usr/bin/python3 kicad_plot.py BOARD.kicad_pcb OUTPUT_FOLDER [RUNS]
Prints per run "kicad_fill_ms <ms>", "kicad_plot_ms <ms>" and "kicad_drill_ms <ms>", then "kicad_peak_mb <MB>"
(the peak resident size of this process, the board loaded) and "kicad_above_mb <MB>" (that peak above the process
with pcbnew imported and no board), and nothing else on success. LoadBoard is outside every time.
"""
import sys
import time

import pcbnew

OTHER_LAYERS = [
    ("F_Mask", pcbnew.F_Mask), ("B_Mask", pcbnew.B_Mask), ("F_Paste", pcbnew.F_Paste),
    ("B_Paste", pcbnew.B_Paste), ("F_SilkS", pcbnew.F_SilkS), ("B_SilkS", pcbnew.B_SilkS),
    ("Edge_Cuts", pcbnew.Edge_Cuts),
]


def status_megabytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1]) / 1024.0
    return 0.0


def main():
    baseline = status_megabytes("VmRSS:")
    board = pcbnew.LoadBoard(sys.argv[1])
    copper = [(pcbnew.BOARD.GetStandardLayerName(layer).replace(".", "_"), layer)
              for layer in board.GetEnabledLayers().CuStack()]
    layers = copper + OTHER_LAYERS
    out = sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    for _ in range(runs):
        start = time.perf_counter()
        pcbnew.ZONE_FILLER(board).Fill(board.Zones())
        fill = (time.perf_counter() - start) * 1000.0
        start = time.perf_counter()
        controller = pcbnew.PLOT_CONTROLLER(board)
        options = controller.GetPlotOptions()
        options.SetOutputDirectory(out)
        options.SetPlotFrameRef(False)
        options.SetUseGerberX2format(True)
        options.SetUseGerberAttributes(True)
        options.SetIncludeGerberNetlistInfo(True)
        options.SetCreateGerberJobFile(False)
        for name, layer in layers:
            controller.SetLayer(layer)
            controller.OpenPlotfile(name, pcbnew.PLOT_FORMAT_GERBER, name)
            controller.PlotLayer()
        controller.ClosePlot()
        plot = (time.perf_counter() - start) * 1000.0
        start = time.perf_counter()
        writer = pcbnew.EXCELLON_WRITER(board)
        writer.SetOptions(False, False, board.GetDesignSettings().GetAuxOrigin(), False)
        writer.SetFormat(True)
        writer.CreateDrillandMapFilesSet(out, True, False)
        drill = (time.perf_counter() - start) * 1000.0
        print("kicad_fill_ms %.1f" % fill, flush=True)
        print("kicad_plot_ms %.1f" % plot, flush=True)
        print("kicad_drill_ms %.1f" % drill, flush=True)
    peak = status_megabytes("VmHWM:")
    print("kicad_peak_mb %.1f" % peak, flush=True)
    print("kicad_above_mb %.1f" % (peak - baseline), flush=True)


if __name__ == "__main__":
    main()
