#!/usr/bin/env bash
# Runs the benchmarks of a Release build (make bench builds it first; this
# script builds nothing) and prints one summary table: name, figure, unit and,
# where bench/reference.tsv pairs a row with a reference row of the same run,
# the ratio of the two figures (figures of one run, since absolute times on a
# shared machine drift between runs).
#
# Adding rows:
#  - a Google Benchmark program named bench_* or tarn_bench_* under
#    build/release/bench/ is run by itself; every benchmark gives its time,
#    items/s, bytes/s and user counters as rows;
#  - any other measurement: call add_row "name" figure "unit" below.
# Every figure comes with a check that the work was done; a benchmark that
# failed, or whose work did not succeed, gives a row whose figure says
# "FAILED" and why, never a figure and never a missing row.
# BENCH_SECONDS (default 10) sets the length of each HTTP load run (the
# /vantapredict runs are paired with /areyoubusy runs, see served_rows);
# BENCH_MODELRUNS (default 25) the run count of the whole-training runs.
# BENCH_TRAIN (quick, full or off; default quick) chooses the whole-training
# rows: quick trains each set once and the cost growth up to 10 000 rows,
# full takes the median of 5 runs and grows to 100 000 rows, off leaves them
# (and the per-family training program bench_training) out. BENCH_TRAIN_LIMIT (default 900 s quick, 3600 s full) bounds each
# training; one that runs longer gives a failure row and a fresh service.
# BENCH_GROWTH_MODELRUNS (default 5) is the run count of the cost growth rows,
# BENCH_GROWTH_SEED (default 99) the seed of their fixed-seed trainings (full
# mode takes the median of 3 service trainings per growth row).
# BENCH_CLASSIFY_SEEDS (default 3 quick, 10 full) the number of fixed seeds
# (1, 2, ...) of the two-class trainings whose mean accuracy is a row.
# BENCH_CPUS (a taskset list such as 0,1, or all) the processors that the
# serving benchmark's service and its load generator share; by default the
# first two when the machine has more, so that the service, not the load
# generator, is what runs out of processor time, as on the small machines the
# service is made for.
# BENCH_PROGRAMS (an extended regular expression, default all) the Google
# Benchmark programs that run, by file name; BENCH_MODEL_ROWS another
# model_rows program (for a build that has none, such as an older one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/release}  # another build folder may be named for a trial run
seconds=${BENCH_SECONDS:-10}
train_mode=${BENCH_TRAIN:-quick}
case "$train_mode" in
  quick) train_runs=1; growth_runs=1; growth_rows="1000 10000"; train_limit=${BENCH_TRAIN_LIMIT:-900}
    classify_seeds=${BENCH_CLASSIFY_SEEDS:-3} ;;
  full) train_runs=5; growth_runs=3; growth_rows="1000 10000 100000"; train_limit=${BENCH_TRAIN_LIMIT:-3600}
    classify_seeds=${BENCH_CLASSIFY_SEEDS:-10} ;;
  off) train_runs=0 ;;
  *) echo "BENCH_TRAIN must be quick, full or off, not $train_mode" >&2; exit 1 ;;
esac
rows=$(mktemp)
work=$(mktemp -d)
tarn_pid=""
train_pid=""
discarding_pid=""
cleanup() {
  for pid in "$tarn_pid" "$train_pid" "$discarding_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$rows" "$work"
}
trap cleanup EXIT

[ -x "$build/tarn" ] || { echo "no Release build in $build (run: make bench)" >&2; exit 1; }

add_row() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >> "$rows"; }
# The median of the numbers on standard input, one per line.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# A row for a measurement that could not be made: name, reason.
failed_row() { add_row "$1" "FAILED: $(tr '\t\n' '  ' <<< "$2" | cut -c1-120)" ""; }

# Waits up to 5 s for the service on port to answer; status 1 if it does not.
await_service() {
  for _ in $(seq 1 250); do
    curl -fs "http://127.0.0.1:$1/areyoubusy" > /dev/null 2>&1 && return 0
    sleep 0.02
  done
  return 1
}

# The serving service and its load generator run as "${pinned[@]}" command.
load_cpus=${BENCH_CPUS:-}
if [ -z "$load_cpus" ] && [ "$(nproc)" -gt 2 ]; then load_cpus=0,1; fi
[ "$load_cpus" = all ] && load_cpus=""
pinned=()
[ -n "$load_cpus" ] && pinned=(taskset -c "$load_cpus")

