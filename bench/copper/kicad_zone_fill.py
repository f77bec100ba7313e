"""Times KiCad's own zone filler on a board, for comparison with the copper refill benchmark.

Usage: python3 kicad_zone_fill.py BOARD.kicad_pcb [RUNS]
Prints one line per run, "kicad_zone_fill_ms <milliseconds>", and nothing else on success.
"""
import sys
import time

import pcbnew


def main():
    board = pcbnew.LoadBoard(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for _ in range(runs):
        zones = board.Zones()
        for zone in zones:
            zone.UnFill()
        filler = pcbnew.ZONE_FILLER(board)
        start = time.perf_counter()
        filler.Fill(zones)
        elapsed = (time.perf_counter() - start) * 1000.0
        print("kicad_zone_fill_ms %.1f" % elapsed, flush=True)


if __name__ == "__main__":
    main()
