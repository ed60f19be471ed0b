/*
 * Hands folders and URLs to the Windows shell through ShellExecuteW, using the explore verb for
 * folders and open for URLs.
 */
#include "shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include "wide_text.h"

namespace lumora {

std::optional<std::string> show_folder_in_explorer(const std::filesystem::path& folder) {
  // Values above 32 mean success; GetLastError holds the reason otherwise.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return std::nullopt;
  // Prefixes the system's text for that error with a fixed message.
  return "无法打开文件夹：" + system_error_text(GetLastError());
}

void open_outside(const std::string& url) {
  ShellExecuteW(nullptr, L"open", to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace lumora