# --- Google Benchmark programs ------------------------------------------------
while IFS= read -r program; do
  # The per-family whole training is a training row too.
  [ "$train_mode" = off ] && [ "$(basename "$program")" = bench_training ] && continue
  echo "running $(basename "$program") ..." >&2
  if ! "$program" --benchmark_format=json --benchmark_out="$work/out.json" --benchmark_out_format=json \
      > /dev/null 2> "$work/err.txt"; then
    echo "  $(basename "$program") failed:" >&2; cat "$work/err.txt" >&2
    failed_row "$(basename "$program")" "the program failed: $(tail -n 1 "$work/err.txt")"
    continue
  fi
  # A benchmark that reported an error (its work failed) gives a failure row.
  jq -r '.benchmarks[] | select(.run_type == "iteration" and .error_occurred) |
      [.name, "FAILED: " + (.error_message // "error"), ""] | @tsv' "$work/out.json" >> "$rows"
  jq -r '
    def fixed: {"name":1,"family_index":1,"per_family_instance_index":1,"run_name":1,"run_type":1,
                "repetitions":1,"repetition_index":1,"threads":1,"iterations":1,"real_time":1,"cpu_time":1,
                "time_unit":1,"aggregate_name":1,"aggregate_unit":1,"label":1,"error_occurred":1,
                "error_message":1,"items_per_second":1,"bytes_per_second":1};
    .benchmarks[] | select(.run_type == "iteration" and (.error_occurred | not)) |
      . as $b |
      ([$b.name, $b.real_time, $b.time_unit]),
      (if $b.items_per_second then [$b.name + " items/s", $b.items_per_second, "items/s"] else empty end),
      (if $b.bytes_per_second then [$b.name + " bytes/s", $b.bytes_per_second, "bytes/s"] else empty end),
      ($b | to_entries[] | select(fixed[.key] | not) | select(.value | type == "number") |
        [$b.name + " " + .key, .value, .key])
      | @tsv' "$work/out.json" >> "$rows"
done < <(find "$build/bench" -type f -perm -u+x \( -name 'bench_*' -o -name 'tarn_bench_*' \) 2>/dev/null | sort |
         { grep -E "/[^/]*(${BENCH_PROGRAMS:-.})[^/]*$" || true; })

# --- /areyoubusy under load over keep-alive connections -----------------------
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
# wrk's latency figure (e.g. 812.00us, 1.21ms, 2.00s) in milliseconds.
to_ms() {
  awk -v v="$1" 'BEGIN {
    n = v + 0
    if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n = n; else if (v ~ /s$/) n *= 1000
    print n }'
}
# Runs wrk against one URL; adds rows for the rate and the p50/p99 latency,
# or one failure row when wrk saw error statuses or socket errors (a rate of
# failed requests is no rate of the endpoint).
wrk_rows() {
  local label=$1 url=$2 out
  local rate_name="$label (wrk, keep-alive, 2 threads, 32 connections)"
  echo "running wrk against $label for ${seconds}s ..." >&2
  if ! out=$("${pinned[@]}" wrk -t2 -c32 -d"${seconds}s" --latency "$url" 2>&1); then
    failed_row "$rate_name" "wrk failed: $out"
    return
  fi
  local errors
  errors=$(grep -E '^ *(Non-2xx or 3xx responses|Socket errors):' <<< "$out" || true)
  if [ -n "$errors" ]; then
    failed_row "$rate_name" "$errors"
    return
  fi
  add_row "$rate_name" "$(awk '/^Requests\/sec:/ {print $2}' <<< "$out")" "requests/s"
  add_row "$label p50 latency" "$(to_ms "$(awk '$1 == "50%" {print $2}' <<< "$out")")" "ms"
  add_row "$label p99 latency" "$(to_ms "$(awk '$1 == "99%" {print $2}' <<< "$out")")" "ms"
}
# A process's memory figure from /proc (VmRSS: resident now, VmHWM: peak), in kB.
memory_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

# --- the service: idle memory, one whole training, prediction load -------------
port=$(free_port)
mkdir -p "$work/tarn/models"
passphrase=$(openssl rand -hex 16)
printf 'MORAYDEBUG=0\nKUBERNETES=0\nMODELPASSPHRASE=%s\n' "$passphrase" > "$work/tarn/tarn.env"
(cd "$work/tarn" && exec "${pinned[@]}" "$build/tarn" 127.0.0.1 "$port" > stdout.txt 2> stderr.txt) &
tarn_pid=$!
add_row "serving rows: processors of the service and the load generator" "${load_cpus:-all}" \
  "of $(nproc) (BENCH_CPUS)"
await_service "$port" || true
add_row "service idle resident memory" "$(memory_kb "$tarn_pid" VmRSS)" "kB"

# Connections that arrive all at once wait in the listen backlog, not in SYN
# retries. BENCH_BURST (default 500) sets their number.
burst=${BENCH_BURST:-500}
echo "opening $burst connections to /areyoubusy at once ..." >&2
read -r _ _ _ failed _ p50 _ p99 _ _ < <("${pinned[@]}" "$build/bench/http/burst_client" 127.0.0.1 "$port" "$burst" /areyoubusy)
add_row "/areyoubusy burst of $burst simultaneous connections p50 latency" "$p50" "ms"
add_row "/areyoubusy burst of $burst simultaneous connections p99 latency" "$p99" "ms"
add_row "/areyoubusy burst of $burst simultaneous connections failures" "$failed" "connections"

# rows x inputs of the 1 000 x 8 target, widened: y = 20 + sum c x_c + 0.5 x_last^2.
write_workload() {
  awk -v rows="$1" -v inputs="$2" 'BEGIN { srand(7); printf "Date"; for (c = 1; c <= inputs; c++) printf ",x%d", c; print ",y"
    for (i = 1; i <= rows; i++) { printf "r%d", i; y = 20
      for (c = 1; c <= inputs; c++) { v = 1 + int(rand() * 1000) / 100; printf ",%.2f", v; y += c * v }
      printf ",%.4f\n", y + 0.5 * v * v } }'
}

# The 1 000 x 8 set, trained whole below and a set of the polish curve.
write_workload 1000 8 > "$work/tarn/whole.csv"

# --- the polishing budget's accuracy/time curve -------------------------------
# Fixed boosting configurations on a fixed table of data sets (first column a
# label, last the target): the 1 000 x 8 set above, the example sales data, a
# formula set and the diabetes set that ships with scikit-learn. Without
# BENCH_POLISH_CURVE=full: the build's budget and four times it; with it: the
# whole curve (250 .. 5000 evaluations and no budget), which takes long.
awk 'BEGIN { srand(5); print "Row,a,b,c,y"
  for (i = 1; i <= 300; i++) { a = int(rand() * 1000) / 100; b = int(rand() * 1000) / 100; c = int(rand() * 1000) / 100
    printf "r%d,%.2f,%.2f,%.2f,%.4f\n", i, a, b, c, 3 * a + 2 * b * c + 5 } }' > "$work/formula.csv"
curve_sets=("bench 1000x8=$work/tarn/whole.csv" "sales=$root/examples/sales.csv" "formula 300x3=$work/formula.csv")
# Debian's interpreter, where python3-sklearn installs (a python3 earlier on the
# PATH may lack it).
if /usr/bin/python3 -c 'from sklearn.datasets import load_diabetes
d = load_diabetes()
print("Row," + ",".join(d.feature_names) + ",y")
for i, (row, y) in enumerate(zip(d.data, d.target)):
    print("r%d,%s,%r" % (i, ",".join(repr(float(v)) for v in row), float(y)))' > "$work/diabetes.csv" 2> "$work/err.txt"; then
  curve_sets+=("diabetes 442x10=$work/diabetes.csv")
else
  failed_row "polish curve diabetes 442x10" "no diabetes data: $(tail -n 1 "$work/err.txt")"
fi
curve_flag=()
[ "${BENCH_POLISH_CURVE:-}" = full ] && curve_flag=(--full)
echo "measuring the polishing budget's accuracy/time curve ${curve_flag[*]} ..." >&2
if "$build/bench/gpboost/polish_curve" "${curve_flag[@]}" "${curve_sets[@]}" > "$work/curve.tsv" 2> "$work/err.txt"; then
  while IFS=$'\t' read -r set budget _ fit_seconds ratio accuracy _; do
    label="polish curve $set, budget ${budget/#0/none}"
    add_row "$label: processor time per fit" "$fit_seconds" "s"
    add_row "$label: time / last budget's" "$ratio" "ratio"
    add_row "$label: mean test accuracy" "$accuracy" "accuracy"
  done < "$work/curve.tsv"
