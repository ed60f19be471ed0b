#pragma once
// Minimal URL splitting for policy decisions: scheme, host and origin.
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct UrlParts {
  std::string scheme;  // lower case, without ':'
  std::string host;    // lower case, without user info, port or brackets
  std::string port;    // empty when absent
};

// Scheme and authority of an absolute URL; nullopt when it has no scheme.
std::optional<UrlParts> split_url(std::string_view url);

// "scheme://host[:port]" of a hierarchical URL, nullopt for anything else.
std::optional<std::string> origin_of(std::string_view url);

}  // namespace lumora
