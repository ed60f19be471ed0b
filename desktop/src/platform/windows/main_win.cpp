// The desktop host on Windows: one instance per user session and one
// frameless window. This build has no web view (its runtime cannot be
// reached where it is built), so the window shows a placeholder text.
#include <windows.h>

#include "app_identity.h"
#include "fullscreen.h"
#include "keep_on_screen.h"
#include "shell_commands.h"
#include "single_instance.h"
#include "system.h"
#include "wide_text.h"
#include "window_state.h"
#include "window_win.h"

namespace {

using namespace lumora;

int fail_to_start(const std::string& reason) {
  const std::string text = std::string(kStartFailure) + (reason.empty() ? "" : ": " + reason);
  MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(kProductName).c_str(), MB_ICONERROR | MB_OK);
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  SetProcessDPIAware();

  Win32MainWindow* running_window = nullptr;
  const auto claim = SingleInstance::acquire([&running_window] {
    if (running_window) running_window->bring_forward();
  });
  if (claim.error) return fail_to_start(*claim.error);
  if (!claim.instance) return 0;

  const auto roaming = host_platform().roaming_app_dir();
  if (!roaming) return fail_to_start(roaming.error);
  const auto state_file = *roaming / kWindowStateFile;
  const std::string label(kMainWindowLabel);
  const auto window = Win32MainWindow::create(load_window_state(state_file, label));
  if (!window) return fail_to_start(system_error_text(GetLastError()));

  FullscreenControl fullscreen(*window, [&window](std::chrono::milliseconds delay, std::function<void()> task) {
    window->run_after(delay, std::move(task));
  });
  window->on_fullscreen_key([&fullscreen] { fullscreen.set_fullscreen(std::nullopt); });
  window->on_closing([&] { save_window_state(state_file, label, window->state()); });
  window->show_initially();
  running_window = window.get();
  window->run_after(kKeepOnScreenAfterStart, [&window] { keep_on_screen(*window); });

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  running_window = nullptr;
  end_children();
  return 0;
}
