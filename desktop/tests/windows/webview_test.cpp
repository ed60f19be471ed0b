// The host's WebView2 code against the stand-in runtime: how it sets up the
// environment and the view, the site and the command bridge it answers, and
// the navigation policy it applies. The stand-in holds one view per process,
// so one host serves every case here.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app_identity.h"
#include "bridge_access.h"
#include "fullscreen.h"
#include "webview2_standin.h"
#include "webview_win.h"
#include "wide_text.h"
#include "win_test_support.h"

namespace lumora {
namespace {

using testing::wait_until;

// Under wine a program started by the system opener keeps the test's output
// open (it inherits the Unix descriptors), so CTest would wait for it for
// ever: the Explorer window that open_works_folder shows is ended once it has
// appeared (within 5 s). Explorer processes that ran before are left alone.
std::vector<DWORD> explorer_processes() {
  // Process ids of every running explorer.exe, or none when the snapshot cannot be taken.
  std::vector<DWORD> found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  // dwSize must be set before Process32FirstW, which with Process32NextW walks the snapshot.
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Matches the executable name only, ignoring case.
    if (lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0) found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

void end_new_explorer_windows(const std::vector<DWORD>& before) {
  // Up to 50 rounds 100 ms apart, about 5 s; the Sleep sits in the increment, so it runs only
  // after a round that ended nothing.
  for (int i = 0; i < 50; ++i, Sleep(100)) {
    bool ended = false;
    for (const DWORD pid : explorer_processes()) {
      // Processes found before the command ran are skipped.
      if (std::find(before.begin(), before.end(), pid) != before.end()) continue;
      if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
        // ended becomes true once any new process is terminated, and the loop then stops after
        // that round.
        ended = TerminateProcess(process, 0) || ended;
        CloseHandle(process);
      }
    }
    if (ended) return;
  }
}

// The single host every test shares: the loaded library, the window and its parts, and what the
// host reported through its callbacks.
struct Host {
  HMODULE standin = nullptr;
  std::unique_ptr<Win32MainWindow> window;
  std::unique_ptr<FullscreenControl> fullscreen;
  std::unique_ptr<CommandTable> commands;
  std::unique_ptr<AssetStore> assets;
  std::unique_ptr<Win32WebView> web;
  std::filesystem::path user_data;
  // URLs the host passed to its opener callback, in order.
  std::vector<std::string> opened;
  bool first_page = false;
  std::string failure;

  template <typename Fn>
  Fn standin_export(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(standin, name)));
  }
};

Host& host() {
  // Built once on first use and never destroyed.
  static Host* made = [] {
    auto* h = new Host;
    const auto folder = testing::program_folder() / "standin";
    // Loads WebView2Loader.dll from the standin folder, throwing with the loader's error text on
    // failure.
    const auto create = load_webview2_loader(folder);
    if (!create) throw std::runtime_error(create.error);
    // The handle comes from the already loaded file, so standin_export reaches the same state the
    // host uses.
    h->standin = GetModuleHandleW((folder / kWebView2LoaderFile).c_str());
    h->window = Win32MainWindow::create(std::nullopt);
    h->fullscreen = std::make_unique<FullscreenControl>(*h->window, [](auto, auto) {});
    h->commands = std::make_unique<CommandTable>(*h->window, *h->fullscreen);
    h->assets = std::make_unique<AssetStore>(embedded_assets());
    h->user_data = testing::fresh_folder(L"webview-data");
    // The last setup field collects each URL the host passes to its opener callback.
    h->web = std::make_unique<Win32WebView>(*h->assets, *h->commands, *h->window,
                                            WebViewSetup{*create, h->user_data, [h](const std::string& url) {
                                                           h->opened.push_back(url);
                                                         }});
    // Resizes refit the view, which BoundsFollowTheWindow depends on.
    h->window->on_resized([h] { h->web->fit_to_window(); });
    // The first callback marks the first page as loaded and shows the window; the second keeps the
    // failure reason.
    h->web->start(
        [h] {
          h->first_page = true;
          h->window->show_initially();
        },
        [h](const std::string& reason) { h->failure = reason; });
    // Waits until either callback has fired.
    wait_until([h] { return h->first_page || !h->failure.empty(); });
    return h;
  }();
  return *made;
}

std::wstring wide(std::string_view text) { return to_wide(text); }

