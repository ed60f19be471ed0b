// The running Windows machine as the shell commands see it: Windows rules,
// the process environment, the executable's folder and the known folders.
#include <windows.h>

#include "known_folders.h"
#include "shell_open.h"
#include "system.h"
#include "wide_text.h"

namespace lumora {
namespace {

std::map<std::string, std::string> process_environment() {
  std::map<std::string, std::string> env;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Entries like "=C:=C:\work" are the drives' current folders, not variables.
    const auto eq = text.find(L'=', 1);
    if (eq == std::wstring_view::npos) continue;
    env.emplace(to_utf8(text.substr(0, eq)), to_utf8(text.substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return env;
}

std::optional<fs::path> executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return fs::path(buffer.substr(0, n)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

Platform make_host_platform() {
  Platform p;
  p.rules = Rules::windows;
  p.env = process_environment();
  p.exe_dir = executable_folder();
  p.known_documents = known_folder_path(KnownFolder::documents);
  p.known_roaming = known_folder_path(KnownFolder::roaming_app_data);
  p.known_local = known_folder_path(KnownFolder::local_app_data);
  p.pid = static_cast<long>(GetCurrentProcessId());
  p.open_folder = show_folder_in_explorer;
  return p;
}

}  // namespace

const Platform& host_platform() {
  static const Platform platform = make_host_platform();
  return platform;
}

}  // namespace lumora
