#include "paths.h"

#include <glib.h>

#include "app_identity.h"

namespace lumora {

// Joins GLib's per-user config, data and cache folders with the application identifier kAppId.
std::filesystem::path roaming_app_dir() {
  return std::filesystem::path(g_get_user_config_dir()) / kAppId;
}

std::filesystem::path local_app_dir() { return std::filesystem::path(g_get_user_data_dir()) / kAppId; }

std::filesystem::path cache_app_dir() { return std::filesystem::path(g_get_user_cache_dir()) / kAppId; }

}  // namespace lumora
