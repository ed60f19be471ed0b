/*
 * Hosts a WebView2 view inside the main window and answers the app's own origin from memory. Setup
 * is a chain of asynchronous callbacks. start asks for an environment, on_environment asks it for
 * a controller, and on_controller configures the view, registers handlers, sizes and shows it,
 * then navigates to the start URL. Requests to the app origin are answered either by a bridge
 * command, after the caller and the per-view secret are checked, or by the asset store.
 * Navigations and new windows that the policy refuses go to the outside opener. on_first_page_ and
 * on_failure_ are one-shot: each is taken with std::exchange, so it runs at most once.
 */
#include "webview_win.h"

#include <shlwapi.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app_identity.h"
#include "asset_answer.h"
#include "bridge_access.h"
#include "bridge_call.h"
#include "bridge_script.h"
#include "navigation_policy.h"
#include "url_parts.h"
#include "wide_text.h"

namespace lumora {
namespace {

// Media type of the short text answers: bridge refusals and the undecodable-path 404.
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
using Headers = std::map<std::string, std::string>;

// The text of a string the runtime allocated, which is freed here.
std::string take(LPWSTR text) {
  // A null string yields empty text; CoTaskMemFree accepts null, so the free is unconditional.
  std::string out = text ? to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

std::wstring app_resources_filter() { return to_wide(std::string(kAppOrigin) + "/*"); }

// WebView2 runs initialization scripts in every frame; the marker belongs
// to the main frame only.
std::wstring main_frame_only(std::string_view script) {
  // E.g. script "x()" becomes "if (window === window.top) { x() }", so frames see the script but
  // skip its body.
  return to_wide("if (window === window.top) { " + std::string(script) + " }");
}

using Target = Win32WebView::Target;

Target target_of(std::string_view url) {
  const auto authority = url.find("://");
  const auto path_start = authority == std::string_view::npos ? 0 : url.find('/', authority + 3);
  if (path_start == std::string_view::npos) return {"/", ""};
  // With no '#', find returns npos, the subtraction yields a huge count, and substr clamps it to
  // the end of the text.
  const std::string_view rest = url.substr(path_start, url.find('#', path_start) - path_start);
  const auto question = rest.find('?');
  if (question == std::string_view::npos) return {std::string(rest), ""};
  return {std::string(rest.substr(0, question)), std::string(rest.substr(question + 1))};
}

std::string lower(std::string text) {
  // ASCII-only lowering, so a lookup by a lower-case name matches whatever case the runtime
  // reports.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Every request header, names in lower case.
Headers headers_of(ICoreWebView2WebResourceRequest* request) {
  Headers out;
  ComRef<ICoreWebView2HttpRequestHeaders> headers;
  ComRef<ICoreWebView2HttpHeadersCollectionIterator> it;
  // Any failure yields an empty map, so origin, referer and secret are then all absent.
  if (FAILED(request->get_Headers(headers.put())) || !headers || FAILED(headers->GetIterator(it.put())) || !it)
    return out;
  BOOL more = FALSE;
  for (it->get_HasCurrentHeader(&more); more; it->MoveNext(&more)) {
    LPWSTR name = nullptr, value = nullptr;
    // A repeated header name keeps only its last value; take frees both runtime strings.
    if (SUCCEEDED(it->GetCurrentHeader(&name, &value))) out[lower(take(name))] = take(value);
  }
  return out;
}

// Names must be given in lower case to match what headers_of stored.
std::optional<std::string> header(const Headers& headers, std::string_view name) {
  const auto it = headers.find(std::string(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// The request body; nullopt when it cannot be read. A body longer than
// the bridge allows is not kept.
std::optional<BridgeBody> body_of(ICoreWebView2WebResourceRequest* request) {
  BridgeBody body;
  ComRef<IStream> stream;
  // A request without a content stream, such as a GET, gives an empty body rather than nullopt.
  if (FAILED(request->get_Content(stream.put())) || !stream) return body;
  std::vector<std::uint8_t> chunk(1 << 16);
  for (;;) {
    ULONG read = 0;
    const HRESULT result = stream->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &read);
    if (FAILED(result)) return std::nullopt;
    if (read == 0) return body;
    // Checked before appending, so the kept bytes never exceed kMaxBridgeBody; the returned body
    // is empty with its second field set to true.
    if (body.bytes.size() + read > kMaxBridgeBody) return BridgeBody{{}, true};
    body.bytes.insert(body.bytes.end(), chunk.begin(), chunk.begin() + read);
  }
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    // Any other status is sent with an empty reason phrase.
    default: return "";
  }
}

// Content-Type comes first, then each extra header on its own CRLF-separated line, with no
// trailing CRLF: "text/html" with {ETag, "1"} gives "Content-Type: text/html\r\nETag: 1".
std::wstring header_block(std::string_view media_type, const Win32WebView::HeaderList& extra) {
  std::string block = "Content-Type: " + std::string(media_type);
  for (const auto& [name, value] : extra) block += "\r\n" + name + ": " + value;
  return to_wide(block);
}

}  // namespace

// One secret per view: the same value goes into the injected bridge script and is checked in
// bridge_reply.
Win32WebView::Win32WebView(const AssetStore& assets, CommandTable& commands, Win32MainWindow& window,
                           WebViewSetup setup)
    : assets_(assets), commands_(commands), window_(window), setup_(std::move(setup)),
      bridge_secret_(make_bridge_secret()) {}

Win32WebView::~Win32WebView() {
  if (controller_) controller_->Close();
}

// The callbacks are stored first because fail can run synchronously, before create_environment
// even returns.
void Win32WebView::start(std::function<void()> on_first_page, std::function<void(const std::string&)> on_failure) {
  on_first_page_ = std::move(on_first_page);
  on_failure_ = std::move(on_failure);
  ComRef<ICoreWebView2EnvironmentOptions> options(make_environment_options(to_wide(kWebView2BrowserArguments)));
  ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [this](HRESULT result, ICoreWebView2Environment* environment) {
            return on_environment(result, environment);
          }));
  // A null browser folder lets the loader pick the installed runtime; the answer arrives later in
  // on_environment.
  const HRESULT started = setup_.create_environment(nullptr, setup_.user_data_folder.c_str(), options.get(), done.get());
  if (FAILED(started)) fail(hresult_text("WebView2 runtime", started));
}

HRESULT Win32WebView::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    // A success code with no environment is reported as E_FAIL, so the text still carries a code.
    fail(hresult_text("WebView2 runtime", FAILED(result) ? result : E_FAIL));
    // Failures go to on_failure_; the runtime is always answered S_OK.
    return S_OK;
  }
  // The callback argument is only borrowed, so a reference is taken before it is kept in
  // environment_.
  environment->AddRef();
  environment_ = ComRef<ICoreWebView2Environment>(environment);
  ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(
      make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [this](HRESULT created, ICoreWebView2Controller* controller) { return on_controller(created, controller); }));
  const HRESULT asked = environment->CreateCoreWebView2Controller(window_.handle(), done.get());
  if (FAILED(asked)) fail(hresult_text("WebView2 controller", asked));
  return S_OK;
}

