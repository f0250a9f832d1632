#!/usr/bin/env bash
# The real-data comparison of the extended competition: TARN's families=all
# training against the default models of scikit-learn and XGBoost on data
# sets that ship with scikit-learn (bench/train/realdata_peers.py), the same
# rows and split for all. Prints summary rows for scripts/bench.sh, one per
# line: name<TAB>figure<TAB>unit. Run by bench.sh; alone:
#
#   scripts/bench_realdata.sh [build folder]      (default build/release)
#
# BENCH_REALDATA_SETS (default: every set) names the sets to run, separated
# by blanks (e.g. "grunfeld_raw fertility_raw"); the sets named *_raw are
# raw files with text columns and empty cells, which TARN reads as they are.
# BENCH_REALDATA_THREADS (default 4) the threads of TARN (TARNTHREADS) and of
# the peers (OMP_NUM_THREADS) alike: on a shared machine a library's default of
# one spinning thread per processor measures the machine's load, not the model.
# BENCH_REALDATA_MODELRUNS (default 25) is TARN's modelruns,
# BENCH_REALDATA_FAMILIES (default all) its competition (spec gives the
# figures of the standard competition on the same sets), BENCH_TRAIN_LIMIT
# (default 900) bounds each training in seconds, BENCH_PYTHON the interpreter
# with python3-sklearn, python3-xgboost and python3-statsmodels (default
# Debian's /usr/bin/python3), R_DATA_CACHE where the diamonds set's Debian package
# is fetched to (bench/train/realdata_peers.py). BENCH_REALDATA_LOG (default none) names a
# folder that keeps each set's leaderboard (<set>.leaderboard.json, every
# family's score, time and candidates) and the service's console (console.txt).
# The regression accuracy is the extended competition's measure (a test row
# beyond 100 % relative error counts 0), the two-class one the share right.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BENCH_BUILD:-$root/build/release}}
# TARN runs in a folder of its own: a build folder given relative to here must still name it.
[ -d "$build" ] && build=$(cd "$build" && pwd)
modelruns=${BENCH_REALDATA_MODELRUNS:-25}
families=${BENCH_REALDATA_FAMILIES:-all}
threads=${BENCH_REALDATA_THREADS:-4}
export OMP_NUM_THREADS=$threads
limit=${BENCH_TRAIN_LIMIT:-900}
python=${BENCH_PYTHON:-/usr/bin/python3}
peers="$root/bench/train/realdata_peers.py"
work=$(mktemp -d)
tarn_pid=""
cleanup() {
  if [ -n "$tarn_pid" ]; then kill "$tarn_pid" 2>/dev/null || true; wait "$tarn_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/start_tarn.sh
. "$root/scripts/start_tarn.sh"


[ -x "$build/tarn" ] || { failed "real data comparison" "no tarn in $build"; exit 0; }
mkdir -p "$work/models"
if ! "$python" "$peers" sets "$work" > "$work/sets.tsv" 2> "$work/err.txt"; then
  failed "real data comparison" "no data sets: $(tail -n 1 "$work/err.txt")"
  exit 0
fi
printf 'MORAYDEBUG=0\nTARNTHREADS=%s\nMODELPASSPHRASE=%s\n' "$threads" "$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')" > "$work/tarn.env"
start_tarn "$build" "$work" || { failed "real data comparison" "the service did not start"; exit 0; }

tarn_total=0 peer_total=0 sets=0 close=0 worst=0
only=" ${BENCH_REALDATA_SETS:-} "
while IFS=$'\t' read -r name file classify rows inputs; do
  if [ "$only" != "  " ] && [[ "$only" != *" $name "* ]]; then continue; fi
  label="real data $name $rows x $inputs"
  echo "  real data: $name, families=$families, modelruns $modelruns ..." >&2
  began=$(date +%s.%N)
  status=0
  curl -fs --max-time "$limit" "http://127.0.0.1:$port/training?csvfile=$(basename "$file")&depvar=y&modelruns=$modelruns&classify=$classify&families=$families" \
    > "$work/answer.txt" 2>&1 || status=$?
  ended=$(date +%s.%N)
  if [ "$status" != 0 ] || ! record=$(sed -n '2,$p' "$work/answer.txt" | jq -ec 'select(.Algo != "")' 2> /dev/null); then
    failed "$label: TARN families=$families" "status $status: $(head -c 200 "$work/answer.txt")"
    continue
  fi
  seconds=$(awk -v a="$began" -v b="$ended" 'BEGIN { print b - a }')
  if [ -n "${BENCH_REALDATA_LOG:-}" ]; then
    mkdir -p "$BENCH_REALDATA_LOG"
    curl -fs "http://127.0.0.1:$port/leaderboard?algokey=${name}_json" > "$BENCH_REALDATA_LOG/$name.leaderboard.json" || true
  fi
  accuracy=$(jq -r .Forecastaccuracy <<< "$record")
  winner=$(jq -r .Algo <<< "$record")
  row "$label: TARN families=$families accuracy" "$accuracy" "winner ${winner#"${name}"_json}"
  row "$label: TARN families=$families time" "$seconds" "s"
  if ! "$python" "$peers" peers "$file" "$classify" > "$work/peers.tsv" 2> "$work/err.txt"; then
    failed "$label: peers" "$(tail -n 1 "$work/err.txt")"
    continue
  fi
  best=0 set_peer_time=0
  while IFS=$'\t' read -r peer peer_seconds peer_accuracy; do
    row "$label: $peer accuracy" "$peer_accuracy" "default model"
    row "$label: $peer time" "$peer_seconds" "s"
    best=$(awk -v a="$best" -v b="$peer_accuracy" 'BEGIN { print (b > a) ? b : a }')
    set_peer_time=$(awk -v a="$set_peer_time" -v b="$peer_seconds" 'BEGIN { print a + b }')
  done < "$work/peers.tsv"
  gap=$(awk -v b="$best" -v t="$accuracy" 'BEGIN { print 100 * (b - t) }')
  row "$label: TARN behind the best peer" "$gap" "points"
  sets=$((sets + 1))
  close=$(awk -v c="$close" -v g="$gap" 'BEGIN { print c + (g <= 1) }')
  worst=$(awk -v w="$worst" -v g="$gap" 'BEGIN { print (g > w) ? g : w }')
  if [ "$rows" -le 5000 ]; then
    tarn_total=$(awk -v a="$tarn_total" -v b="$seconds" 'BEGIN { print a + b }')
    peer_total=$(awk -v a="$peer_total" -v b="$set_peer_time" 'BEGIN { print a + b }')
  fi
done < "$work/sets.tsv"
if [ -n "${BENCH_REALDATA_LOG:-}" ]; then cp "$work/stdout.txt" "$BENCH_REALDATA_LOG/console.txt" || true; fi
row "real data: sets within 1 point of the best peer" "$close" "of $sets"
row "real data: most points behind the best peer" "$worst" "points"
row "real data: TARN training time, sets up to 5 000 rows" "$tarn_total" "s"
row "real data: the peers' default models' time, same sets" "$peer_total" "s"
