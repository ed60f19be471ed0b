#pragma once
// The engine installer: a hidden script that sets up a Python environment
// for the local engine and reports through install-status.json.
#include <string>
#include <vector>

#include "command.h"
#include "engine_state.h"
#include "system.h"
#include "system_process.h"

namespace lumora {

struct InstallerFiles {
  fs::path script, vendor, status, pointer;
  std::vector<fs::path> roots;
};

// Where the script may install: "D:\Lumora\engine-runtime" when D:\ exists,
// then `engine-runtime` in the local application folder.
Outcome<std::vector<fs::path>> installation_roots(const Platform& platform);
// Program and arguments of the installer (standard streams left open).
LaunchPlan installer_launch(const Platform& platform, const InstallerFiles& files);
// The status file as UTF-8 text, or null when missing or not UTF-8.
nlohmann::json read_install_status(const fs::path& status_file);

CommandResult run_installer_action(EngineState& state, const Platform& platform,
                                   const CommandRequest& request);

}  // namespace lumora
