#pragma once
// Which URLs the main window may show; everything else opens outside.
#include <string_view>

namespace lumora {

// True for the app's custom scheme (if it has one), about:, blob:, data:, and http(s) on
// exactly the app host or exactly the public deployment host.
bool navigation_allowed(std::string_view url, std::string_view deployment_host);

}  // namespace lumora
