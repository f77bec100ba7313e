"""Times KiCad's connectivity on a board, for comparison with the connectivity benchmark, like with like.

cold: a freshly loaded board (LoadBoard outside the time), then ZONE_FILLER.Fill of every zone and
      BuildConnectivity, timed together;
warm: BuildConnectivity alone on a board whose fills are current (loaded and filled once, outside the time).

Usage: /usr/bin/python3 kicad_connectivity.py BOARD.kicad_pcb [RUNS]
Prints "kicad_cold_ms <milliseconds>" and "kicad_warm_ms <milliseconds>", one line per run, and nothing else on
success.
"""
import sys
import time

import pcbnew


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for _ in range(runs):
        board = pcbnew.LoadBoard(path)
        zones = board.Zones()
        filler = pcbnew.ZONE_FILLER(board)
        start = time.perf_counter()
        filler.Fill(zones)
        board.BuildConnectivity()
        elapsed = (time.perf_counter() - start) * 1000.0
        print("kicad_cold_ms %.1f" % elapsed, flush=True)

    board = pcbnew.LoadBoard(path)
    pcbnew.ZONE_FILLER(board).Fill(board.Zones())
    board.BuildConnectivity()
    for _ in range(runs):
        start = time.perf_counter()
        board.BuildConnectivity()
        elapsed = (time.perf_counter() - start) * 1000.0
        print("kicad_warm_ms %.1f" % elapsed, flush=True)


if __name__ == "__main__":
    main()
