#pragma once
// The Windows shell's openers: Explorer for folders, the user's default
// handler for URLs.
#include <filesystem>
#include <optional>
#include <string>

namespace lumora {

// Shows the folder in Explorer; answers an error text or nothing.
std::optional<std::string> show_folder_in_explorer(const std::filesystem::path& folder);

// Hands a URL to the user's default browser or handler; failures are ignored.
void open_outside(const std::string& url);

}  // namespace lumora