else
  failed_row "polish curve" "$(tail -n 1 "$work/err.txt")"
fi
# The build's polish rule against a flat cap of 1000 evaluations, on the
# diabetes set split as a training splits it, over 25 configurations as a
# training at modelruns 25 draws them: a training keeps the best sub-model.
if [ -s "$work/diabetes.csv" ]; then
  echo "comparing the polish rule with a flat cap on the diabetes set ..." >&2
  rule_rows() {
    local name=$1
    shift
    if "$build/bench/gpboost/polish_curve" --tail-split --configurations=25 "$@" "diabetes=$work/diabetes.csv" \
        > "$work/curve.tsv" 2> "$work/err.txt"; then
      head -n 1 "$work/curve.tsv" | while IFS=$'\t' read -r _ _ _ fit_seconds _ accuracy best; do
        add_row "polish $name, diabetes 442x10, 25 configurations: processor time per fit" "$fit_seconds" "s"
        add_row "polish $name, diabetes 442x10, 25 configurations: mean test accuracy" "$accuracy" "accuracy"
        add_row "polish $name, diabetes 442x10, 25 configurations: best test accuracy" "$best" "accuracy"
      done
    else
      failed_row "polish $name, diabetes 442x10" "$(tail -n 1 "$work/err.txt")"
    fi
  }
  rule_rows "rule of this build" # its first line: the build's budget
  rule_rows "flat cap of 1000" --budgets=1000 --progress=0,0
fi

# Points a key's record at another stored model of the same training, so that
# /vantapredict serves that family's model (every family stores its own).
serve_model() {
  local key=$1 model=$2
  local record="$work/tarn/models/${key}_.info"
  jq --arg model "$model" '.Algo = $model' "$record" > "$record.tmp" && mv "$record.tmp" "$record"
}

# Asks url once: the answer must be model's own prediction (a number, from
# that model), not an error text, which /vantapredict answers with status 200.
# Adds the answer as a row; fails (status 1, with a failure row) otherwise.
check_prediction() {
  local label=$1 url=$2 model=$3 answer value console_before
  console_before=$(stat -c %s "$work/tarn/stdout.txt")
  answer=$(curl -fs "$url" 2>&1) || true
  if value=$(jq -er --arg model "$model" 'select(.Algo == $model) | .Vantaprediction | numbers' <<< "$answer" 2>/dev/null); then
    add_row "$label answer" "$value" "prediction"
    add_row "$label console output per answer" "$(($(stat -c %s "$work/tarn/stdout.txt") - console_before))" "bytes"
    return 0
  fi
  failed_row "$label (wrk, keep-alive, 2 threads, 32 connections)" "no prediction: $(head -c 200 <<< "$answer")"
  return 1
}

