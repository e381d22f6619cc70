// Fuzz target: a gzip-compressed database file (DRV_LYR_USE_COMPRESSION set), opened and
// walked. The first input byte chooses the form: even, the rest of the input is the file as
// it is (damaged gzip data, cut members, wrong checksums); odd, the rest is the expanded
// image, compressed here, so that mutations reach the database reader behind zlib.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz::ScratchDirectory();
  Fuzz::SetCompression(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = Fuzz::DatabasePath();
  Fuzz::WriteFile(path, data[0] % 2 == 0 ? rest : Fuzz::Gzip(rest));
  Fuzz::OpenAndWalk(path);
  return 0;
}
