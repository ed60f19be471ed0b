/*
 * Reads a file's last non-blank lines by reading blocks backwards from its end. Each block is put
 * in front of a growing tail, and the whole tail is split again after every block. The loop stops
 * once enough lines are found, the byte limit is used up or the start of the file is reached, and
 * only then are surplus older lines dropped. When the tail does not begin the file, its first line
 * may be cut, so it is discarded and a line is never reported half-read.
 */
#include "file_tail.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "system_text.h"

namespace lumora {
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

// Seeks to an absolute offset, so the stream's earlier position does not matter. A short read or a
// failed stream answers false, which ends the caller's loop with the lines found so far.
bool read_exactly(std::ifstream& in, std::string& into, std::uint64_t offset) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(into.data(), static_cast<std::streamsize>(into.size()));
  return in && static_cast<std::size_t>(in.gcount()) == into.size();
}

// The non-blank lines of `text`; unless it starts at the file's beginning,
// its first line may be cut and is left out.
std::vector<std::string> nonblank_lines(std::string_view text, bool starts_file) {
  // Everything up to and including the first line feed is dropped. With no line feed at all, the
  // whole text is one cut line and nothing is kept.
  if (!starts_file) {
    const auto first_break = text.find('\n');
    text = first_break == std::string_view::npos ? std::string_view() : text.substr(first_break + 1);
  }
  std::vector<std::string> lines;
  // Decoding comes after the cut, so a multi-byte character split at the block boundary falls in
  // the discarded first line instead of turning into replacement characters.
  const std::string decoded = utf8_lossy(text);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Lines ending in CR LF lose the CR here. trim then also treats a line of only white space as
    // blank.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!trim(line).empty()) lines.emplace_back(line);
  }
  return lines;
}

}  // namespace

std::vector<std::string> last_nonblank_lines(const std::filesystem::path& file, std::size_t count,
                                             std::size_t byte_limit) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<std::string> lines;
  const auto size = in.tellg();
  // A failed tellg (negative) is treated as an empty file, so the loop never runs.
  std::uint64_t start = size < 0 ? 0 : static_cast<std::uint64_t>(size);  // of the bytes read so far
  std::string tail;
  while (start > 0 && tail.size() < byte_limit && lines.size() < count) {
    // A block is at most kBlockBytes, never more than what lies before `start`, and never more
    // than the limit still allows. For example, a 100 KiB file with a 150 KiB limit reads 64 KiB,
    // then the remaining 36 KiB.
    std::string block(std::min<std::uint64_t>({kBlockBytes, start, byte_limit - tail.size()}), '\0');
    start -= block.size();
    if (!read_exactly(in, block, start)) break;
    tail.insert(0, block);
    // Splitting the whole tail rather than only the new block joins a line that straddles two
    // blocks. `start == 0` tells the split that the first line is complete.
    lines = nonblank_lines(tail, start == 0);
  }
  // Keeps the newest `count` lines, which are the last ones in the vector.
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

}  // namespace lumora
