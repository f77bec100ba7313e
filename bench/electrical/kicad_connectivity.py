"""Times KiCad's own board loading and connectivity build, for comparison with the connectivity benchmark.

Usage: python3 kicad_connectivity.py BOARD.kicad_pcb [RUNS]
Prints one line per run, "kicad_connectivity_ms <milliseconds>", and nothing else on success.
"""
import sys
import time

import pcbnew


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for _ in range(runs):
        start = time.perf_counter()
        board = pcbnew.LoadBoard(path)
        board.BuildConnectivity()
        elapsed = (time.perf_counter() - start) * 1000.0
        print("kicad_connectivity_ms %.1f" % elapsed, flush=True)


if __name__ == "__main__":
    main()
