#!/usr/bin/env bash
# The five-minute tour of TARN: train a regression model and a classifier on the
# bundled example data, inspect them, predict, search the best inputs and deploy.
#
#   examples/tour.sh [base-url] [working-folder]
#
# base-url        the running service (default http://localhost:8000, where `make run` listens)
# working-folder  the service's working folder on this machine; by default the folder the
#                 service reports in its /areyoubusy answer (run/ under `make run`)
#
# Trainings read their CSV file on the server's disk, so the tour copies the example files
# into <working-folder>/examples and creates the folders `models` and `deploy` there when
# they are missing. MODELRUNS (default 5) sets the configurations each model family tries.
# Every step checks its answer; the first failing step stops the tour with status 1.
set -euo pipefail

base_url=${1:-http://localhost:8000}
base_url=${base_url%/}
modelruns=${MODELRUNS:-5}
examples_dir=$(cd "$(dirname "$0")" && pwd)

step() { printf '\n== %s\n' "$*"; }
fail() {
  printf 'TOUR FAILED: %s\n' "$1" >&2
  [ $# -gt 1 ] && printf 'Answer was:\n%s\n' "$2" >&2
  exit 1
}
# get <path?query>: the answer body; an HTTP error or no answer fails the tour.
get() {
  curl -sS --fail-with-body "$base_url$1" || fail "request $1 did not succeed"
}

for tool in curl jq; do
  command -v "$tool" > /dev/null || fail "the tour needs $tool (apt-get install $tool)"
done

step "Is TARN there?  GET /areyoubusy"
busy=$(get /areyoubusy)
echo "$busy"
[[ $busy == tarn,* ]] || fail "no TARN answer at $base_url" "$busy"

# The answer ends with <working folder>/<first command-line word>.
workdir=${2:-$(dirname "$(echo "$busy" | cut -d, -f6-)")}
[ -d "$workdir" ] || fail "working folder $workdir not found on this machine; pass it as the second argument"
mkdir -p "$workdir/examples" "$workdir/models" "$workdir/deploy"
cp "$examples_dir/sales.csv" "$examples_dir/pump_failures.csv" "$workdir/examples/"
echo "Working folder: $workdir (example data copied into $workdir/examples)"

step "Train a regression model: sales from advertising, price and temperature"
answer=$(get "/training?csvfile=examples/sales.csv&depvar=sales&modelruns=$modelruns")
echo "$answer"
record=$(echo "$answer" | tail -n +2)
echo "$record" | jq -e '.Algokey == "sales_json" and (.Forecastaccuracy | type == "number")' > /dev/null ||
  fail "training sales.csv gave no training record" "$answer"
algo=$(echo "$record" | jq -r .Algo)
echo "Winning model: $algo"

step "Inspect: GET /algoinfo and /getalgokeys"
answer=$(get "/algoinfo?algokey=sales_json")
echo "$answer"
echo "$answer" | jq -e --arg algo "$algo" '.Algo == $algo' > /dev/null || fail "/algoinfo" "$answer"
answer=$(get "/getalgokeys?algokey=all")
echo "$answer"
echo "$answer" | jq -e '[.TARNALGOKEYS[][]] | index("sales_json") != null' > /dev/null ||
  fail "/getalgokeys does not list sales_json" "$answer"

step "Predict sales for advertising 20, price 5.0, temperature 15"
answer=$(get "/vantapredict?algokey=sales_json&inputdata=20,5.0,15&islogistic=0")
echo "$answer"
echo "$answer" | jq -e '(.Vantaprediction | type == "number") and .Vantaprediction != -999' > /dev/null ||
  fail "/vantapredict gave no prediction" "$answer"

step "Train a classifier: pump failures from temperature, vibration and load"
answer=$(get "/training?csvfile=examples/pump_failures.csv&depvar=failure&modelruns=$modelruns&classify=1")
echo "$answer"
echo "$answer" | tail -n +2 | jq -e '.Algokey == "pump_failures_json"' > /dev/null ||
  fail "training pump_failures.csv gave no training record" "$answer"

step "Probability of a failure for a hot, shaking pump (temperature 84, vibration 4.6, load 70)"
answer=$(get "/vantapredict?algokey=pump_failures_json&inputdata=84,4.6,70")
echo "$answer"
echo "$answer" | jq -e '.Probability1 >= 0 and .Probability1 <= 1' > /dev/null ||
  fail "/vantapredict gave no probability" "$answer"

step "Optimize: the inputs that maximise sales with advertising 10-30 and a price of at most 5.5"
answer=$(get "/tarnoptimize?algokey=sales_json&constraints=advertising:10:30,price:none:5.5&ismin=0")
echo "$answer"
echo "$answer" | jq -e '.OptimizedValues.Objective == "Maximization" and (.OptimizedValues.OptimalValues | length) == 3' \
  > /dev/null || fail "/tarnoptimize gave no optimum" "$answer"

step "Deploy: copy the model and its record into the deploy folder (mode 1)"
answer=$(get "/movetodeploy?algokey=sales_json&mode=1")
echo "$answer"
[ "$answer" = "{Deploy:1}" ] || fail "/movetodeploy" "$answer"
for file in "$algo" sales_json_.info; do
  [ -f "$workdir/deploy/$file" ] || fail "deploy/$file is missing"
done

step "Tour complete"
echo "Models and their files are in $workdir/models, the deployed copy in $workdir/deploy."