# /tarnoptimize of key's current model (50 000 + 20 000 candidates), and next
# to it the time of as many predictions of the same model held in memory
# (bench/optimize/model_rows); each the median of 3, since one request's time
# includes a database commit whose disk flush varies by milliseconds.
# inputs: the model's number of inputs.
model_rows=${BENCH_MODEL_ROWS:-$build/bench/optimize/model_rows}
optimize_rows() {
  local key=$1 model=$2 inputs=$3 answer out took times="" run
  local name="/tarnoptimize $model (50 000 + 20 000 candidates)"
  echo "optimizing $model ..." >&2
  for run in 1 2 3; do
    # The request's own time as curl measures it (connection to last byte),
    # so that starting the curl process is not counted as the service's.
    answer=$(curl -fs -w '\n%{time_total}' "http://127.0.0.1:$port/tarnoptimize?algokey=$key&constraints=Best" 2>&1) || true
    took=${answer##*$'\n'}
    answer=${answer%$'\n'*}
    if ! jq -e '.OptimizedValues.ObjectiveFunctionValue | numbers' <<< "$answer" > /dev/null 2>&1; then
      failed_row "$name" "no optimisation result: $(head -c 200 <<< "$answer")"
      times=""
      break
    fi
    times+="$took"$'\n'
  done
  [ -n "$times" ] && add_row "$name" "$(median <<< "${times%$'\n'}")" "s (median of 3)"
  local memory="70 000 in-memory predictions of $model"
  times=""
  for run in 1 2 3; do
    # The figure is the last line; a family may print its own lines first.
    if ! out=$("$model_rows" "$work/tarn/models" "$passphrase" "$model" "$inputs" 70000 2> "$work/rows.txt"); then
      failed_row "$memory" "$(cat "$work/rows.txt")"
      times=""
      break
    fi
    times+="$(tail -n 1 <<< "$out")"$'\n'
  done
  [ -n "$times" ] && add_row "$memory" "$(median <<< "${times%$'\n'}")" "s (median of 3)"
  return 0
}

# One wrk run of url for the given seconds: "requests/s p99-ms server-us" on
# success, where server-us is the service's processor time (user and system,
# from /proc) per request answered; nothing (status 1) when wrk failed or saw
# errors, which then stand in $work/wrk.txt.
wrk_once() {
  local url=$1 run_seconds=$2 out before after
  before=$(awk '{ print $14 + $15 }' "/proc/$tarn_pid/stat")
  if ! out=$("${pinned[@]}" wrk -t2 -c32 -d"${run_seconds}s" --latency "$url" 2>&1); then
    echo "wrk failed: $out" > "$work/wrk.txt"
    return 1
  fi
  after=$(awk '{ print $14 + $15 }' "/proc/$tarn_pid/stat")
  if grep -qE '^ *(Non-2xx or 3xx responses|Socket errors):' <<< "$out"; then
    grep -E '^ *(Non-2xx or 3xx responses|Socket errors):' <<< "$out" > "$work/wrk.txt"
    return 1
  fi
  awk -v ticks="$(getconf CLK_TCK)" -v used=$((after - before)) -v p99="$(to_ms "$(awk '$1 == "99%" {print $2}' <<< "$out")")" '
    /requests in/ { answered = $1 } /^Requests\/sec:/ { rate = $2 }
    END { printf "%s %s %.1f\n", rate, p99, used / ticks * 1e6 / answered }' <<< "$out"
}

# /vantapredict of model under load against /areyoubusy under the same load,
# in pairs of runs one right after the other: the machine's pace drifts within
# seconds on a shared host, so the ratio is taken per pair and the median of
# the pairs is reported (BENCH_PAIRS pairs, default 9, each run 3/10 of
# BENCH_SECONDS, at least 2 s). Every other pair runs /vantapredict first, so
# that a steady drift favours neither. Next to it the service's own processor
# time per request for both, which the load generator's share does not blur.
# The endpoint's own work for key's current model (model), in-process on one
# thread without HTTP (bench/predict/prediction_path), console lines to a file.
prediction_path=$build/bench/predict/prediction_path
path_rows() {
  local model=$1 key=$2 islogistic=$3 inputs=$4 figure
  if figure=$(cd "$work/tarn" && TARN_BENCH_PASSPHRASE="$passphrase" "$prediction_path" ./models "$key" "$islogistic" \
      "$inputs" 20000 2>&1 >> "$work/path_stdout.txt"); then
    add_row "/vantapredict $model in-process (one thread, no HTTP): time per request" "$figure" "us (best of 5 passes)"
  else
    failed_row "/vantapredict $model in-process (one thread, no HTTP)" "$(tail -n 1 <<< "$figure")"
  fi
}

pairs=${BENCH_PAIRS:-9}
pair_seconds=$(( seconds * 3 / 10 > 2 ? seconds * 3 / 10 : 2 ))
served_rows() {
  local model=$1 url=$2 pair busy served rates="" busy_rates="" ratios="" p99s="" busy_p99s="" busy_us="" served_us=""
  local rate_name="/vantapredict $model (wrk, keep-alive, 2 threads, 32 connections)"
  echo "running wrk against /areyoubusy and /vantapredict $model in $pairs pairs of ${pair_seconds}s ..." >&2
  for pair in $(seq 1 "$pairs"); do
    if (( pair % 2 == 1 )); then
      busy=$(wrk_once "http://127.0.0.1:$port/areyoubusy" "$pair_seconds") &&
        served=$(wrk_once "$url" "$pair_seconds")
    else
      served=$(wrk_once "$url" "$pair_seconds") &&
        busy=$(wrk_once "http://127.0.0.1:$port/areyoubusy" "$pair_seconds")
    fi || {
      failed_row "$rate_name" "$(cat "$work/wrk.txt")"
      return
    }
    read -r busy_rate busy_p99 busy_cpu <<< "$busy"
    read -r rate p99 cpu <<< "$served"
    busy_rates+="$busy_rate"$'\n'; rates+="$rate"$'\n'; p99s+="$p99"$'\n'; busy_p99s+="$busy_p99"$'\n'
    busy_us+="$busy_cpu"$'\n'; served_us+="$cpu"$'\n'
    ratios+="$(awk -v a="$rate" -v b="$busy_rate" 'BEGIN { print a / b }')"$'\n'
  done
  local ratio
  ratio=$(median <<< "${ratios%$'\n'}")
  add_row "/areyoubusy paired with $model (wrk, keep-alive, 2 threads, 32 connections)" "$(median <<< "${busy_rates%$'\n'}")" \
    "requests/s (median of $pairs)"
  add_row "$rate_name" "$(median <<< "${rates%$'\n'}")" "requests/s (median of $pairs)"
  add_row "/vantapredict $model / /areyoubusy, median of $pairs pairs" "$ratio" \
    "ratio (at least 0.8: $(awk -v r="$ratio" 'BEGIN { print (r >= 0.8) ? "ok" : "BELOW" }'))"
  add_row "/vantapredict $model p99 latency, median of $pairs runs" "$(median <<< "${p99s%$'\n'}")" "ms"
  add_row "/vantapredict $model p99 latency, worst of $pairs runs" "$(sort -g <<< "${p99s%$'\n'}" | tail -n 1)" "ms"
  # The yardstick's own worst tells a stall of the machine from one of the endpoint.
  add_row "/areyoubusy paired with $model p99 latency, worst of $pairs runs" \
    "$(sort -g <<< "${busy_p99s%$'\n'}" | tail -n 1)" "ms"
  add_row "/areyoubusy paired with $model: service processor time per request" "$(median <<< "${busy_us%$'\n'}")" \
    "us (median of $pairs)"
  add_row "/vantapredict $model: service processor time per request" "$(median <<< "${served_us%$'\n'}")" \
    "us (median of $pairs)"
}

# /vantapredict of model alone and with a /metrics scraper beside it, asking
# ten times a second (a Prometheus server asks every 15 s or so), in
# BENCH_PAIRS pairs, every other pair scraped first; the median of the
# per-pair ratios shows what the scraping costs the predictions.
metrics_rows() {
  local model=$1 url=$2 pair alone scraped scraper rates="" scraped_rates="" ratios=""
  local name="/vantapredict $model with a /metrics scraper at 10/s (wrk, keep-alive, 2 threads, 32 connections)"
  echo "running wrk against /vantapredict $model with and without a /metrics scraper in $pairs pairs ..." >&2
  scraped_once() {
    ( while curl -fs "http://127.0.0.1:$port/metrics" > /dev/null; do sleep 0.1; done ) &
    scraper=$!
    local figure status=0
    figure=$(wrk_once "$url" "$pair_seconds") || status=1
    kill "$scraper" 2> /dev/null; wait "$scraper" 2> /dev/null || true
    echo "$figure"
    return $status
  }
  for pair in $(seq 1 "$pairs"); do
    if (( pair % 2 == 1 )); then
      alone=$(wrk_once "$url" "$pair_seconds") && scraped=$(scraped_once)
    else
      scraped=$(scraped_once) && alone=$(wrk_once "$url" "$pair_seconds")
    fi || {
      failed_row "$name" "$(cat "$work/wrk.txt")"
      return
    }
    read -r alone_rate _ _ <<< "$alone"
    read -r scraped_rate _ _ <<< "$scraped"
    rates+="$alone_rate"$'\n'; scraped_rates+="$scraped_rate"$'\n'
    ratios+="$(awk -v a="$scraped_rate" -v b="$alone_rate" 'BEGIN { print a / b }')"$'\n'
  done
  add_row "/vantapredict $model without a /metrics scraper (wrk, keep-alive, 2 threads, 32 connections)" \
    "$(median <<< "${rates%$'\n'}")" "requests/s (median of $pairs)"
  add_row "$name" "$(median <<< "${scraped_rates%$'\n'}")" "requests/s (median of $pairs)"
  add_row "/vantapredict $model with / without a /metrics scraper, median of $pairs pairs" \
    "$(median <<< "${ratios%$'\n'}")" "ratio"
}

# /predictrows of a 100 000-row CSV body of two inputs (one request, the rows
# predicted from the model held in memory, median of 10) against the same rows
# sent to /vantapredict one request each (wrk cycling through them). Rows: the
# batch's rows/s, its rows per second of the service's processor time (the
# batch runs on one thread: rows/s per core; the processor time of all 10
# runs, as /proc counts it in clock ticks), the growth of the service's
# resident memory over those runs and the one-request-each rate.
# Every batch row must come back predicted, or the row is a failure.
batch_body="$work/rows100k.csv"
batch_rows() {
  local model=$1 url="http://127.0.0.1:$port/predictrows?algokey=bench_json&islogistic=0"
  local name="/predictrows $model, 100 000-row CSV body" took times="" before after run predicted out
  [ -s "$batch_body" ] || awk 'BEGIN { print "a,b"
    for (i = 0; i < 100000; i++) printf "%.2f,%.1f\n", 1 + (i % 5900) / 100, (i * 7) % 11 }' > "$batch_body"
  echo "sending $model a 100 000-row body ..." >&2
  local memory_before
  memory_before=$(memory_kb "$tarn_pid" VmRSS)
  before=$(awk '{ print $14 + $15 }' "/proc/$tarn_pid/stat")
  for run in $(seq 1 10); do
    if ! took=$("${pinned[@]}" curl -fs -o "$work/batch.csv" -w '%{time_total}' --data-binary @"$batch_body" \
        -H 'Content-Type: text/csv' "$url" 2>&1); then
      failed_row "$name" "the request failed: $took"
      return 0
    fi
    # Row,a,b,Vantaprediction,Error: a prediction and no error on every row.
    predicted=$(awk -F, 'NR > 1 && $4 != "" && $5 == "" { n++ } END { print n + 0 }' "$work/batch.csv")
    if [ "$predicted" != 100000 ]; then
      failed_row "$name" "$predicted of 100000 rows predicted: $(sed -n 2p "$work/batch.csv" | head -c 200)"
      return 0
    fi
    times+="$took"$'\n'
  done
  after=$(awk '{ print $14 + $15 }' "/proc/$tarn_pid/stat")
  add_row "$name: rows/s" "$(median <<< "${times%$'\n'}" | awk '{ printf "%.0f", 100000 / $1 }')" \
    "rows/s (one request, median of 10)"
  add_row "$name: rows per second of service processor time" \
    "$(awk -v hz="$(getconf CLK_TCK)" -v used=$((after - before)) 'BEGIN { if (used > 0) printf "%.0f", 10 * 100000 * hz / used; else print "n/a" }')" \
    "rows/s per core (10 requests)"
  add_row "$name: service resident memory growth over 10 requests" \
    "$(($(memory_kb "$tarn_pid" VmRSS) - memory_before))" "kB (the body is $(($(stat -c %s "$batch_body") / 1024)) kB)"
  # The same rows, one /vantapredict request each.
  cat > "$work/rows.lua" <<LUA
rows = {}
for line in io.lines("$batch_body") do rows[#rows + 1] = line end
table.remove(rows, 1)
next_row = 0
request = function()
  next_row = next_row % #rows + 1
  return wrk.format("GET", "/vantapredict?algokey=bench_json&islogistic=0&inputdata=" .. rows[next_row])
end
LUA
  name="/vantapredict $model, the same rows one request each (wrk, keep-alive, 2 threads, 32 connections)"
  if ! out=$("${pinned[@]}" wrk -t2 -c32 -d"${seconds}s" -s "$work/rows.lua" "http://127.0.0.1:$port" 2>&1); then
    failed_row "$name" "wrk failed: $out"
  elif grep -qE '^ *(Non-2xx or 3xx responses|Socket errors):' <<< "$out"; then
    failed_row "$name" "$(grep -E '^ *(Non-2xx or 3xx responses|Socket errors):' <<< "$out")"
  else
    add_row "$name" "$(awk '/^Requests\/sec:/ { print $2 }' <<< "$out")" "rows/s"
  fi
  return 0
}

if command -v wrk > /dev/null; then
  wrk_rows "/areyoubusy" "http://127.0.0.1:$port/areyoubusy"
  # Regression: y = 3a + 2b + 7; every regression family's model in turn.
  awk 'BEGIN { print "Date,a,b,y"; for (i = 1; i <= 60; i++) { b = (i * 7) % 11; print "d" i "," i "," b "," 3 * i + 2 * b + 7 } }' \
    > "$work/tarn/bench.csv"
  echo "training the prediction benchmark's regression models ..." >&2
  curl -fs "http://127.0.0.1:$port/training?csvfile=bench.csv&depvar=y&modelruns=1" > "$work/bench.txt" ||
    failed_row "regression training for the prediction benchmark" "$(head -c 200 "$work/bench.txt")"
  for suffix in lgr lrg gp gb rdg; do
    model="bench_json$suffix"
    if [ ! -f "$work/tarn/models/$model" ]; then
      failed_row "/vantapredict $model (wrk, keep-alive, 2 threads, 32 connections)" "no model stored"
      continue
    fi
    serve_model bench_json "$model"
    url="http://127.0.0.1:$port/vantapredict?algokey=bench_json&inputdata=10,5&islogistic=0"
    check_prediction "/vantapredict $model" "$url" "$model" && served_rows "$model" "$url" &&
      path_rows "$model" bench_json 0 10,5
    optimize_rows bench_json "$model" 2
    # Many rows in one request: a linear and a formula model.
    case $suffix in lgr | gp) batch_rows "$model" ;; esac
  done
  # The database endpoints beside /vantapredict, and /vantapredict's p99 while
  # idle and slow connections are held open (bench/http/serving_limits.sh).
  if [ -f "$work/tarn/models/bench_json_.info" ]; then
    BENCH_CPUS="$load_cpus" "$root/bench/http/serving_limits.sh" "$build" "$port" \
      "http://127.0.0.1:$port/vantapredict?algokey=bench_json&inputdata=10,5&islogistic=0" bench_json "$seconds" \
      >> "$rows" || failed_row "serving limits" "bench/http/serving_limits.sh failed"
  fi
  if [ -f "$work/tarn/models/bench_jsonlrg" ]; then
    serve_model bench_json bench_jsonlrg
    metrics_rows bench_jsonlrg "http://127.0.0.1:$port/vantapredict?algokey=bench_json&inputdata=10,5&islogistic=0"
  fi
  # Two classes: failure when a + b is large; the logistic and network models.
  awk 'BEGIN { srand(11); print "Date,a,b,failure"
    for (i = 1; i <= 80; i++) { a = int(rand() * 100) / 10; b = int(rand() * 100) / 10
      print "d" i "," a "," b "," (a + b > 10 ? 1 : 0) } }' > "$work/tarn/classes.csv"
  echo "training the prediction benchmark's two-class models ..." >&2
  curl -fs "http://127.0.0.1:$port/training?csvfile=classes.csv&depvar=failure&modelruns=1&classify=1" \
    > "$work/classes.txt" ||
    failed_row "two-class training for the prediction benchmark" "$(head -c 200 "$work/classes.txt")"
  for suffix in lgt nn; do
    model="classes_json$suffix"
    if [ ! -f "$work/tarn/models/$model" ]; then
      failed_row "/vantapredict $model (wrk, keep-alive, 2 threads, 32 connections)" "no model stored"
      continue
    fi
    serve_model classes_json "$model"
    url="http://127.0.0.1:$port/vantapredict?algokey=classes_json&inputdata=6.5,5&islogistic=1"
    check_prediction "/vantapredict $model" "$url" "$model" && served_rows "$model" "$url" &&
      path_rows "$model" classes_json 1 6.5,5
    optimize_rows classes_json "$model" 2
  done
  add_row "service resident memory after serving every family's model" "$(memory_kb "$tarn_pid" VmRSS)" "kB"
  # A network's answer echoes its whole text on the console, a few kB each:
  # under load, how fast the console's file takes them sets the pace. The same
  # model served by a second service whose console goes to /dev/null shows
  # the pace of the service's own work.
  if [ -f "$work/tarn/models/classes_jsonnn" ]; then
    serve_model classes_json classes_jsonnn
    main_port=$port main_pid=$tarn_pid
    port=$(free_port)
    (cd "$work/tarn" && exec "${pinned[@]}" "$build/tarn" 127.0.0.1 "$port" > /dev/null 2> stderr_discarding.txt) &
    discarding_pid=$!
    tarn_pid=$discarding_pid
    await_service "$port" || true
    url="http://127.0.0.1:$port/vantapredict?algokey=classes_json&inputdata=6.5,5&islogistic=1"
    if curl -fs "$url" 2>&1 | jq -e 'select(.Algo == "classes_jsonnn") | .Vantaprediction | numbers' > /dev/null 2>&1; then
      served_rows "classes_jsonnn (console to /dev/null)" "$url"
    else
      failed_row "/vantapredict classes_jsonnn (console to /dev/null)" "no prediction from the second service"
    fi
    kill "$discarding_pid" 2>/dev/null || true
    wait "$discarding_pid" 2>/dev/null || true
    discarding_pid=""
    port=$main_port tarn_pid=$main_pid
  fi
