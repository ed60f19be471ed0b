#pragma once
// The WebKitGTK side of the host: the web context with the app scheme (the
// embedded UI and the command bridge), the bridge's web-process module and
// its staging block, the user scripts, the navigation policy and the
// automation hooks for WebDriver.
#include <webkit2/webkit2.h>

#include <string>

#include "assets.h"
#include "bridge_staging.h"
#include "command_table.h"
#include "window_gtk.h"

namespace lumora {

struct WebViewOptions {
  bool automation = false;          // allow WebKitWebDriver to drive the view
  bool exit_after_first_frame = false;  // startup measurement: report and quit
};

class WebViewHost {
 public:
  WebViewHost(const AssetStore& assets, CommandTable& commands, GtkMainWindow& window,
              WebViewOptions options);
  ~WebViewHost();

  // Creates the main web view (not yet loading); null on failure.
  GtkWidget* create_main_view();
  void load_app();

  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

 private:
  void add_user_scripts();
  WebKitWebView* new_view(WebKitWebView* related);
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void serve_asset(WebKitURISchemeRequest* request);
  void serve_bridge(WebKitURISchemeRequest* request, const std::string& name);
  GtkWidget* open_popup(WebKitWebView* opener, WebKitNavigationAction* action);

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);

  const AssetStore& assets_;
  CommandTable& commands_;
  GtkMainWindow& window_;
  WebViewOptions options_;
  std::string bridge_secret_;
  BridgeStaging staging_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  WebKitWebView* main_view_ = nullptr;
};

// Hands a URL to the user's default handler; failures are ignored.
void open_outside(const char* uri);

}  // namespace lumora
