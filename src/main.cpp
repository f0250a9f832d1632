// TARN: the automatic machine-learning service. See server/startup.h.
#include "server/startup.h"

int main(int argc, char** argv) {
  return server::Run(argc, argv, server::BuildInfo{TARN_VERSION, TARN_BUILD_DATE});
}
