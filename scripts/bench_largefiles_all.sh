#!/usr/bin/env bash
# Large files in the extended competition alone: scripts/bench_large.sh with
# the families=all training at the default modelruns only (the same rows,
# peers, rows printed and table as there), leaving out the standard
# competition's long trainings. Alone:
#
#   scripts/bench_largefiles_all.sh [build folder]      (default build/release)
#
# Every BENCH_LARGE_* setting of scripts/bench_large.sh applies but
# BENCH_LARGE_MODES.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BENCH_LARGE_MODES="all:" exec "$root/scripts/bench_large.sh" "$@"
