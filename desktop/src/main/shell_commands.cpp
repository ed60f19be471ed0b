// Placeholder until the works-folder and engine units land.
#include "shell_commands.h"

namespace lumora {

class EngineState {};

EngineState& engine_state() {
  static EngineState state;
  return state;
}

namespace {
CommandResult not_available() { return CommandResult::failure("not yet available"); }
}  // namespace

CommandResult save_work_file(const CommandRequest&) { return not_available(); }
CommandResult open_works_folder(const CommandRequest&) { return not_available(); }
CommandResult local_engine_start(const CommandRequest&) { return not_available(); }
CommandResult local_engine_install(const CommandRequest&) { return not_available(); }
void end_children() {}

}  // namespace lumora
