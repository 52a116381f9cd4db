#!/bin/sh
# The tool end to end: a small run succeeds and writes its image; bad input
# fails with a message naming the file and line and leaves no output behind.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A small 2D run on a file.
cat > "$work/plane.csv" <<CSV
x,y,value
0,0,0
1,0,1
0,1,0
1,1,1
0.5,0.5,0.5
CSV
if "$tool" -q -d 2 -n 8 -o "$work/plane.vti" "$work/plane.csv" > "$work/out.txt"; then
  grep -q '<ImageData' "$work/plane.vti" || fail "no image data in plane.vti"
  grep -q 'Name="implicit_value"' "$work/plane.vti" || fail "no value attribute in plane.vti"
  grep -q 'points: *5 used, 0 skipped' "$work/out.txt" || fail "summary: $(cat "$work/out.txt")"
  grep -q '^iterations: ' "$work/out.txt" && grep -q '^threads: *[1-9]' "$work/out.txt" \
    || fail "summary without iterations or threads: $(cat "$work/out.txt")"
  # The factor is chosen by default; five points are too few to
  # cross-validate, so it stays 1.
  grep -q 'smoothing: *1 (chosen by cross-validation, unit-free weighting)' "$work/out.txt" \
    || fail "summary: $(cat "$work/out.txt")"
else
  fail "a valid 2D run failed"
fi

# Orientations, a smoothing factor and ASCII output.
printf 'x,y,gx,gy\n0.5,0.5,1,0\n' > "$work/gradient.csv"
if "$tool" -q -d 2 -n 8 --orientations "$work/gradient.csv" --directions-only --smoothing 0.1 --ascii \
    -o "$work/oriented.vti" "$work/plane.csv" > "$work/out.txt"; then
  grep -q 'format="ascii"' "$work/oriented.vti" || fail "oriented.vti is not ASCII"
  grep -q 'orientations: *1 (directions only)' "$work/out.txt" || fail "summary: $(cat "$work/out.txt")"
  grep -q 'smoothing: *0.1 (fixed, unit-free weighting)' "$work/out.txt" \
    || fail "summary: $(cat "$work/out.txt")"
else
  fail "a run with orientations failed"
fi

if "$tool" -q -d 2 -n 8 --orientations "$work/gradient.csv" \
    --weighting equation-count --smoothing auto -o "$work/gradients.vti" "$work/plane.csv" \
    > "$work/out.txt"; then
  grep -q 'orientations: *1 (gradients)' "$work/out.txt" || fail "summary: $(cat "$work/out.txt")"
  grep -q 'smoothing: .*equation-count weighting' "$work/out.txt" \
    || fail "summary: $(cat "$work/out.txt")"
else
  fail "a run with gradient orientations failed"
fi

# Bad inputs: non-zero exit, the file and line in the message, no output file.
expect_failure() {
  name=$1; shift; pattern=$1; shift
  if "$tool" -q -o "$work/$name.vti" "$@" 2> "$work/$name.err" > /dev/null; then
    fail "$name: accepted"
  fi
  grep -q "$pattern" "$work/$name.err" || fail "$name: message '$(cat "$work/$name.err")'"
  [ ! -e "$work/$name.vti" ] || fail "$name: left an output file"
  ! ls "$work/$name.vti.partial"* >/dev/null 2>&1 || fail "$name: left a partial file"
}
# AddressSanitizer reserves terabytes of address space up front: a sanitized
# build cannot run under an address-space limit, so it skips these checks.
if ! ldd "$tool" | grep -q libasan; then
# A grid beyond the memory available is refused before the heavy work, with
# the estimate, the memory available and a hint. The address-space limit
# stands for a small machine and bounds the run should the check fail.
limit_kib=2097152
if ( ulimit -v $limit_kib; "$tool" -q -n 300 -o "$work/huge.vti" ) 2> "$work/huge.err" > /dev/null; then
  fail "huge: accepted"
fi
grep -q "needs about [0-9.]* GiB of memory (estimated peak), more than the [0-9.]* GiB available; use fewer cells" \
  "$work/huge.err" || fail "huge: message '$(cat "$work/huge.err")'"
[ ! -e "$work/huge.vti" ] || fail "huge: left an output file"
# The override runs past the estimate; the limit then stops the run at its
# first large allocation, with a message and no output file either.
if ( ulimit -v $limit_kib; "$tool" -q --no-memory-check -n 300 -o "$work/forced.vti" ) \
    2> "$work/forced.err" > /dev/null; then
  fail "forced: succeeded within the limit"
fi
grep -q "needs about" "$work/forced.err" && fail "forced: the override was ignored"
grep -q "quarn-implicit: " "$work/forced.err" || fail "forced: message '$(cat "$work/forced.err")'"
[ ! -e "$work/forced.vti" ] || fail "forced: left an output file"
fi

printf '0,0,0,1\n0,0,1,nan\n' > "$work/nan.csv"
expect_failure nan "nan.csv:2: column 4 is not a finite number" "$work/nan.csv"
printf '0,0,0,1\n0,0,1\n' > "$work/short.csv"
expect_failure short "short.csv:2: expected 4 or 5 columns" "$work/short.csv"
: > "$work/empty.csv"
expect_failure empty "empty.csv: no value points" "$work/empty.csv"
expect_failure missing "missing.csv: cannot open the file" "$work/missing.csv"
printf '0,0,0,1\n1,1,1,2\n' > "$work/coarse.csv"
expect_failure coarse "coarse.csv: the function cannot be computed on this grid" -n 2 -m 0 "$work/coarse.csv"
expect_failure option "unknown option --bogus" --bogus
printf '0,0,0,0,0,1\n0,0,1,0,0\n' > "$work/short_orientations.csv"
expect_failure short_orientations "short_orientations.csv:2: expected 6 or 7 columns" \
  --orientations "$work/short_orientations.csv" "$work/coarse.csv"
printf '# dips\n0,0,0,90,95.5\n1,1,1,90,-3\n' > "$work/steep.csv"
expect_failure steep "steep.csv:3: the dip must be from 0 to 180 degrees, got -3" \
  --dips --orientations "$work/steep.csv" "$work/coarse.csv"
expect_failure no_orientations "missing_orientations.csv: cannot open the file" \
  --orientations "$work/missing_orientations.csv" "$work/coarse.csv"
expect_failure smoothing "option --smoothing" --smoothing 0 "$work/coarse.csv"
expect_failure weighting "option --weighting: expected unit-free or equation-count" \
  --weighting metric "$work/coarse.csv"
# An output folder that does not exist is the user's to fix, not a tool failure.
if "$tool" -q -d 2 -n 8 -o "$work/no/such/folder/out.vti" 2> "$work/unwritable.err" > /dev/null; then
  fail "unwritable: accepted"
fi
grep -q 'Cannot open ".*no/such/folder/out.vti.partial[-0-9]*" for writing' "$work/unwritable.err" \
  || fail "unwritable: message '$(cat "$work/unwritable.err")'"
! grep -q "unexpected failure" "$work/unwritable.err" || fail "unwritable: called unexpected"

[ "$failures" -eq 0 ] && echo "all command-line checks passed"
exit "$failures"
