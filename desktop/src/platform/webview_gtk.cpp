/*
 * Hosts the application's pages in WebKitGTK. One web context, with its own data and cache
 * folders, serves the app scheme, and a shared content manager and settings give every view the
 * same scripts and features. Requests on the app scheme are either assets answered from the
 * AssetStore or POSTed bridge calls. A bridge call must pass the caller check before its body goes
 * to the CommandTable, and the body arrives inline or staged in a shared block that the main
 * view's web process asks for by message. Navigation outside the allowed set goes to the desktop's
 * default handler, and allowed pop-ups get windows of their own.
 */
#include "webview_gtk.h"

#include <gio/gunixfdlist.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "app_identity.h"
#include "asset_answer.h"
#include "bridge_access.h"
#include "bridge_call.h"
#include "bridge_script.h"
#include "first_frame_probe.h"
#include "navigation_policy.h"
#include "paths.h"
#include "system.h"
#include "url_parts.h"

namespace lumora {
namespace {

// The bridge script is injected only into pages whose URL matches this pattern.
constexpr const char* kAppUrlPattern = "lumora://app/*";
// Beside the executable: the web-process module of the bridge.
constexpr const char* kWebExtensionsFolder = "web-extensions";
constexpr std::array kEnabledFeatures = {"StorageAPI", "StorageAPIEstimate", "WebCodecsVideo",
                                         "WebCodecsAudio", "WebGL", "Media", "MediaSource"};
// Touching the media stack first keeps the first WebCodecs call from
// aborting the web process. Done at document start and again once the
// document is parsed, as the early touch alone did not always take.
constexpr const char* kMediaWarmUpScript =
    "(() => { const touch = () => document.createElement('video').canPlayType('video/mp4');"
    " touch(); addEventListener('DOMContentLoaded', touch, { once: true }); })();";

using ResponseHeaders = std::vector<std::pair<std::string, std::string>>;

void respond(WebKitURISchemeRequest* request, int status, std::string_view type, std::string body,
             const ResponseHeaders& headers = {}) {
  // The body is moved to the heap and freed by GBytes when its last reference goes, so WebKit can
  // keep reading it after respond returns.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  if (!headers.empty()) {
    SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Given headers replace the response's own, the media type among them.
    soup_message_headers_replace(list, "Content-Type", std::string(type).c_str());
    for (const auto& [name, value] : headers) soup_message_headers_replace(list, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, list);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These references are dropped only after the request is finished; WebKit keeps its own
  // references to what it still reads.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

WebKitSettings* make_settings() {
  WebKitSettings* settings = webkit_settings_new();
  // Hardware acceleration is forced on, and WebGL, media, media source, media capabilities and
  // playback without a user gesture are switched on.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_enable_media_capabilities(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // Features are matched by identifier. A wanted name that this WebKit does not list is simply
  // never found.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    for (const char* wanted : kEnabledFeatures) {
      if (id == wanted) webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
  return settings;
}

// Scripts go into the top frame only, at document start. A null allow list means every page.
WebKitUserScript* top_frame_script(const char* source, const char* const* allow_list) {
  return webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
}

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
  // A missing header list counts as a missing header.
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string(value);
}

std::map<std::string, std::string> lower_case_headers(SoupMessageHeaders* headers) {
  std::map<std::string, std::string> out;
  if (!headers) return out;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string key(name);
    // Names are lower-cased so that lookups ignore case. Names that is_bridge_transport_header
    // picks out are left out, so the command never sees them, and when a name repeats the last
    // value wins.
    for (char& c : key) c = static_cast<char>(g_ascii_tolower(c));
    if (!is_bridge_transport_header(key)) out[key] = value;
  }
  return out;
}

using RequestBody = BridgeBody;

// The request body, or nullopt when it cannot be read. Room for the largest
// allowed body is reserved up front (untouched pages cost nothing), so the
// body never moves while it grows.
std::optional<RequestBody> read_body(WebKitURISchemeRequest* request) {
  RequestBody body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body stream gets an empty body, which is not an error.
  if (!stream) return body;
  body.bytes.reserve(kMaxBridgeBody);
  std::vector<std::uint8_t> chunk(1 << 16);
  bool ok = true;
  for (;;) {
    // A blocking read: 0 ends the stream and a negative count is a read error, which makes the
    // whole body unreadable.
    const gssize n = g_input_stream_read(stream, chunk.data(), chunk.size(), nullptr, nullptr);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // Past kMaxBridgeBody the bytes read so far are dropped and the body is marked oversize
    // instead of failing. The rest of the stream is left unread.
    if (body.bytes.size() + static_cast<size_t>(n) > kMaxBridgeBody) {
      body = {{}, true};
      break;
    }
    body.bytes.insert(body.bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  g_object_unref(stream);
  if (!ok) return std::nullopt;
  return body;
}

// The body staged in the shared block, as named by the staged-body header;
// nullopt when the length is not allowed or there is no block.
std::optional<RequestBody> staged_body(const BridgeStaging& staging, const std::string& header) {
  // staged_body_size checks the header's length first, then staging.bytes checks it against the
  // block's size. The bytes are copied out of the block.
  const auto size = staged_body_size(header);
  const auto bytes = size ? staging.bytes(*size) : std::nullopt;
  if (!bytes) return std::nullopt;
  return RequestBody{{bytes->begin(), bytes->end()}, false};
}

// The body of a bridge request: declared too long, staged, or sent along.
std::optional<RequestBody> bridge_body(WebKitURISchemeRequest* request, SoupMessageHeaders* headers,
                                       const BridgeStaging& staging) {
  // A present oversize header wins over any staged or inline body, and the stream is not read.
  if (header(headers, std::string(kBridgeOversizeHeader).c_str())) return RequestBody{{}, true};
  // A staged body is taken from the block even if the request also carries a stream.
  if (const auto staged = header(headers, std::string(kBridgeStagedHeader).c_str()))
    return staged_body(staging, *staged);
  return read_body(request);
}

}  // namespace

// Launches the desktop's default handler for the URI; its errors are not reported.
void open_outside(const char* uri) { g_app_info_launch_default_for_uri(uri, nullptr, nullptr); }

WebViewHost::WebViewHost(const AssetStore& assets, CommandTable& commands, GtkMainWindow& window,
                         WebViewOptions options)
    : assets_(assets),
      commands_(commands),
      window_(window),
      options_(options),
      bridge_secret_(make_bridge_secret()) {
  // Website data and cache live in webview sub-folders of the per-user data and cache folders.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (local_app_dir() / "webview").c_str(), "base-cache-directory",
      (cache_app_dir() / "webview").c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Every request on the app scheme reaches on_scheme_request with this host as user data, so the
  // host must outlive the context.
  webkit_web_context_register_uri_scheme(context_, std::string(kAppScheme).c_str(), on_scheme_request, this,
                                         nullptr);
  // The web-process module is looked up beside the executable. When that folder is unknown, no
  // extensions folder is set.
  if (const auto& exe_dir = host_platform().exe_dir)
    webkit_web_context_set_web_extensions_directory(context_, (*exe_dir / kWebExtensionsFolder).c_str());
  // Automation is switched on only when asked for; a started session then gets application info
  // and the main view.
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  content_ = webkit_user_content_manager_new();
  // The settings and content manager exist before any view is made, because new_view hands both to
  // every view.
  settings_ = make_settings();
  add_user_scripts();
}

WebViewHost::~WebViewHost() {
  g_object_unref(settings_);
  g_object_unref(content_);
  g_object_unref(context_);
}

void WebViewHost::add_user_scripts() {
  const std::string marker(kDesktopMarkerScript);
  // The bridge script embeds this host's secret, which bridge_caller_allowed later gets together
  // with the caller's secret header.
  const std::string bridge = bridge_script(bridge_secret_);
  // WebKit's allow list must end in nullptr.
  const char* const app_only[] = {kAppUrlPattern, nullptr};
  // The marker and media warm-up scripts run on every top-level page, and the bridge script only
  // on app pages.
  for (WebKitUserScript* script : {top_frame_script(marker.c_str(), nullptr),
                                   top_frame_script(kMediaWarmUpScript, nullptr),
                                   top_frame_script(bridge.c_str(), app_only)}) {
    webkit_user_content_manager_add_script(content_, script);
    // The content manager keeps its own reference, so this one is dropped right away.
    webkit_user_script_unref(script);
  }
  // The first-frame probe and its message handler are installed only when the run should end after
  // the first frame.
  if (!options_.exit_after_first_frame) return;
  WebKitUserScript* probe = top_frame_script(kFirstFrameScript, nullptr);
  webkit_user_content_manager_add_script(content_, probe);
  webkit_user_script_unref(probe);
  webkit_user_content_manager_register_script_message_handler(content_, kFirstFrameHandler);
  // When the probe posts its message, the first-frame line is printed and flushed before the main
  // window closes.
  g_signal_connect(content_, (std::string("script-message-received::") + kFirstFrameHandler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
                     std::printf("%s\n", std::string(kFirstFrameLine).c_str());
                     std::fflush(stdout);
                     static_cast<WebViewHost*>(self)->window_.close();
                   }),
                   this);
}

WebKitWebView* WebViewHost::new_view(WebKitWebView* related) {
  // Every view shares the context, content manager and settings. Only a view without an opener is
  // marked as automation-controlled, and a view with an opener shares its web process. Without an
  // opener the property name is nullptr, which ends the list before the related-view pair.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_, "settings", settings_,
      "is-controlled-by-automation", options_.automation && !related, related ? "related-view" : nullptr,
      related, nullptr));
  // kBackgroundRgb holds 0–255 channels, while WebKit wants fractions from 0 to 1; the colour is
  // fully opaque.
  const GdkRGBA background{kBackgroundRgb[0] / 255.0, kBackgroundRgb[1] / 255.0, kBackgroundRgb[2] / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  // Main view and pop-ups alike get the navigation check and pop-up handling.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  return view;
}

