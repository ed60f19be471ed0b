/*
 * Runs the engine installer command, which starts, cancels or reports on a hidden install script.
 * run_installer_action takes the shared engine lock and makes sure the engine data folder exists.
 * It then acts on the "action" argument: it ends the installer's process tree, starts the script
 * through start_installation, or does nothing. In every successful case it answers with whether an
 * installer is still running and the raw text of install-status.json. start_installation checks
 * the GPU driver, the script, the vendor folder and the install roots in that order, deletes the
 * old status file, and stores the child in the installer slot.
 */
#include "engine_installer.h"

#include "local_engine.h"
#include "output_file.h"
#include "system_text.h"

namespace lumora {

namespace {

// The script is chosen by the same rules test that installer_launch uses to pick powershell.exe or
// sh, so the two always match.
const char* script_name(const Platform& platform) {
  return platform.rules == Rules::windows ? "install-engine.ps1" : "install-engine.sh";
}

// Makes all roots a single argument separated by '|'. For example, two roots A and B give "A|B",
// and an empty list gives an empty string.
std::string joined_roots(const std::vector<fs::path>& roots) {
  std::string out;
  for (const auto& root : roots) {
    if (!out.empty()) out += '|';
    out += path_text(root);
  }
  return out;
}

// Empties the slot of an installer that has ended: it has been reaped, and
// its process id may already belong to someone else.
void drop_ended_installer(EngineSlots& slots) {
  if (slots.installer && slots.installer->has_ended()) slots.installer.reset();
}

// Drops an ended installer before reporting, so "running" turns false once the script finishes,
// even though nobody cancelled it.
nlohmann::json status_answer(EngineSlots& slots, const fs::path& status_file) {
  drop_ended_installer(slots);
  return {{"running", slots.installer.has_value()}, {"status", read_install_status(status_file)}};
}

// The script's error output goes to install.log, or nowhere when it cannot be created.
Outcome<ChildProcess> launch_installer(const LaunchPlan& base, const fs::path& log) {
  // Works on a copy so the caller's plan is left unchanged.
  LaunchPlan plan = base;
  auto err = OutputFile::create(log);
  if (err) plan.stderr_fd = err.value->descriptor();
  auto child = ChildProcess::start(plan);
  // The prefix is added only on failure; a successful outcome passes through untouched.
  if (!child) child.error = "无法启动安装：" + child.error;
  return child;
}

// Starts a new installation; answers an error text or nothing.
std::optional<std::string> start_installation(EngineSlots& slots, const Platform& platform,
                                              const fs::path& data_dir) {
  // Each check returns its error text at the first failure, and nothing is launched or deleted
  // before all of them pass.
  if (!has_nvidia_driver(platform)) return kNoGpu;
  auto script = find_installed_file(platform, script_name(platform));
  if (!script) return "客户端缺少安装脚本，请重新安装客户端";
  auto vendor = find_installed_file(platform, "vendor");
  if (!vendor) return "客户端缺少安装文件，请重新安装客户端";
  auto roots = installation_roots(platform);
  if (!roots) return roots.error;

  InstallerFiles files{*script, *vendor, data_dir / "install-status.json",
                       data_dir / "engine-runtime.txt", *roots};
  std::error_code ec;
  // Deletes the previous run's status file so a status read after this start cannot show stale
  // results. A missing file only sets ec, which is ignored.
  fs::remove(files.status, ec);
  auto child = launch_installer(installer_launch(platform, files), data_dir / "install.log");
  if (!child) return child.error;
  // The slot is filled only after a successful start, so a failed launch leaves "running" false.
  slots.installer = std::move(*child.value);
  return std::nullopt;
}

}  // namespace

Outcome<std::vector<fs::path>> installation_roots(const Platform& platform) {
  auto local = platform.local_app_dir();
  if (!local) return Outcome<std::vector<fs::path>>::fail(local.error);
  std::vector<fs::path> roots;
  std::error_code ec;
  if (platform.rules == Rules::windows && fs::is_directory(platform.resolve("D:\\"), ec)) {
    roots.push_back(platform.resolve("D:\\Lumora\\engine-runtime"));
  }
  roots.push_back(*local / "engine-runtime");
  return Outcome<std::vector<fs::path>>::ok(roots);
}

LaunchPlan installer_launch(const Platform& platform, const InstallerFiles& files) {
  LaunchPlan plan;
  // The child inherits the host's whole environment.
  plan.env = platform.env;
  if (platform.rules == Rules::windows) {
    plan.program = "powershell.exe";
    // On Windows the PowerShell flags end with -File, so the script path appended next is the file
    // PowerShell runs. sh takes the script path as its first argument.
    plan.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File"};
  } else {
    plan.program = "sh";
  }
  // Every path is made absolute, so the script does not depend on its own working directory to
  // find them.
  plan.args.insert(plan.args.end(),
                   {path_text(fs::absolute(files.script)), "-Roots", joined_roots(files.roots),
                    "-Status", path_text(fs::absolute(files.status)), "-Pointer",
                    path_text(fs::absolute(files.pointer)), "-Vendor",
                    path_text(fs::absolute(files.vendor))});
  return plan;
}

nlohmann::json read_install_status(const fs::path& status_file) {
  auto bytes = read_file_bytes(status_file);
  // A missing or non-UTF-8 file gives JSON null. Otherwise the text is returned as a JSON string
  // and is not parsed.
  if (!bytes || !is_valid_utf8(*bytes)) return nullptr;
  return *bytes;
}

CommandResult run_installer_action(EngineState& state, const Platform& platform,
                                   const CommandRequest& request) {
  // The lock is held for the whole action, so start, cancel and status never interleave with
  // start_local_engine or end_children.
  auto slots = state.lock();
  if (!slots) return CommandResult::failure(kStateUnusable);
  auto data_dir = engine_data_dir(platform);
  if (!data_dir) return CommandResult::failure(data_dir.error);
  std::error_code ec;
  // The folder is created for every action, status included, and an error aborts before the action
  // is looked at.
  fs::create_directories(*data_dir, ec);
  if (ec) return CommandResult::failure(ec.message());
  auto status_file = *data_dir / "install-status.json";

  const auto& args = request.args;
  // When the args are not an object, or "action" is missing or not a string, the action becomes
  // empty and falls through to the unknown-operation failure.
  std::string action = args.is_object() && args.value("action", nlohmann::json()).is_string()
                           ? args["action"].get<std::string>()
                           : std::string();
  auto& installer = (*slots)->installer;
  if (action == "cancel") {
    if (installer) {
      // The slot is emptied before the tree is ended. Cancel with no installer simply reports the
      // status.
      auto process = std::move(*installer);
      installer.reset();
      process.end_tree();
    }
  } else if (action == "start") {
    // An ended installer is cleared first so a finished run can be restarted. A still-running
    // installer makes start a no-op that only reports the status.
    drop_ended_installer(**slots);
    if (!installer) {
      if (auto error = start_installation(**slots, platform, *data_dir)) {
        return CommandResult::failure(*error);
      }
    }
  } else if (action != "status") {
    return CommandResult::failure("未知操作");
  }
  return CommandResult::success(status_answer(**slots, status_file));
}

}  // namespace lumora
