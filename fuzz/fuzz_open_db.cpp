// Fuzz target: the input is a whole database file, opened and walked.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz::ScratchDirectory();
  Fuzz::SetCompression(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Fuzz::DatabasePath();
  Fuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
  Fuzz::OpenAndWalk(path);
  return 0;
}
