"""Times KiCad's connectivity on a board, for comparison with the connectivity benchmark, like with like.

Reads one request a line on its standard input and answers each with one line, so that the benchmark can run
KiCad's runs between its own:
cold: a freshly loaded board (LoadBoard outside the time), then ZONE_FILLER.Fill of every zone and
      BuildConnectivity, timed together; answers "kicad_cold_ms <milliseconds> <cpu milliseconds>";
warm: BuildConnectivity alone on a board whose fills are current (loaded and filled once, at the first warm
      request, outside the time); answers "kicad_warm_ms <milliseconds> <cpu milliseconds>";
memory: a freshly loaded board with its zones as the file holds them filled (no refill: the fill's own peak is
      far above the connectivity's), BuildConnectivity twice; answers "kicad_memory_mb <resident> <peak>", the
      process's resident size and peak (the kernel's high-water mark, which covers the load too) in MB. Ask it
      first, before any other request but baseline.
baseline: the process as it is with pcbnew imported and no board loaded (its empty baseline); answers
      "kicad_baseline_mb <resident> <peak>". Ask it before memory.
The CPU time is that of the whole process (user and system, every thread) over the same span.

Usage: /usr/bin/python3 kicad_connectivity.py BOARD.kicad_pcb < requests
"""
import sys
import time

import pcbnew


def cold(path):
    board = pcbnew.LoadBoard(path)
    zones = board.Zones()
    filler = pcbnew.ZONE_FILLER(board)
    start, cpu = time.perf_counter(), time.process_time()
    filler.Fill(zones)
    board.BuildConnectivity()
    return (time.perf_counter() - start) * 1000.0, (time.process_time() - cpu) * 1000.0


def memory_megabytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field):
                return float(line.split()[1]) / 1024.0
    return 0.0


def warm_board_of(path):
    board = pcbnew.LoadBoard(path)
    pcbnew.ZONE_FILLER(board).Fill(board.Zones())
    board.BuildConnectivity()
    return board


def main():
    path = sys.argv[1]
    warm_board = None
    for line in sys.stdin:
        request = line.strip()
        if request == "cold":
            print("kicad_cold_ms %.1f %.1f" % cold(path), flush=True)
        elif request == "warm":
            if warm_board is None:
                warm_board = warm_board_of(path)
            start, cpu = time.perf_counter(), time.process_time()
            warm_board.BuildConnectivity()
            wall, cpu = (time.perf_counter() - start) * 1000.0, (time.process_time() - cpu) * 1000.0
            print("kicad_warm_ms %.1f %.1f" % (wall, cpu), flush=True)
        elif request == "baseline":
            print("kicad_baseline_mb %.1f %.1f" % (memory_megabytes("VmRSS:"), memory_megabytes("VmHWM:")), flush=True)
        elif request == "memory":
            board = pcbnew.LoadBoard(path)
            board.BuildConnectivity()
            board.BuildConnectivity()
            print("kicad_memory_mb %.1f %.1f" % (memory_megabytes("VmRSS:"), memory_megabytes("VmHWM:")), flush=True)
        elif request:
            print("unknown request %s" % request, file=sys.stderr, flush=True)
            sys.exit(2)


if __name__ == "__main__":
    main()
