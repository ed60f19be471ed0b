#include "url_parts.h"

#include <algorithm>
#include <cctype>

namespace lumora {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_scheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s.front()))) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view url) {
  const auto colon = url.find(':');
  // The first colon must end a valid scheme: "localhost:8080/x" gives scheme "localhost", while
  // "/a:b" is rejected.
  if (colon == std::string_view::npos || !valid_scheme(url.substr(0, colon))) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  // Non-hierarchical URLs such as "about:blank" or "data:..." keep an empty host and port.
  if (rest.substr(0, 2) != "//") return parts;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    // For "[::1]:8080" the host is "::1" and the port "8080"; without a closing bracket the whole
    // rest becomes the host.
    host = authority.substr(1, close == std::string_view::npos ? authority.npos : close - 1);
    if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
      parts.port = std::string(authority.substr(close + 2));
  } else if (const auto port = authority.find(':'); port != std::string_view::npos) {
    host = authority.substr(0, port);
    parts.port = std::string(authority.substr(port + 1));
  }
  parts.host = lower(host);
  return parts;
}

std::optional<std::string> origin_of(std::string_view url) {
  const auto parts = split_url(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  std::string origin = parts->scheme + "://" + parts->host;
  if (!parts->port.empty()) origin += ":" + parts->port;
  return origin;
}

}  // namespace lumora
