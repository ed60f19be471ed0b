#pragma once
// Startup measurement: a document-start script that reports the page's first
// animation frame after its scripts ran, through a script message handler.
#include <string_view>

namespace lumora {

inline constexpr const char* kFirstFrameHandler = "lumoraFirstFrame";
inline constexpr const char* kFirstFrameScript =
    "addEventListener('DOMContentLoaded', () => requestAnimationFrame(() =>"
    " window.webkit.messageHandlers.lumoraFirstFrame.postMessage(0)));";
inline constexpr std::string_view kFirstFrameLine = "first-frame";

}  // namespace lumora