else
  add_row "HTTP load (wrk not installed)" "n/a" "requests/s"
fi

# --- whole trainings against the scikit-learn yardstick ----------------------
# A service of its own, so that a training cut off at the time limit (the
# service goes on with it) can be replaced by a fresh one without disturbing
# the rows above.
modelruns=${BENCH_MODELRUNS:-25}
growth_modelruns=${BENCH_GROWTH_MODELRUNS:-5}
growth_seed=${BENCH_GROWTH_SEED:-99}  # seed of the fixed-seed growth trainings
growth_limit=${BENCH_GROWTH_LIMIT:-15}
peer="$root/bench/train/peer_search.py"
peer_python=${BENCH_PYTHON:-/usr/bin/python3}  # Debian's, with python3-sklearn
train_dir="$work/training"
train_port=""

start_training_service() {
  train_port=$(free_port)
  (cd "$train_dir" && exec "$build/tarn" 127.0.0.1 "$train_port" >> stdout.txt 2>> stderr.txt) &
  train_pid=$!
  await_service "$train_port" && return 0
  echo "the training service did not start" >&2
  return 1
}
stop_training_service() {
  kill "$train_pid" 2>/dev/null || true
  wait "$train_pid" 2>/dev/null || true
  train_pid=""
}

# One /training of a CSV file in the service's folder. Sets trained_seconds
# and trained_accuracy (the record's Forecastaccuracy) and returns 0, or sets
# train_failure and returns 1. A training that passes the time limit is cut
# off and the service replaced.
timed_training() {
  local csv=$1 depvar=$2 runs=$3 classify=$4 answer="$work/answer.txt" began ended status=0
  echo "  /training $csv, modelruns $runs ..." >&2
  began=$(date +%s.%N)
  curl -fs --max-time "$train_limit" \
    "http://127.0.0.1:$train_port/training?csvfile=$csv&depvar=$depvar&modelruns=$runs&classify=$classify" \
    > "$answer" 2>&1 || status=$?
  ended=$(date +%s.%N)
  if [ "$status" = 28 ]; then
    train_failure="over the limit of ${train_limit} s"
    stop_training_service
    start_training_service || train_failure="$train_failure; the service did not start again"
    return 1
  fi
  if [ "$status" != 0 ]; then
    train_failure="the request failed (curl status $status): $(head -c 200 "$answer")"
    return 1
  fi
  # The answer is an echo line and then the record of the winning model.
  if ! trained_accuracy=$(sed -n '2,$p' "$answer" |
      jq -er 'select(.Algo | type == "string" and . != "") | .Forecastaccuracy | numbers' 2> /dev/null); then
    train_failure="no model record with an accuracy in the answer: $(head -c 200 "$answer")"
    return 1
  fi
  trained_seconds=$(awk -v a="$began" -v b="$ended" 'BEGIN {print b - a}')
}


