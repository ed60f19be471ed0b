#include "atomic_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "signing.h"

namespace lumora {

void write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  // A unique temporary name, so concurrent writers of one file never share it.
  const std::filesystem::path tmp = path.string() + "." + random_hex(4) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  std::filesystem::rename(tmp, path);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace lumora
