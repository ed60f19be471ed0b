#pragma once
// The application icon at several sizes: the PNG files of desktop/icons,
// compiled into the executable by the build (generated app_icons.cpp).
#include <span>
#include <vector>

namespace lumora {

std::vector<std::span<const unsigned char>> app_icon_pngs();

}  // namespace lumora
