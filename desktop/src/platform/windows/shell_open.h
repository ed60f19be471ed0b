#pragma once
// The Windows shell's opener for folders: Explorer.
#include <filesystem>
#include <optional>
#include <string>

namespace lumora {

// Shows the folder in Explorer; answers an error text or nothing.
std::optional<std::string> show_folder_in_explorer(const std::filesystem::path& folder);

}  // namespace lumora
