#pragma once
// Files the shell commands write (work files, logs for child processes):
// opened at the system level, never inherited by children unless handed
// over on purpose, with the operating system's own error texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system.h"

namespace lumora {

class OutputFile {
 public:
  // Created, or emptied when it exists.
  static Outcome<OutputFile> create(const fs::path& file);
  // An existing file, written at its end.
  static Outcome<OutputFile> append_to(const fs::path& file);

  OutputFile(OutputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OutputFile& operator=(OutputFile&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { close(); }

  // A second handle to the same open file (shared position).
  Outcome<OutputFile> duplicate() const;
  // The C runtime descriptor, for a child's standard stream.
  int descriptor() const { return fd_; }
  // Each answers an error text or nothing.
  std::optional<std::string> write(const std::vector<std::uint8_t>& bytes);
  std::optional<std::string> sync();  // the contents reach the disk
  std::optional<std::string> close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Renames `from` onto `to`, replacing it; answers an error text or nothing.
std::optional<std::string> move_onto(const fs::path& from, const fs::path& to);
// Makes the folder's entries (a rename into it, a new sub-folder) durable.
std::optional<std::string> sync_folder(const fs::path& folder);

}  // namespace lumora
