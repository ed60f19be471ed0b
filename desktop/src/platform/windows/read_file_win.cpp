// Reading a whole file on Windows with every kind of sharing, delete
// included, so a writer may replace the file (the engine installer's status
// file, say) while it is being read.
#include <windows.h>

#include "system.h"

namespace lumora {

std::optional<std::string> read_file_bytes(const fs::path& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[1 << 16];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(handle, chunk, sizeof chunk, &read, nullptr)) && read > 0) bytes.append(chunk, read);
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace lumora
