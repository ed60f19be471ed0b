/*
 * Decides whether the main window may load a URL from its lower-cased scheme and host, as
 * split_url reports them; unparsable URLs and all other schemes are refused.
 */
#include "navigation_policy.h"

#include "app_identity.h"
#include "url_parts.h"

namespace lumora {

bool navigation_allowed(std::string_view url, std::string_view deployment_host) {
  const auto parts = split_url(url);
  if (!parts) return false;
  const std::string& scheme = parts->scheme;
  if ((!kAppCustomScheme.empty() && scheme == kAppCustomScheme) || scheme == "about" || scheme == "blob" || scheme == "data") return true;
  if (scheme != "http" && scheme != "https") return false;
  // An empty deployment host matches nothing, so then only kAppHost passes; ports never matter
  // because the split host excludes them.
  return parts->host == kAppHost || (!deployment_host.empty() && parts->host == deployment_host);
}

}  // namespace lumora