TEST(WindowsWebView, CreatesTheEnvironmentAndViewAsConfigured) {
  Host& h = host();
  // Prints the failure reason when start never reached the first page.
  ASSERT_TRUE(h.first_page) << h.failure;
  const auto text = h.standin_export<StandinTextFn>("standin_text");
  const auto script = h.standin_export<StandinScriptFn>("standin_script");
  EXPECT_EQ(text(StandinText::arguments), wide(kWebView2BrowserArguments));
  EXPECT_EQ(text(StandinText::user_data), h.user_data.wstring());
  EXPECT_EQ(text(StandinText::filter), std::wstring(L"http://lumora.localhost/*"));
  EXPECT_EQ(text(StandinText::navigated), std::wstring(L"http://lumora.localhost/"));
  ASSERT_NE(script(0), nullptr);
  // The first recorded script wraps the desktop marker so that it runs only in the top frame.
  EXPECT_EQ(script(0), L"if (window === window.top) { " + wide(kDesktopMarkerScript) + L" }");
  const StandinView view = h.standin_export<StandinViewFn>("standin_view")();
  EXPECT_TRUE(view.visible);
  EXPECT_FALSE(view.allow_drop);
  // The recorded default background, compared as A, R, G, B.
  EXPECT_EQ(std::vector<int>({view.a, view.r, view.g, view.b}), std::vector<int>({255, 246, 244, 239}));
  EXPECT_GT(view.focus_moves, 0);
  EXPECT_TRUE(IsWindowVisible(h.window->handle()));
}

struct Answer {
  int status = 0;
  std::wstring headers;
  std::string body;
};

// Sends one request for path on the app's origin; an unanswered request gives a zero status and
// empty fields.
Answer request(const std::wstring& path, const std::wstring& method = L"GET",
               std::vector<std::wstring> headers = {}, const std::string& body = {}) {
  std::vector<const wchar_t*> list;
  for (const auto& item : headers) list.push_back(item.c_str());
  // The terminating null that the export's name and value list expects.
  list.push_back(nullptr);
  StandinAnswer raw{};
  const auto send = host().standin_export<StandinRequestFn>("standin_request");
  if (!send((L"http://lumora.localhost" + path).c_str(), method.c_str(), list.data(),
            reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()), &raw))
    return {};
  // Copies the headers and body out before freeing the body buffer.
  Answer answer{raw.status, raw.headers, std::string(reinterpret_cast<char*>(raw.body), raw.size)};
  CoTaskMemFree(raw.body);
  return answer;
}

TEST(WindowsWebView, ServesTheEmbeddedSiteWithMediaTypes) {
  const std::string index = testing::read_text(testing::program_folder() / "test-site" / "index.html");
  const std::string script = testing::read_text(testing::program_folder() / "test-site" / "assets" / "app.js");
  struct Case {
    std::wstring path;
    std::string body;
    std::wstring type;
  };
  // Unknown paths such as /studio and /x are answered with index.html as HTML.
  for (const Case& c : {Case{L"/", index, L"text/html"}, Case{L"/assets/app.js", script, L"text/javascript"},
                        Case{L"/studio", index, L"text/html"}, Case{L"/x", index, L"text/html"}}) {
    const Answer answer = request(c.path);
    EXPECT_EQ(answer.status, 200) << to_utf8(c.path);
    EXPECT_EQ(answer.body, c.body) << to_utf8(c.path);
    EXPECT_NE(answer.headers.find(L"Content-Type: " + c.type), std::wstring::npos) << to_utf8(answer.headers);
  }
}

// The secret is read from the second recorded script, between "const secret = '" and the next
// quote; the result is empty when the marker is absent.
std::wstring bridge_secret() {
  const std::wstring script = host().standin_export<StandinScriptFn>("standin_script")(1);
  const std::wstring marker = L"const secret = '";
  const auto at = script.find(marker);
  if (at == std::wstring::npos) return L"";
  // The length is the closing quote's index minus the start of the value.
  return script.substr(at + marker.size(), script.find(L'\'', at + marker.size()) - at - marker.size());
}

Answer call(const std::wstring& name, const std::string& body, std::vector<std::wstring> headers) {
  // Adds the app's origin and the secret header, both of which the refusal test shows the bridge
  // requires.
  headers.insert(headers.end(), {L"Origin", L"http://lumora.localhost", L"X-Lumora-Ipc", bridge_secret()});
  return request(L"/__lumora_ipc__/" + name, L"POST", std::move(headers), body);
}

Answer call_json(const std::wstring& name, const std::string& json) {
  return call(name, json, {L"Content-Type", L"application/json"});
}

