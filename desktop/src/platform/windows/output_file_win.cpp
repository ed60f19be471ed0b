// Output files on Windows: Win32 handles (readable, writable and deletable
// by others meanwhile, not inheritable) wrapped as C runtime descriptors.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "output_file.h"
#include "wide_text.h"

namespace lumora {
namespace {

std::string last_error() { return system_error_text(GetLastError()); }

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The descriptor takes over the handle, also when it cannot be made.
Outcome<int> as_descriptor(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return Outcome<int>::fail(last_error());
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    const auto error = last_error();
    CloseHandle(handle);
    return Outcome<int>::fail(error);
  }
  return Outcome<int>::ok(fd);
}

HANDLE open_for_writing(const fs::path& file, DWORD disposition) {
  return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Outcome<OutputFile> OutputFile::create(const fs::path& file) {
  auto fd = as_descriptor(open_for_writing(file, CREATE_ALWAYS));
  if (!fd) return Outcome<OutputFile>::fail(fd.error);
  return Outcome<OutputFile>::ok(OutputFile(*fd));
}

Outcome<OutputFile> OutputFile::append_to(const fs::path& file) {
  const HANDLE handle = open_for_writing(file, OPEN_EXISTING);
  // The shell is the file's only writer: starting at the end is appending.
  if (handle != INVALID_HANDLE_VALUE && !SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_END)) {
    const auto error = last_error();
    CloseHandle(handle);
    return Outcome<OutputFile>::fail(error);
  }
  auto fd = as_descriptor(handle);
  if (!fd) return Outcome<OutputFile>::fail(fd.error);
  return Outcome<OutputFile>::ok(OutputFile(*fd));
}

Outcome<OutputFile> OutputFile::duplicate() const {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), handle_of(fd_), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    copy = INVALID_HANDLE_VALUE;
  }
  auto fd = as_descriptor(copy);
  if (!fd) return Outcome<OutputFile>::fail(fd.error);
  return Outcome<OutputFile>::ok(OutputFile(*fd));
}

std::optional<std::string> OutputFile::write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_of(fd_), bytes.data() + done, chunk, &written, nullptr)) return last_error();
    done += written;
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::sync() {
  if (!FlushFileBuffers(handle_of(fd_))) return last_error();
  return std::nullopt;
}

std::optional<std::string> OutputFile::close() {
  if (fd_ < 0) return std::nullopt;
  // _close ends in CloseHandle, which leaves the system's reason behind.
  const int rc = _close(fd_);
  fd_ = -1;
  if (rc != 0) return last_error();
  return std::nullopt;
}

std::optional<std::string> move_onto(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_error();
  }
  return std::nullopt;
}

// The rename was written through and NTFS journals its folders' entries;
// Windows offers no flush for a folder itself.
std::optional<std::string> sync_folder(const fs::path&) { return std::nullopt; }

}  // namespace lumora
