// Whole-file reads and writes; writes go through a temporary file and a
// rename so readers never see a half-written file.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace lumora {

void write_file_atomically(const std::filesystem::path& path, const std::string& bytes);
// Same, with the content streamed by `write`.
void write_file_atomically(const std::filesystem::path& path,
                           const std::function<void(std::ostream&)>& write);
std::string read_file(const std::filesystem::path& path);

// Removes the temporary files of writes that never finished (the process was
// killed while writing) anywhere below `root`. Only safe while nothing writes.
void remove_unfinished_writes(const std::filesystem::path& root);

}  // namespace lumora
