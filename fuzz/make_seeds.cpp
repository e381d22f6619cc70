// Writes the seed corpora of the fuzz targets: small valid databases made by the library.
//   fuzz_make_seeds <directory>   creates <directory>/open_db, open_gz_db and streams
#include <sys/stat.h>
#include <zlib.h>

#include "FuzzCommon.h"

namespace {

std::string Gunzip(const std::string& bytes) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) abort();
  std::string out;
  char buffer[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) abort();
  return out;
}

void Seed(const std::string& directory, const std::string& name, const std::string& bytes) {
  Fuzz::WriteFile(directory + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  for (const char* target : {"", "/open_db", "/open_gz_db", "/streams"}) {
    mkdir((root + target).c_str(), 0755);
  }
  std::vector<std::string> images;
  images.push_back(Fuzz::JoinImage({}));  // a database without streams
  {
    // A database holding just the top container.
    Fuzz::SetCompression(false);
    const std::string path = Fuzz::ScratchDirectory() + "/top.cpd";
    { Lyr_CorrMgr mgr(path, ""); }
    images.push_back(Fuzz::ReadFile(path));
  }
  images.push_back(Fuzz::SampleImage(0, 1));
  images.push_back(Fuzz::SampleImage(1, 2));
  images.push_back(Fuzz::SampleImage(3, 3));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string n = std::to_string(i);
    Seed(root + "/open_db", "db" + n, images[i]);
    Seed(root + "/open_gz_db", "gz" + n, std::string(1, '\0') + Fuzz::Gzip(images[i]));
    Seed(root + "/open_gz_db", "image" + n, std::string(1, '\1') + images[i]);
  }
  // The streams target replaces the stream at a directory position of its own template
  // (SampleImage(3, 1)); the seeds are that template's streams, expanded.
  const auto streams = Fuzz::SplitImage(Fuzz::SampleImage(3, 1));
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const std::string& contents = streams[i].second;
    Seed(root + "/streams", streams[i].first,
         std::string(1, static_cast<char>(i)) +
             (Fuzz::IsGzip(contents) ? Gunzip(contents) : contents));
  }
  Fen::File::remove_r(Fuzz::ScratchDirectory());
  return 0;
}
