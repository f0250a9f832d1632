#!/usr/bin/env bash
# Starts TARN in the working folder run/, creating run/tarn.env with a fresh
# random MODELPASSPHRASE on first use. The passphrase is never printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Trainings write into run/models; deployments go to run/models/deploy
# (training with deploy=1) and run/deploy (/movetodeploy mode 1).
mkdir -p "$root/run/models/deploy" "$root/run/deploy"
cd "$root/run"
if [ ! -f tarn.env ]; then
  umask 077
  {
    echo "# TARN settings (created by make run)"
    echo "MODELPASSPHRASE=$(openssl rand -hex 32)"
    echo "MORAYDEBUG=1"
    echo "KUBERNETES=0"
    echo "SFTPKNOWNHOSTS=$HOME/.ssh/known_hosts"
  } > tarn.env
  echo "Created run/tarn.env with a new random MODELPASSPHRASE."
fi
args=()
if [ -n "${HOST:-}" ] || [ -n "${PORT:-}" ] || [ -n "${SECURE:-}" ]; then
  args=("${HOST:-localhost}" "${PORT:-8000}")
  [ -n "${SECURE:-}" ] && args+=("$SECURE")
fi
exec "$root/build/release/tarn" "${args[@]}"
