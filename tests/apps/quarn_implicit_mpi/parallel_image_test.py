"""quarn-implicit-mpi end to end: the pieces written by two processes open in
VTK's parallel image reader as one image holding the values of a run on one
process, and more runs on two processes write the same bytes; bad input, a grid beyond the memory available, or a piece one
process cannot write, stops every process with one message and no output.

Usage: parallel_image_test.py MPIEXEC TOOL
"""
import math
import pathlib
import subprocess
import sys
import tempfile

import numpy
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkIOXML import vtkXMLPImageDataReader


def run(mpiexec, tool, processes, *arguments):
    return subprocess.run([mpiexec, "-n", str(processes), tool, "-q", *arguments],
                          capture_output=True, text=True, timeout=300)


def read_image(path):
    reader = vtkXMLPImageDataReader()
    reader.SetFileName(str(path))
    reader.Update()
    image = reader.GetOutput()
    values = vtk_to_numpy(image.GetPointData().GetArray("implicit_value"))
    return image.GetDimensions(), values


def main(mpiexec, tool):
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        points = work / "points.csv"
        with points.open("w") as file:
            for i in range(60):
                x, y, z = (i * 0.37) % 1.0, (i * 0.61) % 1.0, (i * 0.83) % 1.0
                file.write(f"{x},{y},{z},{z + 0.2 * math.sin(3 * x)}\n")

        images = {}
        for processes in (1, 2):
            output = work / f"run{processes}" / "f.pvti"
            output.parent.mkdir()
            result = run(mpiexec, tool, processes, "-n", "16", "-o", str(output), str(points))
            if result.returncode != 0:
                failures.append(f"{processes} processes failed: {result.stderr}")
                continue
            if "points:         60 used, 0 skipped" not in result.stdout:
                failures.append(f"summary: {result.stdout}")
            pieces = sorted(p.name for p in output.parent.glob("f_*.vti"))
            if pieces != [f"f_{rank}.vti" for rank in range(processes)]:
                failures.append(f"pieces of {processes} processes: {pieces}")
            images[processes] = read_image(output)

        if len(images) == 2:
            (dimensions_1, values_1), (dimensions_2, values_2) = images[1], images[2]
            if dimensions_2 != dimensions_1 or values_2.size != math.prod(dimensions_1):
                failures.append(f"image {dimensions_2}, {values_2.size} values; "
                                f"one process: {dimensions_1}")
            elif not numpy.all(numpy.isfinite(values_2)):
                failures.append("the parallel image has holes")
            elif numpy.max(numpy.abs(values_2 - values_1)) > 1e-6:
                failures.append("the two runs differ by "
                                f"{numpy.max(numpy.abs(values_2 - values_1))}")

        # Same input, same process count: the same bytes in every file. The
        # order in which messages arrive changes from run to run, and a
        # sum that followed it moved the last bits in some runs only,
        # hence two more runs.
        if 2 in images:
            first = work / "run2"
            for again in range(2):
                output = work / f"again{again}" / "f.pvti"
                output.parent.mkdir()
                result = run(mpiexec, tool, 2, "-n", "16", "-o", str(output), str(points))
                if result.returncode != 0:
                    failures.append(f"another 2-process run failed: {result.stderr}")
                    continue
                for name in ("f.pvti", "f_0.vti", "f_1.vti"):
                    if (first / name).read_bytes() != (output.parent / name).read_bytes():
                        failures.append(f"{name} differs between 2-process runs")

        # Bad input stops every process: one message, no file, no hang.
        coarse = work / "coarse.csv"
        coarse.write_text("0,0,0,1\n1,1,1,2\n")
        bad_runs = {
            "missing": ([str(work / "missing.csv")], "missing.csv: cannot open the file"),
            "coarse": (["-n", "2", "-m", "0", str(coarse)],
                       "coarse.csv: the function cannot be computed on this grid"),
            # 1024³ cells need about 1.4 TiB: refused before any work.
            "huge": (["-n", "1000", str(coarse)],
                     "GiB available; use fewer cells (--cells, --cell-size), or spread "
                     "the processes over more machines"),
        }
        for name, (arguments, message) in bad_runs.items():
            output = work / name / "out.pvti"
            output.parent.mkdir()
            result = run(mpiexec, tool, 2, "-o", str(output), *arguments)
            if result.returncode == 0:
                failures.append(f"{name}: accepted")
            if result.stderr.count(message) != 1:
                failures.append(f"{name}: message {result.stderr}")
            if any(output.parent.iterdir()):
                failures.append(f"{name}: left files")

        # A piece one process cannot write (a folder in its place) stops
        # every process: no hang, one message naming it, no file kept.
        output = work / "unwritable" / "out.pvti"
        blocker = output.parent / "out_1.vti"
        blocker.mkdir(parents=True)
        (blocker / "keep").write_text("")
        result = run(mpiexec, tool, 2, "-n", "16", "-o", str(output), str(points))
        message = f'Process 1 could not write its piece "{blocker}"'
        if result.returncode == 0:
            failures.append("unwritable piece: accepted")
        if result.stderr.count(message) != 1:
            failures.append(f"unwritable piece: message {result.stderr}")
        if sorted(p.name for p in output.parent.iterdir()) != ["out_1.vti"]:
            failures.append("unwritable piece: left files "
                            f"{sorted(p.name for p in output.parent.iterdir())}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
