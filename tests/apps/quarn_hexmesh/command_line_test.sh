#!/bin/sh
# The tool end to end: a box becomes its regular hexahedral grid, written in
# files that gmsh and the VTK readers open; bad input fails with a message and
# leaves no output behind.
set -u
tool=$1
models=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has_vtk() { /usr/bin/python3 -c "import vtk" 2> /dev/null; }
# What VTK reads from a .vtu: the number of cells, then their VTK types.
vtk_cells() {
  /usr/bin/python3 - "$1" <<'PY'
import sys, vtk
reader = vtk.vtkXMLUnstructuredGridReader()
reader.SetFileName(sys.argv[1])
reader.Update()
grid = reader.GetOutput()
print(grid.GetNumberOfCells(), *sorted({grid.GetCellType(c) for c in range(grid.GetNumberOfCells())}))
PY
}

if "$tool" -q --size 0.25 -o "$work/box" "$models/box.msh" > "$work/out.txt"; then
  grep -q 'hexahedra: *24 (0 well hexahedra)' "$work/out.txt" || fail "summary: $(cat "$work/out.txt")"
  # The file's tetrahedra, then those the conditioning of the model left.
  grep -q 'input: .*box.msh ([0-9]* tetrahedra; [0-9]* after conditioning)' "$work/out.txt" \
    || fail "input line: $(cat "$work/out.txt")"
  # Per cell type: count, share of the volume, scaled Jacobian, histogram,
  # the worst cells with their positions.
  grep -q 'hexahedra: *24, 100.0 % of the volume, scaled Jacobian 1.000 min, 1.000 mean' "$work/out.txt" \
    || fail "quality report: $(cat "$work/out.txt")"
  grep -q 'histogram: *<=0: 0 | 0-0.2: 0 | 0.2-0.4: 0 | 0.4-0.6: 0 | 0.6-0.8: 0 | >0.8: 24' "$work/out.txt" \
    || fail "histogram: $(cat "$work/out.txt")"
  [ "$(grep -c 'worst: *1.000 at (' "$work/out.txt")" -eq 3 ] || fail "worst cells: $(cat "$work/out.txt")"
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
  if has_vtk; then
    # 24 hexahedra (VTK type 12).
    cells=$(vtk_cells "$work/box_blocks.vtu")
    [ "$cells" = "24 12" ] || fail "VTK read box_blocks.vtu as: $cells"
  fi
else
  fail "a valid run failed: $(cat "$work/out.txt")"
fi

# --min-quality hands the hexahedra below it to the filling, and says how
# many; pyramids and tetrahedra fill the rest of the cylinder, and VTK reads
# the three kinds of cells.
if "$tool" -q --size 0.1 --min-quality 0.97 -o "$work/cylinder" "$models/cylinder.msh" > "$work/floor.txt"; then
  grep -q 'below quality: *[1-9][0-9]* hexahedra under 0.97 left out' "$work/floor.txt" || fail "floor count: $(cat "$work/floor.txt")"
  grep -q 'hexahedra: *[0-9]*, .* scaled Jacobian 0.9[7-9][0-9] min' "$work/floor.txt" || fail "floor kept: $(cat "$work/floor.txt")"
  grep -q 'filling: *[1-9][0-9]* pyramids (.*), [1-9][0-9]* tetrahedra' "$work/floor.txt" || fail "filling: $(cat "$work/floor.txt")"
  if has_vtk; then
    # Tetrahedra, hexahedra and pyramids (VTK types 10, 12, 14).
    cells=$(vtk_cells "$work/cylinder_blocks.vtu")
    echo "$cells" | grep -q '^[0-9]* 10 12 14$' || fail "VTK read the filled cylinder as: $cells"
  fi
else
  fail "a run with --min-quality failed: $(cat "$work/floor.txt")"
fi
# --hex-only writes the hexahedra alone.
if "$tool" -q --size 0.1 --hex-only -o "$work/hexes" "$models/cylinder.msh" > "$work/hex_only.txt"; then
  ! grep -q 'pyramids\|tetrahedra:' "$work/hex_only.txt" || fail "hex-only: $(cat "$work/hex_only.txt")"
