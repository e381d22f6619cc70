// Fuzz target: the stream readers fed directly. A small valid database is built once; each
// input replaces one of its streams (the first byte chooses which, by directory position:
// name table, shared item and relationship data, overflow lists, pool records and pool
// lists, container records, item lists, implicit relationships, the header) with the rest of
// the input, compressed first when that stream is stored compressed. The database is then
// opened and walked, so every reader meets the input through the same path as in a real file.
#include "FuzzCommon.h"

namespace {

std::vector<std::pair<std::string, std::string>>& Template() {
  static std::vector<std::pair<std::string, std::string>> streams =
      Fuzz::SplitImage(Fuzz::SampleImage(3, 1));
  return streams;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz::ScratchDirectory();
  Template();
  Fuzz::SetCompression(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto streams = Template();
  auto& target = streams[data[0] % streams.size()];
  const std::string payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  target.second = Fuzz::IsGzip(target.second) ? Fuzz::Gzip(payload) : payload;
  const std::string path = Fuzz::DatabasePath();
  Fuzz::WriteFile(path, Fuzz::JoinImage(streams));
  Fuzz::OpenAndWalk(path);
  return 0;
}
