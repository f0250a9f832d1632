// The SFTP credentials file.
#include "deploy/credentials.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::WriteScratch("creds", fuzzsupport::AsText(data, size));
  // A file may itself say "FTPPort:-1", so port -1 alone proves nothing here.
  (void)tarnftp::readcreds(path);
  return 0;
}