# train_rows NAME CSV DEPVAR CLASSIFY: train_runs fresh trainings of the set
# (a copy under a new name each, so that no run starts from a model an earlier
# run stored), rows for the median time and accuracy, or one failure row.
train_rows() {
  local name=$1 csv=$2 depvar=$3 classify=$4 run times="" accuracies=""
  for run in $(seq 1 "$train_runs"); do
    cp "$train_dir/$csv.csv" "$train_dir/${csv}_$run.csv"
    if ! timed_training "${csv}_$run.csv" "$depvar" "$modelruns" "$classify"; then
      failed_row "$name time" "run $run: $train_failure"
      return 1
    fi
    times+="$trained_seconds"$'\n'
    accuracies+="$trained_accuracy"$'\n'
  done
  add_row "$name time" "$(median <<< "${times%$'\n'}")" "s (median of $train_runs)"
  add_row "$name accuracy" "$(median <<< "${accuracies%$'\n'}")" "Forecastaccuracy (median of $train_runs)"
}

# peer_rows NAME COMMAND CSV UNIT: the yardstick's search, train_runs times.
peer_rows() {
  local name=$1 command=$2 csv=$3 unit=$4 run out times="" accuracies="" seconds accuracy models
  for run in $(seq 1 "$train_runs"); do
    if ! out=$("$peer_python" "$peer" "$command" "$train_dir/$csv.csv" 2>&1) ||
        ! read -r seconds accuracy models <<< "$out" || ! [[ "$accuracy" =~ ^[0-9.]+$ ]]; then
      failed_row "$name time" "run $run: $out"
      return 1
    fi
    times+="$seconds"$'\n'
    accuracies+="$accuracy"$'\n'
  done
  add_row "$name time" "$(median <<< "${times%$'\n'}")" "s (median of $train_runs, $models models)"
  add_row "$name accuracy" "$(median <<< "${accuracies%$'\n'}")" "$unit (median of $train_runs)"
}