GtkWidget* WebViewHost::create_main_view() {
  main_view_ = new_view(nullptr);
  if (!main_view_) return nullptr;
  // Only the main view answers the staging-block message and closes the main window when its page
  // closes.
  g_signal_connect(main_view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(main_view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<WebViewHost*>(self)->window_.close();
                   }),
                   this);
  return GTK_WIDGET(main_view_);
}

void WebViewHost::load_app() { webkit_web_view_load_uri(main_view_, std::string(kAppStartUrl).c_str()); }

void WebViewHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<WebViewHost*>(self)->handle_scheme_request(request);
}

void WebViewHost::handle_scheme_request(WebKitURISchemeRequest* request) {
  // A request whose origin is not the app origin gets 404 before its path is examined.
  if (origin_of(webkit_uri_scheme_request_get_uri(request)) != std::string(kAppOrigin))
    return respond(request, 404, "text/plain; charset=utf-8", "not found");
  // Paths that bridge_command_name recognises are commands; every other path is an asset.
  const auto name = bridge_command_name(webkit_uri_scheme_request_get_path(request));
  if (!name) return serve_asset(request);
  // Commands accept only POST, and any other method gets 405.
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0)
    return respond(request, 405, "text/plain; charset=utf-8", "method not allowed");
  serve_bridge(request, *name);
}

