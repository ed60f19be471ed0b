/*
 * Helpers for the shell tests: temporary folders, file and script writing, Platform values for
 * Linux or Windows rules under an injected root, fake Python environments, a fake GPU driver and a
 * bounded wait for a process to exit. The Platform builders create the home or Documents folder
 * and the executable folder under the root. They also install a recording folder opener, so no
 * test opens a real folder.
 */
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumora::testing {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "lumora-shell-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the string's own buffer receives the created name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing in the destructor.
  fs::remove_all(path, ec);
}

void write_file(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  // The file is truncated and written in binary, so the bytes land exactly as given, with no
  // newline translation.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  // A missing file reads as an empty string.
  out << in.rdbuf();
  return out.str();
}

void write_script(const fs::path& file, std::string_view body) {
  write_file(file, "#!/bin/sh\n" + std::string(body));
  // The permissions are 0744: executable by the owner, readable by the others.
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

Platform linux_platform(const fs::path& root) {
  Platform p;
  p.rules = Rules::linux_desktop;
  p.root = root;
  // The real PATH is carried over so that the fake python3 script can find sh, echo and sleep.
  p.env = {{"HOME", "/home/u"}, {"PATH", std::getenv("PATH") ? std::getenv("PATH") : ""}};
  p.exe_dir = root / "app";
  p.dev_engine_dir = root / "dev-engine";
  p.pid = 4242;
  fs::create_directories(root / "home/u");
  fs::create_directories(*p.exe_dir);
  // The recording opener stays installed unless a test replaces it.
  record_opened(p);
  return p;
}

Platform windows_platform(const fs::path& root) {
  Platform p;
  p.rules = Rules::windows;
  p.root = root;
  p.env = {{"USERPROFILE", "C:\\Users\\u"}};
  p.known_roaming = "C:\\Users\\u\\AppData\\Roaming";
  p.known_local = "C:\\Users\\u\\AppData\\Local";
  p.known_documents = "C:\\Users\\u\\Documents";
  // The Windows paths are resolved under the root.
  p.exe_dir = p.resolve("C:\\Program Files\\Lumora");
  p.dev_engine_dir = p.resolve("C:\\src\\backend\\local_engine");
  p.pid = 4242;
  fs::create_directories(p.resolve("C:\\Users\\u\\Documents"));
  fs::create_directories(*p.exe_dir);
  record_opened(p);
  return p;
}

std::shared_ptr<std::vector<fs::path>> record_opened(Platform& platform) {
  auto opened = std::make_shared<std::vector<fs::path>>();
  // The opener appends each folder it is given and always reports success.
  platform.open_folder = [opened](const fs::path& folder) -> std::optional<std::string> {
    opened->push_back(folder);
    return std::nullopt;
  };
  return opened;
}

void make_environment(const Platform& platform, const fs::path& folder, bool with_multipart) {
  bool windows = platform.rules == Rules::windows;
  // An empty interpreter file is enough for the environment check; the test fixture overwrites it
  // with a script when a real start is needed.
  write_file(windows ? folder / "python.exe" : folder / "bin/python3", "");
  auto site = windows ? folder / "Lib/site-packages" : folder / "lib/python3.11/site-packages";
  write_file(site / "sharp/cli/predict.py", "");
  // These are the package folders the check looks for. Leaving out multipart makes an environment
  // that fails it.
  for (const char* name : {"torch", "fastapi", "uvicorn"}) fs::create_directories(site / name);
  if (with_multipart) fs::create_directories(site / "multipart");
}

void install_gpu_driver(const Platform& platform) {
  write_file(platform.rules == Rules::windows
                 ? platform.resolve("C:\\Windows\\System32\\nvcuda.dll")
                 : platform.resolve("/usr/lib/x86_64-linux-gnu/libcuda.so.1"),
             "");
}

bool wait_until_gone(long pid) {
  // This waits at most 5 s (500 × 10 ms). A stat file that can no longer be read means the process
  // is gone.
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    if (!std::getline(stat, fields)) return true;
    auto state = fields.find(") ");
    // The state letter follows the ") " that closes the command name. A 'Z' means the process has
    // exited but has not been reaped.
    if (state != std::string::npos && fields[state + 2] == 'Z') return true;
    usleep(10000);
  }
  return false;
}

}  // namespace lumora::testing
