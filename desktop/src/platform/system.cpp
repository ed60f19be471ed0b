/*
 * Implements the Platform seam, where every lookup reads only the Platform's own rule set, root,
 * environment and known-folder fields, so tests can swap them. System paths are mapped under
 * `root` by Windows or POSIX rules. Per-user folders come from Windows known folders or from XDG
 * variables with HOME fallbacks, and a failure carries the user-facing text. On non-Windows hosts
 * a single Platform is built once from the real environment, the executable's link and the process
 * id.
 */
#include "system.h"

#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>

#include "system_process.h"

extern char** environ;
#endif

namespace lumora {

namespace {

// Path text is UTF-8 on every system (a narrow string would mean the ANSI code page on Windows).
fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Only an ASCII letter followed by a colon counts, so "1:" or a single "C" does not.
bool is_drive_path(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// "C:\Users\me" -> <root>/C:/Users/me; separators may be either slash.
fs::path resolve_windows(const fs::path& root, std::string_view p) {
  // A path with neither a drive nor a leading separator stays relative: `out` starts empty and the
  // parts are appended to it.
  fs::path out;
  if (is_drive_path(p)) {
    // A bare "C:" means the drive's current folder: keep the separator after it.
    const std::string drive(p.substr(0, 2));
    // Without a root, "C:" becomes "C:/". With a root, the drive becomes a folder name under it:
    // root /t and D:\x give /t/D:/x.
    out = root.empty() ? utf8_path(drive + "/") : root / utf8_path(drive);
    p.remove_prefix(2);
  } else if (!p.empty() && (p[0] == '\\' || p[0] == '/')) {
    // A leading separator without a drive is rooted at `root`, or at "/" when there is none.
    out = root.empty() ? fs::path("/") : root;
  }
  std::string part;
  // The appended backslash flushes the last part. Empty parts from doubled separators are skipped,
  // so a\\b and a/b give the same result.
  for (char c : std::string(p) + "\\") {
    if (c == '\\' || c == '/') {
      if (!part.empty()) out /= utf8_path(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Converts the separators to the host's preferred kind.
  return out.make_preferred();
}

fs::path resolve_posix(const fs::path& root, std::string_view p) {
  const fs::path path = utf8_path(p);
  // Relative paths, and any path when there is no root, keep their text. Otherwise the leading "/"
  // is dropped so that it does not replace `root`: /opt/x under /t becomes /t/opt/x.
  if (root.empty() || !path.is_absolute()) return path;
  return root / path.relative_path();
}

// The XDG base folder named by `variable` (absolute values only), else HOME/fallback.
std::optional<fs::path> xdg_folder(const Platform& p, const std::string& variable,
                                   const char* fallback) {
  // A relative value is ignored and HOME is used instead. var already treats an empty value as
  // unset.
  if (auto v = p.var(variable); v && fs::path(*v).is_absolute()) return p.resolve(*v);
  if (auto home = p.var("HOME")) return p.resolve(*home) / fallback;
  return std::nullopt;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs ("$HOME/..." or an absolute path).
std::optional<fs::path> xdg_documents(const Platform& p) {
  auto config = xdg_folder(p, "XDG_CONFIG_HOME", ".config");
  auto home = p.var("HOME");
  if (config) {
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(in, line)) {
      // Only lines that start with the key and end in a quote are read, so comments and other keys
      // are skipped. The first usable line wins.
      if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
      // Takes the text between the opening quote and the final quote.
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      // substr(5) drops the "$HOME" prefix, so "$HOME/Docs" becomes HOME followed by "/Docs".
      if (value.rfind("$HOME", 0) == 0 && home) return p.resolve(*home + value.substr(5));
      if (fs::path(value).is_absolute()) return p.resolve(value);
    }
  }
  // A missing config folder, file or usable line falls back to HOME/Documents.
  if (home) return p.resolve(*home) / "Documents";
  return std::nullopt;
}

// Each rule set reads only its own source: Windows rules never use the XDG value, and the other
// rules never use the Windows value. A missing source fails with `missing`.
Outcome<fs::path> known_folder(const Platform& p, const std::optional<std::string>& windows,
                               const std::optional<fs::path>& xdg, const char* missing) {
  if (p.rules == Rules::windows) {
    if (windows) return Outcome<fs::path>::ok(p.resolve(*windows));
  } else if (xdg) {
    return Outcome<fs::path>::ok(*xdg);
  }
  return Outcome<fs::path>::fail(missing);
}

#ifndef _WIN32
std::optional<std::string> open_with_desktop(const fs::path& folder,
                                             const std::map<std::string, std::string>& env) {
  // The opener gets the host's environment, and its standard streams go to the null device because
  // the plan leaves them at -1.
  auto child = ChildProcess::start({"xdg-open", {folder.string()}, env});
  if (!child) return "无法打开文件夹：" + child.error;
  // Detaching lets a background thread reap the opener, so it neither blocks the caller nor stays
  // a zombie.
  child.value->detach();
  return std::nullopt;
}

Platform make_host_platform() {
  Platform p;
  p.rules = Rules::linux_desktop;
  // Each entry is split at its first '=', so values may contain '='. Entries without '=' are
  // skipped, and emplace keeps the first of any duplicate names.
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) p.env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  std::error_code ec;
  // The executable's real path is read through /proc. When it cannot be read, exe_dir stays empty.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) p.exe_dir = exe.parent_path();
#ifdef LUMORA_DEV_ENGINE_DIR
  p.dev_engine_dir = fs::path(LUMORA_DEV_ENGINE_DIR).lexically_normal();
#endif
  p.pid = static_cast<long>(getpid());
  // The lambda captures its own copy of the environment, so the opener does not depend on the
  // Platform's lifetime.
  p.open_folder = [env = p.env](const fs::path& folder) { return open_with_desktop(folder, env); };
  return p;
}
#endif  // the Windows host platform is built in platform/windows

}  // namespace

std::optional<std::string> Platform::var(const std::string& name) const {
  auto it = env.find(name);
  // A variable set to the empty string counts as unset.
  if (it == env.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

fs::path Platform::resolve(std::string_view system_path) const {
  return rules == Rules::windows ? resolve_windows(root, system_path)
                                 : resolve_posix(root, system_path);
}

Outcome<fs::path> Platform::roaming_app_dir() const {
  auto base = known_folder(*this, known_roaming, xdg_folder(*this, "XDG_CONFIG_HOME", ".config"),
                           "无法确定应用配置文件夹");
  // Only a found base gets the identifier; a failure passes through with its text.
  if (base) base.value = *base.value / kAppIdentifier;
  return base;
}

Outcome<fs::path> Platform::local_app_dir() const {
  auto base = known_folder(*this, known_local,
                           xdg_folder(*this, "XDG_DATA_HOME", ".local/share"),
                           "无法确定应用数据文件夹");
  if (base) base.value = *base.value / kAppIdentifier;
  return base;
}

Outcome<fs::path> Platform::documents_dir() const {
  return known_folder(*this, known_documents, xdg_documents(*this), "无法确定文档文件夹");
}

std::string path_text(const fs::path& path) {
  // u8string's char8_t text is copied byte for byte into a plain string.
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

#ifndef _WIN32
// Windows: read_file_win.cpp.
std::optional<std::string> read_file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // Only a hard stream error fails; an empty file gives an empty string.
  if (in.bad()) return std::nullopt;
  return out.str();
}
#endif

#ifndef _WIN32
const Platform& host_platform() {
  // Built on the first call. A function-local static is initialised once, even with concurrent
  // callers.
  static const Platform platform = make_host_platform();
  return platform;
}
#endif

}  // namespace lumora