void WebViewHost::serve_asset(WebKitURISchemeRequest* request) {
  // A path that does not percent-decode is answered as not found.
  const auto path = percent_decode(webkit_uri_scheme_request_get_path(request));
  if (!path) return respond(request, 404, "text/plain; charset=utf-8", "not found");
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const size_t question = uri.find('?');
  // The query is the text after the first '?', cut at '#' below. A missing method is taken as GET.
  const std::string_view query = question == std::string_view::npos ? std::string_view() : uri.substr(question + 1);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  AssetRequest asked{method ? method : "GET", *path, query.substr(0, query.find('#')),
                     header(webkit_uri_scheme_request_get_http_headers(request), "If-None-Match")};
  AssetAnswer answer = answer_asset(assets_, asked);
  respond(request, answer.status, answer.media_type, std::move(answer.body), answer.headers);
}

void WebViewHost::serve_bridge(WebKitURISchemeRequest* request, const std::string& name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  BridgeCaller caller;
  // The main-view check, the main view's current URI, and the origin, referer and secret headers
  // all go to bridge_caller_allowed. A refusal answers 403 before any body is read.
  caller.from_main_view = webkit_uri_scheme_request_get_web_view(request) == main_view_;
  const char* view_uri = main_view_ ? webkit_web_view_get_uri(main_view_) : nullptr;
  caller.view_uri = view_uri ? view_uri : "";
  caller.origin = header(headers, "Origin");
  caller.referer = header(headers, "Referer");
  caller.secret = header(headers, std::string(kBridgeSecretHeader).c_str());
  if (!bridge_caller_allowed(caller, bridge_secret_))
    return respond(request, 403, "text/plain; charset=utf-8", "forbidden");
  // An unreadable body is answered 400. An oversize body is still passed on, with its flag set.
  auto body = bridge_body(request, headers, staging_);
  if (!body) return respond(request, 400, "text/plain; charset=utf-8", "request body unreadable");

  // The command sees lower-cased headers without the transport ones.
  const BridgeAnswer answer = answer_bridge_call(commands_, name, lower_case_headers(headers), std::move(*body));
  respond(request, answer.status, answer.media_type, answer.body);
}

