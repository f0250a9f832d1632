#!/usr/bin/env bash
# The service's database endpoints and its connection limits under load; run by
# scripts/bench.sh against its serving service, and runnable alone against any
# service (another build's, to compare):
#
#   bench/http/serving_limits.sh <build> <port> <vantapredict-url> <algokey> <seconds>
#
# Prints summary rows (name, figure, unit; tab-separated) on standard output:
#  - /vantapredict, /algoinfo and /getalgokeys at 16 keep-alive connections
#    (wrk, 2 threads), one run each right after the other: requests/s and p99;
#  - /vantapredict at 32 connections plain, then with BENCH_IDLE (default
#    10 000) idle and BENCH_SLOW (default 2 000) slow connections held open by
#    held_connections (a slow one sends its head a byte a second and is cut
#    off by the head deadline, then opened again; they begin one after the
#    other over ten seconds, and the load runs once all have begun): p99 of
#    both, side by side,
#    what became of the held connections, and the service's threads, resident
#    memory and processor time (before the load runs) while it holds them.
# A load run with error statuses or socket errors gives a FAILED row.
# BENCH_CPUS as for scripts/bench.sh (the service is not pinned here; wrk is).
set -euo pipefail
build=$1 port=$2 predict_url=$3 algokey=$4 seconds=$5
idle=${BENCH_IDLE:-10000}
slow=${BENCH_SLOW:-2000}
pinned=()
[ -n "${BENCH_CPUS:-}" ] && [ "${BENCH_CPUS}" != all ] && pinned=(taskset -c "$BENCH_CPUS")
base="http://127.0.0.1:$port"
tarn_pid=$(ss -Hltnp "sport = :$port" 2>/dev/null | grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2 || true)

row() { printf '%s\t%s\t%s\n' "$1" "$2" "$3"; }
failed_row() { row "$1" "FAILED: $(tr '\t\n' '  ' <<< "$2" | cut -c1-120)" ""; }
to_ms() { awk '{ v = $1; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v) }
  else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 }; printf "%.3f\n", v }' <<< "$1"; }

# wrk against url with the given connections: rows for the rate and the p99.
load_rows() {
  local label=$1 url=$2 connections=$3 out
  local name="$label (wrk, keep-alive, 2 threads, $connections connections)"
  echo "running wrk against $label for ${seconds}s ..." >&2
  if ! out=$("${pinned[@]}" wrk -t2 -c"$connections" -d"${seconds}s" --latency "$url" 2>&1); then
    failed_row "$name" "wrk failed: $out"
    return 1
  fi
  if grep -qE '^ *(Non-2xx or 3xx responses|Socket errors):' <<< "$out"; then
    failed_row "$name" "$(grep -E '^ *(Non-2xx or 3xx responses|Socket errors):' <<< "$out")"
    return 1
  fi
  row "$name" "$(awk '/^Requests\/sec:/ { print $2 }' <<< "$out")" "requests/s"
  row "$label p99 latency, $connections connections" "$(to_ms "$(awk '$1 == "99%" {print $2}' <<< "$out")")" \
    "ms"
}

# Each endpoint must answer what it is for before it is measured.
check() {
  local label=$1 url=$2 filter=$3 answer
  answer=$(curl -fs "$url" 2>&1) || true
  if ! jq -e "$filter" <<< "$answer" > /dev/null 2>&1; then
    failed_row "$label" "unexpected answer: $(head -c 200 <<< "$answer")"
    return 1
  fi
}

check "/vantapredict" "$predict_url" '.Vantaprediction | numbers' &&
  load_rows "/vantapredict (beside the database endpoints)" "$predict_url" 16 || true
check "/algoinfo" "$base/algoinfo?algokey=$algokey" ".Algokey == \"$algokey\"" &&
  load_rows "/algoinfo" "$base/algoinfo?algokey=$algokey" 16 || true
check "/getalgokeys" "$base/getalgokeys?algokey=all" '.TARNALGOKEYS | arrays' &&
  load_rows "/getalgokeys" "$base/getalgokeys?algokey=all" 16 || true

# --- held idle and slow connections -------------------------------------------
check "/vantapredict" "$predict_url" '.Vantaprediction | numbers' || exit 0
load_rows "/vantapredict plain" "$predict_url" 32 || true
held_label="/vantapredict with $idle idle and $slow slow connections held"
hold_seconds=$((seconds + 30))
held_out=$(mktemp)
trap 'rm -f "$held_out"' EXIT
# One descriptor per held connection: the hard limit is what the client may have.
(ulimit -n "$(ulimit -Hn)" && exec "$build/bench/http/held_connections" 127.0.0.1 "$port" "$idle" "$slow" \
   "$hold_seconds") > "$held_out" &
held_pid=$!
for _ in $(seq 1 600); do
  grep -q '^ready' "$held_out" && break
  sleep 0.1
done
if ! grep -q '^ready' "$held_out"; then
  failed_row "$held_label" "the connections could not be opened"
  kill "$held_pid" 2>/dev/null || true
  exit 0
fi
# Every slow connection has begun ten seconds after the start; meanwhile the
# service's processor time tells what holding them costs without any load.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$tarn_pid/stat" 2>/dev/null || echo 0; }
[ -n "$tarn_pid" ] && ticks_before=$(cpu_ticks) held_since=$(date +%s.%N)
sleep 10
if [ -n "$tarn_pid" ]; then
  row "service processor time while holding $idle idle and $slow slow connections (no load)" \
    "$(awk -v a="$ticks_before" -v b="$(cpu_ticks)" -v t0="$held_since" -v t1="$(date +%s.%N)" \
       -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f\n", (b - a) / hz * 1000 / (t1 - t0) }')" \
    "ms per second"
  row "service threads while holding $idle idle and $slow slow connections" \
    "$(awk '$1 == "Threads:" { print $2 }' "/proc/$tarn_pid/status")" "threads"
  row "service resident memory while holding $idle idle and $slow slow connections" \
    "$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$tarn_pid/status")" "kB"
fi
load_rows "$held_label" "$predict_url" 32 || true
wait "$held_pid" || true
read -r _ idle_held _ idle_lost _ cut _ refused _ failed < <(grep -v '^ready' "$held_out")
row "$held_label: idle connections still open at the end" "$idle_held" "of $idle"
row "$held_label: slow connections cut off by the head deadline" "$cut" "connections (in ${hold_seconds}s)"
row "$held_label: connections refused (503) or failed" "$((refused + failed))" "connections"
