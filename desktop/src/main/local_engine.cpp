/*
 * Finds a Python environment able to run the local engine and starts engine.py. start_local_engine
 * works under the shared lock. With an engine recorded, it answers the URL while the engine runs,
 * or clears the slot and reports the log's tail once it has ended. Otherwise it checks the GPU
 * driver, tries environment_candidates in order, takes the first folder that check_environment
 * accepts, finds engine.py, and launches it with both outputs in a fresh engine.log. runtime_root
 * reads the same engine-runtime.txt that the installer is given as -Pointer.
 */
#include "local_engine.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <sstream>

#include "file_tail.h"
#include "output_file.h"
#include "system_text.h"

namespace lumora {

namespace {

// The checkpoint file looked for in the runtime root's models folder. SHARP_CKPT is set only when
// this file exists.
constexpr const char* kCheckpoint = "sharp_2572gikvuh.pt";

// Any filesystem error counts as "not there".
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  // Stops at the first error, so an unreadable folder yields the entries read so far, or none when
  // it cannot be opened.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  return entries;
}

// Folders that must hold the engine's packages (one on Windows, one per python3.x on Linux).
std::vector<fs::path> site_packages(const Platform& platform, const fs::path& env) {
  // Windows has one fixed site-packages path. On Linux, every entry of lib whose name starts with
  // "python3." contributes one path, and the result is sorted.
  if (platform.rules == Rules::windows) return {env / "Lib" / "site-packages"};
  std::vector<fs::path> found;
  for (const auto& entry : list_folder(env / "lib")) {
    if (entry.filename().string().starts_with("python3.")) found.push_back(entry / "site-packages");
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool has_engine_packages(const fs::path& site) {
  // The predict.py file is checked first. Then every one of the four package names must be a
  // directory.
  if (!path_exists(site / "sharp" / "cli" / "predict.py")) return false;
  static constexpr std::array<const char*, 4> kPackages = {"torch", "fastapi", "uvicorn",
                                                           "multipart"};
  return std::all_of(kPackages.begin(), kPackages.end(),
                     [&](const char* name) { return is_folder(site / name); });
}

// Home folder: USERPROFILE on Windows, HOME on Linux.
std::optional<fs::path> user_home(const Platform& platform) {
  // A missing variable means no home folder, which drops every home-based candidate.
  auto home = platform.var(platform.rules == Rules::windows ? "USERPROFILE" : "HOME");
  if (!home) return std::nullopt;
  return platform.resolve(*home);
}

std::vector<fs::path> conda_roots(const Platform& platform) {
  std::vector<fs::path> roots;
  if (auto home = user_home(platform)) {
    for (const char* name : {"anaconda3", "miniconda3", "miniforge3"}) roots.push_back(*home / name);
  }
  std::vector<std::string> shared = platform.rules == Rules::windows
                                        ? std::vector<std::string>{"C:\\ProgramData", "D:\\"}
                                        : std::vector<std::string>{"/opt"};
  for (const auto& base : shared) {
    for (const char* name : {"anaconda", "anaconda3", "miniconda3", "miniforge3"}) {
      roots.push_back(platform.resolve(base) / name);
    }
  }
  return roots;
}

fs::path last_component(const fs::path& p) {
  auto name = p.filename();
  // A trailing separator gives an empty filename. For example, "/x/envs/sharp/" falls back to the
  // parent's name, "sharp".
  return name.empty() ? p.parent_path().filename() : name;
}

// environments.txt entries, those whose last component mentions "sharp" first.
std::vector<fs::path> listed_environments(const Platform& platform) {
  auto home = user_home(platform);
  if (!home) return {};
  // A missing environments.txt yields no candidates from this source.
  auto text = read_file_bytes(*home / ".conda" / "environments.txt");
  if (!text) return {};
  std::vector<fs::path> entries;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    auto entry = trim(line);
    if (!entry.empty()) entries.push_back(platform.resolve(entry));
  }
  // Matching is case-insensitive, and the stable partition keeps the file order within each group.
  // For example, [base, My-Sharp, other] becomes [My-Sharp, base, other].
  std::stable_partition(entries.begin(), entries.end(), [](const fs::path& p) {
    return ascii_lower(path_text(last_component(p))).find("sharp") != std::string::npos;
  });
  return entries;
}

}  // namespace

Outcome<fs::path> engine_data_dir(const Platform& platform) {
  auto local = platform.local_app_dir();
  // The "engine" component is appended only on success; an error is passed through unchanged.
  if (local) local.value = *local.value / "engine";
  return local;
}

bool has_nvidia_driver(const Platform& platform) {
  if (platform.rules == Rules::windows) {
    auto system_root = platform.var("SystemRoot");
    // A SystemRoot value that is not UTF-8 is ignored, and C:\Windows is used instead.
    if (system_root && !is_valid_utf8(*system_root)) system_root.reset();
    auto windows = platform.resolve(system_root.value_or("C:\\Windows"));
    return path_exists(windows / "System32" / "nvcuda.dll");
  }
  std::vector<fs::path> folders;
  // LD_LIBRARY_PATH is split on ':' with empty pieces skipped, and its folders are tried before
  // the fixed ones. Any folder holding libcuda.so.1 is enough.
  std::istringstream search(platform.var("LD_LIBRARY_PATH").value_or(""));
  for (std::string folder; std::getline(search, folder, ':');) {
    if (!folder.empty()) folders.push_back(platform.resolve(folder));
  }
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64",
                             "/usr/lib", "/usr/lib/wsl/lib"}) {
    folders.push_back(platform.resolve(folder));
  }
  return std::any_of(folders.begin(), folders.end(),
                     [](const fs::path& f) { return path_exists(f / "libcuda.so.1"); });
}

