// The SFTP credentials file.
#include "deploy/credentials.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::WriteScratch("creds", fuzzsupport::AsText(data, size));
  const tarnftp::Ftpcredentials creds = tarnftp::readcreds(path);
  if (creds.port == -1 && !(creds.host.empty() && creds.user.empty() && creds.password.empty())) __builtin_trap();
  return 0;
}
