#!/usr/bin/env bash
# Large files: /training of generated rows x 10 inputs (10 000, 100 000 and
# 1 000 000 by default) for each competition mode, with wall time, the
# service's peak resident memory (against the numeric data, 8 bytes a cell),
# its resident memory after the training and its accuracy, beside scikit-learn's
# HistGradientBoostingRegressor and XGBoost's XGBRegressor on the same rows,
# split and processors (bench/train/large_rows_peers.py). Prints summary rows
# for scripts/bench.sh, one per line: name<TAB>figure<TAB>unit. Run by
# bench.sh; alone:
#
#   scripts/bench_large.sh [build folder]      (default build/release)
#
# BENCH_LARGE_ROWS (default "10000 100000 1000000") the row counts.
# BENCH_LARGE_MODES (default "spec:5") the trainings of each row count, as
# families:modelruns (an empty modelruns leaves the request's default), e.g.
# "spec:5 all:".
# BENCH_LARGE_THREADS (default 4) the threads of TARN (TARNTHREADS) and of the
# peers (OMP_NUM_THREADS); BENCH_LARGE_CPUS (default the first that many
# processors, a taskset list, or all) the processors both run on.
# BENCH_LARGE_LIMIT (default 3600) bounds each training in seconds.
# BENCH_PYTHON the interpreter with python3-sklearn and python3-xgboost.
# Every training runs in a service of its own, so that its peak is its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BENCH_BUILD:-$root/build/release}}
rows_list=${BENCH_LARGE_ROWS:-10000 100000 1000000}
modes=${BENCH_LARGE_MODES:-spec:5}
threads=${BENCH_LARGE_THREADS:-4}
cpus=${BENCH_LARGE_CPUS:-0-$((threads - 1))}
limit=${BENCH_LARGE_LIMIT:-3600}
python=${BENCH_PYTHON:-/usr/bin/python3}
peers="$root/bench/train/large_rows_peers.py"
export OMP_NUM_THREADS=$threads
pinned=()
[ "$cpus" != all ] && pinned=(taskset -c "$cpus")
work=$(mktemp -d)
tarn_pid=""
stop_service() {
  [ -n "$tarn_pid" ] || return 0
  kill "$tarn_pid" 2>/dev/null || true
  wait "$tarn_pid" 2>/dev/null || true
  tarn_pid=""
}
trap 'stop_service; rm -rf "$work"' EXIT
# shellcheck source=scripts/start_tarn.sh
. "$root/scripts/start_tarn.sh"

row() { printf '%s\t%s\t%s\n' "$1" "$2" "$3"; }
failed() { row "$1" "FAILED: $(tr '\t\n' '  ' <<< "$2" | cut -c1-120)" ""; }
grouped() { sed ':a;s/\B[0-9]\{3\}\>/ &/;ta' <<< "$1"; }
memory_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

[ -x "$build/tarn" ] || { failed "large files" "no tarn in $build"; exit 0; }
build=$(cd "$build" && pwd)  # the service starts in a folder of its own

# rows x 10 inputs in [0, 10) with two decimals; y a smooth nonlinear target
# of five of them plus noise (seeded, the same file for every build).
write_rows() {
  awk -v rows="$1" 'BEGIN { srand(11); printf "Row"; for (c = 1; c <= 10; c++) printf ",x%d", c; print ",y"
    for (i = 1; i <= rows; i++) { printf "r%d", i
      for (c = 1; c <= 10; c++) { v[c] = int(rand() * 1000) / 100; printf ",%.2f", v[c] }
      y = 10 * sin(v[1] * v[2] / 20) + 0.4 * (v[3] - 5) ^ 2 + 3 * v[4] + 2 * v[5] + 20 + (rand() - 0.5) * 4
      printf ",%.4f\n", y } }'
}

