#pragma once
// The local engine: finding a Python environment with the SHARP package,
// starting engine.py as a hidden child on a fixed port, and noticing at the
// next call that it has exited.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "engine_state.h"
#include "system.h"
#include "system_process.h"

namespace lumora {

inline constexpr const char* kEnginePort = "47821";
inline constexpr const char* kEngineUrl = "http://127.0.0.1:47821";
inline constexpr const char* kNoGpu = "NO_GPU：这台电脑没有可用的 NVIDIA 显卡";

// The engine data folder: `engine` in the local application folder.
Outcome<fs::path> engine_data_dir(const Platform& platform);
// The GPU driver library is present in the system's library folders.
bool has_nvidia_driver(const Platform& platform);
// `name` beside the executable (its `engine` folder), else in the developer's tree.
std::optional<fs::path> find_installed_file(const Platform& platform, std::string_view name);
// The folder named by engine-runtime.txt, when it exists.
std::optional<fs::path> runtime_root(const Platform& platform);

// A user-given environment folder or its python program, as a folder.
fs::path normalise_user_location(const Platform& platform, std::string_view location);
// Candidate environment folders in the order they are tried.
std::vector<fs::path> environment_candidates(const Platform& platform);
// The environment's python program when the folder holds everything the engine needs.
std::optional<fs::path> check_environment(const Platform& platform, const fs::path& folder);

// How much of the end of engine.log the exit message looks at.
inline constexpr std::size_t kExitLogTailBytes = 256 * 1024;

// "本机引擎已退出" with the last four non-blank lines of the log, if any.
std::string exit_message(const fs::path& log);
// Program, arguments and environment of the engine (standard streams left open).
LaunchPlan engine_launch(const Platform& platform, const fs::path& python,
                         const fs::path& engine_py, const fs::path& data_dir);

CommandResult start_local_engine(EngineState& state, const Platform& platform);

}  // namespace lumora