# grouped "10 000" for 10000
grouped() { sed -E ':a; s/([0-9])([0-9]{3})($| )/\1 \2\3/; ta' <<< "$1"; }

# growth_ratio_rows LABEL TIMES [report]: per step of growth_rows the ratio of
# the times (an associative array by "<rows>x8") with the check that it is at
# most growth_limit, or a failure row when a time of the pair is missing. With
# "report" the ratio is shown unchecked: trainings that draw their
# configurations from the clock fit different ones at each size.
growth_ratio_rows() {
  local label=$1 previous="" r name a b ratio verdict mode=${3:-check}
  local -n times_of=$2
  for r in $growth_rows; do
    if [ -n "$previous" ]; then
      name="$label $(grouped "$r") / $(grouped "$previous") rows"
      a=${times_of[${previous}x8]}; b=${times_of[${r}x8]}
      if [ -z "$a" ] || [ -z "$b" ]; then
        failed_row "$name" "a training of the pair failed"
      else
        ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { print b / a }')
        if [ "$mode" = report ]; then
          add_row "$name" "$ratio" "x (clock-drawn configurations, not checked: the fixed-seed rows are)"
        else
          verdict=$(awk -v q="$ratio" -v l="$growth_limit" 'BEGIN { print (q <= l) ? "ok" : "WORSE THAN LINEAR" }')
          add_row "$name" "$ratio" "x (at most $growth_limit per 10x rows: $verdict)"
        fi
      fi
    fi
    previous=$r
  done
}

