"""Times KiCad plotting a board's Gerber X2 layers and its Excellon drill file, for comparison with the
manufacturing export benchmark.

Usage: /usr/bin/python3 kicad_plot.py BOARD.kicad_pcb OUTPUT_FOLDER [RUNS]
Prints per run "kicad_gerber_ms <ms>" and "kicad_drill_ms <ms>", and nothing else on success.
"""
import sys
import time

import pcbnew

LAYERS = [
    ("F_Cu", pcbnew.F_Cu), ("In1_Cu", pcbnew.In1_Cu), ("In2_Cu", pcbnew.In2_Cu), ("B_Cu", pcbnew.B_Cu),
    ("F_Mask", pcbnew.F_Mask), ("B_Mask", pcbnew.B_Mask), ("F_Paste", pcbnew.F_Paste),
    ("B_Paste", pcbnew.B_Paste), ("F_SilkS", pcbnew.F_SilkS), ("B_SilkS", pcbnew.B_SilkS),
    ("Edge_Cuts", pcbnew.Edge_Cuts),
]


def main():
    board = pcbnew.LoadBoard(sys.argv[1])
    out = sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    for _ in range(runs):
        start = time.perf_counter()
        controller = pcbnew.PLOT_CONTROLLER(board)
        options = controller.GetPlotOptions()
        options.SetOutputDirectory(out)
        options.SetPlotFrameRef(False)
        options.SetUseGerberX2format(True)
        options.SetUseGerberAttributes(True)
        options.SetIncludeGerberNetlistInfo(True)
        options.SetCreateGerberJobFile(False)
        for name, layer in LAYERS:
            controller.SetLayer(layer)
            controller.OpenPlotfile(name, pcbnew.PLOT_FORMAT_GERBER, name)
            controller.PlotLayer()
        controller.ClosePlot()
        gerber = (time.perf_counter() - start) * 1000.0
        start = time.perf_counter()
        writer = pcbnew.EXCELLON_WRITER(board)
        writer.SetOptions(False, False, board.GetDesignSettings().GetAuxOrigin(), False)
        writer.SetFormat(True)
        writer.CreateDrillandMapFilesSet(out, True, False)
        drill = (time.perf_counter() - start) * 1000.0
        print("kicad_gerber_ms %.1f" % gerber, flush=True)
        print("kicad_drill_ms %.1f" % drill, flush=True)


if __name__ == "__main__":
    main()
