// Lumora.exe itself: one window titled "Lumora" of the default size, a later
// start that brings it forward and exits, and its window state across a
// restart (the copy in standin/, beside the stand-in web view runtime); and
// the bundle's copy with the real WebView2 loader, which finds no runtime
// under wine and ends with the start failure, leaving no window.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "known_folders.h"
#include "system.h"
#include "system_process.h"
#include "window_state.h"
#include "win_test_support.h"

namespace lumora {
namespace {

using testing::wait_until;

// Only windows of this class count as the main window in the searches below.
constexpr wchar_t kMainWindowClass[] = L"app.lumora.desktop.main";

// Each FindWindowExW call starts after the previous hit, so the loop walks every top-level window
// of the class and stops on the null that follows the last one.
std::vector<HWND> main_windows() {
  std::vector<HWND> found;
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, kMainWindowClass, nullptr))) found.push_back(window);
  return found;
}

// Defaults to the copy in standin/; a test passes the bundle's copy to run the real loader. A
// failed start throws, so callers need no check of their own.
ChildProcess start_lumora(const fs::path& exe = testing::program_folder() / "standin" / "Lumora.exe",
                          int stderr_fd = -1) {
  auto child = ChildProcess::start({exe.string(), {}, host_platform().env, -1, -1, stderr_fd});
  if (!child) throw std::runtime_error(child.error);
  return std::move(*child.value);
}

// Succeeds only when exactly one visible main window exists, so a second window or one that is not
// yet shown keeps it waiting; it returns null if wait_until gives up.
HWND wait_for_window() {
  HWND window = nullptr;
  wait_until([&] {
    const auto found = main_windows();
    window = found.size() == 1 && IsWindowVisible(found[0]) ? found[0] : nullptr;
    return window != nullptr;
  });
  return window;
}

RECT bounds_of(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// Closes the window like the user would and waits for the process to end.
void close_lumora(HWND window, ChildProcess& process) {
  // PostMessageW returns at once, so the test never blocks on the other process's message loop,
  // and the wait that follows is what observes the exit.
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(wait_until([&] { return process.has_ended(); }));
}

TEST(WindowsApp, ExecutableCarriesTheIconAndVersion) {
  const auto exe = testing::program_folder() / "Lumora" / "Lumora.exe";
  // Loading as a data file and image resource maps the resources without running the program's
  // code.
  HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
  FreeLibrary(image);

  DWORD ignored = 0;
  // A size of zero means there is no version resource, and the empty check then stops the test
  // before GetFileVersionInfoW is called.
  std::vector<char> info(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  wchar_t* version = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\080404B0\\ProductVersion",
                             reinterpret_cast<void**>(&version), &length));
  EXPECT_EQ(std::wstring(version), L"1.9.13");
  wchar_t* description = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\080404B0\\FileDescription",
                             reinterpret_cast<void**>(&description), &length));
  EXPECT_EQ(std::wstring(description), L"Lumora Windows 客户端");
}

TEST(WindowsApp, OneWindowASecondStartBringsItForwardAndStateSurvivesRestart) {
  // Removing the state file first makes the first start use the default 1440 by 900 size, not
  // bounds left by an earlier run.
  const auto roaming = host_platform().roaming_app_dir();
  ASSERT_TRUE(roaming);
  const auto state_file = *roaming / ".window-state.json";
  fs::remove(state_file);

  auto first = start_lumora();
  HWND window = wait_for_window();
  ASSERT_NE(window, nullptr) << "Lumora.exe showed no window";
  wchar_t title[64] = L"";
  GetWindowTextW(window, title, 64);
  EXPECT_EQ(std::wstring(title), L"Lumora");
  RECT r = bounds_of(window);
  EXPECT_EQ(r.right - r.left, 1440);
  EXPECT_EQ(r.bottom - r.top, 900);

  // Minimizing first gives the second start something visible to do: IsIconic turning false is the
  // sign that the window was brought forward.
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(wait_until([&] { return IsIconic(window) != FALSE; }));
  auto second = start_lumora();
  // The extra handle lets GetExitCodeProcess read the second start's exit code once it has ended;
  // a code of 0 means it handed over and left without error.
  HANDLE second_handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(second.id()));
  EXPECT_TRUE(wait_until([&] { return second.has_ended(); })) << "the second start did not exit";
  DWORD exit_code = 1;
  GetExitCodeProcess(second_handle, &exit_code);
  CloseHandle(second_handle);
  EXPECT_EQ(exit_code, 0u);
  EXPECT_TRUE(wait_until([&] { return !IsIconic(window); })) << "the running window was not brought forward";
  EXPECT_EQ(main_windows().size(), 1u);

  // Bounds that differ from the default can only match after the restart if the saved state was
  // really read back.
  SetWindowPos(window, nullptr, 150, 100, 1200, 760, SWP_NOZORDER);
  ASSERT_TRUE(wait_until([&] { return bounds_of(window).left == 150; }));
  close_lumora(window, first);
  // close_lumora has already waited for the process to end, so the state file is complete by the
  // time it is read here.
  const auto saved = load_window_state(state_file, "main");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->x, 150);
  EXPECT_EQ(saved->y, 100);
  EXPECT_EQ(saved->width, 1200);
  EXPECT_EQ(saved->height, 760);

  auto restarted = start_lumora();
  window = wait_for_window();
  ASSERT_NE(window, nullptr);
  // The window manager may still be placing the new window: wait for the saved bounds.
  EXPECT_TRUE(wait_until([&] {
    r = bounds_of(window);
    return r.left == 150 && r.top == 100 && r.right - r.left == 1200 && r.bottom - r.top == 760;
  })) << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top;
  close_lumora(window, restarted);
}

TEST(WindowsApp, WithoutTheRuntimeEndsWithTheStartFailureAndNoWindow) {
  const auto log = testing::fresh_folder(L"start-failure") / "stderr.txt";
  const int fd = _wopen(log.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  // The bundle's copy, with its error output sent to the log file opened above.
  auto lumora = start_lumora(testing::program_folder() / "Lumora" / "Lumora.exe", fd);
  _close(fd);
  ASSERT_TRUE(wait_until([&] { return lumora.has_ended(); }));
  const std::string text = testing::read_text(log);
  // An rfind at position 0 is a starts-with check; the hex code after 0x is not compared.
  EXPECT_EQ(text.rfind("failed to start Lumora: WebView2 runtime (0x", 0), 0u) << text;
  EXPECT_TRUE(main_windows().empty());
}

}  // namespace
}  // namespace lumora
