// Which request paths a web UI server answers with the page itself when no
// file matches, the same in the reference service and the desktop host: a
// page address (a path whose last segment has no file extension, such as
// /studio/work/42) is the app's own route; a missing file (/scene/a.ksplat,
// /assets/app.js) is absent and answered 404, so a loader learns at once
// instead of parsing the page as its data.
#pragma once

#include <string_view>

namespace lumora {

constexpr bool falls_back_to_page(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const auto dot = name.find_last_of('.');
  return dot == std::string_view::npos || dot == 0 || dot + 1 == name.size();
}

}  // namespace lumora
