#pragma once
// The operating-system seam of the shell commands: which rule set applies
// (Windows or Linux), the environment, the per-user folders and the system
// opener. Tests build a Platform with an injected file-system root and
// environment; the host uses host_platform().
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumora {

namespace fs = std::filesystem;

// A value or the user-facing text that explains why there is none.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::string error;

  static Outcome ok(T v) { return {std::move(v), {}}; }
  static Outcome fail(std::string message) { return {std::nullopt, std::move(message)}; }
  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
};

enum class Rules { windows, linux_desktop };

inline constexpr std::string_view kAppIdentifier = "app.lumora.desktop";

struct Platform {
  Rules rules = Rules::linux_desktop;
  // Prefix under which every absolute system path is looked up ("" = the real root).
  fs::path root;
  std::map<std::string, std::string> env;
  // The folder of the running executable (the resource folder), if known.
  std::optional<fs::path> exe_dir;
  // Engine sources in the developer's tree, used when nothing is installed.
  fs::path dev_engine_dir;
  // Windows known folders as system paths (Windows rules only).
  std::optional<std::string> known_roaming, known_local, known_documents;
  // Process id handed to the engine.
  long pid = 0;
  // Shows a folder in the user's file manager; answers an error text or nothing.
  std::function<std::optional<std::string>(const fs::path&)> open_folder;

  // An environment value that is set and non-empty.
  std::optional<std::string> var(const std::string& name) const;
  // Maps a system path ("D:\\x", "/opt/x") onto the host file system under `root`.
  fs::path resolve(std::string_view system_path) const;
  // Per-user folders joined with the application identifier (Documents is not).
  Outcome<fs::path> roaming_app_dir() const;
  Outcome<fs::path> local_app_dir() const;
  Outcome<fs::path> documents_dir() const;
};

// A path as UTF-8 text on every system: what commands answer and children receive.
std::string path_text(const fs::path& path);

// A whole file's bytes; nothing when it cannot be read.
std::optional<std::string> read_file_bytes(const fs::path& file);

// The running machine: Linux rules, the real environment and folders.
const Platform& host_platform();

}  // namespace lumora
