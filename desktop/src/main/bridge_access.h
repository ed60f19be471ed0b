#pragma once
// Who may use the command bridge: only the app origin's main frame, in the
// main web view, holding this run's secret.
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// Requests carry the command name in the path after this prefix.
inline constexpr std::string_view kBridgePathPrefix = "/__lumora_ipc__/";
inline constexpr std::string_view kBridgeSecretHeader = "x-lumora-ipc";
inline constexpr std::size_t kMaxBridgeBody = 16u * 1024 * 1024;

struct BridgeCaller {
  bool from_main_view = false;
  std::string view_uri;               // the main view's current URI
  std::optional<std::string> origin;  // Origin header, when sent
  std::optional<std::string> referer; // Referer header, when sent
  std::optional<std::string> secret;  // the bridge secret header, when sent
};

// Exact origin match on every available signal plus the secret.
bool bridge_caller_allowed(const BridgeCaller& caller, std::string_view secret);

// The command name of a bridge request path, nullopt for other paths.
std::optional<std::string> bridge_command_name(std::string_view path);

// Random per-run secret (hex) from the system's random source.
std::string make_bridge_secret();

}  // namespace lumora
