#!/usr/bin/python3
"""Times whole quarn-implicit runs on generated data: wall time, CPU use and
peak memory from /usr/bin/time -v, the solve time and the CG iterations from
the tool's own output. Several tools (e.g. before and after a change) run
case by case, one after the other, so that they see the same machine load.

    benchmarks/scalar_function/implicit_tool_bench.py build/release/bin/quarn-implicit \
        [other/quarn-implicit ...] [--cases 3d-100,2d-1000] [--repeat 2] \
        [--tool-args "--weighting equation-count --smoothing 1"]
"""

import argparse
import math
import os
import random
import re
import subprocess
import sys
import tempfile


def sine_points(path, dimension, count=500, seed=29):
    """Random points of x + 0.5 sin(2 pi y) z (x + 0.5 sin(2 pi y) in 2D)."""
    generator = random.Random(seed)
    with open(path, "w") as out:
        for _ in range(count):
            x, y, z = (generator.random() for _ in range(3))
            if dimension == 3:
                value = x + 0.5 * math.sin(2 * math.pi * y) * z
                out.write(f"{x:.9f}, {y:.9f}, {z:.9f}, {value:.9f}\n")
            else:
                value = x + 0.5 * math.sin(2 * math.pi * y)
                out.write(f"{x:.9f}, {y:.9f}, {value:.9f}\n")


def dense_picks(path, per_surface=4000, seed=5):
    """Value points on five folded surfaces, as picks on seismic horizons: 20 000
    points spanning the unit cube, 3.0 M nodes at 150 cells on the long side."""
    generator = random.Random(seed)
    with open(path, "w") as out:
        for horizon in range(5):
            level = 0.2 + 0.15 * horizon
            for _ in range(per_surface):
                x, y = generator.random(), generator.random()
                z = level + 0.08 * math.sin(2 * math.pi * x) + 0.1 * (y - 0.5)
                out.write(f"{x:.9f}, {y:.9f}, {z:.9f}, {level:.9f}\n")


CASES = {
    "3d-100": ("sine3", ["-d", "3", "-n", "100"]),
    "3d-120": ("sine3", ["-d", "3", "-n", "120"]),
    "2d-1000": ("sine2", ["-d", "2", "-n", "1000"]),
    "dense-150": ("dense", ["-d", "3", "-n", "150"]),
    "3d-464": ("sine3", ["-d", "3", "-n", "464"]),
}


def run(tool, data, arguments, folder, verbose, tool_arguments):
    output = os.path.join(folder, "out.vti")
    command = ["/usr/bin/time", "-v", tool, data, *arguments, *tool_arguments,
               "-o", output]
    if verbose:
        command.insert(3, "--verbose")
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stderr[-2000:]}")
    text = result.stdout + result.stderr
    def find(pattern, default="?"):
        match = re.search(pattern, text)
        return match.group(1) if match else default
    wall = find(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)")
    minutes, _, seconds = wall.rpartition(":")
    wall_seconds = float(seconds) + 60 * float(minutes.split(":")[-1] or 0)
    if os.path.exists(output):
        os.remove(output)
    return {
        "wall": wall_seconds,
        "cpu": find(r"Percent of CPU this job got: (\S+)"),
        "cpu_seconds": float(find(r"User time \(seconds\): (\S+)", "0"))
        + float(find(r"System time \(seconds\): (\S+)", "0")),
        "peak_mb": int(find(r"Maximum resident set size \(kbytes\): (\d+)", "0")) / 1024,
        "nodes": int(find(r"grid:\s+.* cells, (\d+) nodes", "0")),
        "solve": find(r"solve:\s+(.*)"),
        "iterations": find(r"(\d+) iterations", "?"),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tools", nargs="+")
    parser.add_argument("--cases", default="3d-100,3d-120,2d-1000,dense-150")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--tool-args", default="",
                        help="options given to every run, e.g. a fixed smoothing factor")
    parser.add_argument("--verbose", default="",
                        help="indices of the tools that take --verbose (for the iterations), e.g. 1")
    arguments = parser.parse_args()
    verbose = {int(i) for i in arguments.verbose.split(",") if i}
    with tempfile.TemporaryDirectory() as folder:
        data = {
            "sine3": os.path.join(folder, "sine3.csv"),
            "sine2": os.path.join(folder, "sine2.csv"),
            "dense": os.path.join(folder, "dense.csv"),
        }
        sine_points(data["sine3"], 3)
        sine_points(data["sine2"], 2)
        dense_picks(data["dense"])
        print(f"load before: {os.getloadavg()[0]:.2f}")
        print("| case | tool | nodes | wall s | CPU s | CPU | peak MB | B/node | solve | CG its |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for case in arguments.cases.split(","):
            source, options = CASES[case]
            for _ in range(arguments.repeat):
                for index, tool in enumerate(arguments.tools):
                    r = run(tool, data[source], options, folder, index in verbose,
                            arguments.tool_args.split())
                    per_node = r["peak_mb"] * 2**20 / max(r["nodes"], 1)
                    print(f"| {case} | {index} | {r['nodes']} | {r['wall']:.2f} "
                          f"| {r['cpu_seconds']:.2f} | {r['cpu']} "
                          f"| {r['peak_mb']:.0f} | {per_node:.0f} | {r['solve']} "
                          f"| {r['iterations']} |", flush=True)
        print(f"load after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