HRESULT Win32WebView::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    fail(hresult_text("WebView2 controller", FAILED(result) ? result : E_FAIL));
    return S_OK;
  }
  controller->AddRef();
  controller_ = ComRef<ICoreWebView2Controller>(controller);
  // Without the core view nothing below can run, so setup stops here with a failure.
  if (FAILED(controller->get_CoreWebView2(view_.put())) || !view_) {
    fail("WebView2: the controller has no web view");
    return S_OK;
  }
  // Scripts and handlers are registered before Navigate, so the first document gets the scripts
  // and its requests and completion are seen.
  configure_view();
  add_handlers();
  fit_to_window();
  controller_->put_IsVisible(TRUE);
  view_->Navigate(to_wide(kAppStartUrl).c_str());
  return S_OK;
}

// Background, native file drop and the scripts that run before the page's own.
void Win32WebView::configure_view() {
  // The newer controller interfaces may be absent on older runtimes; then the background colour
  // and drop setting are skipped.
  if (auto coloured = query<ICoreWebView2Controller2>(controller_.get(), IID_ICoreWebView2Controller2))
    coloured->put_DefaultBackgroundColor({255, kBackgroundRgb[0], kBackgroundRgb[1], kBackgroundRgb[2]});
  if (auto dropping = query<ICoreWebView2Controller4>(controller_.get(), IID_ICoreWebView2Controller4))
    dropping->put_AllowExternalDrop(FALSE);
  // The marker script stays limited to the top frame; the bridge script runs in every frame.
  // Neither waits for its registration to finish.
  for (const std::wstring& script : {main_frame_only(kDesktopMarkerScript), to_wide(bridge_script(bridge_secret_))})
    view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);
}

void Win32WebView::add_handlers() {
  // One token is reused because no handler is ever removed.
  EventRegistrationToken token{};
  // Without this filter the runtime raises no resource events for the app origin.
  view_->AddWebResourceRequestedFilter(app_resources_filter().c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  ComRef<ICoreWebView2WebResourceRequestedEventHandler> resources(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return on_resource_request(args);
          }));
  view_->add_WebResourceRequested(resources.get(), &token);
  ComRef<ICoreWebView2NavigationStartingEventHandler> navigation(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_navigation(args); }));
  view_->add_NavigationStarting(navigation.get(), &token);
  ComRef<ICoreWebView2NewWindowRequestedEventHandler> new_window(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return on_new_window(args); }));
  view_->add_NewWindowRequested(new_window.get(), &token);
  ComRef<ICoreWebView2NavigationCompletedEventHandler> completed(
      make_handler<ICoreWebView2NavigationCompletedEventHandler>(
          IID_ICoreWebView2NavigationCompletedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
            // Runs on the first completed navigation, whether it succeeded or not, and moves
            // keyboard focus into the view once.
            if (auto first = std::exchange(on_first_page_, nullptr)) {
              first();
              focus();
            }
            return S_OK;
          }));
  view_->add_NavigationCompleted(completed.get(), &token);
}

