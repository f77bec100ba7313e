"""Times KiCad opening and saving a board, for comparison with the project save benchmark.

Usage: /usr/bin/python3 kicad_save.py BOARD.kicad_pcb OUTPUT.kicad_pcb [RUNS]
Prints "kicad_load_ms <ms>" (LoadBoard, which builds the board's connectivity too), per run "kicad_save_ms <ms>",
then "kicad_peak_mb <MB>" (the peak resident size of this process over the open and the saves),
"kicad_above_mb <MB>" (that peak above the process with pcbnew imported and no board) and "kicad_save_peak_mb
<MB>" (the peak above the loaded board while saving), and nothing else on success.
"""
import sys
import time

import pcbnew


def status_megabytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1]) / 1024.0
    return 0.0


def main():
    baseline = status_megabytes("VmRSS:")
    start = time.perf_counter()
    board = pcbnew.LoadBoard(sys.argv[1])
    print("kicad_load_ms %.1f" % ((time.perf_counter() - start) * 1000.0), flush=True)
    out = sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    peak = status_megabytes("VmHWM:")
    loaded = status_megabytes("VmRSS:")
    # A new high-water mark from here on: what saving adds.
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    for _ in range(runs):
        start = time.perf_counter()
        pcbnew.SaveBoard(out, board)
        print("kicad_save_ms %.1f" % ((time.perf_counter() - start) * 1000.0), flush=True)
    saving = status_megabytes("VmHWM:")
    print("kicad_peak_mb %.1f" % max(peak, saving), flush=True)
    print("kicad_above_mb %.1f" % (max(peak, saving) - baseline), flush=True)
    print("kicad_save_peak_mb %.1f" % (saving - loaded), flush=True)


if __name__ == "__main__":
    main()
