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

// Raw bodies may travel through a memory block shared with the web process
// (see bridge_extension.cpp): the request then carries this header with the
// staged length instead of a body.
inline constexpr std::string_view kBridgeStagedHeader = "x-lumora-staged";
// A raw body longer than kMaxBridgeBody is not sent: the request carries
// this header with its length instead, and the command refuses the body.
inline constexpr std::string_view kBridgeOversizeHeader = "x-lumora-oversize";
// The web process asks the main view for the block with this message.
inline constexpr std::string_view kBridgeStagingMessage = "lumora.bridge-staging";
// The staging function's name on the app page's window, until the bridge script takes it.
inline constexpr std::string_view kBridgeStageFunction = "__LUMORA_STAGE__";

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

// The length named by the staged-body header: a plain decimal of at most
// kMaxBridgeBody, else nullopt.
std::optional<std::size_t> staged_body_size(std::string_view header);

// Random per-run secret (hex) from the system's random source.
std::string make_bridge_secret();

}  // namespace lumora
