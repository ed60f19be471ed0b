#pragma once
// Real temporary folders and platforms with an injected root and environment.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "system.h"
#include "work_piece.h"

namespace lumora::testing {

// A fresh folder removed with everything in it at the end of the test.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path path;
};

void write_file(const fs::path& file, std::string_view content);
std::string read_file(const fs::path& file);
void write_script(const fs::path& file, std::string_view body);  // executable sh script

// Linux rules: HOME=/home/u, executable in /app, engine sources in /dev-engine.
Platform linux_platform(const fs::path& root);
// Windows rules: USERPROFILE=C:\Users\u, known folders under it, executable in
// C:\Program Files\Lumora, no D: drive until the test creates one.
Platform windows_platform(const fs::path& root);
// Records the folders handed to the opener.
std::shared_ptr<std::vector<fs::path>> record_opened(Platform& platform);

// An environment folder that passes the engine check (or lacks `multipart`).
void make_environment(const Platform& platform, const fs::path& folder,
                      bool with_multipart = true);
// Makes the GPU driver library visible to the platform.
void install_gpu_driver(const Platform& platform);

// Waits (bounded) until the process has exited; a zombie counts as exited.
bool wait_until_gone(long pid);

}  // namespace lumora::testing
