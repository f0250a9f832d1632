#!/usr/bin/env bash
# Runs the concurrency tests of a ThreadSanitizer build (make tsan builds it)
# and fails when any process, a test or a tarn it started, reported a race.
# Every report lands in <build>/tsan-reports/report.<pid> and is printed.
# Usage: scripts/tsan.sh BUILD_DIR TEST...
set -uo pipefail
build=$(cd "$1" && pwd)
shift
regex="^($(IFS='|'; echo "$*"))\$"
reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Children (the tarn binaries the tests start) inherit the options.
export TSAN_OPTIONS="log_path=$reports/report second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --test-dir "$build" --output-on-failure -R "$regex"
status=$?
if compgen -G "$reports/report.*" > /dev/null; then
  for report in "$reports"/report.*; do
    echo "==== $report"
    cat "$report"
  done
  echo "ThreadSanitizer reported the races above" >&2
  exit 1
fi
exit $status
