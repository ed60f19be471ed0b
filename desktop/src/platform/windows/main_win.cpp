// The desktop host on Windows: one instance per user session and one
// frameless window whose WebView2 web view runs the embedded UI.
#include <windows.h>

#include <iostream>

#include "app_identity.h"
#include "assets.h"
#include "command_table.h"
#include "fullscreen.h"
#include "keep_on_screen.h"
#include "shell_commands.h"
#include "shell_open.h"
#include "single_instance.h"
#include "system.h"
#include "webview2_loader.h"
#include "webview_win.h"
#include "wide_text.h"
#include "window_state.h"
#include "window_win.h"

namespace {

using namespace lumora;

// The reason goes to standard error; a user who started the program without
// one (from Explorer or the Start menu) sees it in a message box.
int fail_to_start(const std::string& reason) {
  // An empty reason gives only kStartFailure; a reason r gives kStartFailure followed by ": r".
  const std::string text = std::string(kStartFailure) + (reason.empty() ? "" : ": " + reason);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  // A null or invalid handle means no standard error is attached, so a message box is shown
  // instead.
  if (error && error != INVALID_HANDLE_VALUE) {
    std::cerr << text << std::endl;
  } else {
    MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(kProductName).c_str(), MB_ICONERROR | MB_OK);
  }
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Set before any window exists, so Win32 coordinates are physical pixels.
  SetProcessDPIAware();
  // WebView2 needs a single-threaded COM apartment on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  Win32MainWindow* running_window = nullptr;
  // Runs when another instance starts; running_window stays null until the web view is ready, so
  // earlier signals do nothing.
  const auto claim = SingleInstance::acquire([&running_window] {
    if (running_window) running_window->bring_forward();
  });
  if (claim.error) return fail_to_start(*claim.error);
  // No error and no instance means another instance holds the claim, so this one exits quietly.
  if (!claim.instance) return 0;

  const auto& platform = host_platform();
  const auto roaming = platform.roaming_app_dir();
  if (!roaming) return fail_to_start(roaming.error);
  const auto local = platform.local_app_dir();
  if (!local) return fail_to_start(local.error);
  if (!platform.exe_dir) return fail_to_start("the program's folder is unknown");
  const auto loader = load_webview2_loader(*platform.exe_dir);
  if (!loader) return fail_to_start(loader.error);

  const auto state_file = *roaming / kWindowStateFile;
  const std::string label(kMainWindowLabel);
  const auto window = Win32MainWindow::create(load_window_state(state_file, label));
  if (!window) return fail_to_start(system_error_text(GetLastError()));

  FullscreenControl fullscreen(*window, [&window](std::chrono::milliseconds delay, std::function<void()> task) {
    window->run_after(delay, std::move(task));
  });
  CommandTable commands(*window, fullscreen);
  const AssetStore assets(embedded_assets());
  // The web view's data folder lives under the local application folder.
  Win32WebView web(assets, commands, *window, {*loader, *local / "webview", open_outside});
  window->on_fullscreen_key([&fullscreen] { fullscreen.set_fullscreen(std::nullopt); });
  window->on_resized([&web] { web.fit_to_window(); });
  window->on_focused([&web] { web.focus(); });

  std::optional<std::string> failure;
  web.start(
      [&] {
        window->show_initially();
        window->frameless_with_shadow();
        window->on_closing([&] { save_window_state(state_file, label, window->state()); });
        running_window = window.get();
        window->run_after(kKeepOnScreenAfterStart, [&window] { keep_on_screen(*window); });
      },
      [&failure](const std::string& reason) {
        failure = reason;
        // The quit message ends the loop below, where the stored reason is reported.
        PostQuitMessage(1);
      });

  MSG message;
  // GetMessageW answers 0 on WM_QUIT and -1 on error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Cleared before teardown so a late signal from another instance cannot reach the closing
  // window.
  running_window = nullptr;
  end_children();
  if (failure) return fail_to_start(*failure);
  return 0;
}