else
  fail "a run with --hex-only failed: $(cat "$work/hex_only.txt")"
fi

# Bad inputs: exit 1, a clear message, no output file, and all of it early:
# each run is held to 20 s and to $limit kB of address space (2 GB unless
# set), so that a refusal that would only come after a long run or an
# exhausted memory fails.
limit=2000000
# AddressSanitizer reserves terabytes of address space up front, so a
# sanitized build runs without the limit and skips the memory refusals.
sanitized=false
ldd "$tool" | grep -q libasan && sanitized=true
limit_memory() { $sanitized || ulimit -v "$1"; }
expect_failure() {
  name=$1; shift; pattern=$1; shift
  ( limit_memory "$limit"; exec timeout 20 "$tool" -q -o "$work/$name" "$@" ) 2> "$work/$name.err" > /dev/null
  code=$?
  [ "$code" -eq 1 ] || fail "$name: exit $code"
  grep -q "$pattern" "$work/$name.err" || fail "$name: message '$(cat "$work/$name.err")'"
  ! grep -q "unexpected failure" "$work/$name.err" || fail "$name: called unexpected"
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
expect_failure quality_range "option --min-quality: expected a number of at most 1" --min-quality 1.5 "$models/box.msh"

# Sizes that cannot work, refused before any heavy work with what to change.
expect_failure too_fine "times shorter than the tetrahedra's mean edge .*: give at least" --size 0.001 "$models/box.msh"
expect_failure far_too_fine "times shorter than the tetrahedra's mean edge" --size 1e-9 "$models/box.msh"
expect_failure too_fine_along_z "the shortest of --sizes 0.001 is" --sizes 0.25 0.25 0.001 -- "$models/box.msh"
# A tetrahedron many sizes long, here in a graded mesh.
expect_failure long_edge "volume 'domain', tetrahedron [0-9]* at (.*) has an edge of .* times --size 0.03, .*: give at least 0.03" \
  --size 0.03 "$models/../graded_box.msh"
# More hexahedra than the memory holds (here 600 MB of address space), or
# tetrahedra alone beyond it.
if ! $sanitized; then
limit=600000
expect_failure memory "asks for about 1.111e+05 hexahedra .* where 0.6144 GB are available: give a size of at least 0.01" \
  --size 0.015 "$models/box.msh"
limit=380000
expect_failure memory_tetrahedra "the model's 4212 tetrahedra need about .* available: mesh the model with fewer tetrahedra" \
  --size 0.015 "$models/box.msh"
fi
limit=2000000

# Damaged models: the first bad tetrahedron and where it is. The committed
# one has a node thrown 1 220 away (a run that never ended before).
expect_failure thrown "volume 'domain', tetrahedron 3 at (.*): overlaps its neighbour, tetrahedron 5 (one of them is inverted)" \
  --size 0.2 "$models/../box_damaged.msh"
damage() { /usr/bin/python3 "$here/damage_model.py" "$@" > /dev/null; }
damage 1 "$models/../box.msh" "$work/input_coincident.msh" neighbour
expect_failure coincident "tetrahedron [0-9]* at (.*): two of its points coincide" "$work/input_coincident.msh"
damage 1 "$models/../box.msh" "$work/input_flat.msh" flat
expect_failure flat "tetrahedron [0-9]* at (.*): flat (no volume)" "$work/input_flat.msh"
# An output folder that does not exist is the user's to fix, not a tool failure.
if "$tool" -q -o "$work/no/such/folder/hexa" --size 0.5 "$models/box.msh" 2> "$work/unwritable.err" > /dev/null; then
  fail "unwritable: accepted"
fi
grep -q 'Cannot open ".*no/such/folder/hexa.msh.partial[-0-9]*" for writing' "$work/unwritable.err" \
  || fail "unwritable: message '$(cat "$work/unwritable.err")'"
! grep -q "unexpected failure" "$work/unwritable.err" || fail "unwritable: called unexpected"

[ "$failures" -eq 0 ] && echo "all command-line checks passed"
exit "$failures"
