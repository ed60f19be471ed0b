// A small Windows program the process and shell tests start as a child:
//   report <args...>  prints its arguments, one variable, whether it has a
//                     console and what its standard input holds
//   tree <file>       starts `sleep` as its own child, writes that child's id
//                     into <file>, then sleeps
//   sleep             sleeps for ten minutes
// Copied as python.exe it stands in for the engine's Python, and built as
// powershell.exe for the installer's PowerShell (see stand_in below).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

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

void write_file(const std::wstring& file, const std::string& text) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  write(handle, text);
  CloseHandle(handle);
}

std::string read_file(const std::wstring& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  char buffer[256];
  DWORD read = 0;
  const BOOL ok = ReadFile(handle, buffer, sizeof(buffer), &read, nullptr);
  CloseHandle(handle);
  return ok ? std::string(buffer, read) : std::string();
}

std::string variable(const wchar_t* name) {
  wchar_t value[1024] = L"";
  GetEnvironmentVariableW(name, value, 1024);
  return utf8(value);
}

// Whether this process has a console, and what its standard input holds.
std::string streams_report() {
  char buffer[16];
  DWORD read = 0;
  const BOOL ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr);
  return std::string("console:") + (GetConsoleWindow() ? "shown" : "none") + "\nstdin:" +
         (ok && read == 0 ? "empty" : "not-empty") + "\n";
}

int report(int argc, wchar_t** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (int i = 2; i < argc; ++i) write(out, "arg:" + utf8(argv[i]) + "\n");
  write(out, "env:" + variable(L"LUMORA_TEST_ADDED") + "\n" + streams_report());
  write(GetStdHandle(STD_ERROR_HANDLE), "err:to the same log\n");
  return 0;
}

// Starts this program with `sleep`; answers the new process's id, 0 on failure.
DWORD start_sleeper() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    return 0;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}

int tree(const wchar_t* pid_file) {
  const DWORD sleeper = start_sleeper();
  if (!sleeper) return 2;
  write_file(pid_file, std::to_string(sleeper));
  Sleep(600000);
  return 0;
}

// python.exe -u <engine.py> --port .. --parent-pid .. --data ..: reports how
// it was called into its output, then does what engine.py says ("sleep" or
// "exit").
int engine(int argc, wchar_t** argv) {
  std::string args;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) args += ' ';
    args += utf8(argv[i]);
  }
  write(GetStdHandle(STD_OUTPUT_HANDLE), "args: " + args + "\nencoding: " + variable(L"PYTHONIOENCODING") +
                                             "\ncheckpoint: " + variable(L"SHARP_CKPT") + "\n" + streams_report());
  write(GetStdHandle(STD_ERROR_HANDLE), "ready\n");
  if (argc > 2 && read_file(argv[2]).starts_with("sleep")) Sleep(600000);
  return 0;
}

// powershell.exe ... -File <script> -Roots .. -Status <file> ...: writes its
// arguments (one a line) and the ids of itself and a sleeping child beside
// the status file, a warning to its error output, then the status; then
// does what the script says ("sleep" or "error").
int installer(int argc, wchar_t** argv) {
  std::wstring script, status;
  std::string lines;
  for (int i = 1; i < argc; ++i) {
    lines += utf8(argv[i]) + "\n";
    if (i + 1 < argc && std::wstring(argv[i]) == L"-File") script = argv[i + 1];
    if (i + 1 < argc && std::wstring(argv[i]) == L"-Status") status = argv[i + 1];
  }
  const std::wstring folder = status.substr(0, status.find_last_of(L'\\') + 1);
  write_file(folder + L"args.txt", lines);
  write(GetStdHandle(STD_ERROR_HANDLE), "warning\n");
  const bool fails = read_file(script).starts_with("error");
  const DWORD sleeper = fails ? 0 : start_sleeper();
  write_file(folder + L"pids.txt", std::to_string(GetCurrentProcessId()) + " " + std::to_string(sleeper));
  write_file(status, fails ? "{\"state\":\"error\"}" : "{\"state\":\"running\",\"step\":1}");
  if (!fails) Sleep(600000);
  return 0;
}

// The program's own file name in lower case.
std::wstring own_name() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name(self);
  name = name.substr(name.find_last_of(L'\\') + 1);
  for (auto& c : name) c = static_cast<wchar_t>(towlower(c));
  return name;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 2 && std::wstring(argv[1]) == L"sleep") {
    Sleep(600000);
    return 0;
  }
  const std::wstring name = own_name();
  if (name == L"python.exe") return engine(argc, argv);
  if (name == L"powershell.exe") return installer(argc, argv);
  if (argc >= 2 && std::wstring(argv[1]) == L"report") return report(argc, argv);
  if (argc >= 3 && std::wstring(argv[1]) == L"tree") return tree(argv[2]);
  return 1;
}
