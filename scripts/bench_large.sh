#!/usr/bin/env bash
# Large files: /training of generated rows x 10 inputs (10 000, 100 000 and
# 1 000 000 by default; one generator, the same rows for every mode) for each
# competition mode, with wall time, the service's peak resident memory
# (against the numeric data, 8 bytes a cell), its resident memory after the
# training and its accuracy (the record's forecast accuracy and the R² of its
# test predictions), beside scikit-learn's HistGradientBoostingRegressor and
# XGBoost's XGBRegressor on the same rows, split and processors
# (bench/train/large_rows_peers.py makes the rows and runs the peers). Prints
# summary rows for scripts/bench.sh, one per line: name<TAB>figure<TAB>unit,
# and at the end the table (rows x mode and the peers) on standard error.
# Run by bench.sh; alone:
#
#   scripts/bench_large.sh [build folder]      (default build/release)
#
# BENCH_LARGE_ROWS (default "10000 100000 1000000") the row counts.
# BENCH_LARGE_MODES (default "spec:5 all:") the trainings of each row count, as
# families:modelruns (an empty modelruns leaves the request's default); the
# standard competition at a million rows takes twenty minutes and more, so
# "all:" alone (scripts/bench_largefiles_all.sh) leaves it out.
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
modes=${BENCH_LARGE_MODES:-spec:5 all:}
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
trap 'stop_tarn; rm -rf "$work"' EXIT
# shellcheck source=scripts/start_tarn.sh
. "$root/scripts/start_tarn.sh"

grouped() { sed ':a;s/\B[0-9]\{3\}\>/ &/;ta' <<< "$1"; }

[ -x "$build/tarn" ] || { failed "large files" "no tarn in $build"; exit 0; }
build=$(cd "$build" && pwd)  # the service starts in a folder of its own

table="$work/table.txt"
printf '| rows x 10 | training | wall s | peak RSS MB | forecast accuracy | R² |\n|---|---|---|---|---|---|\n' > "$table"
table_row() { printf '| %s | %s | %s | %s | %s | %s |\n' "$@" >> "$table"; }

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
  if ! "$python" "$peers" make "$rows" "$csv" 2> "$work/err.txt"; then
    failed "large file $(grouped "$rows") x 10" "no rows: $(tail -n 1 "$work/err.txt")"
    continue
  fi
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
      stop_tarn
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
      stop_tarn
      continue
    fi
    seconds=$(awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.2f", b - a }')
    row "$name: TARN time" "$seconds" "s"
    row "$name: TARN peak resident memory" "$peak" "kB"
    row "$name: TARN peak resident memory per numeric data" "$(awk -v p="$peak" -v n="$numeric_kb" 'BEGIN { printf "%.2f", p / n }')" \
      "x (goal at 1 000 000 rows, families=spec: at most 4)"
    row "$name: TARN resident memory after the training" "$after" "kB"
    row "$name: TARN accuracy" "$(jq -r .Forecastaccuracy <<< "$record")" "forecast accuracy, winner $(jq -r .Algo <<< "$record" | sed 's/^large_json//')"
    r2="-"
    if scored=$("$python" "$peers" score "$work/tarn/models/large_json_predictions.csv" 2> "$work/err.txt"); then
      read -r r2 accuracy <<< "$scored"
      row "$name: TARN R2 on the test rows" "$r2" "(forecast accuracy $accuracy, the peers' measure)"
    else
      failed "$name: TARN R2" "$(tail -n 1 "$work/err.txt")"
    fi
    table_row "$(grouped "$rows")" "TARN families=$families${runs:+ modelruns $runs} (winner $(jq -r .Algo <<< "$record" | sed 's/^large_json//'))" \
      "$seconds" "$((peak / 1024))" "$(jq -r .Forecastaccuracy <<< "$record")" "$r2"
    stop_tarn
  done
  for peer in hist xgboost; do
    title="histogram boosting"
    [ "$peer" = xgboost ] && title="xgboost"
    if out=$(/usr/bin/time -f '%M' -o "$work/peak.txt" "${pinned[@]}" "$python" "$peers" fit "$csv" "$peer" 2> "$work/err.txt"); then
      read -r seconds r2 accuracy <<< "$out"
      row "$label: $title time" "$seconds" "s (fit and predict, $threads threads)"
      row "$label: $title peak resident memory" "$(tail -n 1 "$work/peak.txt")" "kB (the process, rows included)"
      row "$label: $title R2 on the test rows" "$r2" "(forecast accuracy $accuracy)"
      table_row "$(grouped "$rows")" "$title (defaults)" "$seconds" "$(( $(tail -n 1 "$work/peak.txt") / 1024 ))" "$accuracy" "$r2"
    else
      failed "$label: $title" "$(tail -n 1 "$work/err.txt")"
    fi
  done
  rm -f "$csv"
done
echo "large files, $threads threads on processors $cpus:" >&2
cat "$table" >&2