if [ "$train_mode" != off ]; then
  mkdir -p "$train_dir/models"
  cp "$work/tarn/tarn.env" "$train_dir/tarn.env"
  if ! start_training_service; then
    failed_row "whole trainings" "the training service did not start: $(tail -n 1 "$train_dir/stderr.txt")"
  else
    echo "whole trainings ($train_mode: $train_runs run(s) each, at most $train_limit s each) ..." >&2
    # The yardstick's data sets come with scikit-learn.
    have_peer=1
    for set in diabetes cancer; do
      if ! out=$("$peer_python" "$peer" "$set" "$train_dir/$set.csv" 2>&1); then
        failed_row "scikit-learn data set $set" "$out"
        have_peer=0
      fi
    done

    if [ "$have_peer" = 1 ]; then
      # Regression, 442 rows x 10 inputs.
      train_rows "/training diabetes 442 x 10, modelruns $modelruns" diabetes y 0
      peer_rows "scikit-learn plain-model search, diabetes 442 x 10" regress diabetes "Forecastaccuracy"
      # Two classes, 569 rows x 30 inputs.
      train_rows "/training breast cancer 569 x 30 two-class, modelruns $modelruns" cancer y 1
      peer_rows "scikit-learn logistic and network search, breast cancer 569 x 30" classify cancer "share right"
    fi

    # Regression, 1 000 rows x 8 inputs, once.
    cp "$work/tarn/whole.csv" "$train_dir/whole.csv"
    whole_name="/training 1 000 rows x 8 columns, modelruns $modelruns"
    memory_name="service peak resident memory (after the training)"
    if timed_training whole.csv y "$modelruns" 0; then
      add_row "$whole_name" "$trained_seconds" "s"
      add_row "$memory_name" "$(memory_kb "$train_pid" VmHWM)" "kB"
    else
      failed_row "$whole_name" "$train_failure"
      failed_row "$memory_name" "the training failed"
    fi

    # Cost growth: time against rows (8 inputs) and against inputs (1 000 rows),
    # the median of growth_runs trainings (a fresh copy of the file each). The
    # service draws each training's configurations from the clock, so these
    # times mix the cost of rows with that of the configurations drawn; the
    # fixed-seed rows below separate the two.
    declare -A growth_time=()
    for shape in $(for r in $growth_rows; do echo "${r}x8"; done) 1000x4 1000x16 1000x64; do
      r=${shape%x*}; c=${shape#*x}
      [ -n "${growth_time[$shape]+set}" ] && continue
      write_workload "$r" "$c" > "$train_dir/growth_$shape.csv"
      name="cost growth: /training $(grouped "$r") rows x $c inputs, modelruns $growth_modelruns"
      growth_time[$shape]=""
      times=""
      for run in $(seq 1 "$growth_runs"); do
        cp "$train_dir/growth_$shape.csv" "$train_dir/growth_${shape}_$run.csv"
        if ! timed_training "growth_${shape}_$run.csv" y "$growth_modelruns" 0; then
          failed_row "$name" "run $run: $train_failure"
          times=""
          break
        fi
        times+="$trained_seconds"$'\n'
      done
      if [ -n "$times" ]; then
        growth_time[$shape]=$(median <<< "${times%$'\n'}")
        add_row "$name" "${growth_time[$shape]}" "s (median of $growth_runs)"
      fi
    done
    # The service draws each training's configurations from the clock, so
    # these ratios also move with the configurations drawn; the check that
    # time grows no faster than the rows is made on the fixed-seed rows below.
    growth_ratio_rows "cost growth: time ratio" growth_time report
  fi
  stop_training_service

  # The same trainings outside the service from fixed seeds: every row count
  # draws the same configurations, so the ratios are the cost of the rows
  # alone. Processor time (all threads) of the whole training, loading
  # included; a training in which a family failed gives a failure row.
  declare -A fixed_time=()
  for r in $growth_rows; do
    name="cost growth, fixed seed $growth_seed: processor time of a training, $(grouped "$r") rows x 8 inputs, modelruns $growth_modelruns"
    fixed_time[${r}x8]=""
    [ -f "$train_dir/growth_${r}x8.csv" ] || write_workload "$r" 8 > "$train_dir/growth_${r}x8.csv"
    echo "  fixed-seed training of $r rows ..." >&2
    if out=$("$build/bench/train/training_growth" "$train_dir/growth_${r}x8.csv" y "$growth_modelruns" "$growth_seed" 2>&1) &&
        total=$(awk -F'\t' '$1 == "total" && $4 ~ /^[0-9.]+$/ { print $3 }' <<< "$out") && [ -n "$total" ]; then
      fixed_time[${r}x8]=$total
      add_row "$name" "$total" "s"
    else
      failed_row "$name" "$(grep -m1 -i 'fail\|usage\|error' <<< "$out" || tail -n 1 <<< "$out")"
    fi
  done
  growth_ratio_rows "cost growth check, fixed seed $growth_seed: processor time ratio" fixed_time

  # Two-class trainings of the breast cancer set outside the service from the
  # fixed seeds 1 .. classify_seeds, each drawing as the service started with
  # that TARN_TEST_SEED: the mean accuracy compares builds without the spread
  # of clock-seeded draws. Every seed's training must store a model.
  name="/training breast cancer 569 x 30 two-class, modelruns $modelruns, fixed seeds 1-$classify_seeds"
  if [ ! -f "$train_dir/cancer.csv" ]; then
    failed_row "$name mean accuracy" "no breast cancer data set (scikit-learn)"
  else
    echo "  fixed-seed two-class trainings, seeds 1-$classify_seeds ..." >&2
    if out=$("$build/bench/train/classification_seeds" "$train_dir/cancer.csv" y "$modelruns" 1 "$classify_seeds" 2>&1) &&
        [ "$(awk -F'\t' '$1 ~ /^[0-9]+$/ && $4 ~ /^[0-9.]+$/' <<< "$out" | wc -l)" = "$classify_seeds" ] &&
        read -r cpu accuracy < <(awk -F'\t' '$1 == "mean" { print $2, $4 }' <<< "$out") && [ -n "$accuracy" ]; then
      add_row "$name mean accuracy" "$accuracy" "Forecastaccuracy (mean of $classify_seeds)"
      add_row "$name processor time" "$cpu" "s per training (all threads)"
    else
      failed_row "$name mean accuracy" "$(grep -m1 -i 'fail\|usage\|error' <<< "$out" || tail -n 1 <<< "$out")"
    fi
  fi
fi

# --- files past the data limit: refused within it, the service serving on ---
# (scripts/bench_limits.sh; BENCH_LIMITS=off leaves it out)
if [ "${BENCH_LIMITS:-on}" != off ]; then
  echo "data limit: a file past TARNMAXDATA, /dev/zero and a 2 GB file ..." >&2
  "$root/scripts/bench_limits.sh" "$build" >> "$rows" || failed_row "data limit" "the script failed"
fi

# --- the extended competition on real data against scikit-learn and XGBoost ---
# (scripts/bench_realdata.sh; BENCH_REALDATA=off leaves it out)
if [ "${BENCH_REALDATA:-on}" != off ]; then
  echo "real data: families=all against the default models of scikit-learn and XGBoost ..." >&2
  "$root/scripts/bench_realdata.sh" "$build" >> "$rows" || failed_row "real data comparison" "the script failed"
fi

# --- large files in both competitions against HistGradientBoosting and XGBoost ---
# (scripts/bench_large.sh: the same rows of 10 000, 100 000 and 1 000 000 x 10
# for each mode, the peers once a size; BENCH_LARGE_SPEC=off leaves the
# standard competition out, as BENCH_TRAIN=off does, BENCH_LARGE_ALL=off the
# extended one)
large_modes=""
if [ "${BENCH_LARGE_SPEC:-on}" != off ] && [ "$train_mode" != off ]; then large_modes="spec:5"; fi
if [ "${BENCH_LARGE_ALL:-on}" != off ]; then large_modes="$large_modes all:"; fi
if [ -n "${large_modes// /}" ]; then
  echo "large files ($large_modes): trainings of up to a million rows against HistGradientBoosting and XGBoost ..." >&2
  BENCH_LARGE_MODES="$large_modes" "$root/scripts/bench_large.sh" "$build" >> "$rows" ||
    failed_row "large files" "the script failed"
fi

# --- summary --------------------------------------------------------------------
# bench/reference.tsv: "row name<TAB>reference row name" per line, # comments.
reference="$root/bench/reference.tsv"
[ -f "$reference" ] || reference=/dev/null
awk -F'\t' -v reference="$reference" '
  FILENAME == reference { if ($0 !~ /^#/ && NF >= 2) ref[$1] = $2; next }
  {
    n++; name[n] = $1; raw[n] = $2; unit[n] = $3
    if ($2 ~ /^[0-9.eE+-]+$/) value[$1] = $2
  }
  END {
    w1 = length("name"); w2 = length("figure"); w3 = length("unit")
    for (i = 1; i <= n; i++) {
      fig[i] = (raw[i] ~ /^[0-9.eE+-]+$/) ? sprintf("%.6g", raw[i]) : raw[i]
      rat[i] = ""
      if ((name[i] in ref) && (name[i] in value) && (ref[name[i]] in value) && value[ref[name[i]]] + 0 != 0)
        rat[i] = sprintf("%.2f x %s", value[name[i]] / value[ref[name[i]]], ref[name[i]])
      if (length(name[i]) > w1) w1 = length(name[i])
      if (length(fig[i]) > w2) w2 = length(fig[i])
      if (length(unit[i]) > w3) w3 = length(unit[i])
    }
    fmt = "%-" w1 "s  %" w2 "s  %-" w3 "s  %s\n"
    printf fmt, "name", "figure", "unit", "ratio"
    for (i = 1; i <= n; i++) printf fmt, name[i], fig[i], unit[i], rat[i]
  }' "$reference" "$rows"
