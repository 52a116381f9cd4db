#!/bin/sh
# Models damaged in many seeded ways (nodes moved: inverted or flat
# tetrahedra, coincident points, nodes thrown far away) get a clear answer:
# every run ends within a time and memory bound, either with a model or with
# exit 1, a message that is not an internal failure, and no output file.
#
#   damaged_models_test.sh TOOL MODEL.msh FIRST_SEED LAST_SEED
set -u
tool=$1
model=$2
first=$3
last=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
meshed=0
refused=0
seed=$first
while [ "$seed" -le "$last" ]; do
  # One seed in four only nudges nodes: a model to mesh, not to refuse.
  kinds=""
  [ $((seed % 4)) -eq 3 ] && kinds="nudged"
  # shellcheck disable=SC2086
  /usr/bin/python3 "$here/damage_model.py" "$seed" "$model" "$work/damaged.msh" $kinds > "$work/what.txt" || exit 1
  # Every other run at a given size, the others at the default one.
  size=""
  [ $((seed % 2)) -eq 0 ] && size="--size 0.2"
  # shellcheck disable=SC2086
  # The sanitizer build runs unoptimised and reserves much address space:
  # a longer bound and no memory limit there.
  ( if ldd "$tool" | grep -q libasan; then limit=240; else limit=60; ulimit -v 4000000; fi
    exec timeout $limit "$tool" -q $size -o "$work/out" "$work/damaged.msh" ) \
    > /dev/null 2> "$work/err.txt"
  code=$?
  case $code in
    0)
      meshed=$((meshed + 1))
      [ -s "$work/out.msh" ] || { echo "FAIL: $(cat "$work/what.txt"): exit 0 without a model"; failures=$((failures + 1)); } ;;
    1)
      refused=$((refused + 1))
      if grep -q "unexpected failure" "$work/err.txt" || [ ! -s "$work/err.txt" ]; then
        echo "FAIL: $(cat "$work/what.txt"): $(cat "$work/err.txt")"; failures=$((failures + 1))
      fi
      [ ! -e "$work/out.msh" ] || { echo "FAIL: $(cat "$work/what.txt"): refused but left out.msh"; failures=$((failures + 1)); } ;;
    *)
      echo "FAIL: $(cat "$work/what.txt"): exit $code (124: over time), $(cat "$work/err.txt")"
      failures=$((failures + 1)) ;;
  esac
  rm -f "$work"/out*
  seed=$((seed + 1))
done
echo "seeds $first-$last: $meshed meshed, $refused refused, $failures failures"
exit "$failures"
