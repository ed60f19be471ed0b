#pragma once
// Per-user folders of the desktop host on Linux (XDG base directories).
#include <filesystem>

namespace lumora {

// $XDG_CONFIG_HOME/app.lumora.desktop: the roaming application folder.
std::filesystem::path roaming_app_dir();

// $XDG_DATA_HOME/app.lumora.desktop: the local application folder.
std::filesystem::path local_app_dir();

// $XDG_CACHE_HOME/app.lumora.desktop.
std::filesystem::path cache_app_dir();

}  // namespace lumora