std::optional<fs::path> find_installed_file(const Platform& platform, std::string_view name) {
  std::vector<fs::path> places;
  // The folder beside the executable wins over the developer tree, and the first existing path is
  // returned.
  if (platform.exe_dir) places.push_back(*platform.exe_dir / "engine" / name);
  if (!platform.dev_engine_dir.empty()) places.push_back(platform.dev_engine_dir / name);
  for (const auto& place : places) {
    if (path_exists(place)) return place;
  }
  return std::nullopt;
}

std::optional<fs::path> runtime_root(const Platform& platform) {
  auto data = engine_data_dir(platform);
  if (!data) return std::nullopt;
  auto text = read_file_bytes(*data / "engine-runtime.txt");
  if (!text) return std::nullopt;
  auto root = platform.resolve(trim(*text));
  // A pointer to a folder that no longer exists is ignored rather than returned.
  if (!is_folder(root)) return std::nullopt;
  return root;
}

fs::path normalise_user_location(const Platform& platform, std::string_view location) {
  auto path = platform.resolve(trim(location));
  if (platform.rules == Rules::windows) {
    // For example, "C:\env\python.exe", matched in any case, becomes "C:\env". Any other path is
    // kept as given.
    return ascii_lower(path_text(path.extension())) == ".exe" ? path.parent_path() : path;
  }
  // Linux: "<env>/bin/python3" (or python) names the environment "<env>".
  bool is_python = ascii_lower(path_text(path.filename())).starts_with("python");
  bool in_bin = path.parent_path().filename() == "bin";
  // For example, "/home/u/env/bin/python3" becomes "/home/u/env", while "/home/u/env" itself is
  // kept as is.
  return is_python && in_bin ? path.parent_path().parent_path() : path;
}

std::vector<fs::path> environment_candidates(const Platform& platform) {
  std::vector<fs::path> candidates;
  if (auto root = runtime_root(platform)) candidates.push_back(*root / "python");
  // When the variable is exactly "1", only the installer's runtime is tried.
  if (platform.var("LUMORA_ENGINE_ONLY_RUNTIME") == "1") return candidates;

  if (auto given = platform.var("LUMORA_ENGINE_PYTHON")) {
    candidates.push_back(normalise_user_location(platform, *given));
  }
  if (auto roaming = platform.roaming_app_dir()) {
    if (auto text = read_file_bytes(*roaming / "engine-python.txt")) {
      // The whole file is passed in; normalise_user_location trims it.
      candidates.push_back(normalise_user_location(platform, *text));
    }
  }
  auto listed = listed_environments(platform);
  candidates.insert(candidates.end(), listed.begin(), listed.end());
  for (const auto& root : conda_roots(platform)) {
    // For each root, the order is envs/sharp, then every entry of envs, then the root itself as
    // the base environment. envs/sharp may be tried twice, since candidates are not deduplicated.
    candidates.push_back(root / "envs" / "sharp");
    auto envs = list_folder(root / "envs");
    candidates.insert(candidates.end(), envs.begin(), envs.end());
    candidates.push_back(root);
  }
  if (auto home = user_home(platform)) candidates.push_back(*home / "sharp-env");
  return candidates;
}

std::optional<fs::path> check_environment(const Platform& platform, const fs::path& folder) {
  // The interpreter sits at the environment root on Windows and in bin/python3 on Linux.
  auto python = platform.rules == Rules::windows ? folder / "python.exe"
                                                 : folder / "bin" / "python3";
  if (!path_exists(python)) return std::nullopt;
  auto sites = site_packages(platform, folder);
  // One site folder holding the engine packages is enough.
  if (std::none_of(sites.begin(), sites.end(), has_engine_packages)) return std::nullopt;
  return python;
}

