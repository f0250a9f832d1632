#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, build/fuzz) and runs each one
# over a copy of its seed corpus in fuzz/corpus/<name>/.
#
#   scripts/fuzz.sh [--seconds N]   fuzz every target for N seconds (default:
#                                   FUZZ_SECONDS, else 60)
#   scripts/fuzz.sh --brief         replay each seed corpus, then a short run
#                                   (FUZZ_BRIEF_RUNS inputs, default 2000)
#
# Prints one line per target; exits non-zero when any target crashes, leaks,
# hangs or fails to run. Crash inputs and logs land in build/fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=full
seconds=${FUZZ_SECONDS:-60}
while [ $# -gt 0 ]; do
  case "$1" in
    --brief) mode=brief ;;
    --seconds) seconds=$2; shift ;;
    *) echo "usage: $0 [--brief] [--seconds N]" >&2; exit 2 ;;
  esac
  shift
done
jobs=${FUZZ_BUILD_JOBS:-2}
brief_runs=${FUZZ_BRIEF_RUNS:-2000}

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTARN_FUZZ=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" --target tarn_fuzz_all -j "$jobs"

findings="$build/findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  binary="$build/fuzz/${name}_fuzz"
  if [ ! -x "$binary" ]; then
    echo "fuzz $name: no binary $binary"
    failed=1
    continue
  fi
  corpus="$work/$name"
  mkdir -p "$corpus"
  cp "$seeds"* "$corpus"/ 2>/dev/null || true
  log="$findings/$name.log"
  # -close_fd_mask=1 silences the service's console lines (standard output);
  # reports on standard error stay.
  args=(-close_fd_mask=1 -timeout=10 -rss_limit_mb=2048 -max_len=65536
        -artifact_prefix="$findings/$name-")
  if [ "$mode" = brief ]; then
    args+=(-runs="$brief_runs")
  else
    args+=(-max_total_time="$seconds")
  fi
  if "$binary" "${args[@]}" "$corpus" >"$log" 2>&1; then
    runs=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1 | awk '{print $2 " executions in " $5 " s"}' || true)
    echo "fuzz $name: ${runs:-? executions}, no crash"
  else
    artifact=$(grep -Eo "Test unit written to [^ ]+" "$log" | tail -1 | awk '{print $5}' || true)
    echo "fuzz $name: CRASH (input ${artifact:-none written}, log $log)"
    grep -E "ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error" "$log" | head -3 | sed 's/^/    /' || true
    failed=1
  fi
done
exit $failed
