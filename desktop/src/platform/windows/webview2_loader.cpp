/*
 * Loads the WebView2 loader library by path, fetches its environment factory, and supplies the
 * options object that factory takes. EnvironmentOptions keeps four settings as plain fields. Each
 * getter hands out a fresh CoTaskMem copy through copy_out, and each setter stores its argument,
 * turning a null string into an empty one. hresult_text turns a failing HRESULT into readable text
 * for the start failure.
 */
#include "webview2_loader.h"

#include <cstring>
#include <cstdio>
#include <string>

#include "com_handler.h"
#include "wide_text.h"

namespace lumora {
namespace {

// A copy the caller frees with CoTaskMemFree, as the interface requires.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  // A null out-pointer is refused before anything is allocated, so no memory is left without an
  // owner.
  if (!out) return E_POINTER;
  // The size counts the terminating null: "ab" needs three wchar_t, six bytes, and memcpy copies
  // the terminator along with the text.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments)
      : ComObject(IID_ICoreWebView2EnvironmentOptions), arguments_(std::move(arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  // Empty: any installed runtime will do.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  std::wstring arguments_, language_, target_version_;
  // Single sign-on with the system's primary account stays off unless a caller sets it.
  BOOL single_sign_on_ = FALSE;
};

}  // namespace

Outcome<CreateEnvironmentFunction> load_webview2_loader(const std::filesystem::path& folder) {
  const auto file = folder / kWebView2LoaderFile;
  // With an absolute path, this flag makes the library's own dependencies resolve from its folder
  // first.
  HMODULE library = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library)
    return Outcome<CreateEnvironmentFunction>::fail("WebView2Loader.dll: " + system_error_text(GetLastError()));
  const auto create = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create)
    return Outcome<CreateEnvironmentFunction>::fail("WebView2Loader.dll: " + system_error_text(GetLastError()));
  return Outcome<CreateEnvironmentFunction>::ok(create);
}

ICoreWebView2EnvironmentOptions* make_environment_options(std::wstring browser_arguments) {
  return new EnvironmentOptions(std::move(browser_arguments));
}

std::string hresult_text(std::string_view what, HRESULT result) {
  char code[16];
  // "0x" plus eight hex digits is ten characters, so the 16-byte buffer always fits; E_FAIL, for
  // example, becomes 0x80004005.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  std::string text = std::string(what) + " (" + code + ")";
  const std::string reason = system_error_text(static_cast<unsigned long>(result));
  // When the system has no text for the code, only "what (code)" is returned, e.g. "WebView2
  // runtime (0x80004005)".
  return reason.empty() ? text : text + ": " + reason;
}

}  // namespace lumora
