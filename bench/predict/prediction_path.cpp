// Times the prediction endpoint's own work for one stored model, in-process
// and on one thread, without HTTP: the record, the statistics and the model
// from the file cache, the prediction, the answer and its console lines.
// scripts/bench.sh runs it next to the /vantapredict load rows (it is not a
// Google Benchmark program).
//
//   prediction_path <models folder> <algokey> <islogistic> <inputdata> <requests>
//
// The passphrase comes from TARN_BENCH_PASSPHRASE; console lines go to
// standard output (as in the service, MORAYDEBUG=0). Prints the best of five
// passes in microseconds per request on standard error; fails when an answer
// is not a prediction.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "predict/vantapredict.h"

int main(int argc, char** argv) {
  const char* passphrase = std::getenv("TARN_BENCH_PASSPHRASE");
  if (argc != 6 || passphrase == nullptr) {
    std::fprintf(stderr, "usage: TARN_BENCH_PASSPHRASE=... %s <models folder> <algokey> <islogistic> <inputdata> <requests>\n",
                 argv[0]);
    return 2;
  }
  console::SetDebugSetting("0");
  predict::Vantapredict request;
  request.Fullpathtomodels = argv[1];
  request.Algokey = argv[2];
  request.Islogistic = argv[3];
  request.Inputdata = argv[4];
  const int requests = std::atoi(argv[5]);
  if (requests < 1) return 2;
  double best = 0;
  for (int pass = 0; pass < 5; ++pass) {
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < requests; ++i) {
      const std::string answer = predict::RunVantapredict(request, passphrase);
      if (answer.find("\"Vantaprediction\"") == std::string::npos) {
        std::fprintf(stderr, "not a prediction: %s\n", answer.c_str());
        return 1;
      }
    }
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count() / requests;
    if (pass == 0 || micros < best) best = micros;
  }
  std::fprintf(stderr, "%.3f\n", best);
  return 0;
}
