#!/usr/bin/env python3
"""Prints the extraction benchmark's table: per payload and tool, the median
time over all rounds, MB/s of output, the ratio to the fastest peer and to
the two floors, and peak resident memory.

Usage: summarize.py WORKDIR RESULTS_DIR
"""
import glob
import json
import os
import re
import statistics
import sys
import zipfile

PEERS = ("unzip", "bsdtar", "7z", "python")


def main():
    work, results = sys.argv[1], sys.argv[2]
    for payload in ("mixed", "small", "large"):
        times = {}
        for path in sorted(glob.glob(os.path.join(results, payload + "-*.json"))):
            for result in json.load(open(path))["results"]:
                times.setdefault(result["command"], []).extend(result["times"])
        if not times:
            continue
        with zipfile.ZipFile(os.path.join(work, payload + ".zip")) as z:
            infos = z.infolist()
        output = sum(i.file_size for i in infos)
        median = {tool: statistics.median(t) for tool, t in times.items()}
        fastest_peer = min(median[p] for p in PEERS if p in median)
        print("\n%s: %d entries, %.1f MB out of a %.1f MB archive; medians of %d runs" % (
            payload, len(infos), output / 1e6, os.path.getsize(os.path.join(work, payload + ".zip")) / 1e6,
            len(times["crateload"])))
        print("%-12s %9s %8s %9s %9s %11s %9s" % ("tool", "median s", "MB/s", "/ peer", "/ floor", "/ floor+w",
                                                  "peak MB"))
        for tool, seconds in sorted(median.items(), key=lambda kv: kv[1]):
            peak = "?"
            try:
                text = open(os.path.join(results, "%s-%s.time" % (payload, tool))).read()
                peak = "%.1f" % (int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024)
            except (OSError, AttributeError):
                pass
            print("%-12s %9.3f %8.0f %9.2f %9.2f %11.2f %9s" % (
                tool, seconds, output / 1e6 / seconds, seconds / fastest_peer, seconds / median["floor"],
                seconds / median["floor-write"], peak))


if __name__ == "__main__":
    main()