// The embedded site and the command bridge, answered here on the window's
// thread; requests for other origins go their own way.
HRESULT Win32WebView::on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  // When the request cannot be read, no response is set and the runtime handles the request
  // itself.
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR raw_uri = nullptr, raw_method = nullptr;
  request->get_Uri(&raw_uri);
  request->get_Method(&raw_method);
  const std::string uri = take(raw_uri), method = take(raw_method);
  // Requests for other origins get no response here, so the runtime fetches them normally.
  if (origin_of(uri) != std::string(kAppOrigin)) return S_OK;

  const Target target = target_of(uri);
  // A path naming a bridge command goes to the bridge; every other path is served from the assets.
  const auto name = bridge_command_name(target.path);
  const Reply reply = name ? bridge_reply(request.get(), method, *name) : asset_reply(request.get(), method, target);
  // SHCreateMemStream copies the bytes, so the stream outlives reply.
  ComRef<IStream> stream(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(reply.body.data()), static_cast<UINT>(reply.body.size())));
  ComRef<ICoreWebView2WebResourceResponse> response;
  // If no response can be created, none is set and the runtime proceeds on its own.
  if (SUCCEEDED(environment_->CreateWebResourceResponse(stream.get(), reply.status,
                                                        to_wide(reason_phrase(reply.status)).c_str(),
                                                        header_block(reply.media_type, reply.headers).c_str(),
                                                        response.put())))
    args->put_Response(response.get());
  return S_OK;
}

Win32WebView::Reply Win32WebView::bridge_reply(ICoreWebView2WebResourceRequest* request, const std::string& method,
                                               const std::string& name) {
  const auto plain = [](int status, std::string text) { return Reply{status, std::string(kPlainText), std::move(text)}; };
  // Only POST reaches a command; any other method gets 405 before headers or body are read.
  if (method != "POST") return plain(405, "method not allowed");
  Headers headers = headers_of(request);
  BridgeCaller caller;
  caller.from_main_view = true;
  LPWSTR source = nullptr;
  // The view's current top-level URL, which bridge_caller_allowed weighs along with the origin,
  // referer and secret.
  view_->get_Source(&source);
  caller.view_uri = take(source);
  caller.origin = header(headers, "origin");
  caller.referer = header(headers, "referer");
  caller.secret = header(headers, kBridgeSecretHeader);
  // The caller is checked before the body is read, so a refused request's body is never consumed.
  if (!bridge_caller_allowed(caller, bridge_secret_)) return plain(403, "forbidden");
  auto body = body_of(request);
  // Only an unreadable stream gives 400; an oversized body passes on, empty and flagged.
  if (!body) return plain(400, "request body unreadable");
  // Transport headers, the secret among those the bridge names, are removed before the command
  // sees the rest.
  std::erase_if(headers, [](const auto& entry) { return is_bridge_transport_header(entry.first); });
  BridgeAnswer answer = answer_bridge_call(commands_, name, std::move(headers), std::move(*body));
  return {answer.status, std::move(answer.media_type), std::move(answer.body)};
}

Win32WebView::Reply Win32WebView::asset_reply(ICoreWebView2WebResourceRequest* request, const std::string& method,
                                              const Target& target) {
  const auto path = percent_decode(target.path);
  // A path that cannot be percent-decoded is answered 404 without consulting the assets.
  if (!path) return {404, std::string(kPlainText), "not found"};
  // An empty method counts as GET; if-none-match lets answer_asset reply 304 for an unchanged
  // asset.
  const AssetRequest asked{method.empty() ? "GET" : method, *path, target.query,
                           header(headers_of(request), "if-none-match")};
  AssetAnswer answer = answer_asset(assets_, asked);
  return {answer.status, std::move(answer.media_type), std::move(answer.body), std::move(answer.headers)};
}

HRESULT Win32WebView::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  const std::string uri = take(raw);
  // Allowed navigations continue in the view; the rest open outside and are cancelled, so the page
  // stays.
  if (navigation_allowed(uri, kDeploymentHost)) return S_OK;
  setup_.open_outside(uri);
  args->put_Cancel(TRUE);
  return S_OK;
}

// An allowed new window opens as the runtime's own; a refused one is handled
// without a window, so the page's window.open answers null.
HRESULT Win32WebView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  const std::string uri = take(raw);
  // Returning without Handled lets the runtime open its own window for an allowed URL.
  if (navigation_allowed(uri, kDeploymentHost)) return S_OK;
  setup_.open_outside(uri);
  args->put_Handled(TRUE);
  return S_OK;
}

void Win32WebView::fit_to_window() {
  // Before on_controller has run there is no controller, and sizing is a no-op.
  if (controller_) controller_->put_Bounds(window_.content_bounds());
}

void Win32WebView::focus() {
  // Like fit_to_window, this does nothing until the controller exists.
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void Win32WebView::fail(const std::string& reason) {
  // Only the first failure reaches the callback; later ones are dropped.
  if (auto failed = std::exchange(on_failure_, nullptr)) failed(reason);
}

}  // namespace lumora
