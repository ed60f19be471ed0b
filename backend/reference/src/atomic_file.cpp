/*
 * Writes whole files by writing to a uniquely named temporary file next to the target and renaming
 * it over the target; also reads whole files back. Temporary names follow one fixed pattern, which
 * is how remove_unfinished_writes recognizes leftovers.
 */
#include "atomic_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "hex_text.h"
#include "signing.h"

namespace lumora {
namespace fs = std::filesystem;
namespace {

constexpr size_t kTagBytes = 4;
const std::string kTempSuffix = ".tmp";

// "<name>.<8 hex digits>.tmp", the names write_file_atomically writes to.
bool is_temporary_name(const std::string& name) {
  const size_t tag = 2 * kTagBytes;
  // Takes "s.json.0a1b2c3d.tmp" (19 characters): the dot before the tag sits at 19 - 4 - 8 - 1 =
  // 6, and the eight characters after it must pass is_lower_hex. The length check requires at
  // least a one-character name before that dot.
  if (!name.ends_with(kTempSuffix) || name.size() < tag + kTempSuffix.size() + 2) return false;
  const size_t dot = name.size() - kTempSuffix.size() - tag - 1;
  if (name[dot] != '.') return false;
  return is_lower_hex(std::string_view(name).substr(dot + 1, tag), tag);
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path,
                           const std::function<void(std::ostream&)>& write) {
  // A unique temporary name, so concurrent writers of one file never share it.
  std::filesystem::path tmp = path;
  tmp += ".";
  tmp += random_hex(kTagBytes) + kTempSuffix;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    write(out);
    out.flush();
    // The stream is checked after the flush, so buffered data that failed to write is caught; the
    // partial temporary file is removed before throwing.
    if (!out) {
      std::filesystem::remove(tmp);
      throw std::runtime_error("cannot write " + tmp.string());
    }
  }
  // The rename happens only after the stream has been closed at the end of the block above.
  std::filesystem::rename(tmp, path);
}

void write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  write_file_atomically(path, [&bytes](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void remove_unfinished_writes(const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> unfinished;
  // Errors end the walk quietly instead of throwing. Paths are collected first and removed
  // afterwards, so the walk never runs into its own deletions.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file(ec) && is_temporary_name(it->path().filename().string())) {
      unfinished.push_back(it->path());
    }
  }
  for (const auto& path : unfinished) fs::remove(path, ec);
}

}  // namespace lumora
