# The window icons: the PNG files of desktop/icons compiled into the host as
# byte arrays (app_icons.h). Changing a PNG runs this again.
set(lumora_window_icons 16x16.png 32x32.png 48x48.png 64x64.png 128x128.png 128x128@2x.png)
set(lumora_icons_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/app_icons.cpp")

set(arrays "")
set(spans "")
set(index 0)
foreach(name IN LISTS lumora_window_icons)
  set(png "${CMAKE_CURRENT_LIST_DIR}/icons/${name}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${png}")
  file(READ "${png}" hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char icon_${index}[] = {${bytes}};  // ${name}\n")
  string(APPEND spans "std::span<const unsigned char>(icon_${index}), ")
  math(EXPR index "${index} + 1")
endforeach()

file(CONFIGURE OUTPUT "${lumora_icons_cpp}" @ONLY CONTENT [[
// Generated from desktop/icons by desktop/icons.cmake.
#include "app_icons.h"

namespace lumora {
namespace {
@arrays@
}  // namespace

std::vector<std::span<const unsigned char>> app_icon_pngs() { return {@spans@}; }

}  // namespace lumora
]])
