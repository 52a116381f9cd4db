#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Quiet and quick when everything is already there. With the argument "run",
# only what the libraries and the command-line tools need (make run); with
# "fuzz", also what the fuzz harnesses need (clang and its libFuzzer runtime).
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache
  libabsl-dev libeigen3-dev libsuitesparse-dev libopenblas0-pthread
  libtbb-dev libnanoflann-dev libcli11-dev zlib1g-dev
)
if [ "${1:-}" != run ]; then
  # build-essential brings dpkg-dev and perl, which make run does without.
  packages+=(
    build-essential libtet1.5-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    pybind11-dev python3-dev python3-pytest python3-numpy python3-venv python3-pip
    python3-setuptools python3-wheel
    gmsh python3-gmsh python3-vtk9
    petsc-dev openmpi-bin libopenmpi-dev
  )
fi
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
