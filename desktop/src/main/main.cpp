// The desktop host: one instance per user, one frameless window whose web
// view runs the embedded UI, and the command bridge behind it.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include <cstring>
#include <iostream>

#include "app_identity.h"
#include "assets.h"
#include "command_table.h"
#include "fullscreen.h"
#include "keep_on_screen.h"
#include "paths.h"
#include "shell_commands.h"
#include "single_instance.h"
#include "webview_gtk.h"
#include "window_gtk.h"
#include "window_state.h"

namespace {

using namespace lumora;

WebViewOptions parse_flags(int argc, char** argv) {
  WebViewOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
    if (std::strcmp(argv[i], "--exit-after-first-frame") == 0) options.exit_after_first_frame = true;
  }
  return options;
}

// A polite stop (SIGTERM, SIGINT, SIGHUP) closes the window like the user
// would, so the window state is saved and the engine and installer are ended.
void close_on_stop_signals(GtkMainWindow& window) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        +[](gpointer w) -> gboolean {
          static_cast<GtkMainWindow*>(w)->close();
          return G_SOURCE_CONTINUE;
        },
        &window);
  }
}

int fail_to_start() {
  std::cerr << kStartFailure << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const WebViewOptions options = parse_flags(argc, argv);
  g_set_prgname(std::string(kAppId).c_str());

  GtkMainWindow* running_window = nullptr;
  const auto claim = SingleInstance::acquire([&running_window] {
    if (running_window) running_window->bring_forward();
  });
  if (claim.error) {
    std::cerr << kStartFailure << ": " << *claim.error << std::endl;
    return 1;
  }
  if (!claim.instance) return 0;

  engine_state();  // created empty now, alive until exit
  if (!gtk_init_check(&argc, &argv)) return fail_to_start();
  const auto state_file = roaming_app_dir() / kWindowStateFile;
  const std::string label(kMainWindowLabel);
  const auto window = GtkMainWindow::create(load_window_state(state_file, label));
  if (!window) return fail_to_start();

  FullscreenControl fullscreen(*window, run_on_main_loop_after);
  CommandTable commands(*window, fullscreen);
  const AssetStore assets(embedded_assets());
  WebViewHost web(assets, commands, *window, options);
  GtkWidget* view = web.create_main_view();
  if (!view) return fail_to_start();

  window->set_content(view);
  window->on_closing([&] { save_window_state(state_file, label, window->state()); });
  web.load_app();
  window->show_initially();
  running_window = window.get();
  close_on_stop_signals(*window);
  run_on_main_loop_after(kKeepOnScreenAfterStart, [&] { keep_on_screen(*window); });

  gtk_main();
  running_window = nullptr;
  end_children();
  return 0;
}
