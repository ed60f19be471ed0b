// A small Windows program the process tests start as a child:
//   report <args...>  prints its arguments, one variable, whether it has a
//                     console and what its standard input holds
//   tree <file>       starts `sleep` as its own child, writes that child's id
//                     into <file>, then sleeps
//   sleep             sleeps for ten minutes
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void write(HANDLE stream, const std::string& text) {
  DWORD written = 0;
  WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int report(int argc, wchar_t** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (int i = 2; i < argc; ++i) write(out, "arg:" + utf8(argv[i]) + "\n");
  wchar_t value[256] = L"";
  GetEnvironmentVariableW(L"LUMORA_TEST_ADDED", value, 256);
  write(out, "env:" + utf8(value) + "\n");
  write(out, std::string("console:") + (GetConsoleWindow() ? "shown" : "none") + "\n");
  char buffer[16];
  DWORD read = 0;
  const BOOL ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr);
  write(out, std::string("stdin:") + (ok && read == 0 ? "empty" : "not-empty") + "\n");
  write(GetStdHandle(STD_ERROR_HANDLE), "err:to the same log\n");
  return 0;
}

int tree(const wchar_t* pid_file) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    return 2;
  }
  HANDLE file = CreateFileW(pid_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  write(file, std::to_string(info.dwProcessId));
  CloseHandle(file);
  Sleep(600000);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 2 && std::wstring(argv[1]) == L"report") return report(argc, argv);
  if (argc >= 3 && std::wstring(argv[1]) == L"tree") return tree(argv[2]);
  if (argc >= 2 && std::wstring(argv[1]) == L"sleep") Sleep(600000);
  return 1;
}
