# Sourced by the bench scripts: start_tarn BUILD FOLDER starts BUILD/tarn in
# FOLDER (its stdout.txt and stderr.txt there) on 127.0.0.1 and sets port and
# tarn_pid, or leaves tarn_pid empty when it could not start. The port lies
# below the ephemeral range, and another is tried when it was taken (another
# service on it answers too: ours must still run); a loaded machine may take a
# while to start the service.
start_tarn() {
  local build=$1 folder=$2 attempt
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 12000))
    (cd "$folder" && exec "$build/tarn" 127.0.0.1 "$port" > stdout.txt 2> stderr.txt) &
    tarn_pid=$!
    for _ in $(seq 1 1500); do
      kill -0 "$tarn_pid" 2> /dev/null || break
      if curl -fs "http://127.0.0.1:$port/areyoubusy" > /dev/null 2>&1; then
        sleep 0.3
        kill -0 "$tarn_pid" 2> /dev/null && return 0
        break
      fi
      sleep 0.02
    done
    kill "$tarn_pid" 2> /dev/null || true
    wait "$tarn_pid" 2> /dev/null || true
    tarn_pid=""
  done
  return 1
}

# Stops the service start_tarn started, if it still runs.
stop_tarn() {
  [ -n "$tarn_pid" ] || return 0
  kill "$tarn_pid" 2>/dev/null || true
  wait "$tarn_pid" 2>/dev/null || true
  tarn_pid=""
}

# A summary row for scripts/bench.sh (name<TAB>figure<TAB>unit), a failed
# one with its reason, and a figure of /proc/PID/status in kB (VmRSS, VmHWM).
row() { printf '%s\t%s\t%s\n' "$1" "$2" "$3"; }
failed() { row "$1" "FAILED: $(tr '\t\n' '  ' <<< "$2" | cut -c1-120)" ""; }
memory_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
