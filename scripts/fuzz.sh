#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS seconds
# (default 60), or only the harnesses named as arguments.
#
# Each harness grows its own corpus in build/fuzz/corpus/<reader>, seeded by
# the committed fuzz/corpus/<reader>. A crashing, hanging or exhausting input
# is saved in build/fuzz/findings/<reader>/ and the script fails; once the
# reader is fixed, commit that input under fuzz/crashes/<reader>/ so that the
# regression tests of `make test` replay it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(msh_reader hybrid_solid_file value_points_csv)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for reader in "${harnesses[@]}"; do
  corpus=build/fuzz/corpus/$reader
  findings=build/fuzz/findings/$reader
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "fuzz/$reader.dict" ] && options+=(-dict="fuzz/$reader.dict")
  echo "== $reader: ${seconds} s"
  if ! "build/fuzz/bin/${reader}_fuzzer" "${options[@]}" "$corpus" \
    "fuzz/corpus/$reader"; then
    echo "== $reader: finding saved in $findings" >&2
    status=1
  fi
done
exit $status
