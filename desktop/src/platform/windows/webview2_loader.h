#pragma once
// The WebView2 loader library beside the executable, loaded at run time so
// that a machine without it (or without the runtime) ends with the start
// failure and its reason rather than a system loader error.
#include <windows.h>

#include <WebView2.h>

#include <filesystem>

#include "system.h"

namespace lumora {

inline constexpr wchar_t kWebView2LoaderFile[] = L"WebView2Loader.dll";

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);

// The loader's environment factory from `folder`; the library stays loaded.
Outcome<CreateEnvironmentFunction> load_webview2_loader(const std::filesystem::path& folder);

// Options carrying the browser arguments; other settings keep their defaults.
ICoreWebView2EnvironmentOptions* make_environment_options(std::wstring browser_arguments);

// "<what> (0x8007...): <system text>" for a failing HRESULT.
std::string hresult_text(std::string_view what, HRESULT result);

}  // namespace lumora
