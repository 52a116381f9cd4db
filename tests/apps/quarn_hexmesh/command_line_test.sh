#!/bin/sh
# The tool end to end: a box becomes its regular hexahedral grid, written in
# files that gmsh and the VTK readers open; bad input fails with a message and
# leaves no output behind.
set -u
tool=$1
models=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if "$tool" -q --size 0.25 -o "$work/box" "$models/box.msh" > "$work/out.txt"; then
  grep -q 'hexahedra: *24 (0 well hexahedra)' "$work/out.txt" || fail "summary: $(cat "$work/out.txt")"
  grep -q 'volume covered: *100.0 %' "$work/out.txt" || fail "coverage: $(cat "$work/out.txt")"
  grep -q 'scaled Jacobian: *1.000 min' "$work/out.txt" || fail "quality: $(cat "$work/out.txt")"
  for file in box.msh box_corners.vtp box_lines.vtp box_surfaces.vtp box_blocks.vtu; do
    [ -s "$work/$file" ] || fail "missing $file"
  done
  # gmsh reads 24 hexahedra (type 5) and 52 quadrangles (type 3) back.
  if /usr/bin/python3 -c "import gmsh" 2> /dev/null; then
    /usr/bin/python3 - "$work/box.msh" <<'PY' || fail "gmsh could not read box.msh"
import sys, gmsh
gmsh.initialize(["", "-v", "0"])
gmsh.open(sys.argv[1])
count = lambda dim, kind: sum(len(tags) for types, tags in [gmsh.model.mesh.getElements(dim)[:2]] for t, tags in zip(types, tags) if t == kind)
hexes, quads = count(3, 5), count(2, 3)
gmsh.finalize()
sys.exit(0 if (hexes, quads) == (24, 52) else f"gmsh read {hexes} hexahedra and {quads} quadrangles")
PY
  else
    echo "note: python3-gmsh missing, gmsh check skipped"
  fi
  if /usr/bin/python3 -c "import vtk" 2> /dev/null; then
    /usr/bin/python3 - "$work/box_blocks.vtu" <<'PY' || fail "VTK could not read box_blocks.vtu"
import sys, vtk
reader = vtk.vtkXMLUnstructuredGridReader()
reader.SetFileName(sys.argv[1])
reader.Update()
grid = reader.GetOutput()
kinds = {grid.GetCellType(c) for c in range(grid.GetNumberOfCells())}
sys.exit(0 if grid.GetNumberOfCells() == 24 and kinds == {vtk.VTK_HEXAHEDRON} else f"{grid.GetNumberOfCells()} cells of kinds {kinds}")
PY
  fi
else
  fail "a valid run failed: $(cat "$work/out.txt")"
fi

# Bad inputs: non-zero exit, a clear message, no output file.
expect_failure() {
  name=$1; shift; pattern=$1; shift
  if "$tool" -q -o "$work/$name" "$@" 2> "$work/$name.err" > /dev/null; then
    fail "$name: accepted"
  fi
  grep -q "$pattern" "$work/$name.err" || fail "$name: message '$(cat "$work/$name.err")'"
  [ ! -e "$work/$name.msh" ] || fail "$name: left an output file"
}
expect_failure missing "missing.msh" "$work/missing.msh"
printf '$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 3 1 3\n2 1 0 3\n1\n2\n3\n0 0 0\n1 0 0\n0 1 0\n$EndNodes\n$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 3\n$EndElements\n' > "$work/no_volume.msh"
expect_failure surface "the model has no volume meshed with tetrahedra" "$work/no_volume.msh"
expect_failure zero "option --size: expected a number above 0" --size 0 "$models/box.msh"
expect_failure negative "option --size: expected a number above 0" --size -1 "$models/box.msh"
expect_failure two_sizes "3 required" --sizes 1 2 -- "$models/box.msh"
expect_failure both_sizes "give either --size or --sizes" --size 1 --sizes 1 1 1 "$models/box.msh"
expect_failure option "unknown option --bogus" --bogus
# An output folder that does not exist is the user's to fix, not a tool failure.
if "$tool" -q -o "$work/no/such/folder/hexa" --size 0.5 "$models/box.msh" 2> "$work/unwritable.err" > /dev/null; then
  fail "unwritable: accepted"
fi
grep -q 'Cannot open ".*no/such/folder/hexa.msh.partial" for writing' "$work/unwritable.err" \
  || fail "unwritable: message '$(cat "$work/unwritable.err")'"
! grep -q "unexpected failure" "$work/unwritable.err" || fail "unwritable: called unexpected"

[ "$failures" -eq 0 ] && echo "all command-line checks passed"
exit "$failures"
