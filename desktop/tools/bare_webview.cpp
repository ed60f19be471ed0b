// Baseline for the startup benchmark: a plain WebKitGTK window that loads a
// page from disk and reports its first animation frame the way the host does.
// Usage: lumora-bare-webview <file:///…/index.html>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "first_frame_probe.h"

int main(int argc, char** argv) {
  // Exit code 2 means the argument count is wrong or GTK could not initialise.
  if (argc != 2 || !gtk_init_check(&argc, &argv)) return 2;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start in the top frame only, so the probe runs before the page's own
  // scripts.
  WebKitUserScript* probe =
      webkit_user_script_new(lumora::kFirstFrameScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_content_manager_register_script_message_handler(content, lumora::kFirstFrameHandler);
  // Any message on the probe's handler prints the first-frame line and ends the main loop. The
  // unary plus turns the capture-free lambda into a plain function pointer for G_CALLBACK.
  g_signal_connect(content, "script-message-received", G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                     std::printf("%s\n", std::string(lumora::kFirstFrameLine).c_str());
                     std::fflush(stdout);
                     gtk_main_quit();
                   }),
                   nullptr);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Lets a page loaded from a file URL reach other files and origins.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, argv[1]);
  gtk_widget_show_all(window);
  // Blocks until the message handler quits the loop, then the program exits with 0.
  gtk_main();
  return 0;
}
