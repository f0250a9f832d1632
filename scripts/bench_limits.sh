#!/usr/bin/env bash
# Files past the data limit: a service with TARNMAXDATA set (256 MiB by
# default) is asked to train on a file just past the limit, on /dev/zero and
# on a 2 GB CSV file; each must be refused with the limit named while the
# service's peak resident memory stays within the limit, and the service must
# still train a small file afterwards. Every case runs in a service of its own,
# so that its peak is its own. Prints summary rows for scripts/bench.sh, one per
# line: name<TAB>figure<TAB>unit. Run by bench.sh; alone:
#
#   scripts/bench_limits.sh [build folder]      (default build/release)
#
# BENCH_LIMITS_BYTES (default 268435456) the service's TARNMAXDATA.
# BENCH_LIMITS_BIG (default 2147483648) the size of the big CSV file in bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BENCH_BUILD:-$root/build/release}}
limit_bytes=${BENCH_LIMITS_BYTES:-268435456}
big_bytes=${BENCH_LIMITS_BIG:-2147483648}
work=$(mktemp -d)
tarn_pid=""
trap 'stop_tarn; rm -rf "$work"' EXIT
# shellcheck source=scripts/start_tarn.sh
. "$root/scripts/start_tarn.sh"


[ -x "$build/tarn" ] || { failed "data limit" "no tarn in $build"; exit 0; }
build=$(cd "$build" && pwd)  # the service starts in a folder of its own
limit_kb=$((limit_bytes / 1024))

# rows of 10 inputs and a target, all alike: what matters here is the size.
write_rows() {
  printf 'Row,x1,x2,x3,x4,x5,x6,x7,x8,x9,x10,y\n'
  yes 'r,1.25,2.5,3.75,4.5,5.25,6.5,7.75,8.5,9.25,0.5,12.125' | head -n "$1" || true  # yes ends on SIGPIPE
}
# Rows the limit holds about: the reader reserves about 16 bytes a cell and
# 150 a row (src/data/data_budget.h); 1.5 times as many is just past it.
past_rows=$((limit_bytes / (11 * 16 + 150) * 3 / 2))
write_rows "$past_rows" > "$work/past.csv"
{ write_rows 1; yes 'r,1.25,2.5,3.75,4.5,5.25,6.5,7.75,8.5,9.25,0.5,12.125'; } | head -c "$big_bytes" > "$work/big.csv" || true
{ write_rows 2000 || true; } | awk -F, 'NR == 1 { print; next } { srand(NR); x = rand() * 10; printf "r%d,%.3f,2.5,3.75,4.5,5.25,6.5,7.75,8.5,9.25,0.5,%.3f\n", NR, x, 3 * x + 1 }' > "$work/small.csv"

refusal_case() {
  local title=$1 file=$2
  rm -rf "$work/tarn"
  mkdir -p "$work/tarn/models"
  printf 'MORAYDEBUG=1\nTARNMAXDATA=%s\nMODELPASSPHRASE=%s\n' "$limit_bytes" \
    "$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')" > "$work/tarn/tarn.env"
  if ! start_tarn "$build" "$work/tarn"; then
    failed "data limit, $title" "the service did not start"
    return
  fi
  echo "  data limit: $title ..." >&2
  local began ended answer status=0
  began=$(date +%s.%N)
  answer=$(curl -s --max-time 600 "http://127.0.0.1:$port/training?csvfile=$file&depvar=y&modelruns=1") || status=$?
  ended=$(date +%s.%N)
  local peak after
  peak=$(memory_kb "$tarn_pid" VmHWM)
  if [ "$status" != 0 ] || [[ "$answer" != *TARNMAXDATA* && "$answer" != *Error* ]]; then
    failed "data limit, $title: refusal" "status $status: $(head -c 200 <<< "$answer")"
  else
    row "data limit, $title: answer" "$(sed -n '2,$p' <<< "$answer" | head -c 160 | tr '\t\n' '  ')" ""
    row "data limit, $title: the console's reason" "$(grep -a -m1 'ERROR Opening File\|TARNMAXDATA' "$work/tarn/stdout.txt" | head -c 160 | tr '\t' ' ')" ""
    row "data limit, $title: time to the answer" "$(awk -v a="$began" -v b="$ended" 'BEGIN { print b - a }')" "s"
    row "data limit, $title: TARN peak resident memory" "$peak" "kB (limit TARNMAXDATA $limit_kb kB)"
  fi
  cp "$work/small.csv" "$work/tarn/small.csv"
  answer=$(curl -s --max-time 600 "http://127.0.0.1:$port/training?csvfile=small.csv&depvar=y&modelruns=1") || true
  after=$(memory_kb "$tarn_pid" VmRSS)
  if sed -n '2,$p' <<< "$answer" | jq -e 'select(.Algo != "")' > /dev/null 2>&1; then
    row "data limit, $title: a small training afterwards" "trained" "(resident memory then $after kB)"
  else
    failed "data limit, $title: a small training afterwards" "$(head -c 200 <<< "$answer")"
  fi
  stop_tarn
}

refusal_case "a file just past the limit ($past_rows rows x 10)" "$work/past.csv"
refusal_case "/dev/zero" "/dev/zero"
refusal_case "a $((big_bytes / 1048576)) MiB CSV file" "$work/big.csv"
