#pragma once
// The WebView2 side of the host: the environment with the browser arguments
// and the user data folder, the controller filling window `main`, the
// embedded UI and the command bridge answered from web-resource requests at
// the app origin, the desktop marker, and the navigation policy.
#include <windows.h>

#include <WebView2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "assets.h"
#include "com_handler.h"
#include "command_table.h"
#include "webview2_loader.h"
#include "window_win.h"

namespace lumora {

struct WebViewSetup {
  CreateEnvironmentFunction create_environment = nullptr;
  std::filesystem::path user_data_folder;
  std::function<void(const std::string& url)> open_outside;
};

class Win32WebView {
 public:
  Win32WebView(const AssetStore& assets, CommandTable& commands, Win32MainWindow& window, WebViewSetup setup);
  ~Win32WebView();

  // Creates the environment and the view, then loads the app. `on_first_page`
  // runs once the first page has loaded; `on_failure` with the reason when no
  // web view can be had. Both run on the window's thread.
  void start(std::function<void()> on_first_page, std::function<void(const std::string&)> on_failure);
  // Follows the window's size; moves the keyboard focus into the page.
  void fit_to_window();
  void focus();

  Win32WebView(const Win32WebView&) = delete;
  Win32WebView& operator=(const Win32WebView&) = delete;

  using HeaderList = std::vector<std::pair<std::string, std::string>>;
  struct Target {
    std::string path;   // as sent, still percent-encoded
    std::string query;  // without "?"
  };

 private:
  struct Reply {
    int status = 200;
    std::string media_type;
    std::string body;
    HeaderList headers;
  };

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure_view();
  void add_handlers();
  HRESULT on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args);
  Reply bridge_reply(ICoreWebView2WebResourceRequest* request, const std::string& method, const std::string& name);
  Reply asset_reply(ICoreWebView2WebResourceRequest* request, const std::string& method, const Target& target);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  void fail(const std::string& reason);

  const AssetStore& assets_;
  CommandTable& commands_;
  Win32MainWindow& window_;
  WebViewSetup setup_;
  std::string bridge_secret_;
  std::function<void()> on_first_page_;
  std::function<void(const std::string&)> on_failure_;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
};

}  // namespace lumora
