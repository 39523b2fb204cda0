#!/usr/bin/env python3
"""Medians of bench/pack.sh's runs as a Markdown table: per payload, each
tool's wall time, CPU time (user + system), peak memory and output size,
and crateload's time and sizes against makensis's (the payload: what each
installer carries besides its stub).

Usage: pack_summary.py RUNS.tsv
"""
import statistics
import sys
from collections import defaultdict

SHAPES = {
    "small": "20,001 files of 1-8 KB (92 MB)",
    "mixed": "51 files, 1.05 GB, half text half random",
    "large": "81 files, 1.68 GB, half text half random",
    "random": "93 random files, 1.45 GB",
}


def main():
    runs = defaultdict(list)
    for line in open(sys.argv[1]):
        tool, shape, _round, status, wall, user, system, memory, size, payload = line.rstrip("\n").split("\t")
        runs[(tool, shape)].append((int(status), float(wall), float(user) + float(system), float(system),
                                    int(memory), int(size), int(payload)))

    def median(tool, shape, field):
        done = [r for r in runs[(tool, shape)] if r[0] == 0]
        return statistics.median(r[field] for r in done) if done else None

    print("| payload | tool | runs | time (s) | CPU (s) | of it system (s) | peak memory (MB) | installer (bytes) "
          "| payload in it (bytes) |")
    print("|---|---|---|---|---|---|---|---|---|")
    ratios = []
    for shape in [s for s in SHAPES if any(k[1] == s for k in runs)]:
        for tool in ("crateload", "makensis"):
            done = [r for r in runs[(tool, shape)] if r[0] == 0]
            if not done:
                print("| %s | %s | %d | failed | | | | | |" % (SHAPES[shape], tool, len(runs[(tool, shape)])))
                continue
            print("| %s | %s | %d | %.1f | %.1f | %.1f | %.0f | %s | %s |" % (
                SHAPES[shape], tool, len(done), median(tool, shape, 1), median(tool, shape, 2),
                median(tool, shape, 3), median(tool, shape, 4) / 1024, format(int(median(tool, shape, 5)), ","),
                format(int(median(tool, shape, 6)), ",")))
        ours, theirs = median("crateload", shape, 1), median("makensis", shape, 1)
        if ours and theirs:
            ratios.append("%s: time %.2fx makensis's; installer %+.3f%%, payload %+.3f%% against makensis's" % (
                shape, ours / theirs, 100.0 * (median("crateload", shape, 5) / median("makensis", shape, 5) - 1),
                100.0 * (median("crateload", shape, 6) / median("makensis", shape, 6) - 1)))
    print()
    for ratio in ratios:
        print("- " + ratio)


if __name__ == "__main__":
    main()