# A fresh service on the processors the peers run on (its threads inherit them).
start_service() {
  rm -rf "$work/tarn"
  mkdir -p "$work/tarn/models"
  printf 'MORAYDEBUG=0\nTARNTHREADS=%s\nMODELPASSPHRASE=%s\n' "$threads" \
    "$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')" > "$work/tarn/tarn.env"
  start_tarn "$build" "$work/tarn" || return 1
  [ "$cpus" = all ] || taskset -a -p -c "$cpus" "$tarn_pid" > /dev/null
}

for rows in $rows_list; do
  csv="$work/large_$rows.csv"
  write_rows "$rows" > "$csv"
  numeric_kb=$((rows * 11 * 8 / 1024))
  label="large file $(grouped "$rows") x 10"
  row "$label: numeric data (8 bytes a cell)" "$numeric_kb" "kB"
  for mode in $modes; do
    families=${mode%%:*}
    runs=${mode#*:}
    [ "$runs" = "$mode" ] && runs=""
    name="$label, families=$families${runs:+ modelruns $runs}"
    echo "  large file: $rows rows, families=$families${runs:+, modelruns $runs} ..." >&2
    if ! start_service; then
      failed "$name: TARN" "the service did not start"
      stop_service
      continue
    fi
    cp "$csv" "$work/tarn/large.csv"
    began=$(date +%s.%N)
    status=0
    curl -fs --max-time "$limit" \
      "http://127.0.0.1:$port/training?csvfile=large.csv&depvar=y&classify=0&families=$families${runs:+&modelruns=$runs}" \
      > "$work/answer.txt" 2>&1 || status=$?
    ended=$(date +%s.%N)
    peak=$(memory_kb "$tarn_pid" VmHWM)
    after=$(memory_kb "$tarn_pid" VmRSS)
    if [ "$status" != 0 ] || ! record=$(sed -n '2,$p' "$work/answer.txt" | jq -ec 'select(.Algo != "")' 2> /dev/null); then
      failed "$name: TARN" "status $status: $(head -c 200 "$work/answer.txt")"
      stop_service
      continue
    fi
    row "$name: TARN time" "$(awk -v a="$began" -v b="$ended" 'BEGIN { print b - a }')" "s"
    row "$name: TARN peak resident memory" "$peak" "kB"
    row "$name: TARN peak resident memory per numeric data" "$(awk -v p="$peak" -v n="$numeric_kb" 'BEGIN { printf "%.2f", p / n }')" \
      "x (goal at 1 000 000 rows, spec: at most 4)"
    row "$name: TARN resident memory after the training" "$after" "kB"
    row "$name: TARN accuracy" "$(jq -r .Forecastaccuracy <<< "$record")" "forecast accuracy, winner $(jq -r .Algo <<< "$record" | sed 's/^large_json//')"
    if scored=$("$python" "$peers" score "$work/tarn/models/large_json_predictions.csv" 2> "$work/err.txt"); then
      read -r r2 accuracy <<< "$scored"
      row "$name: TARN R2 on the test rows" "$r2" "(forecast accuracy $accuracy, the peers' measure)"
    else
      failed "$name: TARN R2" "$(tail -n 1 "$work/err.txt")"
    fi
    stop_service
  done
  for peer in hist xgboost; do
    title="histogram boosting"
    [ "$peer" = xgboost ] && title="xgboost"
    if out=$(/usr/bin/time -f '%M' -o "$work/peak.txt" "${pinned[@]}" "$python" "$peers" fit "$csv" "$peer" 2> "$work/err.txt"); then
      read -r seconds r2 accuracy <<< "$out"
      row "$label: $title time" "$seconds" "s (fit and predict, $threads threads)"
      row "$label: $title peak resident memory" "$(tail -n 1 "$work/peak.txt")" "kB (the process, rows included)"
      row "$label: $title R2 on the test rows" "$r2" "(forecast accuracy $accuracy)"
    else
      failed "$label: $title" "$(tail -n 1 "$work/err.txt")"
    fi
  done
  rm -f "$csv"
done
