#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, build/fuzz) and runs each one
# over a copy of its seed corpus in fuzz/corpus/<name>/.
#
#   scripts/fuzz.sh [--seconds N]   fuzz every target for N seconds (default:
#                                   FUZZ_SECONDS, else 60)
#   scripts/fuzz.sh --brief         replay each seed corpus, then a short run
#                                   (FUZZ_BRIEF_RUNS inputs, default 2000)
#   scripts/fuzz.sh --runs N        a campaign: every target to N executions
#                                   (bounded by --seconds when given too)
#   --parallel P                    P targets at a time (default 1)
#   --only a,b                      only the named targets (default: every one)
#   --keep                          keep the inputs that add edge coverage
#                                   beyond the seeds in fuzz/campaign/<name>/
#                                   (replayed once each by make test)
#
# Prints one line per target; exits non-zero when any target crashes, leaks,
# hangs or fails to run. Crash inputs and logs land in build/fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=full
seconds=${FUZZ_SECONDS:-60}
seconds_given=0
runs_wanted=0
parallel=1
keep=0
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --brief) mode=brief ;;
    --seconds) seconds=$2; seconds_given=1; shift ;;
    --runs) mode=runs; runs_wanted=$2; shift ;;
    --parallel) parallel=$2; shift ;;
    --keep) keep=1 ;;
    --only) only=$2; shift ;;
    *) echo "usage: $0 [--brief] [--seconds N] [--runs N] [--parallel P] [--only a,b] [--keep]" >&2; exit 2 ;;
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

# Fuzzes one target; prints its line and exits non-zero on a finding.
fuzz_one() {
  local seeds=$1 name binary corpus log runs artifact cov
  name=$(basename "$seeds")
  binary="$build/fuzz/${name}_fuzz"
  if [ ! -x "$binary" ]; then
    echo "fuzz $name: no binary $binary"
    return 1
  fi
  corpus="$work/$name"
  mkdir -p "$corpus"
  cp "$seeds"* "$corpus"/ 2>/dev/null || true
  local kept="fuzz/campaign/$name"
  if [ -d "$kept" ]; then cp "$kept"/* "$corpus"/ 2>/dev/null || true; fi
  log="$findings/$name.log"
  # -close_fd_mask=1 silences the service's console lines (standard output);
  # reports on standard error stay.
  local args=(-close_fd_mask=1 -timeout=10 -rss_limit_mb=2048 -max_len=65536
              -artifact_prefix="$findings/$name-")
  case "$mode" in
    brief) args+=(-runs="$brief_runs") ;;
    runs) args+=(-runs="$runs_wanted" -print_final_stats=1)
          if [ "$seconds_given" = 1 ]; then args+=(-max_total_time="$seconds"); fi ;;
    *) args+=(-max_total_time="$seconds") ;;
  esac
  if "$binary" "${args[@]}" "$corpus" >"$log" 2>&1; then
    runs=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1 | awk '{print $2 " executions in " $5 " s"}' || true)
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    echo "fuzz $name: ${runs:-? executions}${cov:+, $cov}, no crash"
    if [ "$keep" = 1 ]; then
      # Only inputs that add edges beyond the seeds and what earlier campaigns
      # kept join the kept corpus; counters and value profiles would keep
      # thousands more for little.
      local merged="$work/merged-$name"
      mkdir -p "$merged" "$kept"
      cp "$seeds"* "$merged"/ 2>/dev/null || true
      cp "$kept"/* "$merged"/ 2>/dev/null || true
      if "$binary" -merge=1 -use_counters=0 -use_value_profile=0 -close_fd_mask=1 -timeout=10 \
          -rss_limit_mb=2048 -max_len=65536 "$merged" "$corpus" >>"$log" 2>&1; then
        local file
        for file in "$merged"/*; do
          [ -e "$seeds$(basename "$file")" ] || cp -n "$file" "$kept"/
        done
      else
        echo "fuzz $name: merging the corpus failed (log $log)"
      fi
    fi
  else
    artifact=$(grep -Eo "Test unit written to [^ ]+" "$log" | tail -1 | awk '{print $5}' || true)
    echo "fuzz $name: CRASH (input ${artifact:-none written}, log $log)"
    grep -E "ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error" "$log" | head -3 | sed 's/^/    /' || true
    return 1
  fi
}
export -f fuzz_one
export build work findings mode brief_runs runs_wanted seconds seconds_given keep

targets=()
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  if [ -z "$only" ] || [[ ",$only," == *",$name,"* ]]; then targets+=("$seeds"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no target named in --only $only (targets: $(ls fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi

failed=0
if ! printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'fuzz_one "$1"' _ {}; then
  failed=1
fi
exit $failed