// A web process of the main view asks for the staging block.
gboolean WebViewHost::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  // Any other message returns FALSE and is left to other handlers.
  if (webkit_user_message_get_name(message) != kBridgeStagingMessage) return FALSE;
  auto& staging = static_cast<WebViewHost*>(self)->staging_;
  // The block is created on the first request. If it cannot be made, the message is not answered
  // here.
  const int fd = staging.fd();
  if (fd < 0) return FALSE;
  GUnixFDList* fds = g_unix_fd_list_new();
  // The fd list holds its own duplicate of the descriptor, so staging keeps its own. The reply
  // also carries the block's size as a uint64.
  g_unix_fd_list_append(fds, fd, nullptr);
  WebKitUserMessage* reply = webkit_user_message_new_with_fd_list(
      std::string(kBridgeStagingMessage).c_str(), g_variant_new_uint64(staging.size()), fds);
  g_object_unref(fds);
  webkit_user_message_send_reply(message, reply);
  return TRUE;
}

gboolean WebViewHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
  // Response and other decision types keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // An allowed URI loads in the view. Any other URI goes to the desktop handler, and the load is
  // dropped.
  if (navigation_allowed(uri, kDeploymentHost)) {
    webkit_policy_decision_use(decision);
  } else {
    open_outside(uri);
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* WebViewHost::on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer self) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A disallowed pop-up opens outside, and returning nullptr tells WebKit that no view was
  // created.
  if (!navigation_allowed(uri, kDeploymentHost)) {
    open_outside(uri);
    return nullptr;
  }
  return static_cast<WebViewHost*>(self)->open_popup(opener, action);
}

// A window the page opened on an allowed URL. It shares the page's scripts
// but never the command bridge: bridge calls must come from the main view.
GtkWidget* WebViewHost::open_popup(WebKitWebView* opener, WebKitNavigationAction*) {
  // The pop-up view shares the opener's web process. Its window is shown once the page is ready to
  // show and destroyed when the page closes.
  WebKitWebView* view = new_view(opener);
  GtkWidget* popup = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(popup), std::string(kProductName).c_str());
  gtk_window_set_default_size(GTK_WINDOW(popup), 1024, 768);
  gtk_container_add(GTK_CONTAINER(popup), GTK_WIDGET(view));
  g_signal_connect_swapped(view, "ready-to-show", G_CALLBACK(gtk_widget_show_all), popup);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), popup);
  return GTK_WIDGET(view);
}

void WebViewHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  // Automation sessions report the application name and version set here.
  webkit_application_info_set_name(info, "lumora");
  webkit_application_info_set_version(info, 1, 9, 13);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Every view a session asks for is the main view; no new view is created.
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer host) {
                     return static_cast<WebViewHost*>(host)->main_view_;
                   }),
                   self);
}

}  // namespace lumora