TEST(WindowsWebView, AnswersEveryCommandThroughTheBridge) {
  ASSERT_FALSE(bridge_secret().empty());
  const Answer fullscreen = call_json(L"set_fullscreen", R"({"on":false})");
  EXPECT_EQ(fullscreen.status, 200);
  EXPECT_EQ(fullscreen.body, "false");
  const Answer install = call_json(L"local_engine_install", R"({"action":"status"})");
  EXPECT_EQ(install.status, 200);
  EXPECT_NE(install.body.find("\"running\":false"), std::string::npos) << install.body;
  // Answered by the commands themselves: a result or their own Chinese text.
  const auto explorers = explorer_processes();
  // These two may succeed or fail on a given machine, so the test only checks that the command
  // itself answered rather than the access check.
  for (const auto& [name, args] : {std::pair{L"open_works_folder", R"({"folder":"Z:\\no\\such\\folder"})"},
                                   std::pair{L"local_engine_start", "{}"}}) {
    const Answer answer = call_json(name, args);
    EXPECT_TRUE(answer.status == 200 || answer.status == 400) << to_utf8(name);
    EXPECT_FALSE(answer.body.empty());
    EXPECT_NE(answer.body, "forbidden");
  }
  // Ends any Explorer that open_works_folder started.
  end_new_explorer_windows(explorers);
  // Name and value pairs describing one final chunk at offset 0.
  const std::vector<std::wstring> piece = {L"x-work-folder", L"webview-test", L"x-file-name", L"clip.mp4",
                                           L"x-chunk-offset", L"0", L"x-chunk-final", L"1"};
  // A body of exactly kMaxBridgeBody bytes is accepted, and one byte more is refused with 400 and
  // the command's own size message.
  const std::string full(kMaxBridgeBody, 'p');
  const Answer saved = call(L"save_work_file", full, piece);
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_NE(saved.body.find("clip.mp4"), std::string::npos) << saved.body;
  const Answer too_long = call(L"save_work_file", full + "p", piece);
  EXPECT_EQ(too_long.status, 400);
  EXPECT_NE(too_long.body.find("单块过大"), std::string::npos) << too_long.body;
}

TEST(WindowsWebView, RefusesBridgeCallsWithoutTheSecretOrFromOtherOrigins) {
  // No Origin and no secret gives 403.
  EXPECT_EQ(request(L"/__lumora_ipc__/set_fullscreen", L"POST", {L"Content-Type", L"application/json"}, "{}").status,
            403);
  const Answer foreign = request(L"/__lumora_ipc__/set_fullscreen", L"POST",
                                 {L"Origin", L"https://example.com", L"X-Lumora-Ipc", bridge_secret()}, "{}");
  EXPECT_EQ(foreign.status, 403);
  // A GET to the bridge path gives 405.
  EXPECT_EQ(request(L"/__lumora_ipc__/set_fullscreen").status, 405);
}

TEST(WindowsWebView, SendsOutsideLinksToTheOpenerAndCancelsThem) {
  Host& h = host();
  h.opened.clear();
  const auto navigate = h.standin_export<StandinNavigateFn>("standin_navigate");
  const auto new_window = h.standin_export<StandinNavigateFn>("standin_new_window");
  // The https and file URLs are cancelled and sent to the opener, while the app's own origin and
  // the data: URL load in place.
  EXPECT_TRUE(navigate(L"https://example.com/page"));
  EXPECT_FALSE(navigate(L"http://lumora.localhost/studio"));
  EXPECT_FALSE(navigate(L"data:text/plain,hi"));
  EXPECT_TRUE(navigate(L"file:///C:/photo.jpg"));
  EXPECT_TRUE(new_window(L"https://example.com/help"));
  EXPECT_FALSE(new_window(L"http://lumora.localhost/library"));
  // Only the cancelled or handled URLs reached the opener, in call order.
  EXPECT_EQ(h.opened, std::vector<std::string>({"https://example.com/page", "file:///C:/photo.jpg",
                                                "https://example.com/help"}));
}

TEST(WindowsWebView, BoundsFollowTheWindow) {
  Host& h = host();
  const auto bounds = [&h] { return h.standin_export<StandinViewFn>("standin_view")().bounds; };
  // Resizes to 1100 by 760, then pumps messages so that the resize handler runs.
  SetWindowPos(h.window->handle(), nullptr, 40, 40, 1100, 760, SWP_NOZORDER);
  testing::pump_messages();
  const RECT expected = h.window->content_bounds();
  const RECT seen = bounds();
  EXPECT_EQ(std::vector<LONG>({seen.left, seen.top, seen.right, seen.bottom}),
            std::vector<LONG>({expected.left, expected.top, expected.right, expected.bottom}));
  EXPECT_LT(seen.right - seen.left, 1100);  // the resize edges stay the window's
  EXPECT_GT(seen.right - seen.left, 1000);
}

}  // namespace
}  // namespace lumora