std::string exit_message(const fs::path& log) {
  // Runs on the window's thread: the log may have grown for days, so only its end is read.
  const auto lines = last_nonblank_lines(log, 4, kExitLogTailBytes);
  // A missing log, or one with only blank lines, gives the bare message.
  if (lines.empty()) return "本机引擎已退出";
  std::string message = "本机引擎已退出：";
  for (const auto& line : lines) {
    // Lines are joined with '\n', with no separator before the first line or after the last.
    if (&line != &lines.front()) message += '\n';
    message += line;
  }
  return message;
}

LaunchPlan engine_launch(const Platform& platform, const fs::path& python,
                         const fs::path& engine_py, const fs::path& data_dir) {
  LaunchPlan plan;
  plan.program = path_text(python);
  // The -u flag keeps Python's output unbuffered, so engine.log stays current. The host's pid is
  // passed as --parent-pid.
  plan.args = {"-u",          path_text(fs::absolute(engine_py)), "--port", kEnginePort,
               "--parent-pid", std::to_string(platform.pid),      "--data", path_text(fs::absolute(data_dir))};
  plan.env = platform.env;
  // Forces the child's standard streams to UTF-8.
  plan.env["PYTHONIOENCODING"] = "utf-8";
  if (auto root = runtime_root(platform)) {
    auto checkpoint = *root / "models" / kCheckpoint;
    // When the checkpoint is absent, any SHARP_CKPT inherited from the host environment stays in
    // place.
    if (path_exists(checkpoint)) plan.env["SHARP_CKPT"] = path_text(checkpoint);
  }
  return plan;
}

namespace {

nlohmann::ordered_json engine_answer(const EngineSlots& slots) {
  // The python field is an empty string when no interpreter is recorded, and ordered_json keeps
  // "url" before "python".
  return {{"url", kEngineUrl},
          {"python", slots.engine_python ? path_text(*slots.engine_python) : std::string()}};
}

// Creates engine.log afresh and starts the engine with both outputs in it.
Outcome<ChildProcess> launch_engine(const LaunchPlan& base, const fs::path& log) {
  auto out = OutputFile::create(log);
  if (!out) return Outcome<ChildProcess>::fail(out.error);
  // A second descriptor for the same file lets stdout and stderr both write to engine.log.
  auto err = out.value->duplicate();
  if (!err) return Outcome<ChildProcess>::fail(err.error);
  LaunchPlan plan = base;
  plan.stdout_fd = out.value->descriptor();
  plan.stderr_fd = err.value->descriptor();
  auto child = ChildProcess::start(plan);
  // The prefix is added only on failure.
  if (!child) child.error = "无法启动本机引擎：" + child.error;
  return child;
}

}  // namespace

// The lock is held through the whole search and launch, so two starts cannot both launch an
// engine.
CommandResult start_local_engine(EngineState& state, const Platform& platform) {
  auto slots = state.lock();
  if (!slots) return CommandResult::failure(kStateUnusable);
  auto data_dir = engine_data_dir(platform);
  if (!data_dir) return CommandResult::failure(data_dir.error);
  auto log = *data_dir / "engine.log";

  if (auto& engine = (*slots)->engine) {
    // A running engine is reported again and not restarted.
    if (!engine->has_ended()) return CommandResult::success(engine_answer(**slots));
    // An ended engine is cleared and reported once, so the next call goes on to start a new one.
    engine.reset();
    return CommandResult::failure(exit_message(log));
  }
  if (!has_nvidia_driver(platform)) return CommandResult::failure(kNoGpu);
  std::optional<fs::path> python;
  for (const auto& candidate : environment_candidates(platform)) {
    // The first accepted candidate wins, and the remaining ones are not checked.
    if ((python = check_environment(platform, candidate))) break;
  }
  if (!python) return CommandResult::failure("没有找到装有 SHARP 的 Python 环境");
  auto engine_py = find_installed_file(platform, "engine.py");
  if (!engine_py) return CommandResult::failure("客户端缺少本机引擎文件，请重新安装");
  std::error_code ec;
  // The data folder must exist before engine.log can be created in it.
  fs::create_directories(*data_dir, ec);
  if (ec) return CommandResult::failure(ec.message());

  auto child = launch_engine(engine_launch(platform, *python, *engine_py, *data_dir), log);
  if (!child) return CommandResult::failure(child.error);
  (*slots)->engine = std::move(*child.value);
  (*slots)->engine_python = *python;
  // The answer reflects the interpreter just stored.
  return CommandResult::success(engine_answer(**slots));
}

}  // namespace lumora
