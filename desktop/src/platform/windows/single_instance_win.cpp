// One host per user session on Windows: the first start owns a named mutex
// and a message-only window; a later start finds that window, lets it take
// the foreground, asks it to bring its main window forward, and exits.
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "app_identity.h"
#include "single_instance.h"
#include "wide_text.h"

namespace lumora {
namespace {

const std::wstring& mutex_name() {
  static const std::wstring name = L"Local\\" + to_wide(kAppId) + L".single-instance";
  return name;
}

const std::wstring& listener_class() {
  static const std::wstring name = to_wide(kAppId) + L".instance";
  return name;
}

constexpr UINT kActivate = WM_APP + 1;

// Asks the running instance to come forward; false when none answered. It
// may still be starting up, so a missing listener is looked for `attempts` times.
bool signal_running_instance(int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    HWND listener = FindWindowExW(HWND_MESSAGE, nullptr, listener_class().c_str(), nullptr);
    if (!listener) continue;
    DWORD owner = 0;
    GetWindowThreadProcessId(listener, &owner);
    // This process was just started by the user and may hand its right to
    // take the foreground to the running one.
    AllowSetForegroundWindow(owner);
    if (PostMessageW(listener, kActivate, 0, 0)) return true;
  }
  return false;
}

}  // namespace

struct SingleInstance::Impl {
  HANDLE mutex = nullptr;
  HWND listener = nullptr;
  std::function<void()> on_activate;

  static LRESULT CALLBACK listener_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kActivate) {
      if (auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->on_activate();
      return 0;
    }
    return DefWindowProcW(window, message, w, l);
  }

  bool listen() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = listener_proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = listener_class().c_str();
    RegisterClassExW(&cls);  // fails harmlessly when already registered
    listener = CreateWindowExW(0, listener_class().c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               cls.hInstance, nullptr);
    if (!listener) return false;
    SetWindowLongPtrW(listener, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
  }

  ~Impl() {
    if (listener) DestroyWindow(listener);
    if (mutex) CloseHandle(mutex);
  }
};

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SingleInstance::~SingleInstance() = default;

InstanceClaim SingleInstance::acquire(std::function<void()> on_activate) {
  auto impl = std::make_unique<Impl>();
  impl->on_activate = std::move(on_activate);
  impl->mutex = CreateMutexW(nullptr, TRUE, mutex_name().c_str());
  const DWORD error = GetLastError();
  if (impl->mutex && error == ERROR_ALREADY_EXISTS) {
    signal_running_instance(40);
    return {};
  }
  if (!impl->mutex) {
    // Without the mutex nothing tells this process it is the only one: hand
    // over to an instance that answers, and never become a second one.
    if (signal_running_instance(1)) return {};
    return {nullptr, "cannot create the single-instance mutex: " + system_error_text(error)};
  }
  if (!impl->listen()) return {nullptr, "cannot listen for later starts: " + system_error_text(GetLastError())};
  return {std::unique_ptr<SingleInstance>(new SingleInstance(std::move(impl))), std::nullopt};
}

}  // namespace lumora
