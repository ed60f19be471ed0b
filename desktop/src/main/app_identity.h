#pragma once
// Fixed identity and web view configuration of the desktop host.
#include <string_view>

namespace lumora {

inline constexpr std::string_view kProductName = "Lumora";
inline constexpr std::string_view kAppId = "app.lumora.desktop";
inline constexpr std::string_view kVersion = "1.9.13";
inline constexpr std::string_view kMainWindowLabel = "main";

// The app origin serving the embedded UI. WebKitGTK serves it on a custom
// scheme of its own; WebView2 answers requests for a fixed local host name
// on http, which Chromium counts as a secure context.
#ifdef _WIN32
inline constexpr std::string_view kAppCustomScheme = "";
inline constexpr std::string_view kAppScheme = "http";
inline constexpr std::string_view kAppHost = "lumora.localhost";
inline constexpr std::string_view kAppOrigin = "http://lumora.localhost";
inline constexpr std::string_view kAppStartUrl = "http://lumora.localhost/";
#else
inline constexpr std::string_view kAppCustomScheme = "lumora";
inline constexpr std::string_view kAppScheme = "lumora";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "lumora://app";
inline constexpr std::string_view kAppStartUrl = "lumora://app/";
#endif

// Host name of the public web deployment, set by the build.
#ifndef LUMORA_DEPLOYMENT_HOST
#define LUMORA_DEPLOYMENT_HOST "lumora.app"
#endif
inline constexpr std::string_view kDeploymentHost = LUMORA_DEPLOYMENT_HOST;

inline constexpr int kInitialWidth = 1440;
inline constexpr int kInitialHeight = 900;
inline constexpr int kMinWidth = 960;
inline constexpr int kMinHeight = 640;
inline constexpr unsigned char kBackgroundRgb[3] = {246, 244, 239};  // #F6F4EF

// Runs before any page script, in the main frame only.
inline constexpr std::string_view kDesktopMarkerScript =
    "window.__LUMORA_DESKTOP__ = { version: '1.9.13' };";

// Browser arguments of the Windows web view (WebView2). WebKitGTK has no
// command line; the same intent is expressed through its settings
// (hardware acceleration always on, WebGL, media, WebCodecs).
inline constexpr std::string_view kWebView2BrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--force_high_performance_gpu --ignore-gpu-blocklist "
    "--enable-gpu-rasterization --enable-zero-copy";

inline constexpr std::string_view kStartFailure = "failed to start Lumora";

}  // namespace lumora
