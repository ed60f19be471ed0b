#pragma once
// The end of a text file another program keeps writing (the engine's log),
// read from the back so that a long file costs no more than its last lines.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace lumora {

// The last `count` lines that are not blank, oldest first. A line ends at a
// line feed (a carriage return before it is dropped); invalid UTF-8 becomes
// U+FFFD. At most `byte_limit` bytes are read, so lines further back are not
// found. A file that cannot be read has no lines.
std::vector<std::string> last_nonblank_lines(const std::filesystem::path& file, std::size_t count,
                                             std::size_t byte_limit);

}  // namespace lumora
