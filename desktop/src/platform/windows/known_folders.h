#pragma once
// The user's Windows known folders (SHGetKnownFolderPath) as UTF-8 paths.
#include <optional>
#include <string>

namespace lumora {

enum class KnownFolder { documents, roaming_app_data, local_app_data };

// Nothing when the system cannot name the folder.
std::optional<std::string> known_folder_path(KnownFolder folder);

}  // namespace lumora
