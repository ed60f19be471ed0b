/*
 * Checks callers of the command bridge and parses its request parts. The secret and every origin
 * signal a caller carries must match. Command names are percent-decoded from the path, and staged
 * lengths are bounded by kMaxBridgeBody.
 */
#include "bridge_access.h"

#include <random>

#include "app_identity.h"
#include "assets.h"
#include "url_parts.h"

namespace lumora {
namespace {

bool is_app_origin(std::string_view url) { return origin_of(url) == std::string(kAppOrigin); }

// Examines every byte even after a mismatch, so the time taken does not show how long the matching
// prefix is; only a length mismatch returns early.
bool equal_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool bridge_caller_allowed(const BridgeCaller& caller, std::string_view secret) {
  // An empty expected secret rejects every caller, so a secret that was never made lets nothing
  // through.
  if (secret.empty() || !caller.secret || !equal_constant_time(*caller.secret, secret)) return false;
  if (!caller.from_main_view || !is_app_origin(caller.view_uri)) return false;
  // Origin and Referer are checked only when sent; Origin must equal the app origin exactly.
  if (caller.origin && *caller.origin != kAppOrigin) return false;
  if (caller.referer && !is_app_origin(*caller.referer)) return false;
  return true;
}

std::optional<std::string> bridge_command_name(std::string_view path) {
  if (path.substr(0, kBridgePathPrefix.size()) != kBridgePathPrefix) return std::nullopt;
  auto name = percent_decode(path.substr(kBridgePathPrefix.size()));
  if (!name || name->empty()) return std::nullopt;
  return name;
}

std::optional<std::size_t> staged_body_size(std::string_view header) {
  // At most eight digits keeps the sum far from overflow; "16777217" has eight digits but exceeds
  // the limit and is refused.
  if (header.empty() || header.size() > 8) return std::nullopt;
  std::size_t size = 0;
  for (const char c : header) {
    if (c < '0' || c > '9') return std::nullopt;
    size = size * 10 + static_cast<std::size_t>(c - '0');
  }
  if (size > kMaxBridgeBody) return std::nullopt;
  return size;
}

std::string make_bridge_secret() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (int i = 0; i < 32; ++i) {
    // Each draw gives two hex digits from its low byte, low nibble first, so 32 draws make a
    // 64-character secret.
    const unsigned value = random();
    secret += kHex[value & 0xf];
    secret += kHex[(value >> 4) & 0xf];
  }
  return secret;
}

}  // namespace lumora
