/*
 * Wraps a raw POSIX descriptor opened with close-on-exec, so a child gets it only when it is
 * handed over explicitly, for example through a spawn's dup2. Every operation reports failure as
 * the strerror text of errno and success as no value. The free functions rename a file into place
 * and make a folder's entries durable.
 */
#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora {
namespace {

// Reads errno at once, so it must be called right after the failing system call, before anything
// else can change errno.
std::string os_error() { return std::strerror(errno); }

Outcome<OutputFile> failed() { return Outcome<OutputFile>::fail(os_error()); }

}  // namespace

Outcome<OutputFile> OutputFile::create(const fs::path& file) {
  // The 0644 mode applies only when the file is created, and the process umask may narrow it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? failed() : Outcome<OutputFile>::ok(OutputFile(fd));
}

Outcome<OutputFile> OutputFile::append_to(const fs::path& file) {
  // Without O_CREAT, a missing file fails here instead of being made.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  return fd < 0 ? failed() : Outcome<OutputFile>::ok(OutputFile(fd));
}

Outcome<OutputFile> OutputFile::duplicate() const {
  // Takes the lowest free descriptor at or above 0, with close-on-exec set. The copy shares its
  // offset and status flags with the original.
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? failed() : Outcome<OutputFile>::ok(OutputFile(fd));
}

std::optional<std::string> OutputFile::write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may accept fewer bytes than asked, so the loop resumes after the accepted part until
    // all bytes are written. An empty vector writes nothing and succeeds.
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    // An interrupted call is simply retried for the same remaining bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error();
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::sync() {
  if (::fsync(fd_) != 0) return os_error();
  return std::nullopt;
}

std::optional<std::string> OutputFile::close() {
  // A closed or moved-from file has nothing to do, which lets the destructor and move assignment
  // call close freely.
  if (fd_ < 0) return std::nullopt;
  const int rc = ::close(fd_);
  // The descriptor is forgotten even when close fails, so no later close touches that number
  // again.
  fd_ = -1;
  if (rc != 0) return os_error();
  return std::nullopt;
}

std::optional<std::string> move_onto(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return os_error();
  return std::nullopt;
}

// File systems that cannot sync a folder answer EINVAL; nothing more can be done there.
std::optional<std::string> sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error();
  std::optional<std::string> error;
  // errno is read before ::close can change it.
  if (::fsync(fd) != 0 && errno != EINVAL) error = os_error();
  ::close(fd);
  return error;
}

}  // namespace lumora
