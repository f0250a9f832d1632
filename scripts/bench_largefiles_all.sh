#!/usr/bin/env bash
# Large files in the extended competition: a families=all training of TARN at
# the default modelruns on synthetic files of 10 000, 100 000 and 1 000 000
# rows x 10 inputs (made here by bench/train/largefile_peers.py), each in a
# fresh service, beside scikit-learn's HistGradientBoosting and XGBoost at
# their defaults on the same rows, split and cores. Per size: TARN's wall time
# (the whole request), peak resident memory (the service's VmHWM), the
# winner's R² on the test rows (its leaderboard row) and the peers' fit time,
# R² and peak memory (each peer's own process). Prints summary rows for
# scripts/bench.sh, one per line: name<TAB>figure<TAB>unit. Alone:
#
#   scripts/bench_largefiles_all.sh [build folder]      (default build/release)
#
# BENCH_LARGE_ROWS (default "10000 100000 1000000") the sizes,
# BENCH_LARGE_THREADS (default 4) TARNTHREADS and the peers' OMP_NUM_THREADS,
# BENCH_TRAIN_LIMIT (default 900) bounds each training in seconds,
# BENCH_PYTHON the interpreter with python3-sklearn and python3-xgboost.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${BENCH_BUILD:-$root/build/release}}" && pwd)
sizes=${BENCH_LARGE_ROWS:-10000 100000 1000000}
threads=${BENCH_LARGE_THREADS:-4}
python=${BENCH_PYTHON:-/usr/bin/python3}
limit=${BENCH_TRAIN_LIMIT:-900}
peers="$root/bench/train/largefile_peers.py"
export OMP_NUM_THREADS=$threads
tarn_pid=""
work=$(mktemp -d)
stop_tarn() {
  if [ -n "$tarn_pid" ]; then kill "$tarn_pid" 2>/dev/null || true; wait "$tarn_pid" 2>/dev/null || true; fi
  tarn_pid=""
}
cleanup() { stop_tarn; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=scripts/start_tarn.sh
. "$root/scripts/start_tarn.sh"

row() { printf '%s\t%s\t%s\n' "$1" "$2" "$3"; }
failed() { row "$1" "FAILED: $(tr '\t\n' '  ' <<< "$2" | cut -c1-120)" ""; }

[ -x "$build/tarn" ] || { failed "large files families=all" "no tarn in $build"; exit 0; }
for rows in $sizes; do
  label="large file all $rows x 10"
  echo "  large file: $rows x 10, families=all ..." >&2
  rm -rf "$work/tarn" && mkdir -p "$work/tarn/models"
  file="$work/tarn/large.csv"
  if ! "$python" "$peers" make "$rows" "$file" 2> "$work/err.txt"; then
    failed "$label" "no data: $(tail -n 1 "$work/err.txt")"
    continue
  fi
  printf 'MORAYDEBUG=0\nTARNTHREADS=%s\nMODELPASSPHRASE=%s\n' "$threads" \
    "$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')" > "$work/tarn/tarn.env"
  if ! start_tarn "$build" "$work/tarn"; then
    failed "$label: TARN families=all" "the service did not start: $(tail -c 200 "$work/tarn/stderr.txt")"
    continue
  fi
  began=$(date +%s.%N)
  status=0
  curl -fs --max-time "$limit" "http://127.0.0.1:$port/training?csvfile=large.csv&depvar=y&families=all" \
    > "$work/answer.txt" 2>&1 || status=$?
  ended=$(date +%s.%N)
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$tarn_pid/status" 2> /dev/null || echo "")
  board=$(curl -fs "http://127.0.0.1:$port/leaderboard?algokey=large_json" 2> /dev/null || echo "")
  stop_tarn
  if [ "$status" != 0 ] || ! r2=$(jq -er '.Standings[0].R2' <<< "$board" 2> /dev/null); then
    failed "$label: TARN families=all" "status $status: $(head -c 200 "$work/answer.txt") $(tail -c 200 "$work/tarn/stderr.txt")"
    continue
  fi
  winner=$(jq -r '.Standings[0].Model' <<< "$board")
  row "$label: TARN families=all time" "$(awk -v a="$began" -v b="$ended" 'BEGIN { print b - a }')" "s"
  row "$label: TARN families=all peak RSS" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "MB"
  row "$label: TARN families=all R2" "$r2" "winner ${winner#large_json}"
  for peer in "histogram boosting" "xgboost"; do
    if ! out=$("$python" "$peers" peer "$peer" "$file" 2> "$work/err.txt"); then
      failed "$label: $peer" "$(tail -n 1 "$work/err.txt")"
      continue
    fi
    IFS=$'\t' read -r _ seconds peer_r2 peer_kb <<< "$out"
    row "$label: $peer time" "$seconds" "s (fit and test predictions)"
    row "$label: $peer peak RSS" "$(awk -v k="$peer_kb" 'BEGIN { print k / 1024 }')" "MB"
    row "$label: $peer R2" "$peer_r2" "default model"
  done
done
