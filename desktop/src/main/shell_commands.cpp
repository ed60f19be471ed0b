// The shell commands as the host calls them: the running machine's platform,
// the process-wide engine state, and exceptions turned into rejections.
#include "shell_commands.h"

#include <exception>

#include "engine_installer.h"
#include "engine_state.h"
#include "local_engine.h"
#include "works_folder.h"

namespace lumora {

namespace {

template <class Command>
CommandResult guarded(Command&& command) {
  try {
    return command();
  } catch (const std::exception& e) {
    return CommandResult::failure(e.what());
  }
}

}  // namespace

CommandResult save_work_file(const CommandRequest& request) {
  return guarded([&] { return save_work_file(host_platform(), request); });
}

CommandResult open_works_folder(const CommandRequest& request) {
  return guarded([&] { return open_works_folder(host_platform(), request); });
}

CommandResult local_engine_start(const CommandRequest&) {
  return guarded([&] { return start_local_engine(engine_state(), host_platform()); });
}

CommandResult local_engine_install(const CommandRequest& request) {
  return guarded([&] { return run_installer_action(engine_state(), host_platform(), request); });
}

void end_children() { end_children(engine_state()); }

}  // namespace lumora
