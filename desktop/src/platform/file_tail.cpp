#include "file_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "system_text.h"

namespace lumora {
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

bool read_exactly(int fd, std::string& into, off_t offset) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The non-blank lines of `text`; unless it starts at the file's beginning,
// its first line may be cut and is left out.
std::vector<std::string> nonblank_lines(std::string_view text, bool starts_file) {
  if (!starts_file) {
    const auto first_break = text.find('\n');
    text = first_break == std::string_view::npos ? std::string_view() : text.substr(first_break + 1);
  }
  std::vector<std::string> lines;
  const std::string decoded = utf8_lossy(text);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!trim(line).empty()) lines.emplace_back(line);
  }
  return lines;
}

}  // namespace

std::vector<std::string> last_nonblank_lines(const std::filesystem::path& file, std::size_t count,
                                             std::size_t byte_limit) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<std::string> lines;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    off_t start = info.st_size;  // of the bytes read so far
    std::string tail;
    while (start > 0 && tail.size() < byte_limit && lines.size() < count) {
      std::string block(std::min({kBlockBytes, static_cast<std::size_t>(start), byte_limit - tail.size()}), '\0');
      start -= static_cast<off_t>(block.size());
      if (!read_exactly(fd, block, start)) break;
      tail.insert(0, block);
      lines = nonblank_lines(tail, start == 0);
    }
  }
  ::close(fd);
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

}  // namespace lumora
