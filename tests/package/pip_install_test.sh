#!/bin/sh
# The pip route of the README: a fresh virtual environment that sees Debian's
# packages, `pip install --no-build-isolation` of a copy of the sources, then
# the examples run from another folder with nothing but the environment's
# interpreter. The build tree of the tests is reused, so nothing is compiled.
set -eu
build_dir=$1
source_dir=$2
python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/elsewhere"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/src" -xf -
"$python" -m venv --system-site-packages "$work/venv"
QUARN_CMAKE_BUILD_DIR=$build_dir "$work/venv/bin/pip" install --quiet --no-index \
  --no-build-isolation "$work/src" > "$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }

cd "$work/elsewhere"
run() { env -i PATH=/usr/bin:/bin HOME="$work" "$work/venv/bin/python" "$@"; }
run -c '
import sys
import corvane, quarn_numerics_py_frame_field, quarn_numerics_py_scalar_function, quarn_numerics_py_surface
modules = (corvane, quarn_numerics_py_frame_field, quarn_numerics_py_scalar_function,
           quarn_numerics_py_surface)
assert all(module.__file__.startswith(sys.prefix) for module in modules), modules
quarn_numerics_py_frame_field.NumericsFrameFieldLibrary.initialize()
libraries = {line.split()[-1] for line in open("/proc/self/maps") if "libQuarn-Numerics" in line}
assert libraries and all(path.startswith(sys.prefix) for path in libraries), libraries
'
for example in scalar_function_2d fold_horizons flatten_surface; do
  run "$source_dir/examples/$example.py" --output "$example.png" > /dev/null
done
echo "pip install: the modules load from the environment and the examples run"
